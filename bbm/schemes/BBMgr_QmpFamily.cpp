#include "bbm/schemes/BBMgr_QmpFamily.h"

#include <cstdio>

BBMgr_QmpFamily::BBMgr_QmpFamily(const ConstructionRecord& record, const QmpFamilyStyle& style)
    : BBMgr_Qualcomm(record),
      m_Parts(*style.parts),
      m_pSpecialBBMark(nullptr),
      m_SpecialBBMarkEntries(0),
      m_DataOffset(0),
      m_DataOffsetBlocks(0),
      m_FamilyStyle(style) {}

BBMgr_QmpFamily::~BBMgr_QmpFamily() {
    m_Parts.FreeMaps(*m_pProgAPI);
    if (m_pSpecialBBMark != nullptr) m_pProgAPI->HostFree(m_pSpecialBBMark);
}

void BBMgr_QmpFamily::Initialize() {
    BadBlockMgr::Initialize();
    if (m_FamilyStyle.layoutFromOptions) ReadLayout();
    m_Parts.ReadOptions(*this);
    m_Parts.SelectBlocks(*m_pProgAPI, m_DevBlocks);
    m_Parts.AllocateMaps(*m_pProgAPI, m_DevBlocks);
    if (m_pSpecialBBMark != nullptr || m_FamilyStyle.specialMark == QmpFamilyStyle::MARKS_NONE)
        return;
    if (m_FamilyStyle.fixed != nullptr) {
        m_pSpecialBBMark = qmp::NewFixedMarkList(*this, *m_FamilyStyle.fixed);
        m_SpecialBBMarkEntries = m_FamilyStyle.fixed->entries;
    } else {
        qmp::BuildMarkRecord(*this, *m_FamilyStyle.record, &m_pSpecialBBMark,
                             &m_SpecialBBMarkEntries);
    }
}

// The partition count and the data offset. The offset must be whole blocks with
// their spare areas, as the image holds them. More partitions than the table holds
// are refused rather than read in part.
void BBMgr_QmpFamily::ReadLayout() {
    const char* file = m_Parts.m_Style.file;
    u32 count = 0;
    SFValueGetPrivate("QMP Max Partitions", &count, __LINE__, file);
    if (count == 0)
        ReportError(ERR_RUNTIME, __LINE__, file, "Image Error: Number of Partitions set to 0.");
    if (count > QmpPartitionTable::kMaxPartitions) {
        char text[64];
        std::snprintf(text, sizeof text, "Image Error: Number of Partitions exceeds %u.",
                      static_cast<unsigned>(QmpPartitionTable::kMaxPartitions));
        ReportError(ERR_RUNTIME, __LINE__, file, text);
    }
    SFValueGetPrivate("QMP Data Offset", &m_DataOffset, __LINE__, file);
    const u32 blockWords = m_PagesPerBlock * (m_MainWords + m_SpareWords);
    if (blockWords == 0 || m_DataOffset % blockWords != 0)
        ReportError(ERR_RUNTIME, __LINE__, file,
                    "This algorithm only supports data beginning at a block offset.");
    m_DataOffsetBlocks = m_DataOffset / blockWords;
    m_Parts.SetLayout(count, m_DataOffsetBlocks);
}

void BBMgr_QmpFamily::BlockNumTranslate(u32 logical, u32* device) {
    m_Parts.Translate(*m_pProgAPI, logical, device);
}

u32 BBMgr_QmpFamily::NumBlocksProgGet() {
    return m_DevBlocks;
}

int BBMgr_QmpFamily::BadBlocksReadNotify() {
    const int result = BadBlockMgr::BadBlocksReadNotify();
    if (result == 0) MapBlocks();
    return result;
}

void BBMgr_QmpFamily::MapBlocks() {
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        m_Parts.StartMap(s, m_DevBlocks);
        m_Parts.MapPartitions(*this, s, m_Parts.m_Count);
    }
}

int BBMgr_QmpFamily::HasSpecialBBmark() {
    switch (m_FamilyStyle.specialMark) {
        case QmpFamilyStyle::MARKS_SMALL_PAGES:
            return m_MainWords <= 512 ? 1 : 0;
        case QmpFamilyStyle::MARKS_LARGE_PAGES:
            return m_MainWords > 512 ? 1 : 0;
        case QmpFamilyStyle::MARKS_NONE:
            return 0;
        case QmpFamilyStyle::MARKS_ALWAYS:
            break;
    }
    return 1;
}

u16* BBMgr_QmpFamily::GetSpecialBBmark() {
    return m_pSpecialBBMark;
}
