#include "bbm/core/HiffsMapSector.h"

#include <algorithm>

#include "ByteOrder.h"
#include "bbm/core/TablePage.h"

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
    PageWriter map(sector, kSectorBytes);
    map.Bytes(0, kSignature, sizeof kSignature);
    map.Put32(kPageOffset, page, FieldOrder::Little);
    const u32 n = std::min(count, kEntriesPerSector);
    TableEntries codes(map, kEntriesOffset, 4, kEntriesPerSector);
    for (u32 i = 0; i < kEntriesPerSector; ++i)
        codes.Put32(i, 0, i < n ? entries[i] : kUnused, FieldOrder::Little);
    map.Fill(kZeroOffset, kChecksumOffset - kZeroOffset, 0x00);
    SetSequence(sector, sequence);
}

void SetSequence(u8* sector, u32 sequence) {
    PageWriter map(sector, kSectorBytes);
    map.Put32(kSequenceOffset, sequence, FieldOrder::Little);
    map.Put32(kChecksumOffset, calc_checksum(sector), FieldOrder::Little);
}

}  // namespace hiffs
