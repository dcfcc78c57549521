// References for the FlashFX and UBI tests, written from the format definitions with no
// code of the module: parity bits by counting, the Datalight / SmartMedia Hamming code
// bit by bit, the block-map page and the "dBBM5.00" header field by field, CRC-32 one
// bit at a time (checked against its published check value), the UBI erase-counter
// header of the published on-flash format, and the jobs' images and device pages.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "AlgorithmTypes.h"
#include "kit/DevicePages.h"
#include "sim/programmer/Job.h"

namespace ffxref {

using Bytes = std::vector<u8>;

constexpr u32 kMain = 2048;
constexpr u32 kSpare = 64;
constexpr u32 kPage = kMain + kSpare;
constexpr u32 kPages = 64;
constexpr u32 kBlockBytes = kPage * kPages;
constexpr u32 kDevBlocks = 1024;

inline void PutLE16(u8* p, u32 v) {
    p[0] = static_cast<u8>(v);
    p[1] = static_cast<u8>(v >> 8);
}
inline void PutLE32(u8* p, u32 v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<u8>(v >> (8 * i));
}
inline u32 GetLE32(const u8* p) {
    return u32{p[0]} | u32{p[1]} << 8 | u32{p[2]} << 16 | u32{p[3]} << 24;
}
inline u32 GetBE32(const u8* p) {
    return u32{p[0]} << 24 | u32{p[1]} << 16 | u32{p[2]} << 8 | p[3];
}

// value with its top bit chosen so that the whole width has an odd number of ones.
inline u32 OddParity(u32 value, int topBit) {
    value &= ~(1u << topBit);
    int ones = 0;
    for (int i = 0; i < 32; ++i) ones += (value >> i) & 1;
    return ones % 2 == 0 ? value | 1u << topBit : value;
}

// CRC-32, reflected polynomial 0xEDB88320, one bit at a time.
inline u32 Crc32Reflected(const u8* data, std::size_t len, u32 init, u32 xorOut) {
    u32 reg = init;
    for (std::size_t i = 0; i < len; ++i) {
        reg ^= data[i];
        for (int k = 0; k < 8; ++k) reg = (reg & 1) ? (reg >> 1) ^ 0xEDB88320u : reg >> 1;
    }
    return reg ^ xorOut;
}

// The SmartMedia Hamming code of len bytes as the Datalight ECC stores it: line
// parities LPk1 / LPk0 over the bits of the bytes whose index has bit k set / clear,
// column parities CPj1 / CPj0 over the bits whose bit index has bit j set / clear, all
// complemented; byte 0 = LP71 LP70 .. LP41 LP40 (bit 7 first), byte 1 = LP31 .. LP00,
// byte 2 = CP21 CP20 CP11 CP10 CP01 CP00 1 1.
inline std::array<u8, 3> DatalightEcc(const u8* data, u32 len) {
    int lp[8][2] = {}, cp[3][2] = {};
    for (u32 i = 0; i < len; ++i)
        for (int b = 0; b < 8; ++b) {
            const int bit = (data[i] >> b) & 1;
            for (int k = 0; k < 8; ++k) lp[k][(i >> k) & 1] ^= bit;
            for (int j = 0; j < 3; ++j) cp[j][(b >> j) & 1] ^= bit;
        }
    auto pairs = [](int(*p)[2], int hi) {
        u32 v = 0;
        for (int k = hi; k > hi - 4; --k) v = v << 2 | u32(p[k][1] ^ 1) << 1 | u32(p[k][0] ^ 1);
        return static_cast<u8>(v);
    };
    u32 c = 0;
    for (int j = 2; j >= 0; --j) c = c << 2 | u32(cp[j][1] ^ 1) << 1 | u32(cp[j][0] ^ 1);
    return {pairs(lp, 7), pairs(lp, 3), static_cast<u8>(c << 2 | 3)};
}

// A FlashFX block-map page (main + spare) from its definition: 8-bit bus fields
// little-endian; on a 16-bit bus the bytes of every main-area word exchanged.
struct MapPageSpec {
    u32 managed;   // offset 8, before parity
    u32 reserved;  // offset 26, before parity
    u32 copy;
    std::vector<u32> entries;  // from entry 0; the rest 0xFFFFFFFF
    u32 mainBytes = kMain;
    u32 spareBytes = kSpare;
    u32 blockSizeCode = 17;  // 64 pages of 2048 bytes
    bool bus16 = false;
};
inline Bytes MapPage(const MapPageSpec& m) {
    Bytes p(m.mainBytes + m.spareBytes, 0xFF);
    const u8 sig[8] = {0xDB, 0xC0, 0x95, 0x77, 0x7A, 0x5C, 0xF7, 0x2C};
    std::copy(sig, sig + 8, p.begin());
    const u32 managed = OddParity(m.managed, 31);
    const u32 size = OddParity(m.blockSizeCode, 15) & 0xFFFF;
    const u32 reserved = OddParity(m.reserved, 15) & 0xFFFF;
    PutLE32(&p[8], managed);
    PutLE16(&p[12], size);
    PutLE16(&p[14], m.copy == 0 ? 0x0000 : 0xFFFF);
    PutLE32(&p[16], managed);
    PutLE16(&p[20], size);
    PutLE16(&p[22], m.mainBytes <= 512 ? 0x0200 : 0x0800);
    PutLE16(&p[24], 0xFFFF);
    PutLE16(&p[26], reserved);
    PutLE16(&p[28], reserved);
    PutLE16(&p[30], 0xFFFF);
    for (std::size_t k = 0; k < m.entries.size(); ++k) PutLE32(&p[32 + 4 * k], m.entries[k]);
    if (m.bus16)
        for (u32 i = 0; i < m.mainBytes; i += 2) std::swap(p[i], p[i + 1]);
    return p;
}

// Page n of a job image: bytes that tell page and offset apart; the mark bytes erased.
inline Bytes JobImage(u32 blocks) {
    Bytes image(u64{blocks} * kBlockBytes);
    for (std::size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<u8>((i / kPage) * 37 + (i % kPage) * 11 + (i % kPage >> 8));
    for (u64 p = 0; p < u64{blocks} * kPages; ++p)
        image[p * kPage + kMain] = image[p * kPage + kMain + 1] = 0xFF;
    return image;
}

inline Bytes ImagePage(const Bytes& image, u32 block, u32 page) {
    const u64 at = u64{block} * kBlockBytes + u64{page} * kPage;
    if (at >= image.size()) return Bytes(kPage, 0xFF);
    return Bytes(image.begin() + static_cast<std::ptrdiff_t>(at),
                 image.begin() + static_cast<std::ptrdiff_t>(at + kPage));
}

inline Bytes DevicePage(const sim::programmer::SocketResult& s, u32 block, u32 page) {
    Bytes b(kPage);
    s.device->ReadPage(0, block, page, b.data());
    return b;
}

inline u64 Stat(const sim::programmer::SocketResult& s, const std::string& name) {
    for (const auto& [key, value] : s.chip)
        if (key == name) return value;
    return ~u64{0};
}

using kit::BadBlocksFault;

// The end of one socket of a job in which one socket is refused: the refused socket
// fails with no page programmed, every other passes. True where the socket's pages are
// to be looked at.
inline bool ExpectSocketEnd(const sim::programmer::SocketResult& sock, bool refused) {
    if (refused) {
        EXPECT_FALSE(sock.Passed());
        EXPECT_EQ(Stat(sock, "pages_programmed"), 0u);
        return false;
    }
    EXPECT_TRUE(sock.Passed());
    return true;
}

inline bool LogHas(const std::vector<std::string>& log, const std::string& line) {
    return std::find(log.begin(), log.end(), line) != log.end();
}

}  // namespace ffxref
