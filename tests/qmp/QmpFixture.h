// Small helpers shared by the QMP and table scheme tests.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "AlgorithmTypes.h"
#include "sim/host/SimHost.h"

namespace qmptest {

constexpr u32 kUnused = 0xFFFFFFFFu;

struct Partition {
    u32 start;
    u32 end;
    u32 length;
};

// Sets the 48 options "QMP Partition %d Start/End/Length" (%d = 1 to 16): the given
// partitions first, the rest unused (all three -1).
inline void SetQmpPartitions(sim::host::SimHost& host, const std::vector<Partition>& parts) {
    for (u32 k = 0; k < 16; ++k) {
        const Partition p = k < parts.size() ? parts[k] : Partition{kUnused, kUnused, kUnused};
        const std::string n = "QMP Partition " + std::to_string(k + 1);
        host.SetOption(n + " Start", p.start);
        host.SetOption(n + " End", p.end);
        host.SetOption(n + " Length", p.length);
    }
}

// Reference of the per-partition skip: the n-th good block of [start, end] counted from
// start, for every logical block of each partition; kUnused elsewhere.
inline std::vector<u32> ReferenceMap(u32 devBlocks, const std::vector<Partition>& parts,
                                     const std::vector<u32>& bad) {
    std::vector<u32> map(devBlocks, kUnused);
    auto isBad = [&](u32 b) {
        for (u32 x : bad)
            if (x == b) return true;
        return false;
    };
    for (const Partition& p : parts) {
        u32 device = p.start;
        for (u32 logical = p.start; logical <= p.end; ++logical) {
            while (device < devBlocks && isBad(device)) ++device;
            map[logical] = device < devBlocks ? device : kUnused;
            ++device;
        }
    }
    return map;
}

inline bool LogHas(const sim::host::SimHost& host, const std::string& line) {
    for (const std::string& l : host.EventLog())
        if (l == line) return true;
    return false;
}

}  // namespace qmptest
