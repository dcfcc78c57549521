// The 4-bit-correcting binary BCH codes over GF(2^13): 52 parity bits, code words of at
// most 8191 bits, so messages of at most 8139 bits. The field polynomial, written with
// its x^13 term, chooses the code (every user names its own; the standard primitive
// polynomial of GF(2^13), x^13 + x^4 + x^3 + x + 1, is kBch4Gf13StdFieldPoly). The
// generator is the product of the minimal polynomials of alpha^1 .. alpha^8 in that
// field (BchGenerator.h), of degree 52, and the division the one of Gf2PolyDivider.h.
#pragma once

#include <cstddef>

#include "AlgorithmTypes.h"
#include "bbm/codec/Gf2PolyDivider.h"

inline constexpr unsigned kBch4Gf13FieldDegree = 13;
inline constexpr u32 kBch4Gf13StdFieldPoly = 0x201B;
inline constexpr unsigned kBch4Gf13T = 4;
inline constexpr unsigned kBch4Gf13ParityBits = kBch4Gf13FieldDegree * kBch4Gf13T;  // 52
inline constexpr u32 kBch4Gf13CodeBits = (1u << kBch4Gf13FieldDegree) - 1;          // 8191
inline constexpr u32 kBch4Gf13MaxMessageBits = kBch4Gf13CodeBits - kBch4Gf13ParityBits;

// The divider of the code whose field fieldPoly gives: built on the first call for that
// polynomial and kept for the program's life (safe from any thread). Null when fieldPoly
// is not a primitive polynomial of degree 13.
const Gf2PolyDivider* Bch4Gf13Divider(u32 fieldPoly);

// The remainder of message(x) * x^52 by the generator, the message's bytes entering bit 7
// first in the order given, the first bit as the highest coefficient (len bytes, at most
// kBch4Gf13MaxMessageBits / 8 of them are taken): bit j of the result is the coefficient
// of x^j. 0 when fieldPoly names no code.
u64 Bch4Gf13Remainder(u32 fieldPoly, const u8* message, std::size_t len);

// The same remainder as the shift register that moves towards its bit 0 holds it (the
// reflected form): the message bits enter bit 0 of each byte first, the first bit as the
// highest coefficient, and bit i of the result is the coefficient of x^(51 - i). That
// register, preset to 0, takes bit d as
//     f = bit 0 ^ d;  R >>= 1;  if f: R ^= K
// where bit i of K is the coefficient of x^(51 - i) of g(x). `bits` counts the message
// bits (the bits of the last byte above them are not used), at most
// kBch4Gf13MaxMessageBits for a true code word. 0 when fieldPoly names no code.
u64 Bch4Gf13ReflectedRemainder(u32 fieldPoly, const u8* message, u32 bits);
