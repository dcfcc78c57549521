#include "bbm/core/HiffsMapSector.h"

#include <algorithm>
#include <cstring>

#include "ByteOrder.h"

namespace hiffs {

namespace {

constexpr u8 kSignature[] = {0x0E, 0xC7, 0xB3, 0x5D};
constexpr u32 kSequenceOffset = 4;
constexpr u32 kPageOffset = 8;
constexpr u32 kEntriesOffset = 12;
constexpr u32 kZeroOffset = 492;

}  // namespace

u32 calc_checksum(const u8* sector) {
    u32 sum = 0;
    for (u32 at = 0; at < kChecksumOffset; at += 4) sum += bo::GetLE32(sector + at);
    return sum;
}

void BuildMapSector(u8* sector, u32 sequence, u32 page, const u32* entries, u32 count) {
    std::memcpy(sector, kSignature, sizeof kSignature);
    bo::PutLE32(sector + kPageOffset, page);
    const u32 n = std::min(count, kEntriesPerSector);
    for (u32 i = 0; i < kEntriesPerSector; ++i)
        bo::PutLE32(sector + kEntriesOffset + 4 * i, i < n ? entries[i] : kUnused);
    std::memset(sector + kZeroOffset, 0, kChecksumOffset - kZeroOffset);
    SetSequence(sector, sequence);
}

void SetSequence(u8* sector, u32 sequence) {
    bo::PutLE32(sector + kSequenceOffset, sequence);
    bo::PutLE32(sector + kChecksumOffset, calc_checksum(sector));
}

}  // namespace hiffs
