// References of the QJV/RA4/TB8 styles' own layouts, written from their definitions:
// the options of a job, the FMD 5.x group remap (homes, reserved blocks, the remap
// table block and its records), the super-block's list and space pages and the header
// spare of the MTK layout with or without its value; plus a harness over the scheme.
#pragma once

#include <algorithm>
#include <array>
#include <map>
#include <string>
#include <vector>

#include "kit/SchemeHarness.h"
#include "schemes/mtk/MtkReference.h"

namespace qjvref {

using mtkref::GetLE32;
using mtkref::kBlockBytes;
using mtkref::kMain;
using mtkref::kPageBytes;
using mtkref::PutLE32;

using Options = std::vector<std::pair<std::string, u32>>;

struct Part {
    u32 start, size, attribute, maxBlocks;
};

// The version and layout options, then "Max Partitions" and the four options of every
// partition (numbered from 0).
inline Options JobOptions(const Options& head, const std::vector<Part>& parts) {
    Options o = head;
    o.push_back({"Max Partitions", static_cast<u32>(parts.size())});
    for (u32 k = 0; k < parts.size(); ++k) {
        const std::string n = "MTK Partition " + std::to_string(k) + " ";
        o.push_back({n + "Start", parts[k].start});
        o.push_back({n + "Size", parts[k].size});
        o.push_back({n + "Attribute", parts[k].attribute});
        o.push_back({n + "Max Blks", parts[k].maxBlocks});
    }
    return o;
}

inline Options With(Options o, const std::string& name, u32 value) {
    auto it = std::find_if(o.begin(), o.end(), [&](auto& p) { return p.first == name; });
    if (it != o.end())
        it->second = value;
    else
        o.push_back({name, value});
    return o;
}

// The image's map table at the start of block `at`: the count, then the values.
inline void PutMapTable(std::vector<u8>& image, u32 at, const std::vector<u32>& values) {
    u8* t = &image[u64{at} * kBlockBytes];
    PutLE32(t, static_cast<u32>(values.size()));
    for (u32 k = 0; k < values.size(); ++k) PutLE32(t + 4 + 4 * k, values[k]);
}

inline bool IsBad(const std::vector<u32>& bad, u32 b) {
    return std::find(bad.begin(), bad.end(), b) != bad.end();
}

// FMD 5.x: every 256-block group from `phys` has homes at offsets 0-243 and reserved
// blocks at 244-255. Group 0's first good reserved block holds the remap table; each
// bad home, in block order, takes its group's next good reserved block, with a record
// {group, home, replacement}.
struct Fmd5Remap {
    bool placed = true;
    u32 table = 0;
    std::map<u32, u32> device;  // home -> device block
    std::vector<std::array<u32, 3>> records;

    u32 Home(u32 phys, u32 v) const { return phys + 256 * (v / 244) + v % 244; }
};

inline Fmd5Remap Fmd5Reference(const std::vector<u32>& bad, u32 phys, u32 groups) {
    Fmd5Remap r, unplaced;
    unplaced.placed = false;
    for (u32 g = 0; g < groups; ++g) {
        std::vector<u32> reserve;
        for (u32 b = phys + 256 * g + 244; b < phys + 256 * (g + 1); ++b)
            if (!IsBad(bad, b)) reserve.push_back(b);
        u32 next = 0;
        if (g == 0) {
            if (reserve.empty()) return unplaced;
            r.table = reserve[next++];
        }
        for (u32 h = phys + 256 * g; h < phys + 256 * g + 244; ++h) {
            if (!IsBad(bad, h)) {
                r.device[h] = h;
                continue;
            }
            if (next == reserve.size()) return unplaced;
            r.device[h] = reserve[next++];
            r.records.push_back({g, h, r.device[h]});
        }
    }
    return r;
}

// The remap table page over the image page: count at 0, 10-byte records from 4 in a
// record area of maxBad x 10 bytes, the rest of it 0xFF.
inline void PutRemapTable(std::vector<u8>& page, const Fmd5Remap& r, u32 maxBad) {
    PutLE32(&page[0], static_cast<u32>(r.records.size()));
    std::fill_n(&page[4], 10 * maxBad, 0xFF);
    for (u32 i = 0; i < r.records.size(); ++i) {
        u8* rec = &page[4 + 10 * i];
        mtkref::PutLE16(rec, r.records[i][0]);
        PutLE32(rec + 2, r.records[i][1]);
        PutLE32(rec + 6, r.records[i][2]);
    }
}

// The super-block's list (page 1) and space (page 2) pages over the image page, for
// the code partitions with their device first blocks from `map`.
inline void PutListPage(std::vector<u8>& p, const std::vector<Part>& code,
                        const std::map<u32, u32>& map) {
    PutLE32(&p[0], static_cast<u32>(code.size()));
    for (u32 k = 0; k < code.size(); ++k) {
        const u32 first = map.at(code[k].start);
        const u32 last = map.at(code[k].start + code[k].size - 1);
        PutLE32(&p[4 + 12 * k], first);
        PutLE32(&p[8 + 12 * k], last);
        PutLE32(&p[12 + 12 * k], code[k].maxBlocks ? first + code[k].maxBlocks - 1 : last);
    }
}
inline void PutSpacePage(std::vector<u8>& p, const std::vector<Part>& code,
                         const std::map<u32, u32>& map, const std::vector<u32>& bad) {
    PutLE32(&p[0], static_cast<u32>(code.size()));
    for (u32 k = 0; k < code.size(); ++k) {
        u32 free = 0;
        if (code[k].maxBlocks) {
            const u32 first = map.at(code[k].start);
            u32 good = 0;
            for (u32 b = first; b < first + code[k].maxBlocks; ++b) good += !IsBad(bad, b);
            free = good - code[k].size;
        }
        PutLE32(&p[4 + 4 * k], free);
    }
}

// Header pages of the MTK layout: the ECC of all four sectors at spare 8 + 16i, the
// value at spare 4-7 only when written; no checksum.
inline void HeaderSpareAll(std::vector<u8>& page, u32 value, bool writeValue) {
    for (u32 i = 0; i < 4; ++i) {
        const auto e = mtkref::MtkEcc(&page[512 * i]);
        std::copy(e.begin(), e.end(), &page[kMain + 8 + 16 * i]);
    }
    if (writeValue) PutLE32(&page[kMain + 4], value);
}

// The scheme alone on this device's geometry, options and image set, built.
struct Harness {
    Harness(u32 scheme, const Options& options, const std::vector<u8>& image)
        : h(kit::kThisDevice, scheme) {
        for (auto& [name, value] : options) h.Host().SetOption(name, value);
        h.Host().SetImage(image);
        h.Build();
    }
    kit::SchemeHarness h;
};

}  // namespace qjvref
