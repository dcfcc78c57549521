#include "bbm/core/RbaDwxMap.h"

#include <cstring>

#include "ByteOrder.h"
#include "bbm/core/ReservedArea.h"

namespace rba {

namespace {

void PutWord(u8* p, u32 v, bool bigEndian) {
    if (bigEndian)
        bo::PutBE32(p, v);
    else
        bo::PutLE32(p, v);
}

}  // namespace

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
    std::memset(out, 0, bytes);
    PutWord(out, header.magic, bigEndian);
    PutWord(out + 4, header.badCount, bigEndian);
    PutWord(out + 8, header.redirect, bigEndian);
    u8* p = out + kDwxHeaderBytes;
    const u32 listed = ListedCount(m, s);
    for (u32 k = 0; k < listed; ++k) {
        const BadBlockMgr::BB_LIST_ENTRY& e = m.m_pBadBlockList[s][k];
        if (e.Aux == kNoReplacement) continue;
        PutWord(p, e.Block, bigEndian);
        PutWord(p + 4, e.Aux, bigEndian);
        p += kDwxEntryBytes;
    }
    return true;
}

}  // namespace rba
