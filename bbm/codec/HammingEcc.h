// Software Hamming ECC generators that schemes write into the spare area.
//
// The 512-byte code (18 line-parity and 6 column-parity bits, single-error
// correcting): data byte a (9-bit address), bit b (3-bit index). LPk1 is the XOR of all
// data bits whose byte address has bit k set, LPk0 of those where it is clear; CPj1 and
// CPj0 likewise over the bit index. Stored as
//     byte 0: LP31 LP30 LP21 LP20 LP11 LP10 LP01 LP00   (bit 7 first)
//     byte 1: LP71 LP70 LP61 LP60 LP51 LP50 LP41 LP40
//     byte 2: CP21 CP20 CP11 CP10 CP01 CP00 LP81 LP80
// A single flipped data bit changes exactly 12 of the 24 bits.
//
// The 256-byte code on two bit-interleaved halves of a 16-bit page follows the
// YAFFS layout (EccGen_ZUL6B).
#pragma once

#include "AlgorithmTypes.h"

// The parity pairs of the Hamming code over `bytes` data bytes, byte address = offset
// XOR addressXor (addresses below 2^addressBits): bit 2k the parity of the data bits
// whose byte address has bit k clear, bit 2k + 1 of those where it is set, for k below
// addressBits; then bits 2(addressBits + j) and 2(addressBits + j) + 1 the same pair
// over bit j of the bit index, j = 0 to 2. Not complemented.
u32 HammingParityPairs(const u8* data, u32 bytes, u32 addressBits, u32 addressXor = 0);

// Result of EccGen3 and make_ecc_512, overwritten by every call: copy it right away.
extern u8 ecc_gen[3];

// The 512-byte code of data into ecc_gen, every bit complemented when invert is true.
void EccGen3(const u8* data, bool invert);
// The same code, never complemented, numbering the bytes of each 32-bit word as a
// little-endian processor does (byte address = offset XOR 3).
void make_ecc_512(const u8* data);
// EccGen3 with invert true, written to out[0..2] instead of ecc_gen.
void EccGen_S(const u8* data, u8* out);

// Splits 256 16-bit words (h = first byte in memory, l = second) into two 256-byte
// streams: odd[i] = bits 1,3,5,7 of h then of l; even[i] = bits 0,2,4,6 of h then of l.
void stream_split(const u16* words, u8* odd, u8* even);
// The YAFFS code of two 256-byte streams into a 16-byte spare image: bytes 8..13 hold
// the six ECC bytes, every other byte is 0xFF.
void yaffs_ECCCalculate(const u8* streamA, const u8* streamB, u8* out);
// stream_split of a 512-byte page of a 16-bit device, then yaffs_ECCCalculate with the
// odd stream as A and the even stream as B.
void EccGen_ZUL6B(const u16* words, u8* out);

// The SmartMedia code of a 256-byte block into out[0..2] in spare-area order: line
// parity LP07..LP00, line parity LP15..LP08, then the column parities CP5..CP0 above
// two 1 bits; every parity bit complemented, so 256 bytes of 0xFF give FF FF FF.
void SmartMediaEcc21(const u8* data, u8* out);
