#include "bbm/frames/MtkQjvFrame.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "ByteOrder.h"
#include "bbm/core/ReservedArea.h"

namespace mtk {

namespace {

constexpr u32 kEnableKind = 1;
constexpr u32 kFmd5 = 0x500;
constexpr u32 kFeatureModeMask = 0x3;
constexpr u32 kFeatureExHeader = 0x1;
constexpr u32 kEccChunks = 2;
constexpr u32 kAttrMFlash = 1u << 0;
constexpr char kFotaHeader[] = "MTK_FOTA_SUPER_BLOCK_HEADER_V01";
constexpr u32 kFotaHeaderBytes = sizeof kFotaHeader - 1;  // no terminator on the device
constexpr u32 kSuperPartition = 1;
constexpr u32 kPageListHeader = 0;
constexpr u32 kPageList = 1;
constexpr u32 kPageSpace = 2;
constexpr u32 kListRecordsAt = 4;
constexpr u32 kListRecordBytes = 12;
constexpr u32 kSpaceRecordsAt = 4;

}  // namespace

u32 QjvFrame::Option(const char* name, u32 fallback) {
    u32 v = fallback;
    return m_pProgAPI->SFValueGet(name, &v) ? v : fallback;
}

void QjvFrame::Initialize() {
    BadBlockMgr::Initialize();
    if (m_MainBytes < 512)
        ReportError(ERR_RUNTIME, __LINE__, m_Style.file, "Page too small for the MTK layout.");
    m_FmdVersion = Option("FMD Version", m_FmdVersion);
    m_EccVersion = Option("ECC Version", m_EccVersion);
    m_Feature = Option("Feature set", m_Feature);
    m_MapTableOffset = Option("Map Table Offset", m_MapTableOffset);
    Trace("m_Feature = 0x%4X\n", m_Feature);
    Trace("FMD Version = 0x%4X\n", m_FmdVersion);
    if ((m_Feature & kFeatureModeMask) == kFeatureExHeader)
        ReportError(ERR_RUNTIME, __LINE__, m_Style.file, "Extended-header mode is not supported.");
    if (m_FmdVersion == kFmd5)
        ReportError(ERR_RUNTIME, __LINE__, m_Style.file, "FMD 5.x images are not supported.");
    ReadFileSystemOptions();
    ReadPartitions();
    CheckLayout();
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (!m_Map[s].Take(m_pProgAPI, m_DevBlocks * 4, 0xFF))
            ReportError(ERR_RUNTIME, __LINE__, m_Style.file, "No enough space for malloc.");
        if (!m_pPage[s]) m_pPage[s] = std::make_unique<u8[]>(m_PageBytes);
        std::memset(m_pPage[s].get(), 0xFF, m_PageBytes);
        m_BadBlksInRegion[s].assign(m_region_num, 0);
    }
    ReadPattern();
    SelectBlocks();
}

void QjvFrame::ReadFileSystemOptions() {
    m_bFileSystem = false;
    m_FS_Start = m_DevBlocks;
    m_FS_Phys = m_DevBlocks;
    m_region_num = 0;
    m_logical_blk_num = 0;
    const u32 start = Option("FielSystem Start Block", mtk::kNoPartition);
    if (start == mtk::kNoPartition) return;
    if (start >= m_DevBlocks)
        ReportError(ERR_RUNTIME, __LINE__, m_Style.file, "Partition Address exceeds device size.");
    m_bFileSystem = true;
    m_FS_Start = start;
    m_FS_Phys = Option("FielSystem Start Physical Block", start);
    const u32 count = Option("FileSystem Physical number of Blocks", 0);
    m_region_num = count >> mtk::kRegionShift;
    u8 word[4] = {};
    if (m_pProgAPI->ImageBufGet(m_MapTableOffset, word, 4) != 4)
        ReportError(ERR_RUNTIME, __LINE__, m_Style.file, "Map table lies outside the image.");
    m_logical_blk_num = bo::GetLE32(word);
}

