// The 4-bit-correcting binary BCH code over GF(2^14) (x^14 + x^12 + x^11 + x + 1) that
// controllers of this family put into the spare area: 56 parity bits for a message of
// any length up to the code's 16383 - 56 bits. The generator is the product of the
// minimal polynomials of alpha^1 .. alpha^8, x^56 + ... + 1, bit mask 0x1B98B3A06375B75.
// The message enters byte by byte, bit 7 first, as the highest coefficients; the
// parity is the remainder of message(x) * x^56 by the generator, packed x^55 first
// into bit 7 of the first byte.
#pragma once

#include <cstddef>

#include "AlgorithmTypes.h"

inline constexpr unsigned kBch4Gf14FieldDegree = 14;
inline constexpr u32 kBch4Gf14FieldPoly = 0x5803;
inline constexpr unsigned kBch4Gf14T = 4;
inline constexpr unsigned kBch4Gf14ParityBits = kBch4Gf14FieldDegree * kBch4Gf14T;  // 56
inline constexpr unsigned kBch4Gf14ParityBytes = kBch4Gf14ParityBits / 8;           // 7
inline constexpr u64 kBch4Gf14Generator = 0x1B98B3A06375B75ull;

// The 7 parity bytes of len message bytes.
void Bch4Gf14Parity(const u8* message, std::size_t len, u8* parity);
