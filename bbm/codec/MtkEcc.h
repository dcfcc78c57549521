// The spare-area codes of the MediaTek flash-translation-layer formats. None is a code
// of its own: the 512-byte ECC repacks the SmartMedia line and column parities of
// HammingParityPairs, the 256-byte ECC is the SmartMedia code itself, and the 8-byte
// code is the same parity construction over a spare chunk's first eight bytes.
#pragma once

#include "AlgorithmTypes.h"

namespace mtk {

inline constexpr u32 kEccSectorBytes = 512;
inline constexpr u32 kEcc512Bytes = 4;
inline constexpr u32 kEcc256Bytes = 3;
inline constexpr u32 kEcc8Bytes = 2;

// The 4-byte ECC of a 512-byte sector. With the bits of the sector numbered
// a = 8 x byte index + bit number (12 bits), A = XOR of the addresses of the 1 bits and
// E = A XOR 0xFFF when the sector holds an odd number of 1 bits, else A:
// out = E low byte, E bits 8-11, A low byte, A bits 8-11 (upper nibbles 0).
void GetECCVal(const u8* sector, u8* out);

// The 3-byte code of 256 bytes in the second spare layout: the SmartMedia code
// (complemented line parities LP07..LP00, LP15..LP08, then CP5..CP0 above two 1 bits),
// so a boot loader that checks SmartMedia ECC reads it as such.
void make_ecc_256_ECC2(const u8* data, u8* out);

// The 2-byte code of a 16-byte spare chunk's first eight bytes. c0..c7 are the column
// parities, RPk/RPk' the parities of the bytes whose index has bit k set/clear, RQ the
// parity of bytes 0-7 and RQ' that of the chunk's bytes 8-15 as they stand (the sector
// codes already written, bytes 14-15 still the image's); every parity complemented:
// out[0] = c0^c2^c4^c6, c0^c1^c4^c5, c0^c1^c2^c3, RP0', RP1', RP2', RQ (bit 0 up);
// out[1] = c1^c3^c5^c7, c2^c3^c6^c7, c4^c5^c6^c7, RP0, RP1, RP2, RQ'; bit 7 of both 0.
void make_ecc_8_ECC2(const u8* chunk, u8* out);

}  // namespace mtk
