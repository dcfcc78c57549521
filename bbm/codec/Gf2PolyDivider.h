// Remainder of binary polynomials modulo a fixed generator, a byte per step: the
// parity of systematic binary BCH codes (and of any cyclic code over GF(2)).
//
// A message of bytes is one polynomial over GF(2), its first bit the highest-degree
// coefficient; the parity is the remainder of message(x) * x^D divided by g(x), D
// the degree of g. The divider keeps four tables: row v of table k is the remainder of
// v(x) * x^(D + 8 * (3 - k)), the change a byte makes when k bytes came before it in a
// group of four. So four bytes cost four independent table rows and one shift of the
// register by 32 places (where D >= 32; smaller codes and the bytes left over go a
// byte a step through table 3).
// Bytes may enter most significant bit first or least significant bit first; the
// remainder can be read out in either order of coefficients.
#pragma once

#include <array>
#include <cstddef>
#include <vector>

#include "AlgorithmTypes.h"

class Gf2PolyDivider {
  public:
    static constexpr unsigned kMaxDegree = 512;
    static constexpr unsigned kWords = kMaxDegree / 64;

    // The running remainder. Bits are left-aligned: bit 63 of w[0] is the
    // coefficient of x^(D-1); bits below x^0 stay 0.
    struct Register {
        std::array<u64, kWords> w{};
    };

    // generator[i] = coefficient (0 or 1) of x^i; the last element is the leading 1,
    // so the degree D is generator.size() - 1, from 1 to kMaxDegree. Outside that
    // range D is held to it (the remainder is then meaningless, but stays in the
    // register).
    explicit Gf2PolyDivider(const std::vector<u8>& generator);

    unsigned Degree() const { return m_degree; }
    // Bytes the remainder fills, D / 8 rounded up.
    unsigned ParityBytes() const { return (m_degree + 7) / 8; }

    // Each byte enters bit 7 first.
    void FeedMsbFirst(Register& r, const u8* data, std::size_t len) const;
    // Each byte enters bit 0 first.
    void FeedLsbFirst(Register& r, const u8* data, std::size_t len) const;

    // Coefficient of x^i of the remainder, i < D.
    bool Coefficient(const Register& r, unsigned i) const;
    // ParityBytes() bytes, x^(D-1) in bit 7 of out[0] and downwards; the bits after
    // x^0 in the last byte are 0.
    void ReadHighFirst(const Register& r, u8* out) const;
    // ParityBytes() bytes, x^0 in bit 7 of out[0] and upwards; the bits after
    // x^(D-1) in the last byte are 0.
    void ReadLowFirst(const Register& r, u8* out) const;

  private:
    static constexpr unsigned kTables = 4;

    template <bool Reversed>
    void FeedAny(Register& r, const u8* data, std::size_t len) const;
    template <unsigned Words, bool Reversed>
    void Feed(Register& r, const u8* data, std::size_t len) const;
    void Step(Register& r, u8 byte) const;
    const u64* Row(unsigned table, u32 v) const {
        return &m_table[(table * 256u + (v & 0xFFu)) * m_words];
    }

    unsigned m_degree;
    unsigned m_words;          // 64-bit words the register uses
    std::vector<u64> m_table;  // kTables tables of 256 rows of m_words words
};

// The bits of a byte in reverse order.
constexpr u8 ReverseByte(u8 b) {
    b = static_cast<u8>(((b & 0xF0u) >> 4) | ((b & 0x0Fu) << 4));
    b = static_cast<u8>(((b & 0xCCu) >> 2) | ((b & 0x33u) << 2));
    b = static_cast<u8>(((b & 0xAAu) >> 1) | ((b & 0x55u) << 1));
    return b;
}
