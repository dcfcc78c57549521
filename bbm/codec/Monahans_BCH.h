// The boot ROM's BCH code: a binary BCH code over GF(2^15) (x^15 + x + 1) correcting
// 16 bit errors, 240 parity bits, shortened to 2080 data bytes. Every protected
// 2080-byte unit carries its 30 parity bytes in the spare area of its page.
//
// Class BCH builds the field's logarithm table and the generator polynomial (the
// product of (x + alpha^r) over its 240 roots) and offers the polynomial arithmetic
// in exponent form that the construction uses. CalBootRomEcc, the function the
// schemes call, divides with the table-driven Gf2PolyDivider over BCH's generator;
// BCH::encode is the bit-serial form of the same division.
#pragma once

#include <array>

#include "AlgorithmTypes.h"

namespace bch_detail {

constexpr int kFieldOrder = 32767;  // 2^15 - 1
constexpr int kRootCount = 240;

// Entry e = alpha^e in integer form (bit i = coefficient of alpha^i); entry 32767,
// which no exponent reaches, is 0.
constexpr std::array<s32, 32768> MakeExp2IntTable() {
    std::array<s32, 32768> t{};
    s32 v = 1;
    for (int e = 0; e < kFieldOrder; ++e) {
        t[e] = v;
        v <<= 1;
        if (v & 0x8000) {
            v ^= 0x8003;  // alpha^15 = alpha + 1
        }
    }
    t[kFieldOrder] = 0;
    return t;
}

// The union of the cyclotomic cosets of 1 .. 32 modulo 32767, ascending.
constexpr std::array<s32, kRootCount> MakeRootTable() {
    std::array<bool, kFieldOrder> isRoot{};
    for (int i = 1; i <= 32; ++i) {
        int r = i;
        for (int j = 0; j < 15; ++j) {
            isRoot[r] = true;
            r = (2 * r) % kFieldOrder;
        }
    }
    std::array<s32, kRootCount> roots{};
    int n = 0;
    for (int r = 0; r < kFieldOrder && n < kRootCount; ++r) {
        if (isRoot[r]) {
            roots[n++] = r;
        }
    }
    return roots;
}

}  // namespace bch_detail

class BCH {
  public:
    static constexpr int kZero = 0x7FFF;     // exponent form of the zero element
    static constexpr int kParityBits = 240;  // generator degree
    static constexpr int kDataBytes = 2080;
    static constexpr int kEccBytes = 30;
    static constexpr int kCodeBits = 16880;  // 8 * kDataBytes + kParityBits

    static constexpr std::array<s32, 32768> exp2IntConversionTable = bch_detail::MakeExp2IntTable();
    static constexpr std::array<s32, bch_detail::kRootCount> root = bch_detail::MakeRootTable();
    // x^15 + x + 1, coefficients from x^15 down to x^0.
    static constexpr std::array<s32, 16> pp = {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1};

    // Builds the log table and the generator. About 129 KiB: keep objects in static
    // storage, not on a stack.
    BCH();

    // Exponent of the product: kZero when a or b is kZero, else (a + b) mod 32767.
    int multiply(int a, int b) const;
    // Exponent of the sum; adding kZero returns the other operand.
    int add(int a, int b) const;
    // out[0 .. degA + degB] = a * b, all in exponent form; out must not overlap a or b.
    void polyMult(const int* a, int degA, const int* b, int degB, int* out) const;
    // rem[0 .. degG - 1] = d mod g over GF(2), one element per coefficient, one
    // division step per coefficient of d; g's x^0 and x^degG terms are taken as 1.
    void findRemainderGF2(const int* d, int degD, const int* g, int degG, int* rem) const;
    // msg: kCodeBits coefficients, the message at x^240 .. x^16879. Clears msg[0..239]
    // and writes the 240 parity coefficients to parity[0..239].
    void encode(int* msg, int* parity) const;

    // Integer form -> exponent; entry 0 is kZero.
    s32 logTable[32768];
    // Generator, g[i] = coefficient (0 or 1) of x^i, g[240] = 1.
    s32 g[kParityBits + 1];
};

// 30 parity bytes of 2080 data bytes: reads exactly 2080 bytes at data, writes exactly
// 30 bytes at ecc. Data byte j bit k (bit 0 least significant) is the coefficient of
// x^(16879 - 8j - k); parity byte j bit 7 - k is the coefficient of x^(8j + k) of the
// remainder of data(x) * x^240 by g(x). The tables are built on the first call.
void CalBootRomEcc(const unsigned char* data, unsigned char* ecc);
