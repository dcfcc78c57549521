// The map sector of the HiFFS flash file system: the first 512 bytes of a map page,
// describing up to 120 reserved blocks with one 24-bit code each (in 32-bit
// little-endian words). Shared by the schemes that prepare devices for HiFFS.
//
//     0    signature 0x0E 0xC7 0xB3 0x5D
//     4    sequence number
//     8    page number
//     12   120 entries
//     492  16 bytes 0x00
//     508  checksum: the sum modulo 2^32 of the 127 words at 0 to 507
#pragma once

#include "AlgorithmTypes.h"

namespace hiffs {

inline constexpr u32 kSectorBytes = 512;
inline constexpr u32 kEntriesPerSector = 120;
inline constexpr u32 kChecksumOffset = 508;

// Entry codes of reserved blocks; any other value is the data block replaced.
inline constexpr u32 kFree = 0xFFFFFF;
inline constexpr u32 kBad = 0xFFFFF9;
inline constexpr u32 kMapBlock = 0xFFFFFC;
// An entry past the reserved blocks.
inline constexpr u32 kUnused = 0xFFFFFFFF;

// Writes the sector: signature, sequence, page, entries[0 .. count - 1] and kUnused for
// the rest of the 120 (count above 120 is cut to 120), the zero bytes and the checksum.
void BuildMapSector(u8* sector, u32 sequence, u32 page, const u32* entries, u32 count);
// Rewrites the sequence word and the checksum of a built sector.
void SetSequence(u8* sector, u32 sequence);
// The checksum of a sector's first 508 bytes.
u32 calc_checksum(const u8* sector);

}  // namespace hiffs
