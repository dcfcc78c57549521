// The simulated time shared by every stand-in. Nothing sleeps: delays, the OS clock,
// the engine's free-running timer and the chips' busy times all read and advance it.
#pragma once

#include <cstdint>

namespace sim {

class SimClock {
public:
    static std::uint64_t NowUs() { return s_now_us; }
    static void AdvanceUs(std::uint64_t us) { s_now_us += us; }
    static void AdvanceNs(std::uint64_t ns) {
        s_rem_ns += ns;
        s_now_us += s_rem_ns / 1000;
        s_rem_ns %= 1000;
    }
    // For tests and the job runner: start a job at time 0.
    static void Reset() { s_now_us = 0; s_rem_ns = 0; }

private:
    static inline std::uint64_t s_now_us = 0;
    static inline std::uint64_t s_rem_ns = 0;
};

}  // namespace sim
