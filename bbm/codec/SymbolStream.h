// Packing of m-bit code symbols into bytes as NAND controllers lay them out: one
// continuous bit stream, least significant bit of byte 0 first; symbol j occupies
// stream bits width*j .. width*j + width - 1, its bit 0 first.
#pragma once

#include <cstddef>

#include "AlgorithmTypes.h"

// Cuts count symbols of width bits (1 to 16) out of the stream held by the first
// byteCount bytes; stream bits beyond those bytes read as 0.
void UnpackSymbolsLsbFirst(const u8* bytes, std::size_t byteCount, unsigned width, u16* symbols,
                           std::size_t count);

// Writes count symbols of width bits into exactly byteCount bytes; bits beyond the
// last symbol are 0, symbol bits beyond the last byte are dropped.
void PackSymbolsLsbFirst(const u16* symbols, std::size_t count, unsigned width, u8* bytes,
                         std::size_t byteCount);
