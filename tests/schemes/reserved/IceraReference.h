// The ICERA boot layout written from its definitions: the header checksum by plain sums,
// the 14-bit fragment code bit by bit, the 52 check bits of the 4-bit code by the
// right-shifting register with its stated feedback constant, the header and bitmap pages,
// and where a skip from a base block puts a logical block.
#pragma once

#include <algorithm>
#include <array>
#include <vector>

#include "AlgorithmTypes.h"
#include "schemes/rba/RbaReference.h"

namespace iceraref {

using rbaref::kMain;
using rbaref::kPageBytes;

constexpr u32 kIcera = 0x98;
constexpr u32 kIcera4 = 0xF0;
constexpr u32 kFragment = 528;
constexpr u64 kFeedback = u64{0x97479} << 32 | 0x8D860000u;

inline u32 GetLE32(const u8* p) {
    return rbaref::GetLE32(p);
}

// Bytes 4 to 59 in groups g0 g1 g2 g3: S += g0 x 0x100 + g1 x 0x10000 + g2; the upper half
// ORed onto the lower while there is one; complemented.
inline u32 Checksum(const u8* page) {
    u32 s = 0;
    for (u32 at = 4; at < 60; at += 4)
        s += page[at] * 0x100u + page[at + 1] * 0x10000u + page[at + 2];
    while (s >> 16) s = (s & 0xFFFF) | (s >> 16);
    return ~s;
}

// The 14-bit code of 528 bytes: X the XOR of the 132 little-endian words folded to a byte,
// R the XOR of the indices of the bytes of odd parity, result R << 4 | b3 b2 b1 b0.
inline u32 Ecc14(const u8* f) {
    u32 x = 0;
    for (u32 w = 0; w < kFragment / 4; ++w) x ^= GetLE32(f + 4 * w);
    x ^= x >> 16;
    x ^= x >> 8;
    auto c = [x](u32 i) { return x >> i & 1u; };
    u32 r = 0;
    for (u32 i = 0; i < kFragment; ++i)
        if (rbaref::Parity8(f[i])) r ^= i;
    const u32 b0 = c(0) ^ c(1) ^ c(5) ^ c(6) ^ c(7);
    const u32 b1 = c(1) ^ c(3) ^ c(4) ^ c(7);
    const u32 b2 = c(0) ^ c(1) ^ c(2) ^ c(4) ^ c(6);
    const u32 b3 = c(0) ^ c(2) ^ c(3) ^ c(5);
    return r << 4 | b3 << 3 | b2 << 2 | b1 << 1 | b0;
}

// The 52-bit register over `length` bytes taken as little-endian words, bit 0 first.
inline u64 Parity52(const u8* bytes, u32 length) {
    u64 r = 0;
    for (u32 w = 0; w < length / 4; ++w) {
        const u32 word = GetLE32(bytes + 4 * w);
        for (u32 k = 0; k < 32; ++k) {
            const u64 f = (r ^ (word >> k)) & 1u;
            r >>= 1;
            if (f) r ^= kFeedback;
        }
    }
    return r;
}

// Fragment j's code at main + 8 + 16 j, the fragments done in order.
inline void Seal(u32 scheme, std::vector<u8>& page) {
    const u32 n = kPageBytes / kFragment;
    for (u32 j = 0; j < n; ++j) {
        u8* code = &page[kMain + 8 + 16 * j];
        if (scheme == kIcera) {
            code[0] = code[1] = 0;
            const u32 e = Ecc14(&page[kFragment * j]);
            code[0] = static_cast<u8>(e);
            code[1] = static_cast<u8>(e >> 8);
        } else {
            const u64 p = Parity52(&page[kFragment * j], j + 1 == n ? kFragment - 8 : kFragment);
            rbaref::PutLE32(code, static_cast<u32>(p));
            rbaref::PutLE32(code + 4, static_cast<u32>(p >> 32));
        }
    }
}

// The n-th good block from base, n = logical - base (logical below base: itself).
inline u32 SkipFrom(const std::vector<u32>& bad, u32 logical, u32 base) {
    if (logical < base) return logical;
    u32 d = base;
    for (u32 n = logical - base;; ++d) {
        if (std::find(bad.begin(), bad.end(), d) != bad.end()) continue;
        if (n-- == 0) return d;
    }
}

// Header page of header block `block`: the image's page 0 with the device's block count,
// the block's number, the four boot copy starts and (4-bit form) the last block of copy
// 3, the checksum over bytes 4 to 59, the codes.
inline std::vector<u8> HeaderPage(u32 scheme, std::vector<u8> page, u32 devBlocks, u32 block,
                                  const std::array<u32, 4>& starts, u32 lastBoot) {
    rbaref::PutLE32(&page[16], devBlocks);
    rbaref::PutLE32(&page[20], block);
    for (u32 k = 0; k < 4; ++k) rbaref::PutLE32(&page[24 + 4 * k], starts[k]);
    if (scheme == kIcera4) rbaref::PutLE32(&page[56], lastBoot);
    rbaref::PutLE32(&page[0], Checksum(page.data()));
    Seal(scheme, page);
    return page;
}

// Bitmap page: main area 00 with bit b mod 8 of byte b / 8 set for each bad block, spare
// FF, the codes.
inline std::vector<u8> BitmapPage(u32 scheme, const std::vector<u32>& bad) {
    std::vector<u8> page(kPageBytes, 0x00);
    std::fill(page.begin() + kMain, page.end(), 0xFF);
    for (u32 b : bad) page[b / 8] = static_cast<u8>(page[b / 8] | 1u << (b % 8));
    Seal(scheme, page);
    return page;
}

}  // namespace iceraref
