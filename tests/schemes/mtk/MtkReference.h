// References of the MediaTek formats written straight from their definitions: the
// 512-byte ECC bit by bit over the bit addresses, the SmartMedia and 8-byte codes from
// their parity equations, the spare checksum by plain sums, and the spare layouts of
// generated pages; plus the small job fixture the MTK tests share.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "codec/CodecReference.h"
#include "kit/DevicePages.h"
#include "kit/NandRig.h"
#include "kit/TestDevices.h"
#include "nand/stdnand.h"
#include "schemes/rba/RbaReference.h"

namespace mtkref {

using rbaref::GetLE32;
using rbaref::kBlockBytes;
using rbaref::kMain;
using rbaref::kPageBytes;
using rbaref::kPages;
using rbaref::kSpare;
using rbaref::PutLE32;

inline void PutLE16(u8* p, u32 v) {
    p[0] = static_cast<u8>(v);
    p[1] = static_cast<u8>(v >> 8);
}

// A = XOR of the addresses 8 x byte + bit of every 1 bit, E = A ^ 0xFFF when their
// number is odd: E low, E high, A low, A high.
inline std::array<u8, 4> MtkEcc(const u8* sector) {
    u32 a = 0, t = 0;
    for (u32 i = 0; i < 512; ++i)
        for (u32 b = 0; b < 8; ++b)
            if ((sector[i] >> b) & 1) {
                a ^= 8 * i + b;
                t ^= 1;
            }
    const u32 e = t ? a ^ 0xFFF : a;
    return {static_cast<u8>(e), static_cast<u8>(e >> 8), static_cast<u8>(a),
            static_cast<u8>(a >> 8)};
}

using ref::SmartMedia;

// The 2-byte code of a chunk's bytes 0-7 (RQ' over bytes 8-15), every parity
// complemented, written out equation by equation.
inline std::array<u8, 2> Ecc8(const u8* chunk) {
    auto col = [&](u32 j) {
        u32 c = 0;
        for (u32 i = 0; i < 8; ++i) c ^= (chunk[i] >> j) & 1;
        return c;
    };
    auto rows = [&](u32 k, u32 set) {
        u32 r = 0;
        for (u32 i = 0; i < 8; ++i)
            if (((i >> k) & 1) == set) r ^= static_cast<u32>(__builtin_parity(chunk[i]));
        return r;
    };
    u32 rq = 0, rqn = 0;
    for (u32 i = 0; i < 8; ++i) {
        rq ^= static_cast<u32>(__builtin_parity(chunk[i]));
        rqn ^= static_cast<u32>(__builtin_parity(chunk[8 + i]));
    }
    const u32 c0 = col(0), c1 = col(1), c2 = col(2), c3 = col(3), c4 = col(4), c5 = col(5),
              c6 = col(6), c7 = col(7);
    const u32 b0 = (c0 ^ c2 ^ c4 ^ c6 ^ 1) | (c0 ^ c1 ^ c4 ^ c5 ^ 1) << 1 |
                   (c0 ^ c1 ^ c2 ^ c3 ^ 1) << 2 | (rows(0, 0) ^ 1) << 3 | (rows(1, 0) ^ 1) << 4 |
                   (rows(2, 0) ^ 1) << 5 | (rq ^ 1) << 6;
    const u32 b1 = (c1 ^ c3 ^ c5 ^ c7 ^ 1) | (c2 ^ c3 ^ c6 ^ c7 ^ 1) << 1 |
                   (c4 ^ c5 ^ c6 ^ c7 ^ 1) << 2 | (rows(0, 1) ^ 1) << 3 | (rows(1, 1) ^ 1) << 4 |
                   (rows(2, 1) ^ 1) << 5 | (rqn ^ 1) << 6;
    return {static_cast<u8>(b0), static_cast<u8>(b1)};
}

// Sum of the spare's 16-bit little-endian words but the last.
inline u16 Checksum(const u8* spare, u32 bytes) {
    u32 sum = 0;
    for (u32 i = 0; i + 2 < bytes; i += 2) sum += spare[i] | (spare[i + 1] << 8);
    return static_cast<u16>(sum);
}

// MTK spare values on a 2048 + 64-byte page, in place.
inline void NormalSpare(std::vector<u8>& page) {
    u8* spare = &page[kMain];
    for (u32 i = 0; i < 4; ++i) {
        const auto e = MtkEcc(&page[512 * i]);
        std::copy(e.begin(), e.end(), spare + 44 + 4 * i);
    }
    PutLE16(spare + 62, Checksum(spare, kSpare));
}
inline void HeaderSpare(std::vector<u8>& page, u32 value, u32 sectors = 2) {
    u8* spare = &page[kMain];
    for (u32 i = 0; i < sectors; ++i) {
        const auto e = MtkEcc(&page[512 * i]);
        std::copy(e.begin(), e.end(), spare + 8 + 16 * i);
    }
    PutLE32(spare + 4, value);
}
// The chunk layout: bytes 8-13 the halves' SmartMedia codes, header pages bytes 14-15
// the chunk code, sectors 0 and 1 only there (unless all).
inline void ChunkSpare(std::vector<u8>& page, bool header, bool allOnHeader = false) {
    const u32 sectors = header && !allOnHeader ? 2 : 4;
    for (u32 i = 0; i < sectors; ++i) {
        u8* chunk = &page[kMain + 16 * i];
        const auto a = SmartMedia(&page[512 * i]);
        const auto b = SmartMedia(&page[512 * i + 256]);
        std::copy(a.begin(), a.end(), chunk + 8);
        std::copy(b.begin(), b.end(), chunk + 11);
        if (header) {
            const auto c = Ecc8(chunk);
            chunk[14] = c[0];
            chunk[15] = c[1];
        }
    }
}

// The n-th good block counted from `from` (0-based) on a device with these bad blocks.
inline u32 NthGood(const std::vector<u32>& bad, u32 from, u32 n) {
    for (u32 b = from;; ++b) {
        if (std::find(bad.begin(), bad.end(), b) != bad.end()) continue;
        if (n-- == 0) return b;
    }
}

// A job on this device's geometry driven operation by operation over one window of
// the whole image, which is also what the host answers ImageBufGet with.
struct MtkJob {
    MtkJob(u32 scheme, const std::array<std::vector<u32>, MAX_SOCKET_NUM>& bad,
           std::vector<u8> imageBytes, std::vector<std::pair<std::string, u32>> options)
        : dev(kit::SmallDevice(1024)), image(std::move(imageBytes)) {
        kit::RigOptions o;
        o.geometry = dev.Geometry();
        for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) o.faults[s] = rbaref::BadBlocksFault(bad[s]);
        o.options = {{"Bad block handling type", scheme}};
        for (auto& opt : options) o.options.push_back(opt);
        rig = std::make_unique<kit::NandRig>(o);
        rig->Host().SetImage(image);
        alg = &rig->Build(dev);
    }

    u32 Blocks() const { return static_cast<u32>(image.size() / kBlockBytes); }

    // Program and verify the whole image; no socket fails on the way.
    void Run() {
        const std::size_t failures = rig->Host().SocketFailures().size();
        for (auto op : {sim::host::CUR_OP_PROGRAM, sim::host::CUR_OP_VERIFY}) {
            ImagePageInfo w{};
            w.pData = image.data();
            w.pDataLast = image.data() + image.size() - 1;
            w.FirstBlock = 0;
            w.NumBlocks = Blocks();
            rig->Host().SetCurOperation(op);
            auto& paging = static_cast<AlgImagePaging&>(*alg);
            ASSERT_EQ(op == sim::host::CUR_OP_PROGRAM ? paging.Program(w) : paging.Verify(w),
                      ALG_OK);
        }
        EXPECT_EQ(rig->Host().SocketFailures().size(), failures);
    }

    std::vector<u8> ImagePage(u32 block, u32 page) const {
        return rbaref::ImagePage(image, block, page);
    }

    kit::TestDevice dev;
    std::vector<u8> image;
    std::unique_ptr<kit::NandRig> rig;
    StdNand* alg = nullptr;
};

using kit::ExpectDevice;

}  // namespace mtkref
