#include "bbm/codec/MonahansEcc.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "bbm/codec/HammingEcc.h"

namespace {

constexpr u32 kWords = kMonahansEccSectorBytes / 2;
constexpr u32 kRowAddressBits = 8;  // 256 rows
constexpr u32 kColumnPairsAt = 2 * kRowAddressBits;

// Where parity (kind, j, v) sits in HammingParityPairs' answer for 256 rows.
constexpr u32 LinePair(u32 j, u32 v) {
    return 2 * j + v;
}
constexpr u32 ColumnPair(u32 j, u32 v) {
    return kColumnPairsAt + 2 * j + v;
}

// Packing order of the six-byte code: parity n of the list goes to bit pair n.
constexpr u32 kSixByteOrder[22] = {
    ColumnPair(0, 0), ColumnPair(1, 0), ColumnPair(2, 0), LinePair(0, 0),   LinePair(1, 0),
    LinePair(2, 0),   LinePair(3, 0),   LinePair(4, 0),   LinePair(5, 0),   LinePair(6, 0),
    LinePair(7, 0),   ColumnPair(0, 1), ColumnPair(1, 1), ColumnPair(2, 1), LinePair(0, 1),
    LinePair(1, 1),   LinePair(2, 1),   LinePair(3, 1),   LinePair(4, 1),   LinePair(5, 1),
    LinePair(6, 1),   LinePair(7, 1),
};

u32 Word(const u8* data, u32 i, u8 bytesPerWord) {
    const u32 first = data[2 * i];
    const u32 second = data[2 * i + 1];
    return bytesPerWord == 2 ? first << 8 | second : second << 8 | first;
}

// Column m of class c is bit 2m + c of the word.
u8 ClassByte(u32 word, u32 c) {
    u8 v = 0;
    for (u32 m = 0; m < 8; ++m) v |= static_cast<u8>(((word >> (2 * m + c)) & 1) << m);
    return v;
}

}  // namespace

int ECC_Monahans_6BYTE(const u8* data, u8* ecc, u8 bytesPerWord) {
    u8 rows[2][kWords];
    for (u32 i = 0; i < kWords; ++i) {
        const u32 w = Word(data, i, bytesPerWord);
        rows[0][i] = ClassByte(w, 0);
        rows[1][i] = ClassByte(w, 1);
    }
    const u32 pairs[2] = {HammingParityPairs(rows[0], kWords, kRowAddressBits),
                          HammingParityPairs(rows[1], kWords, kRowAddressBits)};
    std::fill_n(ecc, kMonahansEccBytes, u8{0});
    for (u32 n = 0; n < std::size(kSixByteOrder); ++n) {
        const u32 at = kSixByteOrder[n];
        const u32 bits = ((pairs[0] >> at) & 1) | ((pairs[1] >> at) & 1) << 1;
        ecc[n / 4] |= static_cast<u8>(bits << (2 * (n % 4)));
    }
    return 0;
}

void Compute256(const u8* data, u8* ecc) {
    const u32 pairs = HammingParityPairs(data, kAtmelEccBlockBytes, kRowAddressBits);
    ecc[0] = static_cast<u8>(~(pairs >> 8));
    ecc[1] = static_cast<u8>(~pairs);
    ecc[2] = static_cast<u8>(~(((pairs >> kColumnPairsAt) & 0x3F) << 2));
}

void Byte256Swap(u8* block) {
    for (u32 k = 0; k < kAtmelEccBlockBytes; k += 2) std::swap(block[k], block[k + 1]);
}

void ECC_Monahans_2_3BByte(const u8* data, u8* ecc) {
    for (u32 h = 0; h < 2; ++h) {
        u8 half[kAtmelEccBlockBytes];
        std::memcpy(half, data + h * kAtmelEccBlockBytes, kAtmelEccBlockBytes);
        Byte256Swap(half);
        Compute256(half, ecc + kAtmelEccBytes * h);
    }
}
