#include "bbm/codec/DatalightEcc.h"

#include "bbm/codec/HammingEcc.h"

namespace {

// Byte-index bits that reach the word: 13 line pairs, then the 3 column pairs.
constexpr u32 kLineBits = 13;
constexpr u32 kLinePairBits = 2 * kLineBits;
constexpr u32 kColumnShift = 6;
constexpr u32 kLineMask = (1u << kLinePairBits) - 1;
constexpr u32 kColumnMask = (1u << kColumnShift) - 1;

}  // namespace

u32 DclEccGenerate(const u8* data, u32 length) {
    const u32 pairs = HammingParityPairs(data, length, kLineBits);
    const u32 lines = ~pairs & kLineMask;
    const u32 columns = ~(pairs >> kLinePairBits) & kColumnMask;
    return lines << kColumnShift | columns;
}

void DclEccStore(u32 ecc, u8* out) {
    out[0] = static_cast<u8>(ecc >> 14);
    out[1] = static_cast<u8>(ecc >> 6);
    out[2] = static_cast<u8>(ecc << 2 | 3);
}

u32 NANDCalcSwEcc(const u8* data, u32 length) {
    constexpr u32 kSectorIndexBits = 9;
    return HammingParityPairs(data, length, kSectorIndexBits);
}