void QjvFrame::ReadPartitions() {
    m_Partitions = Option("Max Partitions", 0);
    if (m_Partitions == 0)
        ReportError(ERR_RUNTIME, __LINE__, m_Style.file,
                    "Image Error: Number of Partitions set to 0.");
    // The partition table holds 16 partitions; a larger count names none of its own.
    if (m_Partitions > mtk::kMaxPartitions)
        ReportError(ERR_RUNTIME, __LINE__, m_Style.file,
                    "Image Error: Number of Partitions exceeds 16.");
    for (u32 k = 0; k < mtk::kMaxPartitions; ++k) {
        m_Start[k] = mtk::kNoPartition;
        m_Size[k] = m_CodeFlag[k] = m_MFlag[k] = m_MaxBlocks[k] = 0;
    }
    for (u32 k = 0; k < m_Partitions; ++k) {
        char name[64];
        std::snprintf(name, sizeof name, "MTK Partition %u Start", k);
        m_Start[k] = Option(name, m_Start[k]);
        std::snprintf(name, sizeof name, "MTK Partition %u Size", k);
        m_Size[k] = Option(name, m_Size[k]);
        std::snprintf(name, sizeof name, "MTK Partition %u Attribute", k);
        const u32 attribute = Option(name, 0);
        std::snprintf(name, sizeof name, "MTK Partition %u Max Blks", k);
        m_MaxBlocks[k] = Option(name, m_MaxBlocks[k]);
        if (IsPartitionUsed(k) && m_Start[k] >= m_DevBlocks)
            ReportError(ERR_RUNTIME, __LINE__, m_Style.file,
                        "Partition Address exceeds device size.");
        // Every partition is a code partition; attribute bit 0 gives it a block table.
        m_CodeFlag[k] = 1;
        m_MFlag[k] = attribute & kAttrMFlash;
        Trace("m_dwPartitionMaxblocks[%d] = %4X, MFlash = %X\n", k, m_MaxBlocks[k], m_MFlag[k]);
    }
    m_Codepart_num = m_Partitions;
    Trace("max_partitions = %d, m_num_code_partitions = %d, m_num_fs_partitions = %d\n",
          m_Partitions, m_Partitions, 0);
}

void QjvFrame::CheckLayout() {
    for (u32 k = 0; k < m_Partitions; ++k)
        if (IsPartitionUsed(k) && u64{m_Start[k]} + m_Size[k] > m_DevBlocks)
            ReportError(ERR_RUNTIME, __LINE__, m_Style.file, "Partition Size exceeds device size.");
    if (!m_bFileSystem) return;
    if (u64{m_FS_Start} + m_logical_blk_num + m_region_num > m_DevBlocks)
        ReportError(ERR_RUNTIME, __LINE__, m_Style.file, "File system blocks exceed device size.");
    if (u64{m_FS_Phys} + u64{mtk::kRegionBlocks} * m_region_num > m_DevBlocks)
        ReportError(ERR_RUNTIME, __LINE__, m_Style.file, "File system area exceeds device size.");
    // The code area skips up to the regions; it may not lie behind them.
    if (m_FS_Phys < CodeEnd())
        ReportError(ERR_RUNTIME, __LINE__, m_Style.file,
                    "File system area overlaps the code partitions.");
}

void QjvFrame::ReadPattern() {
    m_pattern_data.assign(m_PageBytesImage, 0xFF);
    if (!m_bFileSystem) return;
    if (m_MapTableOffset < m_PageBytesImage ||
        m_pProgAPI->ImageBufGet(m_MapTableOffset - m_PageBytesImage, m_pattern_data.data(),
                                m_PageBytesImage) != m_PageBytesImage)
        ReportError(ERR_RUNTIME, __LINE__, m_Style.file,
                    "No pattern page in front of the map table.");
    Trace("Make m_pattern_data : %4X\n", m_MapTableOffset - m_PageBytesImage);
}

std::vector<u8> QjvFrame::ReadBlockTable() {
    std::vector<u8> table(u64{m_logical_blk_num} * 4);
    const u32 bytes = static_cast<u32>(table.size());
    if (bytes != 0 &&
        m_pProgAPI->ImageBufGet(u64{m_MapTableOffset} + 4, table.data(), bytes) != bytes)
        ReportError(ERR_RUNTIME, __LINE__, m_Style.file, "Map table lies outside the image.");
    return table;
}

