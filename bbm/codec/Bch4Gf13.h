// The 4-bit-correcting binary BCH code over GF(2^13): 52 parity bits for a message of
// any length up to the code's 8191 - 52 bits. The field polynomial is a parameter
// (every user names its own; the standard primitive polynomial of GF(2^13),
// x^13 + x^4 + x^3 + x + 1, is kBch4Gf13StdFieldPoly). The generator is the product
// of the minimal polynomials of alpha^1 .. alpha^8 in that field, of degree 52.
//
// The message enters bit by bit, the first bit as the highest coefficient; the parity
// is the remainder of message(x) * x^52 by the generator. Bit order in bytes is the
// caller's: this code takes a sequence of bits and gives the remainder's coefficients.
#pragma once

#include <cstddef>

#include "AlgorithmTypes.h"

inline constexpr unsigned kBch4Gf13FieldDegree = 13;
inline constexpr u32 kBch4Gf13StdFieldPoly = 0x201B;
inline constexpr unsigned kBch4Gf13T = 4;
inline constexpr unsigned kBch4Gf13ParityBits = kBch4Gf13FieldDegree * kBch4Gf13T;  // 52
inline constexpr u32 kBch4Gf13MaxMessageBits = 8191 - kBch4Gf13ParityBits;

// The remainder of the message whose bytes enter bit 7 first, in the order given
// (len bytes, at most kBch4Gf13MaxMessageBits / 8): bit j of the result is the
// coefficient of x^j (bits 52-63 are 0). fieldPoly must be primitive of degree 13.
u64 Bch4Gf13Remainder(u32 fieldPoly, const u8* message, std::size_t len);
