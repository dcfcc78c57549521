// References for the Monahans family's tests, written from the format definitions with
// no code of the module but the BCH generator polynomial (itself checked against its
// roots by the codec tests): the six-byte Monahans code and Atmel's 256-byte code bit
// by bit, the boot ROM's BCH parity by bit-serial division, the relocation table, the
// spare ECC layouts of each member and the parity the chip model's on-die ECC writes.
#pragma once

#include <algorithm>
#include <array>
#include <vector>

#include "AlgorithmTypes.h"
#include "bbm/codec/BchGenerator.h"
#include "bbm/codec/GaloisField.h"
#include "tests/codec/CodecReference.h"

namespace montest {

using Bytes = std::vector<u8>;

// Six bytes of 512 data bytes. width 1: word i = data[2i] | data[2i + 1] << 8; width 2:
// data[2i] << 8 | data[2i + 1]. Per class c (bit 2m + c of a word is column m) the even
// parities CP[j][v] over the columns m with bit j of m = v and LP[j][v] over the rows i
// with bit j of i = v; then bit pairs (class 0 low, class 1 high) from bit 0 of byte 0
// on, in the order CP(0..2, 0), LP(0..7, 0), CP(0..2, 1), LP(0..7, 1).
inline std::array<u8, 6> SixByteEcc(const u8* data, int width) {
    int cp[2][3][2] = {}, lp[2][8][2] = {};
    for (int i = 0; i < 256; ++i) {
        const int word =
            width == 1 ? data[2 * i] | data[2 * i + 1] << 8 : data[2 * i] << 8 | data[2 * i + 1];
        for (int c = 0; c < 2; ++c)
            for (int m = 0; m < 8; ++m) {
                const int bit = (word >> (2 * m + c)) & 1;
                for (int j = 0; j < 3; ++j) cp[c][j][(m >> j) & 1] ^= bit;
                for (int j = 0; j < 8; ++j) lp[c][j][(i >> j) & 1] ^= bit;
            }
    }
    std::vector<std::array<int, 2>> order;  // the pair of each parity: {class 0, class 1}
    for (int v = 0; v < 2; ++v) {
        for (int j = 0; j < 3; ++j) order.push_back({cp[0][j][v], cp[1][j][v]});
        for (int j = 0; j < 8; ++j) order.push_back({lp[0][j][v], lp[1][j][v]});
    }
    std::array<u8, 6> ecc{};
    for (std::size_t n = 0; n < order.size(); ++n)
        ecc[n / 4] |= static_cast<u8>((order[n][0] | order[n][1] << 1) << (2 * (n % 4)));
    return ecc;
}

// Atmel's code of 256 bytes: LP[j][v] over the bytes whose index has bit j = v, CP[k][v]
// over the bit positions with bit k = v; complemented, byte 0 = LP7..LP4 (LPj1 above
// LPj0, bit 7 first), byte 1 = LP3..LP0, byte 2 = CP2..CP0 and two 1 bits.
inline std::array<u8, 3> Atmel256(const u8* data) {
    int lp[8][2] = {}, cp[3][2] = {};
    for (int i = 0; i < 256; ++i)
        for (int k = 0; k < 8; ++k) {
            const int bit = (data[i] >> k) & 1;
            for (int j = 0; j < 8; ++j) lp[j][(i >> j) & 1] ^= bit;
            for (int j = 0; j < 3; ++j) cp[j][(k >> j) & 1] ^= bit;
        }
    auto pairs = [](int(*p)[2], int hi, int lo) {
        int v = 0;
        for (int j = hi; j >= lo; --j) v = v << 2 | p[j][1] << 1 | p[j][0];
        return v;
    };
    return {static_cast<u8>(~pairs(lp, 7, 4)), static_cast<u8>(~pairs(lp, 3, 0)),
            static_cast<u8>(~(pairs(cp, 2, 0) << 2))};
}

// Both halves of a sector, each with its byte pairs swapped first.
inline std::array<u8, 6> AtmelSector(const u8* data) {
    std::array<u8, 6> ecc{};
    for (int h = 0; h < 2; ++h) {
        u8 half[256];
        for (int i = 0; i < 256; ++i) half[i] = data[256 * h + (i ^ 1)];
        const auto e = Atmel256(half);
        std::copy(e.begin(), e.end(), ecc.begin() + 3 * h);
    }
    return ecc;
}

// The boot ROM's 30 parity bytes of 2080 data bytes: data byte j bit k is the
// coefficient of x^(16879 - 8j - k), parity byte j bit 7 - k that of x^(8j + k) in the
// remainder of data(x) x^240 by the t = 16 generator over GF(2^15), x^15 + x + 1.
inline std::array<u8, 30> BootRomEcc(const u8* data) {
    static const std::vector<u8> g = BchGeneratorPolynomial(GaloisField(15, 0x8003), 16);
    std::vector<u8> bits;
    for (int j = 0; j < 2080; ++j)
        for (int k = 0; k < 8; ++k) bits.push_back(static_cast<u8>((data[j] >> k) & 1));
    const std::vector<u8> rem = ref::Gf2Remainder(bits, g);
    std::array<u8, 30> ecc{};
    for (int j = 0; j < 30; ++j)
        for (int k = 0; k < 8; ++k) ecc[j] |= static_cast<u8>(rem[8 * j + k] << (7 - k));
    return ecc;
}

// One relocation-table entry as the test states it.
struct Entry {
    u32 bad;
    u32 replacement;  // 0xFFFF for a bad block of the reserved area
};

// The table area (4 + 4 x reserved bytes): 'N' 'R', count, pairs, 0xFF; 16-bit fields
// little-endian, or on a 16-bit bus with the two bytes of every field swapped.
inline Bytes Table(const std::vector<Entry>& entries, u32 reserved, bool wide) {
    Bytes t(4 + 4 * reserved, 0xFF);
    auto put = [&](std::size_t at, u32 v) {
        t[at + (wide ? 1 : 0)] = static_cast<u8>(v);
        t[at + (wide ? 0 : 1)] = static_cast<u8>(v >> 8);
    };
    put(0, 'N' | 'R' << 8);
    put(2, static_cast<u32>(entries.size()));
    for (std::size_t n = 0; n < entries.size(); ++n) {
        put(4 + 4 * n, entries[n].bad);
        put(6 + 4 * n, entries[n].replacement);
    }
    return t;
}

// The spare ECC of each member of the family, over a page of 2048 + 64 bytes.
enum class TableEcc { None, SixByte, Atmel, AtmelNatural, OnChipSlots, Bch, BchSwappedInput };

inline void ApplyTableEcc(Bytes& page, TableEcc kind, bool wide) {
    constexpr std::size_t kMain = 2048;
    auto putSix = [&](std::size_t j, const std::array<u8, 6>& e, bool swap) {
        for (int i = 0; i < 6; ++i) page[kMain + 40 + 6 * j + i] = e[swap ? i ^ 1 : i];
    };
    switch (kind) {
        case TableEcc::None:
            return;
        case TableEcc::SixByte:
            for (std::size_t j = 0; j < 4; ++j)
                putSix(j, SixByteEcc(&page[512 * j], wide ? 2 : 1), wide);
            return;
        case TableEcc::Atmel:
        case TableEcc::AtmelNatural:
            for (std::size_t j = 0; j < 4; ++j)
                putSix(j, AtmelSector(&page[512 * j]), wide && kind == TableEcc::Atmel);
            return;
        case TableEcc::OnChipSlots:
            for (std::size_t j = 0; j < 4; ++j)
                std::fill_n(page.begin() + kMain + 8 + 16 * j, 8, u8{0xFF});
            return;
        case TableEcc::Bch:
        case TableEcc::BchSwappedInput: {
            Bytes in(page.begin(), page.begin() + 2080);
            if (wide && kind == TableEcc::BchSwappedInput)
                for (std::size_t i = 0; i < in.size(); i += 2) std::swap(in[i], in[i + 1]);
            const auto e = BootRomEcc(in.data());
            for (int n = 0; n < 30; ++n) page[kMain + 32 + n] = e[29 - (wide ? n ^ 1 : n)];
            return;
        }
    }
}

// What the chip model's on-die ECC leaves in a programmed page: per 512-byte sector s
// four bytes at spare 32 + 4s, byte k the XOR of the sector's bytes i with i mod 4 = k.
inline void ApplyChipParity(Bytes& page) {
    for (std::size_t s = 0; s < 4; ++s)
        for (std::size_t k = 0; k < 4; ++k) {
            u8 x = 0;
            for (std::size_t i = k; i < 512; i += 4) x ^= page[512 * s + i];
            page[2048 + 32 + 4 * s + k] = x;
        }
}

}  // namespace montest
