// Small helpers shared by the QMP and table scheme tests.
#pragma once

#include <array>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "AlgorithmTypes.h"
#include "codec/CodecReference.h"
#include "sim/host/SimHost.h"

namespace qmptest {

constexpr u32 kUnused = 0xFFFFFFFFu;

struct Partition {
    u32 start;
    u32 end;
    u32 length;
};

// The 48 options "QMP Partition %d Start/End/Length" (%d = 1 to 16) in the order the
// schemes read them: the given partitions first, the rest unused (all three -1).
inline std::vector<std::pair<std::string, u32>> PartitionOptions(
    const std::vector<Partition>& parts) {
    std::vector<std::pair<std::string, u32>> options;
    for (u32 k = 0; k < 16; ++k) {
        const Partition p = k < parts.size() ? parts[k] : Partition{kUnused, kUnused, kUnused};
        const std::string n = "QMP Partition " + std::to_string(k + 1);
        options.emplace_back(n + " Start", p.start);
        options.emplace_back(n + " End", p.end);
        options.emplace_back(n + " Length", p.length);
    }
    return options;
}

inline void SetQmpPartitions(sim::host::SimHost& host, const std::vector<Partition>& parts) {
    for (const auto& [name, value] : PartitionOptions(parts)) host.SetOption(name, value);
}

constexpr u32 kTablePageBytes = 2112;

// A table page worked out from the format: all 0xFF, the header in sector 0's spare
// (signature, version 0x01, 0xFF 0xFF), the pair of each listed block set to the
// given value, the ECC of each sector from the reference encoder.
inline std::vector<u8> TablePage(const char* signature,
                                 const std::vector<std::pair<u32, u8>>& pairs) {
    std::vector<u8> page(kTablePageBytes, 0xFF);
    std::memcpy(&page[512], signature, 4);
    page[516] = 0x01;
    for (auto [block, pair] : pairs) {
        u8& byte = page[block / 4 + 16 * (block / 4 / 512)];
        const u32 shift = 2 * (block % 4);
        byte = static_cast<u8>((byte & ~(3u << shift)) | (u32{pair} << shift));
    }
    for (u32 sector = 0; sector < 4; ++sector)
        ref::ImxNfcRs(&page[528 * sector], &page[528 * sector + 519]);
    return page;
}

// The table page a writer lays down for the bad blocks `bad` (each pair 00).
inline std::vector<u8> ExpectedTable(const char* signature, const std::vector<u32>& bad) {
    std::vector<std::pair<u32, u8>> pairs;
    for (u32 b : bad) pairs.emplace_back(b, 0);
    return TablePage(signature, pairs);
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
