#include "bbm/frames/ZoneFrame.h"

#include <cstdio>

#include "platform/ose/ose.h"

namespace {

// Where "Bad Block Marker Offset" = 1 moves the mark on a 2048-word page.
constexpr u32 kMovedMarkOffset = 0x35;

}  // namespace

ZoneFrame::ZoneFrame(const ZoneStyle& style, const ConstructionRecord& record)
    : SkipFrame(style.skip, record),
      m_Zones(static_cast<u16>(record.DevBlocks / ZONE_BLOCKS)),
      m_Style(style) {
    // Before Initialize, so it reaches the mark offset asked right after construction.
    if (m_Style.markOffsetOption)
        ApplyMarkOffsetOption(kMovedMarkOffset, __LINE__, m_Style.skip.file);
}

void ZoneFrame::Initialize() {
    if (m_Zones == 0)
        ReportError(ERR_RUNTIME, __LINE__, m_Style.skip.file,
                    "Device does not contain the correct number of blocks for this method");
    BadBlockMgr::Initialize();
}

void ZoneFrame::BlockNumTranslate(u32 logical, u32* device) {
    const u32 lead = m_Style.leadBlocks;
    const u32 zone = logical < lead ? 0 : (logical - lead) / ZONE_LOGICAL_BLOCKS;
    // Zone 0 starts at block 0 with its lead blocks; zone z >= 1 at block 1024 x z.
    const u32 first = zone == 0 ? logical : logical + ZONE_SPARE_BLOCKS * zone - lead;
    SkipFrame::BlockNumTranslate(first, device, ZONE_BLOCKS * zone);
}

u32 ZoneFrame::NumBlocksProgGet() {
    const u32 room = m_DevBlocks - ZONE_SPARE_BLOCKS * m_Zones + m_Style.leadBlocks;
    return m_DataBlocks < room ? m_DataBlocks : room;
}

int ZoneFrame::BadBlocksReadNotify() {
    int result = BadBlockMgr::BadBlocksReadNotify();
    if (result != 0) return result;
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        for (u32 zone = 0; zone < m_Zones; ++zone) {
            const u32 first = zone * ZONE_BLOCKS;
            u32 count = 0;
            for (u32 k = 0; k < m_BadBlocksListed[s]; ++k) {
                const u32 b = m_pBadBlockList[s][k].Block;
                if (b >= first && b - first < ZONE_BLOCKS) ++count;
            }
            if (count <= m_Style.zoneBadMax) continue;
            char msg[80];
            std::snprintf(msg, sizeof msg, "Too many bad blocks in DUT%u (Zone %u: %u blks)", s + 1,
                          zone, count);
            if (!RejectSocket(s, msg)) result = 1;
            break;
        }
    }
    return result;
}
