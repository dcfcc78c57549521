// The partition options of the MTK family as a user sets them.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "AlgorithmTypes.h"

namespace mtkref {

inline constexpr u32 kNone = 0xFFFFFFFFu;

struct Partition {
    u32 start = kNone, size = 0, code = 1, flag = 0, maxBlocks = 0;
};

using Options = std::vector<std::pair<std::string, u32>>;

// All 16 partitions (those not given unused: start all ones, code flag 1); with
// maxBlocks the fifth option and the MRFlag name of FDM 4.5.
inline Options PartitionOptions(std::vector<Partition> parts, bool fdm45 = false) {
    parts.resize(16);
    Options o;
    for (u32 k = 0; k < 16; ++k) {
        const std::string n = "MTK Partition " + std::to_string(k + 1) + " ";
        o.push_back({n + "Start", parts[k].start});
        o.push_back({n + "Size", parts[k].size});
        o.push_back({n + "CodeFlag", parts[k].code});
        o.push_back({n + (fdm45 ? "MRFlag" : "MFlag"), parts[k].flag});
        if (fdm45) o.push_back({n + "Max blocks", parts[k].maxBlocks});
    }
    return o;
}

}  // namespace mtkref
