// Goals of a codec against its yardstick, measured side by side in one run: rates in
// calls per second, each the median of seven timings taken in turn, so that a change in
// the machine's load reaches both alike.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace bench {

// Calls per second of fn, timed over at least 20 ms.
inline double CallsPerSecond(const std::function<void()>& fn) {
    using Clock = std::chrono::steady_clock;
    std::uint64_t calls = 0;
    const auto start = Clock::now();
    double seconds = 0;
    while (seconds < 0.02) {
        for (int i = 0; i < 64; ++i) fn();
        calls += 64;
        seconds = std::chrono::duration<double>(Clock::now() - start).count();
    }
    return static_cast<double>(calls) / seconds;
}

// Runs ours for the benchmark's iterations, then reports the median rates of ours and
// of theirs (bytes per call) as counters "MBps" and "<name>_MBps", and their ratio as
// "x_<name>" (our rate over theirs).
inline void PairedRates(benchmark::State& state, const char* name, double bytes,
                        const std::function<void()>& ours, const std::function<void()>& theirs) {
    for (auto _ : state) ours();
    std::vector<double> a, b;
    for (int round = 0; round < 7; ++round) {
        a.push_back(CallsPerSecond(ours));
        b.push_back(CallsPerSecond(theirs));
    }
    std::nth_element(a.begin(), a.begin() + 3, a.end());
    std::nth_element(b.begin(), b.begin() + 3, b.end());
    state.counters["MBps"] = a[3] * bytes / 1e6;
    state.counters[std::string(name) + "_MBps"] = b[3] * bytes / 1e6;
    state.counters[std::string("x_") + name] = a[3] / b[3];
}

}  // namespace bench
