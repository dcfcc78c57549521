#include "bbm/SmpPartitions.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

SmpPartitions::SmpPartitions(const QmpPartitionStyle& style)
    : m_Style(style),
      m_MostPartitions(std::min(style.count, QmpPartitionTable::kMaxPartitions)),
      m_Parts(m_Style) {}

void SmpPartitions::ReadOptions(BadBlockMgr& mgr) {
    u32 count = 0;
    mgr.SFValueGetPrivate(kCountName, &count, __LINE__, m_Style.file);
    // The scheme holds option names and counters for m_MostPartitions partitions only.
    if (count > m_MostPartitions) {
        mgr.m_pProgAPI->HostErrorReport(ERR_RUNTIME, __LINE__, m_Style.file,
                                        "Invalid setting for \"SMP Partition Number\"");
        std::abort();  // the report does not return
    }
    m_Style.count = count;
    m_Parts.ReadOptions(mgr);
}

void SmpPartitions::DeselectSpare(FlashProgAPI& host, u32 first) {
    for (u32 k = Count(); k-- > first;) {
        const std::int64_t dataEnd = std::int64_t{m_Parts.m_PartStart[k]} + m_Parts.m_PartLength[k];
        m_Parts.m_PartSkipCount[k] = qmp::DeselectDown(host, dataEnd, m_Parts.m_PartEnd[k]);
    }
}

void SmpPartitions::DeselectOutside(FlashProgAPI& host, u32 devBlocks) {
    u32 k = 0;
    for (u32 b = 0; b < devBlocks; ++b) {
        while (k < Count() && m_Parts.m_PartEnd[k] < b) ++k;
        if (k == Count() || b < m_Parts.m_PartStart[k]) host.BlockEnableSet(1, b, false);
    }
}

void SmpPartitions::MapBlocks(BadBlockMgr& mgr) {
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        m_Parts.StartMap(s, mgr.m_DevBlocks);
        m_Parts.MapPartitions(mgr, s, Count());
    }
}

SmpPartitionScheme::SmpPartitionScheme(const QmpPartitionStyle& style, u32 DevBlocks,
                                       u32 DataBlocks, u32 PagesPerBlock, u32 BlkBadMax,
                                       u32 MainWords, u32 SpareWords, FlashProgAPI* pProgAPI,
                                       u8 BusWidth, u32 DieAvailStart, u32 DieDataStart,
                                       u32 DieAvailEnd, u32 DieDataEnd, u32 WholeAvailMax,
                                       u32 markOffsetOverride)
    : BBMgr_Skip(DevBlocks, DataBlocks, PagesPerBlock, BlkBadMax, MainWords, SpareWords, pProgAPI,
                 BusWidth, DieAvailStart, DieDataStart, DieAvailEnd, DieDataEnd, WholeAvailMax,
                 markOffsetOverride),
      m_Smp(style) {}

SmpPartitionScheme::~SmpPartitionScheme() {
    m_Smp.m_Parts.FreeMaps(*m_pProgAPI);
}

void SmpPartitionScheme::BlockNumTranslate(u32 logical, u32* device) {
    m_Smp.m_Parts.Translate(*m_pProgAPI, logical, device);
}

u32 SmpPartitionScheme::NumBlocksProgGet() {
    return m_DevBlocks;
}

int SmpPartitionScheme::BadBlocksReadNotify() {
    const int result = BadBlockMgr::BadBlocksReadNotify();
    if (result == 0) m_Smp.MapBlocks(*this);
    return result;
}
