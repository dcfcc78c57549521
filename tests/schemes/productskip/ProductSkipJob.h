// Shared pieces of the product skip layout tests: a program job on a small device of
// this device's pages (the NAND algorithm from a test device record, four sockets with
// their own factory bad blocks), stamped images, plain-counting skip references and
// the bit-serial 8-bit-correcting BCH code the layouts' spare areas carry.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "kit/DevicePages.h"
#include "kit/NandRig.h"
#include "kit/TestDevices.h"
#include "kit/TestSupport.h"
#include "nand/stdnand.h"
#include "sim/host/SimHost.h"

namespace pstest {

constexpr u32 kPages = 64;
constexpr u32 kPageBytes = 2112;
constexpr u32 kMain = 2048;
constexpr u64 kBlockBytes = u64{kPages} * kPageBytes;
constexpr u32 kNone = 0xFFFFFFFFu;

using Bad = std::array<std::vector<u32>, MAX_SOCKET_NUM>;

inline bool IsBad(const std::vector<u32>& bad, u32 b) {
    return std::find(bad.begin(), bad.end(), b) != bad.end();
}

// The n-th good block at or after start (plain counting); blocks below start are
// themselves.
inline u32 NthGood(const std::vector<u32>& bad, u32 n, u32 start = 0) {
    if (n < start) return n;
    for (u32 b = start, seen = start;; ++b) {
        if (IsBad(bad, b)) continue;
        if (seen++ == n) return b;
    }
}

// An image of `blocks` blocks whose pages tell block and page apart (bytes 0-2: block
// low, block high, page); the bad-block mark bytes (spare bytes 0 and 1) erased.
inline std::vector<u8> StampedImage(u32 blocks, u32 pageBytes = kPageBytes, u32 main = kMain,
                                    u32 pages = kPages) {
    std::vector<u8> image(u64{blocks} * pages * pageBytes);
    for (u32 b = 0; b < blocks; ++b)
        for (u32 p = 0; p < pages; ++p) {
            u8* page = &image[(u64{b} * pages + p) * pageBytes];
            for (u32 i = 0; i < pageBytes; ++i) page[i] = static_cast<u8>(b * 5 + p * 11 + i * 3);
            page[0] = static_cast<u8>(b);
            page[1] = static_cast<u8>(b >> 8);
            page[2] = static_cast<u8>(p);
            page[main] = page[main + 1] = 0xFF;
        }
    return image;
}

// Erases spare byte `spareByte` of pages 0 and 1 of every block, where a scheme has
// the marks looked for (an image may carry no mark there).
inline void EraseMarkByte(std::vector<u8>& image, u32 spareByte) {
    for (u64 b = 0; b < image.size() / kBlockBytes; ++b)
        for (u32 p = 0; p < 2; ++p) image[(b * kPages + p) * kPageBytes + kMain + spareByte] = 0xFF;
}

using kit::BadBlocksFault;
using kit::ImagePage;

// Blocks of `pages` pages and the host's work space for a device job.
struct JobShape {
    u32 pages = kPages;
    u32 workSpaceBytes = 0x40000;
};

// A job on a device of `blocks` blocks of this device's pages (20 bad blocks allowed).
struct DeviceJob {
    // markSpareBytes: where the chips carry their factory marks.
    DeviceJob(u32 blocks, u32 scheme, const Bad& bad,
              const std::vector<std::pair<std::string, u32>>& options = {},
              std::vector<u32> markSpareBytes = {0}, JobShape shape = {})
        : dev(kit::SmallDevice(blocks)), badBlocks(bad), pages(shape.pages) {
        dev.params.PagesPerBlock = shape.pages;
        kit::RigOptions o;
        o.workSpaceBytes = shape.workSpaceBytes;
        o.geometry = dev.Geometry();
        o.geometry.markSpareBytes = std::move(markSpareBytes);
        for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) o.faults[s] = BadBlocksFault(bad[s]);
        o.options = {{"Bad block handling type", scheme}};
        o.options.insert(o.options.end(), options.begin(), options.end());
        rig = std::make_unique<kit::NandRig>(o);
        alg = &rig->Build(dev);
    }

    // The host's image (what the scheme reads with ImageBufGet), then initialise and
    // power up.
    bool PowerUp(const std::vector<u8>& image) {
        rig->Host().SetImage(image);
        return rig->InitAndPowerUp();
    }

    // Program and verify with one window over the whole image.
    std::pair<int, int> ProgramAndVerify(std::vector<u8>& image) {
        ImagePageInfo window{};
        window.pData = image.data();
        window.pDataLast = image.data() + image.size() - 1;
        window.NumBlocks = static_cast<u32>(image.size() / (u64{pages} * kPageBytes));
        rig->Host().SetCurOperation(sim::host::CUR_OP_PROGRAM);
        const int program = static_cast<AlgImagePaging&>(*alg).Program(window);
        rig->Host().SetCurOperation(sim::host::CUR_OP_VERIFY);
        const int verify = static_cast<AlgImagePaging&>(*alg).Verify(window);
        return {program, verify};
    }

    std::vector<u8> Page(unsigned socket, u32 block, u32 page) {
        std::vector<u8> bytes(kPageBytes);
        rig->Chip(socket).ReadPage(0, block, page, bytes.data());
        return bytes;
    }
    bool Erased(unsigned socket, u32 block, u32 page) {
        const std::vector<u8> bytes = Page(socket, block, page);
        return std::all_of(bytes.begin(), bytes.end(), [](u8 x) { return x == 0xFF; });
    }

    void ExpectNoMisuse() {
        for (unsigned s = 0; s < MAX_SOCKET_NUM; ++s)
            EXPECT_EQ(rig->Chip(s).Stats().misuse.Total(), 0u)
                << "socket " << s << ": " << rig->Chip(s).Stats().misuse.Describe();
    }

    kit::TestDevice dev;
    Bad badBlocks;
    u32 pages;
    std::unique_ptr<kit::NandRig> rig;
    StdNand* alg = nullptr;
};

// The generator of the binary BCH code over GF(2^13) (x^13 + x^4 + x^3 + x + 1) that
// corrects 8 bit errors, coefficients of x^103 .. x^0 as the code is published (x^104
// implied).
constexpr u8 kBch8Generator[13] = {0x15, 0xF9, 0x14, 0xE0, 0x7B, 0x0C, 0x13,
                                   0x87, 0x41, 0xC5, 0xC4, 0xFB, 0x23};

// Remainder of data(x) * x^104 by the generator, one bit a step, bytes bit 7 first;
// read out x^103 first.
inline std::array<u8, 13> RefBch8(const u8* data, std::size_t len) {
    std::array<u8, 13> r{};
    for (std::size_t i = 0; i < len; ++i)
        for (int bit = 7; bit >= 0; --bit) {
            const bool feedback = (((r[0] >> 7) & 1) ^ ((data[i] >> bit) & 1)) != 0;
            for (u32 j = 0; j < 13; ++j)
                r[j] = static_cast<u8>((r[j] << 1) | (j + 1 < 13 ? r[j + 1] >> 7 : 0));
            if (feedback)
                for (u32 j = 0; j < 13; ++j) r[j] ^= kBch8Generator[j];
        }
    return r;
}

}  // namespace pstest
