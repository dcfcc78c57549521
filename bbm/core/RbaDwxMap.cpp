#include "bbm/core/RbaDwxMap.h"

#include <cstdio>

#include "bbm/core/ReservedArea.h"
#include "bbm/core/TablePage.h"

namespace rba {

DwxAreaCheck CheckDwxArea(u32 devBlocks, u32 dataBlocks, const DwxLayout& layout) {
    DwxAreaCheck c;
    // The block numbers are fixed: a device that ends at or before the reserved area
    // has none, and its table blocks may lie beyond it.
    if (devBlocks <= layout.rbaStart) {
        c.failure = "RBA area exceeds device size.";
        return c;
    }
    c.rbaSize = devBlocks - layout.rbaStart;
    std::snprintf(c.lines[0], sizeof c.lines[0],
                  "Device Total Blocks=%u, Reserved Area Blocks = %u", devBlocks, c.rbaSize);
    std::snprintf(c.lines[1], sizeof c.lines[1], "User Block Start=%u", layout.ubaStart);
    c.lineCount = 2;
    if (dataBlocks > devBlocks)
        c.failure = "Image blks exceed device blks";
    else if (layout.ubaStart >= devBlocks)
        c.failure = "UBA area exceeds device size.";
    else if (layout.ubaStart >= layout.rbaStart)
        c.failure = "UBA start block is in RBA area.";
    return c;
}

bool DwxMapSocket(BadBlockMgr& m, u32 s, const DwxLayout& layout, u32 magic, u32* map,
                  DwxHeader& header) {
    const u32 listed = ListedCount(m, s);
    BadBlockMgr::BB_LIST_ENTRY* list = m.m_pBadBlockList[s].get();
    u32 belowTable = 0;
    for (u32 k = 0; k < listed; ++k) {
        belowTable += list[k].Block < layout.bbtBlock;
        list[k].Aux = kNoReplacement;
    }
    DownwardPicker picker(m, s, m.m_DevBlocks - 1, layout.rbaStart);
    bool complete = true;
    for (u32 k = 0; k < listed && complete; ++k)
        if (list[k].Block < layout.rbaStart) complete = picker.Take(list[k].Aux);

    header.magic = magic;
    header.badCount = belowTable + picker.PassedOver();
    header.redirect = static_cast<u32>(picker.Candidate());

    for (u32 k = 0; k < m.m_DevBlocks; ++k) {
        const u64 device = u64{layout.ubaStart} + k;
        map[k] = device < m.m_DevBlocks ? static_cast<u32>(device) : kNoDevice;
    }
    for (u32 k = 0; k < listed; ++k) {
        if (list[k].Aux == kNoReplacement || list[k].Block < layout.ubaStart) continue;
        const u32 logical = list[k].Block - layout.ubaStart;
        if (logical < m.m_DevBlocks) map[logical] = list[k].Aux;
    }
    return complete;
}

u32 DwxEntryCount(const BadBlockMgr& m, u32 s) {
    const u32 listed = ListedCount(m, s);
    u32 n = 0;
    for (u32 k = 0; k < listed; ++k) n += m.m_pBadBlockList[s][k].Aux != kNoReplacement;
    return n;
}

bool DwxTableFits(const BadBlockMgr& m, u32 s, u32 bytes) {
    return kDwxHeaderBytes + u64{kDwxEntryBytes} * DwxEntryCount(m, s) <= bytes;
}

bool DwxWriteTable(const BadBlockMgr& m, u32 s, const DwxHeader& header, bool bigEndian, u8* out,
                   u32 bytes) {
    if (!DwxTableFits(m, s, bytes)) return false;
    const FieldOrder order = bigEndian ? FieldOrder::Big : FieldOrder::Little;
    PageWriter table(out, bytes);
    table.Fill(0x00);
    table.Put32(0, header.magic, order);
    table.Put32(4, header.badCount, order);
    table.Put32(8, header.redirect, order);
    TableEntries entries(table, kDwxHeaderBytes, kDwxEntryBytes);
    const u32 listed = ListedCount(m, s);
    u32 n = 0;
    for (u32 k = 0; k < listed; ++k) {
        const BadBlockMgr::BB_LIST_ENTRY& e = m.m_pBadBlockList[s][k];
        if (e.Aux == kNoReplacement) continue;
        entries.Put32(n, 0, e.Block, order);
        entries.Put32(n, 4, e.Aux, order);
        ++n;
    }
    return true;
}

}  // namespace rba
