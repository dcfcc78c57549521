// The Datalight software ECC of the FlashFX block-map pages: the SmartMedia Hamming
// code of a run of bytes, complemented, packed into one 32-bit word.
//
// With LPk1 / LPk0 the parity of all data bits whose byte index has bit k set / clear
// and CPj1 / CPj0 the same over bit j of the bit index, the word holds
//     bits 6 + 2k + 1, 6 + 2k   NOT LPk1, NOT LPk0   (k = 0 to 12)
//     bits 0 to 5               NOT CP00, CP01, CP10, CP11, CP20, CP21
// The 3 bytes a page stores are (w >> 14), (w >> 6) and (w << 2) | 3, each taken to 8
// bits: the line parities of byte-index bits 4-7, of bits 0-3, then the column
// parities above two 1 bits (512 bytes of 0x00 or 0xFF store FF FF FF).
#pragma once

#include "AlgorithmTypes.h"

constexpr u32 kDclSectorBytes = 512;
constexpr u32 kDclEccBytes = 3;

// The ECC word of length bytes at data.
u32 DclEccGenerate(const u8* data, u32 length);
// The 3 stored bytes of an ECC word into out[0..2].
void DclEccStore(u32 ecc, u8* out);

// The 24-bit software ECC of the FlashFX header pages' spare area: the 512-byte Hamming
// code of bbm/codec/HammingEcc.h (line parity pairs LPk0, LPk1 in bits 2k, 2k + 1 for
// byte-index bits k = 0 to 8, then the column pairs in bits 18 to 23), not complemented.
u32 NANDCalcSwEcc(const u8* data, u32 length);
