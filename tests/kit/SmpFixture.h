// Options of the SMP partition schemes for the tests.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "kit/QmpFixture.h"

namespace smptest {

constexpr u32 kPagesPerBlock = 64;

// A partition in device blocks; the options give it in pages.
struct Blocks {
    u32 start;
    u32 end;
    u32 length;
};

// "SMP Partition Number" and Start (first page), End (last page) and Length (pages) of
// each partition.
inline std::vector<std::pair<std::string, u32>> SmpOptions(const std::vector<Blocks>& parts) {
    std::vector<std::pair<std::string, u32>> o{
        {"SMP Partition Number", static_cast<u32>(parts.size())}};
    for (size_t k = 0; k < parts.size(); ++k) {
        const std::string n = "SMP Partition " + std::to_string(k + 1);
        o.emplace_back(n + " Start", parts[k].start * kPagesPerBlock);
        o.emplace_back(n + " End", parts[k].end * kPagesPerBlock + kPagesPerBlock - 1);
        o.emplace_back(n + " Length", parts[k].length * kPagesPerBlock);
    }
    return o;
}

inline void SetSmpPartitions(sim::host::SimHost& host, const std::vector<Blocks>& parts) {
    for (auto& [name, value] : SmpOptions(parts)) host.SetOption(name, value);
}

inline std::vector<qmptest::Partition> AsQmp(const std::vector<Blocks>& parts) {
    std::vector<qmptest::Partition> out;
    for (const Blocks& b : parts) out.push_back({b.start, b.end, b.length});
    return out;
}

// The per-partition skip of the SMP schemes: qmptest::ReferenceMap, but a logical block
// whose good block lies behind its partition's end has none.
inline std::vector<u32> ReferenceMap(u32 devBlocks, const std::vector<Blocks>& parts,
                                     const std::vector<u32>& bad) {
    std::vector<u32> map = qmptest::ReferenceMap(devBlocks, AsQmp(parts), bad);
    for (const Blocks& p : parts)
        for (u32 l = p.start; l <= p.end; ++l)
            if (map[l] != qmptest::kUnused && map[l] > p.end) map[l] = qmptest::kUnused;
    return map;
}

}  // namespace smptest
