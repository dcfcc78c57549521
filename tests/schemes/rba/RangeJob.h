// A programming job on the simulated programmer for the reserved-area schemes, driven
// operation by operation on a device record of any block count: only the chosen ranges
// of logical blocks (the rest deselected as a user would), each in a window of its own.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "kit/NandRig.h"
#include "kit/TestDevices.h"
#include "nand/stdnand.h"
#include "schemes/rba/RbaReference.h"

namespace rbatest {

using rbaref::kBlockBytes;

// A device record of `blocks` blocks, otherwise this device, with a third row address
// cycle for the rows beyond 65536.
inline kit::TestDevice LargeDevice(u32 blocks) {
    kit::TestDevice d = kit::SmallDevice(blocks);
    d.params.AleStyle = 3;
    return d;
}

// A programming job driven operation by operation: the chosen logical blocks only (the
// rest deselected by the user), each range in a window of its own.
struct RangeJob {
    struct Range {
        u32 first, count;
    };

    // hostImage: what the host's image holds for ImageBufGet (the windows are built
    // from the same stamped image).
    RangeJob(u32 scheme, u32 blocks, const std::array<std::vector<u32>, MAX_SOCKET_NUM>& bad,
             std::vector<Range> ranges, std::vector<std::pair<std::string, u32>> options = {},
             u32 hostImageBlocks = 0)
        : dev(LargeDevice(blocks)), ranges(std::move(ranges)) {
        kit::RigOptions o;
        o.geometry = dev.Geometry();
        o.geometry.rowCycles = 3;
        for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) o.faults[s] = rbaref::BadBlocksFault(bad[s]);
        o.options = {{"Bad block handling type", scheme}};
        for (auto& opt : options) o.options.push_back(opt);
        rig = std::make_unique<kit::NandRig>(o);
        if (hostImageBlocks != 0) rig->Host().SetImage(rbaref::StampedImage(hostImageBlocks));
        alg = &rig->Build(dev);
        for (u32 b = 0; b < blocks; ++b) {
            bool chosen = false;
            for (const Range& r : this->ranges)
                chosen = chosen || (b >= r.first && b < r.first + r.count);
            if (!chosen) rig->Host().SetBlockEnable(1, b, false);
        }
    }

    // Program and verify every range with the stamped image's bytes of its blocks; no
    // socket fails on the way.
    void Run() {
        const std::size_t failures = rig->Host().SocketFailures().size();
        for (auto op : {sim::host::CUR_OP_PROGRAM, sim::host::CUR_OP_VERIFY}) {
            for (const Range& r : ranges) {
                std::vector<u8>& buffer = Window(r);
                ImagePageInfo w{};
                w.pData = buffer.data();
                w.pDataLast = buffer.data() + buffer.size() - 1;
                const u64 offset = r.first * kBlockBytes;
                w.ImageOffsetLo = static_cast<u32>(offset);
                w.ImageOffsetHi = static_cast<u32>(offset >> 32);
                w.FirstBlock = r.first;
                w.NumBlocks = r.count;
                rig->Host().SetCurOperation(op);
                auto& paging = static_cast<AlgImagePaging&>(*alg);
                ASSERT_EQ(op == sim::host::CUR_OP_PROGRAM ? paging.Program(w) : paging.Verify(w),
                          ALG_OK);
            }
        }
        EXPECT_EQ(rig->Host().SocketFailures().size(), failures);
    }

    std::vector<u8>& Window(const Range& r) {
        auto& w = windows[r.first];
        if (w.empty()) {
            w = rbaref::StampedImage(r.first + r.count);
            w.erase(w.begin(), w.begin() + static_cast<std::ptrdiff_t>(r.first * kBlockBytes));
        }
        return w;
    }
    std::vector<u8> ImagePage(u32 block, u32 page) {
        for (const Range& r : ranges)
            if (block >= r.first && block < r.first + r.count)
                return rbaref::ImagePage(Window(r), block - r.first, page);
        return {};
    }

    kit::TestDevice dev;
    std::vector<Range> ranges;
    std::map<u32, std::vector<u8>> windows;
    std::unique_ptr<kit::NandRig> rig;
    StdNand* alg = nullptr;
};

}  // namespace rbatest
