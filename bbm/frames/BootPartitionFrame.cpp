#include "bbm/frames/BootPartitionFrame.h"

#include <cstring>

#include "bbm/ProductSkip.h"

BootPartitionFrame::BootPartitionFrame(const BootPartitionStyle& style,
                                       const ConstructionRecord& record)
    : BBMgr_Qualcomm(record),
      m_Parts(*style.partitions),
      m_DebugLevel(1),
      m_Frame(style) {}

void BootPartitionFrame::InitializeFrame(bool lastFromEnd) {
    FlashProgAPI& host = *m_pProgAPI;
    BadBlockMgr::Initialize();
    if (!m_pPage.Allocate(host, m_PageBytes))
        ReportError(ERR_RUNTIME, __LINE__, m_Frame.file, "Malloc is not successful.");
    if (!m_pBBInfo.AllocateFilled(host, m_DevBlocks, 0))
        ReportError(ERR_RUNTIME, __LINE__, m_Frame.file, "Malloc is not successful.");
    m_Parts.ReadOptions(*this);
    const u32 used = m_Parts.m_MaxPartitions;
    const u32 fromEnd = lastFromEnd && used > 0 ? used - 1 : QmpPartitionTable::kMaxPartitions;
    m_Parts.SelectBlocks(host, m_DevBlocks, fromEnd);
    m_Parts.AllocateMaps(host, m_DevBlocks);
    if (!m_pSpecialBBMark) qmp::BuildMarkRecord(*this, *m_Frame.marks, m_pSpecialBBMark);
}

void BootPartitionFrame::BlockNumTranslate(u32 logical, u32* device) {
    if (logical >= m_DevBlocks)
        ReportError(ERR_CONFIG, __LINE__, m_Frame.file, "Wrong Block # Passed In");
    m_Parts.Translate(*m_pProgAPI, logical, device);
}

u32 BootPartitionFrame::NumBlocksProgGet() {
    return m_DevBlocks;
}

u32 BootPartitionFrame::NumBlocksReadGet() {
    return NumBlocksProgGet();
}

int BootPartitionFrame::PageDataGetRead(u32 block, u32 page, u8*& data, ImagePageInfo& window) {
    return ImagePageGet(block, page, data, window);
}

int BootPartitionFrame::HasSpecialBBmark() {
    return 1;
}

u16* BootPartitionFrame::GetSpecialBBmark() {
    return m_pSpecialBBMark.get();
}

int BootPartitionFrame::GetNumBlocksPreProg() {
    return 0;
}

void BootPartitionFrame::WithholdUnmapped(u32 block, DATA_MODE_E& mode, u8** data) {
    u32 device[MAX_SOCKET_NUM];
    BlockNumTranslate(block, device);
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (device[s] != QmpPartitionTable::kNoBlock) continue;
        mode = DATA_MODE_PER_SOCKET;
        data[s] = nullptr;
    }
}

// ---------------------------------------------------------------------------
// Mapping

void BootPartitionFrame::MapBootPartition(u32 s, u32 k) {
    u32 bad = 0;
    for (u32 i = 0; i < m_BadBlocksListed[s]; ++i) {
        const u32 b = m_pBadBlockList[s][i].Block;
        if (b >= m_Parts.m_PartStart[k] && b <= m_Parts.m_PartEnd[k]) ++bad;
    }
    m_Parts.m_PartBadCount[s][k] = bad;
    const u32 limit = m_Frame.bootBadLimit != 0 ? m_Frame.bootBadLimit : m_Parts.m_PartSize[k];
    if (bad >= limit) {
        qmp::LogPostf(*m_pProgAPI, "Not enough good blocks in partition %d on DUT%d \n",
                      static_cast<int>(k), static_cast<int>(SocketNumChange(s + 1)));
        m_pProgAPI->SocketFailSet(AlgorithmTypes::DEV_OP_READ, 1u << s, 0, 1);
    }
    if (!m_Frame.bootKeepsPlaces) m_Parts.WalkPartition(*this, s, k);
}

void BootPartitionFrame::MapBlocks() {
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        m_Parts.StartMap(s, m_DevBlocks);
        for (u32 k = 0; k < m_Parts.m_MaxPartitions; ++k) {
            if (!IsPartitionUsed(k)) continue;
            if (k < kBootPartitions)
                MapBootPartition(s, k);
            else
                m_Parts.MapPartition(*this, s, k);
        }
    }
}

int BootPartitionFrame::BadBlocksReadNotify() {
    const int result = BadBlockMgr::BadBlocksReadNotify();
    if (result != 0) return result;
    MapBlocks();
    m_Parts.PostMapReport(*this);
    return 0;
}
