// Binary BCH codes of NAND controllers over GF(2^13), as parameter sets of the one
// generator (BchGenerator.h) and divider (Gf2PolyDivider.h).
//
// Sector code with t = 4 of the multi-strategy partition tables: field x^13 + x^11 +
// x^10 + x^9 + x^7 + x^4 + 1, 52 check bits. The data bytes enter bit 7 first as the
// highest coefficients; the check bits are stored x^51 first (bit 7 of byte 0), then
// 12 zero bits: 8 bytes. Nothing is inverted, so 512 zero bytes give 8 zero bytes.
//
// The i.MX51 NAND controller's codes: field x^13 + x^4 + x^3 + x + 1, t = 8 (104
// check bits, 14 code bytes) and t = 4 (52 check bits, 8 code bytes). The controller
// reads the message in 16-bit little-endian units, most significant bit first (byte
// 2k + 1 bit 7 first, then byte 2k), every bit inverted; the inverted check bits,
// highest first, padded with one-bits to whole 16-bit units, are packed back the
// same way. An erased message thus gives all-0xFF code bytes.
#pragma once

#include "AlgorithmTypes.h"

inline constexpr u32 kBch4m13FieldPoly = 0x2E91;
inline constexpr u32 kBch4m13CodeBytes = 8;

// The 8 code bytes of `length` data bytes.
void Bch4m13Encode(const u8* data, u32 length, u8* code);

inline constexpr u32 kImx51FieldPoly = 0x201B;

struct Imx51BchCode {
    u32 t;
    u32 messageBytes;  // even
    u32 codeBytes;     // the check bits padded to whole 16-bit units
};
inline constexpr Imx51BchCode kImx51Bch14{8, 524, 14};  // 4096 + 224-byte pages
inline constexpr Imx51BchCode kImx51Bch8{4, 520, 8};    // 2048 + 64-byte pages

// code.codeBytes bytes of the code of code.messageBytes bytes.
void Imx51BchEncode(const Imx51BchCode& code, const u8* message, u8* out);
