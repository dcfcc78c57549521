// References of the reserved-area formats, written straight from their definitions:
// bit-serial codes, the field arithmetic by shift and add, checksums by plain sums, and
// the small page and job helpers the reserved-area tests share.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include "AlgorithmTypes.h"
#include "codec/CodecReference.h"
#include "kit/DevicePages.h"
#include "sim/nand/NandChip.h"
#include "sim/programmer/Job.h"

namespace rbaref {

constexpr u32 kPages = 64;
constexpr u32 kMain = 2048;
constexpr u32 kSpare = 64;
constexpr u32 kPageBytes = kMain + kSpare;
constexpr u64 kBlockBytes = u64{kPages} * kPageBytes;

inline u32 Bit(u32 v, u32 i) {
    return (v >> i) & 1u;
}
inline u32 Parity8(u8 b) {
    u32 p = 0;
    for (u32 i = 0; i < 8; ++i) p ^= Bit(b, i);
    return p;
}

// CRC-16/CCITT reflected (polynomial 0x8408), start 0xFFFF, no final XOR.
inline u16 Crc16(const u8* data, std::size_t len) {
    return static_cast<u16>(ref::Crc(CrcParams{16, 0x1021, 0xFFFF, true, true, 0}, data, len));
}

// The 512-byte ECC word of the reserved-area table sectors: x = XOR of all bytes, p(i)
// = bit parity of byte i, LPe_k = XOR of p(i) over i with bit k clear, T = XOR of all
// p(i); bits 0-2 = x1^x3^x5^x7, x2^x3^x6^x7, x4^x5^x6^x7; bits 3-11 = LPe_k ^ T;
// bits 16-18 = x0^x2^x4^x6, x0^x1^x4^x5, x0^x1^x2^x3; bits 19-27 = LPe_k.
inline u32 RbaSectorEcc(const u8* data) {
    u32 x = 0, t = 0;
    u32 lpe[9] = {};
    for (u32 i = 0; i < 512; ++i) {
        x ^= data[i];
        const u32 p = Parity8(data[i]);
        t ^= p;
        for (u32 k = 0; k < 9; ++k)
            if (!Bit(i, k)) lpe[k] ^= p;
    }
    auto xb = [&](u32 j) { return Bit(x, j); };
    u32 w = 0;
    w |= (xb(1) ^ xb(3) ^ xb(5) ^ xb(7)) << 0;
    w |= (xb(2) ^ xb(3) ^ xb(6) ^ xb(7)) << 1;
    w |= (xb(4) ^ xb(5) ^ xb(6) ^ xb(7)) << 2;
    for (u32 k = 0; k < 9; ++k) w |= (lpe[k] ^ t) << (3 + k);
    w |= (xb(0) ^ xb(2) ^ xb(4) ^ xb(6)) << 16;
    w |= (xb(0) ^ xb(1) ^ xb(4) ^ xb(5)) << 17;
    w |= (xb(0) ^ xb(1) ^ xb(2) ^ xb(3)) << 18;
    for (u32 k = 0; k < 9; ++k) w |= lpe[k] << (19 + k);
    return w;
}

// The 16-byte protected slice of a Pellory sector: 0x00, three CRC low bytes, three
// little-endian ECC words, computed over the sector with each group of four reversed.
inline std::array<u8, 16> PellorySlice(const u8* sector) {
    u8 in[512];
    for (u32 i = 0; i < 512; i += 4)
        for (u32 j = 0; j < 4; ++j) in[i + j] = sector[i + 3 - j];
    const u8 crc = static_cast<u8>(Crc16(in, 512));
    const u32 ecc = RbaSectorEcc(in);
    std::array<u8, 16> s{};
    s[0] = 0x00;
    for (u32 c = 0; c < 3; ++c) {
        s[1 + c] = crc;
        for (u32 b = 0; b < 4; ++b) s[4 + 4 * c + b] = static_cast<u8>(ecc >> (8 * b));
    }
    return s;
}

// BCH t = 4 over GF(2^14): the remainder of message(x) * x^56 by the generator with
// bit mask 0x1B98B3A06375B75, one message bit at a time (bit 7 of each byte first),
// packed x^55 first.
inline std::array<u8, 7> Bch56(const u8* msg, std::size_t len) {
    constexpr u64 g = 0x1B98B3A06375B75ull;
    constexpr u64 mask = (u64{1} << 56) - 1;
    u64 reg = 0;
    for (std::size_t i = 0; i < len; ++i)
        for (int k = 7; k >= 0; --k) {
            const u64 fb = ((msg[i] >> k) & 1u) ^ ((reg >> 55) & 1u);
            reg = (reg << 1) & mask;
            if (fb) reg ^= g & mask;
        }
    std::array<u8, 7> out{};
    for (u32 j = 0; j < 7; ++j) out[j] = static_cast<u8>(reg >> (48 - 8 * j));
    return out;
}

// GF(2^10) with x^10 + x^3 + 1, multiplication by shift and add.
inline u32 Gf10Mul(u32 a, u32 b) {
    u32 r = 0;
    for (u32 i = 0; i < 10; ++i) {
        if (b & (1u << i)) r ^= a;
        a <<= 1;
        if (a & 0x400) a ^= 0x409;
    }
    return r;
}

// The RBADWX14 sector code: 518 covered bytes as little-endian 16-bit words, each high
// byte then low byte, divided by the generator 0x344 0x24B 0x03A 0x3A0 0x297 0x143 0x033
// 0x1FE 0x001 (x^0 .. x^8) in a plain shift register; the 8 parity symbols from x^0 up,
// each 10 bits least significant first into one bit stream, 10 bytes.
inline std::array<u8, 10> Rs10Parity(const u8* chunk) {
    constexpr u32 g[8] = {0x344, 0x24B, 0x03A, 0x3A0, 0x297, 0x143, 0x033, 0x1FE};
    u32 reg[8] = {};
    for (u32 n = 0; n < 518; ++n) {
        const u32 sym = chunk[n ^ 1u];
        const u32 fb = sym ^ reg[7];
        for (u32 i = 7; i > 0; --i) reg[i] = reg[i - 1] ^ Gf10Mul(fb, g[i]);
        reg[0] = Gf10Mul(fb, g[0]);
    }
    std::array<u8, 10> out{};
    u32 bit = 0;
    for (u32 i = 0; i < 8; ++i)
        for (u32 b = 0; b < 10; ++b, ++bit)
            if (Bit(reg[i], b)) out[bit / 8] |= static_cast<u8>(1u << (bit % 8));
    return out;
}

// The 512-byte Hamming code in the Windows CE layout (32-bit words numbered little-endian:
// byte address = offset XOR 3): LPk1/LPk0 the parity of the data bits whose address has
// bit k set/clear, CPj1/CPj0 over the bit index; byte 0 = LP31 LP30 LP21 LP20 LP11 LP10
// LP01 LP00, byte 1 = LP71 .. LP40, byte 2 = CP21 CP20 CP11 CP10 CP01 CP00 LP81 LP80.
inline std::array<u8, 3> Hamming512Le(const u8* data) {
    u32 lp[9][2] = {}, cp[3][2] = {};
    for (u32 off = 0; off < 512; ++off) {
        const u32 a = off ^ 3u;
        for (u32 b = 0; b < 8; ++b) {
            const u32 v = Bit(data[off], b);
            for (u32 k = 0; k < 9; ++k) lp[k][Bit(a, k)] ^= v;
            for (u32 j = 0; j < 3; ++j) cp[j][Bit(b, j)] ^= v;
        }
    }
    std::array<u8, 3> e{};
    for (u32 k = 0; k < 4; ++k)
        e[0] |= static_cast<u8>(lp[k][0] << (2 * k) | lp[k][1] << (2 * k + 1));
    for (u32 k = 4; k < 8; ++k)
        e[1] |= static_cast<u8>(lp[k][0] << (2 * (k - 4)) | lp[k][1] << (2 * (k - 4) + 1));
    e[2] = static_cast<u8>(lp[8][0] | lp[8][1] << 1);
    for (u32 j = 0; j < 3; ++j)
        e[2] |= static_cast<u8>(cp[j][0] << (2 + 2 * j) | cp[j][1] << (3 + 2 * j));
    return e;
}

inline void PutLE32(u8* p, u32 v) {
    for (u32 i = 0; i < 4; ++i) p[i] = static_cast<u8>(v >> (8 * i));
}
inline void PutBE32(u8* p, u32 v) {
    for (u32 i = 0; i < 4; ++i) p[i] = static_cast<u8>(v >> (24 - 8 * i));
}
inline u32 GetLE32(const u8* p) {
    return u32{p[0]} | u32{p[1]} << 8 | u32{p[2]} << 16 | u32{p[3]} << 24;
}

// A HiFFS map sector: signature, sequence, page, 120 entries, 16 zero bytes, the sum of
// the 127 words before the checksum.
inline std::vector<u8> HiffsSector(u32 sequence, u32 page, const std::vector<u32>& entries) {
    std::vector<u8> s(512, 0);
    const u8 sig[] = {0x0E, 0xC7, 0xB3, 0x5D};
    std::copy(sig, sig + 4, s.begin());
    PutLE32(&s[4], sequence);
    PutLE32(&s[8], page);
    for (u32 i = 0; i < 120; ++i)
        PutLE32(&s[12 + 4 * i], i < entries.size() ? entries[i] : 0xFFFFFFFF);
    u32 sum = 0;
    for (u32 at = 0; at < 508; at += 4) sum += GetLE32(&s[at]);
    PutLE32(&s[508], sum);
    return s;
}

// An image of `blocks` blocks in device layout whose pages tell block and page apart;
// the bad-block mark bytes (spare bytes 0 and 1) stay erased.
inline std::vector<u8> StampedImage(u32 blocks) {
    std::vector<u8> image(blocks * kBlockBytes);
    for (u32 b = 0; b < blocks; ++b)
        for (u32 p = 0; p < kPages; ++p) {
            u8* page = &image[b * kBlockBytes + p * kPageBytes];
            for (u32 i = 0; i < kPageBytes; ++i)
                page[i] = static_cast<u8>(b * 7 + p * 13 + i * 3 + (i >> 8));
            page[0] = static_cast<u8>(b);
            page[1] = static_cast<u8>(b >> 8);
            page[2] = static_cast<u8>(p);
            page[kMain] = page[kMain + 1] = 0xFF;
        }
    return image;
}

using kit::BadBlocksFault;
using kit::DevicePage;
using kit::Erased;
using kit::ImagePage;

// Copies every programmed page of a device into a chip, without factory marks: the
// device of an earlier job as a later one finds it when it trusts the scheme's table.
inline void LoadWithoutMarks(const sim::nand::NandChip& from, sim::nand::NandChip& to, u32 blocks) {
    for (u32 b = 0; b < blocks; ++b)
        for (u32 p = 0; p < kPages; ++p)
            if (from.PageProgrammed(0, b, p)) {
                const std::vector<u8> bytes = DevicePage(from, b, p);
                to.LoadPage(0, b, p, bytes.data(), static_cast<u32>(bytes.size()));
            }
}

inline bool LogHas(const std::vector<std::string>& log, const std::string& line) {
    return std::find(log.begin(), log.end(), line) != log.end();
}

}  // namespace rbaref
