// Reed-Solomon over GF(2^10) with field polynomial x^10 + x^3 + 1 (0x409), the code of
// controllers that protect a 512-byte sector and a few spare bytes with 10-bit
// symbols. The 8-parity form corrects 4 symbols; its generator is
// (x + alpha)(x + alpha^2) ... (x + alpha^8), coefficients x^0 .. x^8
// 0x344 0x24B 0x03A 0x3A0 0x297 0x143 0x033 0x1FE 0x001.
#pragma once

#include "AlgorithmTypes.h"
#include "bbm/codec/GaloisField.h"
#include "bbm/codec/ReedSolomon.h"

inline constexpr unsigned kGf1024Degree = 10;
inline constexpr u32 kGf1024Poly = 0x409;
inline constexpr unsigned kRs8Gf1024Parity = 8;

// The field, built on first use.
const GaloisField& Gf1024();
// The encoder with 8 parity symbols, built on first use.
const ReedSolomonEncoder& Rs8Gf1024();
