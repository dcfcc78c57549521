// A program job on a small device for the skip schemes' end-to-end tests: 32 blocks of
// 64 pages of 2048 + 64 bytes (20 allowed bad, so 12 logical blocks), four sockets
// with their own factory bad blocks, the image programmed and verified in one window.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "kit/NandRig.h"
#include "kit/TestDevices.h"
#include "kit/TestSupport.h"
#include "nand/stdnand.h"

namespace skipmore {

constexpr u32 kJobBlocks = 12;
constexpr u32 kJobPages = 64;
constexpr u32 kJobPageBytes = 2112;
constexpr u32 kJobMarkByte = 2048;  // spare byte 0

struct SmallJob {
    // markSpareBytes: where the chips carry their factory marks.
    SmallJob(u32 scheme, const std::array<std::string, MAX_SOCKET_NUM>& faults,
             std::vector<u32> markSpareBytes = {0})
        : dev(kit::SmallDevice(32)) {
        kit::RigOptions o;
        o.geometry = dev.Geometry();
        o.geometry.markSpareBytes = std::move(markSpareBytes);
        o.faults = faults;
        o.options = {{"Bad block handling type", scheme}};
        rig = std::make_unique<kit::NandRig>(o);
        alg = &rig->Build(dev);
    }

    // Random bytes from a named seed, the mark bytes of pages 0 and 1 of every block
    // erased (spare byte 0 and the given further spare bytes), as an image carries them.
    std::vector<u8> Image(const char* what, const std::vector<u32>& moreMarks = {}) {
        const u32 seed = kit::TestSeed(what);
        std::vector<u8> image(u64{kJobBlocks} * kJobPages * kJobPageBytes);
        for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<u8>(i * 7 + seed);
        for (u32 n = 0; n < kJobBlocks * kJobPages; n += kJobPages)
            for (u32 p : {n, n + 1}) EraseMarks(&image[u64{p} * kJobPageBytes], moreMarks);
        return image;
    }
    static void EraseMarks(u8* page, const std::vector<u32>& moreMarks) {
        page[kJobMarkByte] = 0xFF;
        for (u32 m : moreMarks) page[kJobMarkByte + m] = 0xFF;
    }

    // Program, then verify; both must pass on every socket.
    void ProgramAndVerify(std::vector<u8>& image) {
        ImagePageInfo window{};
        window.pData = image.data();
        window.pDataLast = image.data() + image.size() - 1;
        window.NumBlocks = kJobBlocks;
        rig->Host().SetCurOperation(sim::host::CUR_OP_PROGRAM);
        ASSERT_EQ(static_cast<AlgImagePaging&>(*alg).Program(window), ALG_OK);
        rig->Host().SetCurOperation(sim::host::CUR_OP_VERIFY);
        ASSERT_EQ(static_cast<AlgImagePaging&>(*alg).Verify(window), ALG_OK);
        EXPECT_TRUE(rig->Host().SocketFailures().empty());
    }

    std::vector<u8> Page(unsigned socket, u32 block, u32 page) {
        std::vector<u8> bytes(kJobPageBytes);
        rig->Chip(socket).ReadPage(0, block, page, bytes.data());
        return bytes;
    }
    // The image's page n (block x pages + page).
    static std::vector<u8> ImagePage(const std::vector<u8>& image, u32 n) {
        const auto at = image.begin() + static_cast<std::ptrdiff_t>(u64{n} * kJobPageBytes);
        return {at, at + kJobPageBytes};
    }

    void ExpectNoMisuse() {
        for (unsigned s = 0; s < MAX_SOCKET_NUM; ++s)
            EXPECT_EQ(rig->Chip(s).Stats().misuse.Total(), 0u)
                << "socket " << s << ": " << rig->Chip(s).Stats().misuse.Describe();
    }

    kit::TestDevice dev;
    std::unique_ptr<kit::NandRig> rig;
    StdNand* alg = nullptr;
};

}  // namespace skipmore
