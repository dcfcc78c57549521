#include "bbm/codec/Imx28Boot.h"

namespace {

// Data bits (bit i = d_i) whose XOR gives each parity bit, parity bit 0 first.
constexpr u8 kParityMasks[5] = {
    0x6C,  // d6 d5 d3 d2
    0xB6,  // d7 d5 d4 d2 d1
    0xE3,  // d7 d6 d5 d1 d0
    0x99,  // d7 d4 d3 d0
    0x5F,  // d6 d4 d3 d2 d1 d0
};

u8 OddParity(u32 v) {
    v ^= v >> 4;
    v ^= v >> 2;
    v ^= v >> 1;
    return static_cast<u8>(v & 1u);
}

}  // namespace

u32 Imx28Checksum(const u8* data, u32 start, u32 length) {
    u32 sum = 0;
    for (u32 i = start; i < start + length; ++i) sum += data[i];
    return ~sum;
}

u8 Imx28Parity(u8 data) {
    u8 parity = 0;
    for (u32 bit = 0; bit < 5; ++bit)
        parity = static_cast<u8>(parity | OddParity(data & kParityMasks[bit]) << bit);
    return parity;
}
