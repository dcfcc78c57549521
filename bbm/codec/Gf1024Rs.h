// Reed-Solomon code over GF(2^10) (x^10 + x^3 + 1) with 8 parity symbols, generator
// (x + alpha)(x + alpha^2) ... (x + alpha^8): the code that protects the 528-byte
// chunks of the mixed-style partition tables. A parameter set of ReedSolomonEncoder.
//
// Every data byte is one symbol (values 0 to 255), the first byte of highest degree;
// the parity P0 (x^0) .. P7 is packed as one bit stream, bit 0 of P0 first, least
// significant bit of each byte first, not inverted: 10 bytes.
#pragma once

#include "AlgorithmTypes.h"
#include "bbm/codec/ReedSolomon.h"

inline constexpr unsigned kGf1024FieldBits = 10;
inline constexpr u32 kGf1024FieldPoly = 0x409;
inline constexpr unsigned kGf1024RsParitySymbols = 8;
inline constexpr unsigned kGf1024RsParityBytes = 10;

// The encoder, built on first use and kept for the life of the module.
const ReedSolomonEncoder& Gf1024RsEncoder();

// The 10 parity bytes of `count` data bytes (count at most 1015).
void Gf1024RsParityBytes(const u8* data, u32 count, u8* parity);

// The same field with 6 parity symbols and generator (x + 1)(x + alpha) ... (x + alpha^5),
// whose coefficients from x^0 up are alpha^15, alpha^976, alpha^308, alpha^603, alpha^303
// and alpha^966: the code of the 520-byte chunks of a file-system system block. How
// bytes become symbols and how the parity is packed is the caller's.
inline constexpr unsigned kGf1024Rs6ParitySymbols = 6;
inline constexpr u32 kGf1024Rs6FirstRoot = 0;

// The encoder, built on first use and kept for the life of the module.
const ReedSolomonEncoder& Gf1024Rs6Encoder();
