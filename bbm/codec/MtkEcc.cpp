#include "bbm/codec/MtkEcc.h"

#include "bbm/codec/HammingEcc.h"

namespace mtk {

namespace {

constexpr u32 kByteAddressBits = 9;  // 512 bytes
constexpr u32 kBitIndexBits = 3;
constexpr u32 kAddressMask = 0xFFF;

u32 Bit(u32 v, u32 i) {
    return (v >> i) & 1u;
}

// The parity of the bits of b (the entry of b in a byte-parity table).
u32 ByteParity(u8 b) {
    b ^= static_cast<u8>(b >> 4);
    b ^= static_cast<u8>(b >> 2);
    b ^= static_cast<u8>(b >> 1);
    return b & 1u;
}

}  // namespace

void GetECCVal(const u8* sector, u8* out) {
    // The parity pairs: bit 2k over byte-address bit k clear, 2k + 1 over it set, then
    // the same over the bit number. The MTK address has the bit number low.
    const u32 pairs = HammingParityPairs(sector, kEccSectorBytes, kByteAddressBits);
    u32 set = 0;
    u32 clear = 0;
    for (u32 j = 0; j < kBitIndexBits; ++j) {
        clear |= Bit(pairs, 2 * (kByteAddressBits + j)) << j;
        set |= Bit(pairs, 2 * (kByteAddressBits + j) + 1) << j;
    }
    for (u32 k = 0; k < kByteAddressBits; ++k) {
        clear |= Bit(pairs, 2 * k) << (kBitIndexBits + k);
        set |= Bit(pairs, 2 * k + 1) << (kBitIndexBits + k);
    }
    // The parity of bits with address bit k clear is E's bit k by definition: with an
    // odd total it is A's bit complemented, with an even one A's bit.
    const u32 a = set & kAddressMask;
    const u32 e = clear & kAddressMask;
    out[0] = static_cast<u8>(e);
    out[1] = static_cast<u8>(e >> 8);
    out[2] = static_cast<u8>(a);
    out[3] = static_cast<u8>(a >> 8);
}

void make_ecc_256_ECC2(const u8* data, u8* out) {
    SmartMediaEcc21(data, out);
}

void make_ecc_8_ECC2(const u8* chunk, u8* out) {
    u8 columns = 0;
    u32 rowSet[3] = {};
    u32 rowClear[3] = {};
    u32 rq = 0;
    u32 rqNext = 0;
    for (u32 i = 0; i < 8; ++i) {
        columns ^= chunk[i];
        const u32 p = ByteParity(chunk[i]);
        rq ^= p;
        for (u32 k = 0; k < 3; ++k) (Bit(i, k) ? rowSet[k] : rowClear[k]) ^= p;
        rqNext ^= ByteParity(chunk[8 + i]);
    }
    auto c = [columns](u32 j) { return Bit(columns, j); };
    out[0] =
        static_cast<u8>((c(0) ^ c(2) ^ c(4) ^ c(6) ^ 1) | (c(0) ^ c(1) ^ c(4) ^ c(5) ^ 1) << 1 |
                        (c(0) ^ c(1) ^ c(2) ^ c(3) ^ 1) << 2 | (rowClear[0] ^ 1) << 3 |
                        (rowClear[1] ^ 1) << 4 | (rowClear[2] ^ 1) << 5 | (rq ^ 1) << 6);
    out[1] =
        static_cast<u8>((c(1) ^ c(3) ^ c(5) ^ c(7) ^ 1) | (c(2) ^ c(3) ^ c(6) ^ c(7) ^ 1) << 1 |
                        (c(4) ^ c(5) ^ c(6) ^ c(7) ^ 1) << 2 | (rowSet[0] ^ 1) << 3 |
                        (rowSet[1] ^ 1) << 4 | (rowSet[2] ^ 1) << 5 | (rqNext ^ 1) << 6);
}

}  // namespace mtk
