// The reserved-area map of the RBADWX layouts: a user block area (UBA) from a fixed
// block, table blocks below a reserved block area (RBA) that runs to the last device
// block, and each bad block below the RBA replaced by a good RBA block taken from the
// top of the device downward. One socket at a time, over the socket's bad-block list:
// the replacement of the k-th listed block is kept in that list entry's Aux word
// (kNoReplacement when it has none).
#pragma once

#include "AlgorithmTypes.h"
#include "bbm/BadBlockMgr.h"
#include "bbm/core/ReservedArea.h"

namespace rba {

struct DwxLayout {
    u32 ubaStart;  // device block of logical block 0
    u32 bbtBlock;  // the (first) table block, a logical block number
    u32 rbaStart;  // first block of the reserved area
};

// What the start of Initialize shows for a layout on a device, in this order: when the
// device ends at or before the reserved area, only `failure`; otherwise the two lines
// (device and reserved-area size, user area start) and then the first check that
// failed, if any: the image larger than the device, the user area past the device, the
// user area inside the reserved area. The scheme posts the lines and reports the
// failure (error 553) under its own file name.
struct DwxAreaCheck {
    u32 rbaSize = 0;  // device blocks from rbaStart on (0 when the device has none)
    u32 lineCount = 0;
    char lines[2][96] = {};
    const char* failure = nullptr;
};

DwxAreaCheck CheckDwxArea(u32 devBlocks, u32 dataBlocks, const DwxLayout& layout);

// The header words of a table page.
struct DwxHeader {
    u32 magic;
    u32 badCount;  // listed blocks below the table block + RBA blocks passed over
    u32 redirect;  // the next RBA block that would have been tried
};

// Table page: three header words, then a pair of words per replaced block.
inline constexpr u32 kDwxHeaderBytes = 12;
inline constexpr u32 kDwxEntryBytes = 8;

// Replacements, header and block map of socket s. map receives m_DevBlocks entries:
// logical k -> ubaStart + k, or that block's replacement when it is listed below the
// RBA; kNoDevice past the device. False when the RBA ran out before every listed
// block below it had a replacement (the blocks left keep none).
bool DwxMapSocket(BadBlockMgr& m, u32 s, const DwxLayout& layout, u32 magic, u32* map,
                  DwxHeader& header);

// Listed blocks of socket s that have a replacement (the table's entries).
u32 DwxEntryCount(const BadBlockMgr& m, u32 s);

// True when the table of socket s fits in `bytes`.
bool DwxTableFits(const BadBlockMgr& m, u32 s, u32 bytes);

// The table of socket s into out (bytes zeroed first): header, then bad block and
// replacement of every replaced block in list order, each word big- or little-endian.
// False (out untouched) when the table does not fit in `bytes`.
bool DwxWriteTable(const BadBlockMgr& m, u32 s, const DwxHeader& header, bool bigEndian, u8* out,
                   u32 bytes);

}  // namespace rba
