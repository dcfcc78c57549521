// The Hamming code of the i.MX NAND flash controller's 512-byte sectors.
#pragma once

#include "AlgorithmTypes.h"

// The controller's Hamming code: pairs of parities (over the input bits whose
// selector bit is 0, then 1), every parity starting at 1, in the order byte-index
// bits 1 and up, column bits 0 to 2, byte-index bit 0 (bit 0 of the result first).
// The 24-bit code of 512 bytes; 0xFFFFFF for all zeros.
int make_ecc_512byte(const u8* data);
// The 10-bit code of 3 bytes; 0x3FF for all zeros.
int make_ecc_3byte(const u8* data);
// Bits 0 to 7 of `byte` into bits[0..7], their XOR into bits[8].
void parity_code(char byte, int bits[9]);
