// A whole NAND algorithm on a 64-block device of this device's pages (2048 + 64 bytes,
// 8-bit bus) with four chips carrying factory bad blocks, one XSR scheme and its
// options: power-up, program and verify of a whole-device image in one window, the
// chips' pages out.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ImagePageInfo.h"
#include "kit/NandRig.h"
#include "kit/TestDevices.h"
#include "nand/stdnand.h"
#include "kit/QmpFixture.h"
#include "kit/WholeImageJob.h"
#include "sim/host/SimHost.h"

namespace gbbmtest {

constexpr u32 kBlocks = 64;
constexpr u32 kPages = 64;
constexpr u32 kMain = 2048;
constexpr u32 kSpare = 64;
constexpr u32 kPage = kMain + kSpare;
constexpr u32 kBlockBytes = kPages * kPage;
// The layout of every job: the reserved area is the last 12 blocks.
constexpr u32 kRbaStart = 52;
constexpr u32 kRbaCount = 12;
constexpr u32 kUnlockedStart = 20;

using Options = std::vector<std::pair<std::string, u32>>;
using BadLists = std::array<std::vector<u32>, MAX_SOCKET_NUM>;

// The area options of the family for the layout above.
inline Options AreaOptions() {
    return {{"Unlocked area: Start block", kUnlockedStart},
            {"RBA area: Start block", kRbaStart},
            {"RBA area: Number of blocks", kRbaCount},
            {"UBA area: Start block", 0}};
}

// Whole-device image: pages 0 and 1 of the first `stamped` blocks carry bytes that tell block and
// page apart (byte i = block x 7 + page x 13 + i x 3, bytes 0-2 block and page), the rest erased;
// the bad-block mark bytes stay erased.
inline std::vector<u8> JobImage(u32 stamped) {
    std::vector<u8> image(u64{kBlocks} * kBlockBytes, 0xFF);
    for (u32 b = 0; b < stamped; ++b)
        for (u32 p = 0; p < 2; ++p) {
            u8* page = &image[b * kBlockBytes + p * kPage];
            for (u32 i = 0; i < kPage; ++i) page[i] = static_cast<u8>(b * 7 + p * 13 + i * 3);
            page[0] = static_cast<u8>(b);
            page[1] = static_cast<u8>(p);
            page[kMain] = page[kMain + 1] = 0xFF;
        }
    return image;
}

inline std::string BadFault(const std::vector<u32>& blocks) {
    std::string text;
    for (u32 b : blocks) text += (text.empty() ? "badblocks=" : ",") + std::to_string(b);
    return text;
}

class Job : public kit::WholeImageJob {
  public:
    // The image carries data in its first `stamped` blocks (those the scheme programs).
    Job(u32 scheme, u32 stamped, const Options& options, const BadLists& bad,
        const std::vector<std::pair<std::string, std::string>>& strings = {})
        : WholeImageJob(kBlocks) {
        kit::RigOptions o;
        o.geometry = dev.Geometry();
        for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) o.faults[s] = BadFault(bad[s]);
        o.options = {{"Bad block handling type", scheme}};
        o.options.insert(o.options.end(), options.begin(), options.end());
        rig = std::make_unique<kit::NandRig>(o);
        for (const auto& [name, text] : strings) rig->Host().SetStringOption(name, text);
        alg = &rig->Build(dev);
        image = JobImage(stamped);
        rig->Host().SetImage(image);
    }

    bool LogHas(const std::string& line) { return qmptest::LogHas(rig->Host(), line); }
};

}  // namespace gbbmtest
