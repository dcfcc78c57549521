// Binary BCH codes over GF(2^13) that correct 4 bit errors: 52 check bits, code words of
// at most 8191 bits, so messages of at most 8139 bits. The field polynomial, written with
// its x^13 term, chooses the code; the generator is the product of the minimal
// polynomials of alpha^1 .. alpha^8 (BchGenerator.h) and the division the one of
// Gf2PolyDivider.h.
#pragma once

#include "AlgorithmTypes.h"
#include "bbm/codec/Gf2PolyDivider.h"

inline constexpr unsigned kBch4Gf13FieldDegree = 13;
inline constexpr unsigned kBch4Gf13T = 4;
inline constexpr unsigned kBch4Gf13ParityBits = kBch4Gf13FieldDegree * kBch4Gf13T;  // 52
inline constexpr u32 kBch4Gf13CodeBits = (1u << kBch4Gf13FieldDegree) - 1;          // 8191
inline constexpr u32 kBch4Gf13MaxMessageBits = kBch4Gf13CodeBits - kBch4Gf13ParityBits;

// The divider of the code whose field is given by fieldPoly: built on the first call for
// that polynomial and kept for the program's life (safe to call from any thread). Null
// when fieldPoly is not a primitive polynomial of degree 13.
const Gf2PolyDivider* Bch4Gf13Divider(u32 fieldPoly);

// The remainder of a message as the shift register that moves towards its bit 0 holds it
// (the reflected form): the message bits enter bit 0 of each byte first, the first bit
// as the highest coefficient, and bit i of the result is the coefficient of x^(51 - i)
// of message(x) * x^52 mod g(x). That register, preset to 0, takes bit d as
//     f = bit 0 ^ d;  R >>= 1;  if f: R ^= K
// where bit i of K is the coefficient of x^(51 - i) of g(x). `bits` counts the message
// bits (the bits of the last byte above them are not used), at most
// kBch4Gf13MaxMessageBits for a true code word. 0 when fieldPoly names no code.
u64 Bch4Gf13ReflectedRemainder(u32 fieldPoly, const u8* message, u32 bits);
