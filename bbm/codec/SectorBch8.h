// The 512-byte sector BCH code of the partition table pages: binary BCH over GF(2^13)
// (x^13 + x^4 + x^3 + x + 1) correcting 8 bit errors, 104 parity bits. The 4096 data
// bits enter byte by byte, bit 7 first, as the highest coefficients; the 13 check
// bytes are the remainder of data(x) * x^104 by the generator, the coefficient of
// x^103 in bit 7 of the first byte.
#pragma once

#include "AlgorithmTypes.h"

// The code's parameters as the encoder describes them.
struct BchCodeParams {
    u32 fieldDegree;
    u32 t;
    u32 parityBits;
    u32 dataBits;
    u32 codeBits;
    u32 codeBytes;
    u32 dataBytes;
    u32 parityBytes;
};

inline constexpr BchCodeParams kSectorBch8Params{13, 8, 104, 4096, 4200, 525, 512, 13};
inline constexpr u32 kSectorBch8FieldPoly = 0x201B;

// The 13 check bytes of the 512 bytes at `data`.
void bch_compute_checks(const u8* data, u8* checks);

// The same code over a message of `len` bytes (a shortened code word; at most
// kSectorBch8MaxMessageBytes), entered and read out as above.
inline constexpr u32 kSectorBch8MaxMessageBytes = (8191 - 104) / 8;
void bch_compute_checks_len(const u8* data, u32 len, u8* checks);
