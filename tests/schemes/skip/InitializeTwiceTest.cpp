// Skips with buffers of their own, initialised twice as a job may do: the buffers are
// taken once, every one goes back to the host (the host's end check finds nothing
// left), and the destructor chain sends the lines of the scheme's registry row.
#include <gtest/gtest.h>

#include "kit/SchemeHarness.h"
#include "kit/SchemeRows.h"

namespace {

TEST(SkipMoreSchemes, InitialisedTwiceTheyReturnTheirMemoryAndSendTheirDestructorLines) {
    for (u32 id : {0x54u, 0xF7u, 0x8Cu}) {
        SCOPED_TRACE(kit::RowOf(id).name);
        kit::SchemeHarness h(kit::kThisDevice, id);
        h.Build();
        h.Initialize();
        const std::size_t held = h.Host().OutstandingAllocations();
        h.Initialize();
        EXPECT_EQ(h.Host().OutstandingAllocations(), held);
        EXPECT_EQ(h.Destroy(), kit::RowOf(id).trace);
    }
}

}  // namespace
