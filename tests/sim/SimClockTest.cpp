/*
 * Checks that nanosecond steps add up: 2500 ns read as 2 us, and the remaining 500 ns still count.
 */
#include "sim/SimClock.h"

#include <gtest/gtest.h>

TEST(SimClock, NanosecondsCarryIntoMicroseconds) {
    sim::SimClock::Reset();
    for (int i = 0; i < 2500; ++i) sim::SimClock::AdvanceNs(1);
    EXPECT_EQ(sim::SimClock::NowUs(), 2u);
    sim::SimClock::AdvanceNs(500);
    EXPECT_EQ(sim::SimClock::NowUs(), 3u);
    sim::SimClock::AdvanceUs(7);
    EXPECT_EQ(sim::SimClock::NowUs(), 10u);
}
