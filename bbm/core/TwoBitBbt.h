// The two-bit-per-block bad-block table page, once for every table scheme: block b
// is the bit pair 2 x (b mod 4) (low bit) and 2 x (b mod 4) + 1 of table byte b / 4;
// 11 = good, 00 = bad. The header (a four-byte signature, "Bbt0" in the main table
// and "1tbB" in its mirror, the version byte and two 0xFF bytes) lies in the spare
// bytes of the first sector.
//
// Table bytes sit in the page in sectors: `sectorTableBytes` of them, then the gap of
// the sector's spare area up to the next sector at `sectorStride`. The i.MX NAND
// controller's interleaved page (512 data + 16 spare bytes a sector) is 512 / 528.
//
// A pair other than 11 reads as bad: a worn block that the Linux MTD layer marked in
// the field carries 10, and a flipped bit in a 00 pair gives 01 or 10. Reading either
// as good would put data into a bad block.
#pragma once

#include "AlgorithmTypes.h"

struct TwoBitBbtLayout {
    u32 sectorTableBytes;  // table bytes per sector
    u32 sectorStride;      // page bytes from one sector's first table byte to the next
    u32 sectors;           // sectors that carry table bytes
    u32 headerOffset;      // page offset of the signature
    u8 version;
};

namespace bbt {

constexpr u32 kSignatureBytes = 4;
constexpr u32 kHeaderBytes = 7;       // signature, version, 0xFF, 0xFF
constexpr u32 kHeaderCheckBytes = 6;  // what a reader compares: signature, version, 0xFF
constexpr u8 kMainSignature[kSignatureBytes] = {'B', 'b', 't', '0'};
constexpr u8 kMirrorSignature[kSignatureBytes] = {'1', 't', 'b', 'B'};

enum class Copy { Main, Mirror };

// Page offset of table byte i.
inline u32 TableByteOffset(const TwoBitBbtLayout& l, u32 i) {
    return i + (l.sectorStride - l.sectorTableBytes) * (i / l.sectorTableBytes);
}
// Table bytes the layout holds.
inline u32 TableBytes(const TwoBitBbtLayout& l) {
    return l.sectorTableBytes * l.sectors;
}
// Blocks the page can describe.
inline u32 TableBlocks(const TwoBitBbtLayout& l) {
    return TableBytes(l) * 4;
}

// Writes the header of the copy at headerOffset.
void WriteHeader(u8* page, const TwoBitBbtLayout& l, Copy copy);
// True when the page carries the header of the copy (signature, version, 0xFF).
bool HasHeader(const u8* page, const TwoBitBbtLayout& l, Copy copy);
// Clears the pair of block b (b below TableBlocks).
void MarkBad(u8* page, const TwoBitBbtLayout& l, u32 block);
// Calls bad(b) for every block b below `blocks` (and below TableBlocks) whose pair
// is not 11, in ascending order.
template <class F>
void ForEachBad(const u8* page, const TwoBitBbtLayout& l, u32 blocks, F&& bad) {
    const u32 n = blocks < TableBlocks(l) ? blocks : TableBlocks(l);
    for (u32 j = 0; 4 * j < n; ++j) {
        const u8 byte = page[TableByteOffset(l, j)];
        if (byte == 0xFF) continue;
        for (u32 pair = 0; pair < 4 && 4 * j + pair < n; ++pair)
            if (((byte >> (2 * pair)) & 3u) != 3u) bad(4 * j + pair);
    }
}

}  // namespace bbt