void QjvFrame::SelectBlocks() {
    u32 first = m_FS_Start;
    for (u32 k = 0; k < m_Partitions; ++k)
        if (IsPartitionUsed(k)) first = std::min(first, m_Start[k]);
    for (u32 b = 0; b < first; ++b) Trace("header_blk = %d does not programmed\n", b);
    rba::EnableRange(*m_pProgAPI, kEnableKind, 0, first, false);
    if (m_bFileSystem) {
        const u32 headers = m_FS_Start + m_logical_blk_num;
        for (u32 r = 0; r < m_region_num; ++r) {
            m_pProgAPI->BlockEnableSet(kEnableKind, headers + r, true);
            Trace("pattern block %d programmed\n", headers + r);
        }
        rba::EnableRange(*m_pProgAPI, kEnableKind, headers + m_region_num, m_DevBlocks, false);
    }
    for (u32 k = 0; k < m_Partitions; ++k) {
        if (!IsPartitionUsed(k)) continue;
        m_pProgAPI->BlockEnableSet(kEnableKind, m_Start[k], true);
        Trace("m_dwPartitionStartBlock %d programmed\n", m_Start[k]);
        const u32 end = m_Start[k] + m_Size[k];
        u32 next = m_FS_Start;
        if (k + 1 < m_Partitions && IsPartitionUsed(k + 1)) next = m_Start[k + 1];
        if (end >= next) continue;
        Trace("part_end = %d ~ next_st = %d does not programmed\n", end, next);
        rba::EnableRange(*m_pProgAPI, kEnableKind, end, next, false);
    }
    m_pProgAPI->BlockEnableCommit();
}

u32 QjvFrame::GoodIn(u32 s, u32 first, u32 count) const {
    u32 good = 0;
    for (u64 b = first; b < u64{first} + count && b < m_DevBlocks; ++b)
        if (!rba::IsListed(*this, s, static_cast<u32>(b))) ++good;
    return good;
}

void QjvFrame::MakeList(u32 s, u8* page) const {
    bo::PutLE32(page, m_Partitions);
    for (u32 k = 0; k < m_Partitions; ++k) {
        u8* record = page + kListRecordsAt + k * kListRecordBytes;
        u32 first = 0, last = 0, end = 0;
        if (IsPartitionUsed(k) && m_Size[k] != 0) {
            first = TableValue(s, m_Start[k]);
            last = TableValue(s, m_Start[k] + m_Size[k] - 1);
            end = m_MaxBlocks[k] != 0 ? first + m_MaxBlocks[k] - 1 : last;
        }
        bo::PutLE32(record, first);
        bo::PutLE32(record + 4, last);
        bo::PutLE32(record + 8, end);
    }
}

void QjvFrame::MakeSpace(u32 s, u8* page) const {
    bo::PutLE32(page, m_Partitions);
    for (u32 k = 0; k < m_Partitions; ++k) {
        u32 free = 0;
        if (IsPartitionUsed(k) && m_MaxBlocks[k] != 0) {
            const u32 good = GoodIn(s, TableValue(s, m_Start[k]), m_MaxBlocks[k]);
            free = good > m_Size[k] ? good - m_Size[k] : 0;
        }
        bo::PutLE32(page + kSpaceRecordsAt + 4 * k, free);
    }
}

int QjvFrame::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data,
                          ImagePageInfo& window) {
    enum Kind { NONE, HEADER, LIST_HEADER, LIST, SPACE, TABLE };
    const int result = BadBlockMgr::PageDataGet(block, page, mode, data, window);
    const u8* image = data[0];
    u32 k = 0;
    const u32 region = page == 0 ? RegionOfHeaderBlock(block) : mtk::kUnmapped;
    const bool superBlock = m_Partitions > kSuperPartition && IsPartitionUsed(kSuperPartition) &&
                            block == m_Start[kSuperPartition] && block < m_FS_Start;
    Kind kind = NONE;
    if (region != mtk::kUnmapped)
        kind = HEADER;
    else if (superBlock && page == kPageListHeader)
        kind = LIST_HEADER;
    else if (superBlock && page == kPageList)
        kind = LIST;
    else if (superBlock && page == kPageSpace)
        kind = SPACE;
    else if (IsTablePartitionStart(block, k) && TablePageInUse(k, page))
        kind = TABLE;
    if (kind != NONE) {
        for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
            u8* buf = StartPage(s, kind == HEADER ? m_pattern_data.data() : image);
            switch (kind) {
                case HEADER:
                    MakeRegionHeader(s, buf, region);
                    break;
                case LIST_HEADER:
                    std::memcpy(buf, kFotaHeader, kFotaHeaderBytes);
                    break;
                case LIST:
                    MakeList(s, buf);
                    break;
                case SPACE:
                    MakeSpace(s, buf);
                    break;
                case TABLE:
                    MakeBlockTable(s, buf, k, page);
                    break;
                case NONE:
                    break;
            }
            const bool header = kind == HEADER;
            SpareValues(buf, header, header ? RegionHeaderValue(s, region) : 0,
                        m_EccVersion == kEccChunks, true);
        }
        HandOut(mode, data);
    }
    WithholdUnmapped(block, mode, data);
    return result;
}

}  // namespace mtk
