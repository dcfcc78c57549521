#include "bbm/core/SmpPartitions.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

SmpPartitions::SmpPartitions(const QmpPartitionStyle& style)
    : m_MostPartitions(std::min(style.count, QmpPartitionTable::kMaxPartitions)), m_Parts(style) {}

void SmpPartitions::ReadOptions(BadBlockMgr& mgr) {
    u32 count = 0;
    const char* file = m_Parts.m_Style.file;
    mgr.SFValueGetPrivate(kCountName, &count, __LINE__, file);
    // The scheme holds option names and counters for m_MostPartitions partitions only.
    if (count > m_MostPartitions) {
        mgr.m_pProgAPI->HostErrorReport(ERR_RUNTIME, __LINE__, file,
                                        "Invalid setting for \"SMP Partition Number\"");
        std::abort();  // the report does not return
    }
    m_Parts.SetLayout(count, 0);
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
        KeepInsidePartitions(s);
    }
}

// A logical block whose good block would lie behind its partition's end gets none: that
// block belongs to the next partition, whose own data it holds. Where a scheme leaves
// a partition's spare blocks selected, the data of such a block would otherwise
// overwrite the next partition's first blocks.
void SmpPartitions::KeepInsidePartitions(u32 s) {
    u32* map = m_Parts.m_pBlockMap[s];
    for (u32 k = 0; k < Count(); ++k) {
        const u32 end = m_Parts.m_PartEnd[k];
        for (u32 logical = m_Parts.m_PartStart[k]; logical <= end; ++logical)
            if (map[logical] != QmpPartitionTable::kNoBlock && map[logical] > end)
                map[logical] = QmpPartitionTable::kNoBlock;
    }
}

SmpPartitionScheme::SmpPartitionScheme(const SmpStyle& style, const ConstructionRecord& record)
    : BBMgr_Skip(record), m_Smp(*style.parts), m_SmpStyle(style) {}

void SmpPartitionScheme::Initialize() {
    FlashProgAPI& host = *m_pProgAPI;
    BadBlockMgr::Initialize();
    ReadMemberOptions();
    m_Smp.ReadOptions(*this);
    SelectMemberBlocks();
    m_Smp.DeselectSpare(host, m_SmpStyle.firstSpareDeselected);
    if (m_SmpStyle.deselectOutside) m_Smp.DeselectOutside(host, m_DevBlocks);
    host.BlockEnableCommit();
    m_Smp.m_Parts.AllocateMaps(host, m_DevBlocks);
    if (m_SmpStyle.marks != nullptr && !m_pSpecialBBMark)
        qmp::BuildMarkRecord(*this, *m_SmpStyle.marks, m_pSpecialBBMark);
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

int SmpPartitionScheme::HasSpecialBBmark() {
    return m_SmpStyle.marks != nullptr ? 1 : BBMgr_Skip::HasSpecialBBmark();
}

u16* SmpPartitionScheme::GetSpecialBBmark() {
    return m_SmpStyle.marks != nullptr ? m_pSpecialBBMark.get() : BBMgr_Skip::GetSpecialBBmark();
}
