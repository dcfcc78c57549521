// Options and a reference mapping of "Multi bad block scheme multi partition style".
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "AlgorithmTypes.h"

namespace mbbstest {

constexpr u32 kMbbsScheme = 0xF3;
constexpr u32 kNone = 0xFFFFFFFFu;

struct Part {
    u32 start;
    u32 length;
    u32 size;
};

struct Layout {
    std::vector<Part> parts;  // partitions 0, 1, ...; the rest not set
    std::optional<u32> b0;    // "ALG_MBBS: BBS 0 partition"; unset = default 0
    std::optional<u32> b1;    // default 1

    u32 B0() const { return b0.value_or(0); }
    u32 B1() const { return b1.value_or(1); }
};

inline std::vector<std::pair<std::string, u32>> Options(const Layout& l) {
    std::vector<std::pair<std::string, u32>> o;
    for (std::size_t k = 0; k < l.parts.size(); ++k) {
        const std::string n = "ALG_MBBS: Partition " + std::to_string(k);
        o.emplace_back(n + " Start", l.parts[k].start);
        o.emplace_back(n + " Length", l.parts[k].length);
        o.emplace_back(n + " Size", l.parts[k].size);
    }
    if (l.b0) o.emplace_back("ALG_MBBS: BBS 0 partition", *l.b0);
    if (l.b1) o.emplace_back("ALG_MBBS: BBS 1 partition", *l.b1);
    return o;
}

// The mapping from its definition, for one socket with bad blocks `bad`: groups 1 and
// 2 in place (in units of 1 and 2 blocks, a failing partition ending its group),
// group 3 the n-th good block from each partition's start. *failed receives the
// partitions that failed.
inline std::vector<u32> ReferenceMap(u32 devBlocks, const Layout& l, const std::vector<u32>& bad,
                                     std::vector<u32>* failed) {
    std::vector<bool> isBad(devBlocks, false);
    for (u32 b : bad) isBad[b] = true;
    std::vector<u32> map(devBlocks, kNone);
    const auto inPlace = [&](u32 first, u32 last, u32 unit) {
        for (u32 k = first; k <= last && k < l.parts.size(); ++k) {
            const Part& p = l.parts[k];
            bool any = false;
            for (u32 b = p.start; b + unit <= p.start + p.size; b += unit) {
                bool good = true;
                for (u32 i = 0; i < unit; ++i) good = good && !isBad[b + i];
                if (!good) continue;
                any = true;
                for (u32 i = 0; i < unit; ++i) map[b + i] = b + i;
            }
            if (!any) {
                failed->push_back(k);
                return;
            }
        }
    };
    inPlace(0, l.B0(), 1);
    inPlace(l.B0() + 1, l.B1(), 2);
    for (u32 k = l.B1() + 1; k < l.parts.size(); ++k) {
        const Part& p = l.parts[k];
        u32 device = p.start, badCount = 0;
        for (u32 b = p.start; b < p.start + p.size; ++b) badCount += isBad[b] ? 1 : 0;
        if (badCount > p.size - p.length) failed->push_back(k);
        for (u32 logical = p.start; logical < p.start + p.size; ++logical) {
            while (device < devBlocks && isBad[device]) ++device;
            map[logical] = device < devBlocks ? device : kNone;
            ++device;
        }
    }
    return map;
}

}  // namespace mbbstest
