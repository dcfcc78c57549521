// A whole NAND algorithm on a small device of this device's pages (2048 + 64 bytes, 64
// pages a block) with the image it programs: program and verify of the whole image in
// one window, chip and image pages out, the chips' protocol misuse. A family's job
// derives from it and builds rig and alg in its constructor.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ImagePageInfo.h"
#include "kit/NandRig.h"
#include "kit/TestDevices.h"
#include "nand/stdnand.h"

namespace kit {

class WholeImageJob {
  public:
    static constexpr u32 kPageBytes = 2112;
    static constexpr u32 kPagesPerBlock = 64;
    static constexpr u32 kBlockBytes = kPagesPerBlock * kPageBytes;

    explicit WholeImageJob(u32 blocks) : dev(SmallDevice(blocks)) {}

    // The whole image from block 0 in one window.
    ImagePageInfo Window() {
        ImagePageInfo w{};
        w.pData = image.data();
        w.pDataLast = image.data() + image.size() - 1;
        w.FirstBlock = 0;
        w.NumBlocks = static_cast<u32>(image.size() / kBlockBytes);
        return w;
    }
    ALG_RESULT_E Program() {
        rig->Host().SetCurOperation(AlgorithmTypes::DEV_OP_PROGRAM);
        ImagePageInfo w = Window();
        return static_cast<AlgImagePaging&>(*alg).Program(w);
    }
    ALG_RESULT_E Verify() {
        rig->Host().SetCurOperation(AlgorithmTypes::DEV_OP_VERIFY);
        ImagePageInfo w = Window();
        return static_cast<AlgImagePaging&>(*alg).Verify(w);
    }
    std::vector<u8> Page(unsigned socket, u32 block, u32 page) {
        std::vector<u8> bytes(kPageBytes);
        rig->Chip(socket).ReadPage(0, block, page, bytes.data());
        return bytes;
    }
    std::vector<u8> ImagePage(u32 block, u32 page) const {
        const auto at = image.begin() + (u64{block} * kPagesPerBlock + page) * kPageBytes;
        return std::vector<u8>(at, at + kPageBytes);
    }
    // The chip models' protocol misuse (double writes included), all sockets; "" expected.
    std::string Misuse() {
        std::string out;
        for (unsigned s = 0; s < MAX_SOCKET_NUM; ++s)
            if (rig->Chip(s).Stats().misuse.Total() != 0)
                out += "socket " + std::to_string(s) + ": " + rig->Chip(s).Stats().misuse.Describe();
        return out;
    }

    TestDevice dev;  // outlives the algorithm built from its records
    std::unique_ptr<NandRig> rig;
    StdNand* alg = nullptr;
    std::vector<u8> image;
};

}  // namespace kit
