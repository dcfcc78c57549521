// The Hamming codes the Monahans boot loaders check in the spare area of their table
// page, both built on the one parity-pair computation of bbm/codec/HammingEcc.h.
//
// ECC_Monahans_6BYTE: the 512 bytes are 256 16-bit words; the even bits (0, 2, ..., 14)
// and the odd bits of the words are two independent 256 x 8 arrays (row = word index,
// column m = bit 2m + class). Each class yields 22 even parities, column parities
// CP(j, v) over the columns whose index has bit j equal to v (j = 0 to 2) and line
// parities LP(j, v) over the rows whose index has bit j equal to v (j = 0 to 7). The
// six bytes hold one bit pair per parity, even class in the lower bit, from bit 0 of
// byte 0 upwards in the order CP(0..2, 0), LP(0..7, 0), CP(0..2, 1), LP(0..7, 1); the
// top four bits of byte 5 are 0. Not complemented: 512 zero bytes give six zeros.
//
// Compute256: Atmel's 256-byte code (rows = bytes, columns = bit positions), every
// parity complemented:
//     byte 0: LP71 LP70 LP61 LP60 LP51 LP50 LP41 LP40   (bit 7 first)
//     byte 1: LP31 LP30 LP21 LP20 LP11 LP10 LP01 LP00
//     byte 2: CP21 CP20 CP11 CP10 CP01 CP00 1 1
#pragma once

#include "AlgorithmTypes.h"

constexpr u32 kMonahansEccSectorBytes = 512;
constexpr u32 kMonahansEccBytes = 6;
constexpr u32 kAtmelEccBlockBytes = 256;
constexpr u32 kAtmelEccBytes = 3;

// The six bytes of one 512-byte sector into ecc[0..5]. bytesPerWord 1: word i is
// data[2i] + 256 x data[2i + 1]; 2: word i is 256 x data[2i] + data[2i + 1]. The
// answer carries nothing (0).
int ECC_Monahans_6BYTE(const u8* data, u8* ecc, u8 bytesPerWord);

// Atmel's code of 256 bytes into ecc[0..2].
void Compute256(const u8* data, u8* ecc);
// Swaps the two bytes of each of the 128 byte pairs of a 256-byte block in place.
void Byte256Swap(u8* block);
// Two Atmel codes of a 512-byte sector into ecc[0..5]: for each half, Compute256 of its
// bytes with every pair swapped (the byte at offset 2k + 1 first).
void ECC_Monahans_2_3BByte(const u8* data, u8* ecc);
