#include "bbm/frames/QmpFrame.h"

#include <cstdio>

QmpFrame::QmpFrame(const QmpStyle& style, const ConstructionRecord& record)
    : BBMgr_Qualcomm(record),
      m_Parts(style.parts),
      m_DataOffset(0),
      m_DataOffsetBlocks(0),
      m_QmpStyle(style) {}

void QmpFrame::Initialize() {
    BadBlockMgr::Initialize();
    if (m_QmpStyle.layoutFromOptions) ReadLayout();
    m_Parts.ReadOptions(*this);
    ReadMemberOptions();
    m_Parts.SelectBlocks(*m_pProgAPI, m_DevBlocks);
    m_Parts.AllocateMaps(*m_pProgAPI, m_DevBlocks);
    if (!m_pSpecialBBMark) BuildMarks();
}

void QmpFrame::BuildMarks() {
    switch (m_QmpStyle.source) {
        case QmpStyle::RECORD_FROM_OPTIONS:
            qmp::BuildMarkRecord(*this, m_QmpStyle.record, m_pSpecialBBMark);
            return;
        case QmpStyle::RECORD_FIXED:
            qmp::BuildFixedMarkList(*this, m_QmpStyle.fixed, m_pSpecialBBMark);
            return;
        case QmpStyle::RECORD_NONE:
            return;
    }
}

// The partition count and the data offset. The offset must be whole blocks with
// their spare areas, as the image holds them. More partitions than the table holds
// are refused rather than read in part.
void QmpFrame::ReadLayout() {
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

void QmpFrame::BlockNumTranslate(u32 logical, u32* device) {
    m_Parts.Translate(*m_pProgAPI, logical, device);
}

u32 QmpFrame::NumBlocksProgGet() {
    return m_DevBlocks;
}

int QmpFrame::BadBlocksReadNotify() {
    const int result = BadBlockMgr::BadBlocksReadNotify();
    if (result == 0) MapBlocks();
    return result;
}

void QmpFrame::MapBlocks() {
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        m_Parts.StartMap(s, m_DevBlocks);
        m_Parts.MapPartitions(*this, s, m_Parts.m_Count);
    }
}

int QmpFrame::HasSpecialBBmark() {
    switch (m_QmpStyle.specialMark) {
        case QmpStyle::MARKS_SMALL_PAGES:
            return m_MainWords <= 512 ? 1 : 0;
        case QmpStyle::MARKS_LARGE_PAGES:
            return m_MainWords > 512 ? 1 : 0;
        case QmpStyle::MARKS_NONE:
            return 0;
        case QmpStyle::MARKS_ALWAYS:
            break;
    }
    return 1;
}

u16* QmpFrame::GetSpecialBBmark() {
    return m_pSpecialBBMark.get();
}
