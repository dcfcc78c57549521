// The i.MX28 boot ROM's protection of its boot control blocks (firmware configuration
// block, discovered-bad-block table): a 32-bit checksum and a Hamming(13,8) code of
// five parity bits per byte.
#pragma once

#include "AlgorithmTypes.h"

// The bitwise NOT of the 32-bit sum of the unsigned bytes data[start .. start+length-1].
u32 Imx28Checksum(const u8* data, u32 start, u32 length);

// The five parity bits of one data byte (upper three bits 0).
u8 Imx28Parity(u8 data);
