// Spare-area ECC of the i.MX25/i.MX35 NAND flash controller: a Reed-Solomon code
// over GF(2^9) (x^9 + x^4 + 1) with 8 parity symbols (corrects 4 symbols), shortened
// to 462 message symbols.
//
// The controller protects each 512-byte sector together with the first seven bytes
// of its 16-byte spare and stores nine parity bytes in the last nine spare bytes.
// Message and parity are taken inverted, so an erased sector carries nine 0xFF
// bytes. Schemes that generate pages the controller never writes compute this ECC
// themselves through these functions.
#pragma once

#include "AlgorithmTypes.h"

inline constexpr unsigned kImxNfcRsEccBytes = 9;
inline constexpr unsigned kImxNfcRsSectorBytes = 528;  // 512 data + 16 spare
inline constexpr unsigned kImxNfcRsSpareCovered = 7;   // spare bytes under the code

// ECC of the 528-byte sector that starts at page + offset: reads the 512 data bytes
// and spare bytes 0-6 (sector offsets 0 to 518) and writes 9 bytes to ecc, which
// belong at sector offsets 519 to 527. The page is left unchanged; what it holds at
// sector offsets 519 to 527 (pad bits and the old ECC) does not matter.
void ImxNfcRsSectorEcc(const u8* page, u8* ecc, u32 offset);

// The same code for a sector whose data and spare lie apart (pages kept as main
// area followed by spare area): 512 bytes at main, 7 bytes at spare.
void ImxNfcRsEcc(const u8* main, const u8* spare, u8* ecc);
