// The controller codes of the table schemes as their definitions read, one bit or
// one symbol at a time, for the tests to compare the module's encoders and pages with.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "AlgorithmTypes.h"
#include "codec/CodecReference.h"

namespace eccref {

// Generator bits from a hex value, bit i = coefficient of x^i, `degree` + 1 bits.
inline std::vector<u8> GeneratorFromHex(u64 value, unsigned degree) {
    std::vector<u8> g(degree + 1);
    for (unsigned i = 0; i <= degree; ++i) g[i] = static_cast<u8>((value >> i) & 1u);
    return g;
}

// Generator bits from a string whose first character is the coefficient of x^0.
inline std::vector<u8> GeneratorFromString(const std::string& s) {
    std::vector<u8> g;
    for (char c : s) g.push_back(c == '1' ? 1 : 0);
    return g;
}

// BCH t = 4 over GF(2^13) of the multi-strategy tables: 52 check bits of the data
// taken bit 7 first, stored x^51 first, 12 zero bits after them.
inline std::vector<u8> Bch4(const u8* data, size_t len) {
    static const std::vector<u8> g = GeneratorFromHex(0x1381A10BDA2D8FULL, 52);
    std::vector<u8> bits;
    for (size_t i = 0; i < len; ++i)
        for (int b = 7; b >= 0; --b) bits.push_back((data[i] >> b) & 1);
    const std::vector<u8> rem = ref::Gf2Remainder(bits, g);
    std::vector<u8> out(8, 0);
    for (unsigned k = 0; k < 52; ++k)
        if (rem[51 - k]) out[k / 8] |= static_cast<u8>(0x80 >> (k % 8));
    return out;
}

inline const std::string kImx51Generator104 =
    "1100010011011111001000111010001110000010111000011100100000110000110111100000011100101000100111"
    "11101010001";
inline const std::string kImx51Generator52 =
    "11010101011000011101010111000010000011000100101000101";

// The i.MX51 controller's code: message in 16-bit little-endian units, MSB first,
// inverted; inverted check bits padded with ones to 16-bit units, packed the same way.
inline std::vector<u8> Imx51Bch(const u8* msg, size_t len, const std::string& generator) {
    const std::vector<u8> g = GeneratorFromString(generator);
    const size_t deg = g.size() - 1;
    std::vector<u8> bits;
    for (size_t k = 0; k + 1 < len; k += 2) {
        const unsigned unit = msg[k] | (msg[k + 1] << 8);
        for (int b = 15; b >= 0; --b) bits.push_back(((unit >> b) & 1) ^ 1);
    }
    const std::vector<u8> rem = ref::Gf2Remainder(bits, g);
    std::vector<u8> out_bits;
    for (size_t k = 0; k < deg; ++k) out_bits.push_back(rem[deg - 1 - k] ^ 1);
    while (out_bits.size() % 16 != 0) out_bits.push_back(1);
    std::vector<u8> out(out_bits.size() / 8, 0);
    for (size_t u = 0; u < out_bits.size() / 16; ++u) {
        unsigned unit = 0;
        for (size_t b = 0; b < 16; ++b) unit = (unit << 1) | out_bits[16 * u + b];
        out[2 * u] = static_cast<u8>(unit);
        out[2 * u + 1] = static_cast<u8>(unit >> 8);
    }
    return out;
}

// Reed-Solomon over GF(2^10), x^10 + x^3 + 1, roots alpha^1..alpha^8: long division
// of the byte symbols, parity P0..P7 packed LSB first, 10 bits each.
inline std::vector<u8> Rs1024(const u8* data, size_t len) {
    std::vector<int> exp(2046), log(1024, 0);
    int v = 1;
    for (int i = 0; i < 1023; ++i) {
        exp[i] = exp[i + 1023] = v;
        log[v] = i;
        v <<= 1;
        if (v & 0x400) v ^= 0x409;
    }
    auto mul = [&](int a, int b) { return a && b ? exp[log[a] + log[b]] : 0; };
    std::vector<int> g{1};  // g[i] = coefficient of x^i
    for (int r = 1; r <= 8; ++r) {
        std::vector<int> n(g.size() + 1, 0);
        for (size_t i = 0; i < g.size(); ++i) {
            n[i + 1] ^= g[i];
            n[i] ^= mul(g[i], exp[r]);
        }
        g = n;
    }
    // Message polynomial times x^8, highest degree first, reduced by g.
    std::vector<int> rem(len + 8, 0);
    for (size_t i = 0; i < len; ++i) rem[i] = data[i];
    for (size_t i = 0; i < len; ++i) {
        const int f = rem[i];
        if (f == 0) continue;
        for (int k = 0; k <= 8; ++k) rem[i + k] ^= mul(f, g[8 - k]);
    }
    std::vector<u8> out(10, 0);
    for (int p = 0; p < 8; ++p) {
        const int sym = rem[len + 7 - p];  // coefficient of x^p
        for (int b = 0; b < 10; ++b)
            if ((sym >> b) & 1) out[(10 * p + b) / 8] |= static_cast<u8>(1u << ((10 * p + b) % 8));
    }
    return out;
}

// The i.MX28 parity of a byte from its table of data bits.
inline u8 Imx28Parity(u8 d) {
    static const int bits[5][6] = {{6, 5, 3, 2, -1, -1},
                                   {7, 5, 4, 2, 1, -1},
                                   {7, 6, 5, 1, 0, -1},
                                   {7, 4, 3, 0, -1, -1},
                                   {6, 4, 3, 2, 1, 0}};
    u8 p = 0;
    for (int k = 0; k < 5; ++k) {
        int x = 0;
        for (int j = 0; j < 6 && bits[k][j] >= 0; ++j) x ^= (d >> bits[k][j]) & 1;
        p = static_cast<u8>(p | (x << k));
    }
    return p;
}

inline u32 Imx28Checksum(const u8* page) {
    u32 sum = 0;
    for (int i = 16; i < 524; ++i) sum += page[i];
    return ~sum;
}

}  // namespace eccref
