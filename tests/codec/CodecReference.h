// Bit-serial references of the codecs, written straight from their definitions with
// no tables beyond what the definitions themselves name. The tests compare the
// table-driven codecs against them; the benchmarks show them for scale.
#pragma once

#include <array>
#include <cstddef>
#include <vector>

#include "AlgorithmTypes.h"
#include "bbm/codec/Crc.h"

namespace ref {

// CRC by the parameter model: one bit at a time, polynomial division of the
// message (each byte reflected when refin) with the register preset to init.
inline u32 Crc(const CrcParams& p, const u8* data, std::size_t len) {
    const u32 top = 1u << (p.width - 1);
    const u32 mask = p.width == 32 ? 0xFFFFFFFFu : (1u << p.width) - 1u;
    u32 reg = p.init & mask;
    for (std::size_t i = 0; i < len; ++i) {
        const u32 byte = p.refin ? ReflectBits(data[i], 8) : data[i];
        for (int k = 7; k >= 0; --k) {
            const bool feedback = ((reg & top) != 0) != (((byte >> k) & 1u) != 0);
            reg = (reg << 1) & mask;
            if (feedback) {
                reg ^= p.poly & mask;
            }
        }
    }
    if (p.refout) {
        reg = ReflectBits(reg, p.width);
    }
    return (reg ^ p.xorout) & mask;
}

// The i.MX NAND controller's Reed-Solomon ECC of one sector, computed as the
// controller's definition reads: inverted bytes, an LSB-first bit stream cut into
// 9-bit symbols, the division register updated through the power and logarithm
// tables with the generator's coefficients in logarithm form, the registers packed
// r7 first in the same bit order, inverted. sector must hold 519 bytes.
inline void ImxNfcRs(const u8* sector, u8* ecc) {
    // Power table alpha_to[0..511] and logarithm table index_of[0..511] with
    // index_of[1] = 511 and index_of[0] = 0 marking zero.
    int alpha_to[512];
    int index_of[512];
    alpha_to[0] = 1;
    for (int i = 1; i < 511; ++i) {
        int v = alpha_to[i - 1] << 1;
        if (v & 0x200) {
            v ^= 0x211;
        }
        alpha_to[i] = v;
    }
    alpha_to[511] = 1;
    index_of[0] = 0;
    for (int i = 1; i <= 511; ++i) {
        index_of[alpha_to[i]] = i;
    }
    auto streamBit = [&](int k) -> int {
        const int byte = k / 8;
        const int value = byte < 519 ? static_cast<u8>(~sector[byte]) : 0;  // 519: 0xFF, inverted
        return (value >> (k % 8)) & 1;
    };
    static const int gLog[8] = {36, 427, 227, 130, 112, 121, 209, 400};
    int r[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    for (int j = 0; j < 462; ++j) {
        int m = 0;
        for (int b = 0; b < 9; ++b) {
            m |= streamBit(9 * j + b) << b;
        }
        const int f = m ^ r[7];
        for (int i = 7; i > 0; --i) {
            r[i] = r[i - 1];
        }
        r[0] = 0;
        if (f != 0) {
            const int F = index_of[f];
            for (int i = 0; i < 8; ++i) {
                r[i] ^= alpha_to[(F + gLog[i]) % 511];
            }
        }
    }
    for (int i = 0; i < 9; ++i) {
        ecc[i] = 0;
    }
    for (int k = 0; k < 72; ++k) {
        const int bit = (r[7 - k / 9] >> (k % 9)) & 1;
        ecc[k / 8] = static_cast<u8>(ecc[k / 8] | (bit << (k % 8)));
    }
    for (int i = 0; i < 9; ++i) {
        ecc[i] = static_cast<u8>(~ecc[i]);
    }
}

// Remainder of a binary message polynomial times x^deg(g), divided by g: one bit per
// step. msgBits[0] is the highest-degree coefficient; g[i] is the coefficient of
// x^i (g.back() = 1). Returns rem[i] = coefficient of x^i.
inline std::vector<u8> Gf2Remainder(const std::vector<u8>& msgBits, const std::vector<u8>& g) {
    const std::size_t deg = g.size() - 1;
    std::vector<u8> rem(deg, 0);
    for (u8 bit : msgBits) {
        const u8 feedback = static_cast<u8>(rem[deg - 1] ^ (bit & 1u));
        for (std::size_t i = deg - 1; i > 0; --i) {
            rem[i] = static_cast<u8>(rem[i - 1] ^ (feedback & g[i]));
        }
        rem[0] = static_cast<u8>(feedback & g[0]);
    }
    return rem;
}

// The Hamming code's parity pairs by their definition, one data bit at a time: every
// bit goes into one member of each line-parity pair (by bit k of its byte address,
// offset XOR addressXor, k below addressBits) and of each column-parity pair (by bit j
// of its bit index). Bit 2k + 1 of the answer is the pair's set member, bit 2k the
// clear one; the column pairs follow the line pairs.
inline u32 HammingParityPairs(const u8* data, u32 bytes, u32 addressBits, u32 addressXor) {
    u32 lines[32][2] = {};
    u32 columns[3][2] = {};
    for (u32 offset = 0; offset < bytes; ++offset) {
        const u32 a = offset ^ addressXor;
        for (u32 b = 0; b < 8; ++b) {
            const u32 bit = (data[offset] >> b) & 1u;
            for (u32 k = 0; k < addressBits; ++k) {
                lines[k][(a >> k) & 1u] ^= bit;
            }
            for (u32 j = 0; j < 3; ++j) {
                columns[j][(b >> j) & 1u] ^= bit;
            }
        }
    }
    u32 pairs = 0;
    for (u32 k = 0; k < addressBits; ++k) {
        pairs |= lines[k][1] << (2 * k + 1) | lines[k][0] << (2 * k);
    }
    for (u32 j = 0; j < 3; ++j) {
        pairs |= columns[j][1] << (2 * (addressBits + j) + 1) | columns[j][0]
                                                                    << (2 * (addressBits + j));
    }
    return pairs;
}

// The SmartMedia code of 256 bytes: line parity LP(2k+1) is the parity of every bit of
// the bytes whose index has bit k set, LP(2k) of those where it is clear; CP0..CP5 the
// parities of bit columns {0,2,4,6}, {1,3,5,7}, {0,1,4,5}, {2,3,6,7}, {0-3}, {4-7}; all
// complemented; stored LP07..LP00, LP15..LP08, CP5..CP0 1 1.
inline std::array<u8, 3> SmartMedia(const u8* data) {
    u32 lp = 0;  // bit j = LPj
    u32 cp = 0;  // bit j = CPj
    const u8 columns[6] = {0x55, 0xAA, 0x33, 0xCC, 0x0F, 0xF0};
    for (u32 i = 0; i < 256; ++i) {
        const u32 parity = __builtin_parity(data[i]);
        for (u32 k = 0; k < 8; ++k) lp ^= parity << (2 * k + ((i >> k) & 1));
        for (u32 j = 0; j < 6; ++j)
            cp ^= static_cast<u32>(__builtin_parity(data[i] & columns[j])) << j;
    }
    lp = ~lp;
    return {static_cast<u8>(lp), static_cast<u8>(lp >> 8), static_cast<u8>((~cp << 2) | 3)};
}

}  // namespace ref
