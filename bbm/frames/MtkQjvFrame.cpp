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
constexpr u32 kExHeaderMask = 0xFFFF;  // each 16-bit half of "Ex-Header Block" a block
constexpr u32 kExHeaderShift = 16;
constexpr u32 kExBlocksAt = 64;  // device blocks of the partitions in the extended header
// FMD 5.x groups: 244 homes, then the group's reserved blocks.
constexpr u32 kGroupHomes = kRegionDataBlocks;
constexpr u32 kRemapRecordBytes = 10;
constexpr u32 kRemapCountBytes = 4;
constexpr u32 kRecordGroupAt = 0;
constexpr u32 kRecordHomeAt = 2;
constexpr u32 kRecordReplacementAt = 6;

}  // namespace

bool QjvFrame::Fmd5() const {
    return m_FmdVersion == kFmd5;
}

bool QjvFrame::ExHeaderMode() const {
    return (m_Feature & kFeatureModeMask) == kFeatureExHeader;
}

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
    if (ExHeaderMode())
        ReadExHeaderOptions();
    else
        ReadFileSystemOptions();
    ReadPartitions();
    if (m_bFileSystem) ReadMapTableCount();
    CheckLayout();
    TakeBuffers();
    if (ExHeaderMode()) GetExtBlkData();
    if (!Fmd5()) ReadPattern();
    SelectBlocks();
    if (ExHeaderMode()) CheckCodeImages();
}

// No file-system partition until the options name one: its start and physical start at
// the device end, no blocks, no regions.
void QjvFrame::ClearFileSystem() {
    m_bFileSystem = false;
    m_FS_Start = m_DevBlocks;
    m_FS_Phys = m_DevBlocks;
    m_FS_Count = 0;
    m_region_num = 0;
    m_logical_blk_num = 0;
}

void QjvFrame::ReadFileSystemOptions() {
    ClearFileSystem();
    const u32 start = Option("FielSystem Start Block", mtk::kNoPartition);
    if (start == mtk::kNoPartition) return;
    if (start >= m_DevBlocks)
        ReportError(ERR_RUNTIME, __LINE__, m_Style.file, "Partition Address exceeds device size.");
    m_bFileSystem = true;
    m_FS_Start = start;
    m_FS_Phys = Option("FielSystem Start Physical Block", start);
    m_FS_Count = Option("FileSystem Physical number of Blocks", 0);
    m_region_num = m_FS_Count >> mtk::kRegionShift;
}

void QjvFrame::ReadExHeaderOptions() {
    ClearFileSystem();
    const u32 blocks = Option("Ex-Header Block", 0);
    m_ex_header0 = blocks & kExHeaderMask;
    m_ex_header1 = (blocks >> kExHeaderShift) & kExHeaderMask;
    m_ex_addr = Option("Ex-Header Addr", 0);
    Trace("m_ex_header0 = 0x%4X\n", m_ex_header0);
    Trace("m_ex_header1 = 0x%4X\n", m_ex_header1);
    Trace("m_ex_addr = 0x%4X\n", m_ex_addr);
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
        m_Size[k] = m_CodeFlag[k] = m_MFlag[k] = m_MaxBlocks[k] = m_Attribute[k] = 0;
    }
    m_Codepart_num = m_Partitions;
    for (u32 k = 0; k < m_Partitions; ++k) {
        char name[64];
        std::snprintf(name, sizeof name, "MTK Partition %u Start", k);
        m_Start[k] = Option(name, m_Start[k]);
        std::snprintf(name, sizeof name, "MTK Partition %u Size", k);
        m_Size[k] = Option(name, m_Size[k]);
        std::snprintf(name, sizeof name, "MTK Partition %u Attribute", k);
        m_Attribute[k] = Option(name, 0);
        std::snprintf(name, sizeof name, "MTK Partition %u Max Blks", k);
        m_MaxBlocks[k] = Option(name, m_MaxBlocks[k]);
        if (IsPartitionUsed(k) && m_Start[k] >= m_DevBlocks)
            ReportError(ERR_RUNTIME, __LINE__, m_Style.file,
                        "Partition Address exceeds device size.");
        // In extended-header mode the first partition with attribute bit 2 ends the code
        // partitions; outside it every partition holds code.
        if (ExHeaderMode() && m_Codepart_num == m_Partitions && (m_Attribute[k] & kAttrFileSystem))
            m_Codepart_num = k;
        const bool code = k < m_Codepart_num;
        m_CodeFlag[k] = code ? 1 : 0;
        m_MFlag[k] = code ? m_Attribute[k] & kAttrMFlash : 0;
        Trace("m_dwPartitionMaxblocks[%d] = %4X, MFlash = %X\n", k, m_MaxBlocks[k],
              m_Attribute[k] & kAttrMFlash);
    }
    m_num_fs_partitions = m_Partitions - m_Codepart_num;
    Trace("max_partitions = %d, m_num_code_partitions = %d, m_num_fs_partitions = %d\n",
          m_Partitions, m_Codepart_num, m_num_fs_partitions);
    if (ExHeaderMode()) SetExHeaderFileSystem();
}

void QjvFrame::SetExHeaderFileSystem() {
    if (m_Codepart_num == m_Partitions || !IsPartitionUsed(m_Codepart_num)) return;
    m_bFileSystem = true;
    m_FS_Start = m_FS_Phys = m_Start[m_Codepart_num];
    u64 end = u64{m_FS_Start} + m_Size[m_Codepart_num];
    for (u32 k = m_Codepart_num + 1; k < m_Partitions; ++k)
        if (IsPartitionUsed(k)) end = std::max(end, u64{m_Start[k]} + m_Size[k]);
    if (end > m_DevBlocks)
        ReportError(ERR_RUNTIME, __LINE__, m_Style.file, "Partition Size exceeds device size.");
    m_FS_Count = static_cast<u32>(end - m_FS_Start);
    m_region_num = m_FS_Count >> mtk::kRegionShift;
}

void QjvFrame::ReadMapTableCount() {
    u8 word[4] = {};
    if (m_pProgAPI->ImageBufGet(m_MapTableOffset, word, 4) != 4)
        ReportError(ERR_RUNTIME, __LINE__, m_Style.file, "Map table lies outside the image.");
    m_logical_blk_num = bo::GetLE32(word);
}

void QjvFrame::CheckLayout() {
    for (u32 k = 0; k < m_Partitions; ++k)
        if (IsPartitionUsed(k) && u64{m_Start[k]} + m_Size[k] > m_DevBlocks)
            ReportError(ERR_RUNTIME, __LINE__, m_Style.file, "Partition Size exceeds device size.");
    if (ExHeaderMode()) {
        u32 first = std::min(m_FS_Start, NumBlocksProgGet());
        for (u32 k = 0; k < m_Partitions; ++k)
            if (IsPartitionUsed(k)) first = std::min(first, m_Start[k]);
        // The extended header has blocks of its own, in front of every partition and
        // among the blocks programmed.
        if (m_ex_header0 >= first || m_ex_header1 >= first)
            ReportError(ERR_RUNTIME, __LINE__, m_Style.file,
                        "Ex-Header Block lies outside the header blocks.");
        for (u32 k = 0; k < m_Codepart_num && m_bFileSystem; ++k)
            if (IsPartitionUsed(k) && m_Start[k] + m_Size[k] > m_FS_Start)
                ReportError(ERR_RUNTIME, __LINE__, m_Style.file,
                            "File system area overlaps the code partitions.");
    }
    if (!m_bFileSystem) return;
    if (u64{m_FS_Start} + m_logical_blk_num + m_region_num > m_DevBlocks)
        ReportError(ERR_RUNTIME, __LINE__, m_Style.file, "File system blocks exceed device size.");
    // No logical block from NumBlocksProgGet on is ever programmed: a data block, region
    // header or remap table there would be missing from a device reported good.
    if (u64{m_FS_Start} + m_logical_blk_num + (Fmd5() ? 1 : m_region_num) > NumBlocksProgGet())
        ReportError(ERR_RUNTIME, __LINE__, m_Style.file,
                    "File system blocks exceed the blocks programmed.");
    if (u64{m_FS_Phys} + u64{mtk::kRegionBlocks} * m_region_num > m_DevBlocks)
        ReportError(ERR_RUNTIME, __LINE__, m_Style.file, "File system area exceeds device size.");
    // The code area skips up to the regions; it may not lie behind them.
    if (m_FS_Phys < CodeEnd())
        ReportError(ERR_RUNTIME, __LINE__, m_Style.file,
                    "File system area overlaps the code partitions.");
    if (Fmd5()) CheckFmd5Layout();
}

void QjvFrame::CheckFmd5Layout() {
    // The remap table block is taken from group 0's reserved blocks.
    if (m_region_num == 0)
        ReportError(ERR_RUNTIME, __LINE__, m_Style.file,
                    "File system area holds no group of 256 blocks.");
    if (u64{m_BlkBadMax} * kRemapRecordBytes + kRemapCountBytes > m_MainBytes)
        ReportError(ERR_RUNTIME, __LINE__, m_Style.file, "FS remap records exceed a page.");
}

void QjvFrame::TakeBuffers() {
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        bool taken = m_Map[s].Take(m_pProgAPI, m_DevBlocks * 4, 0xFF);
        if (taken && Fmd5())
            taken = m_HomeMap[s].Take(m_pProgAPI, m_DevBlocks * 4, 0xFF) &&
                    (m_BlkBadMax == 0 ||
                     m_RemapRecords[s].Take(m_pProgAPI, m_BlkBadMax * kRemapRecordBytes, 0xFF));
        if (!taken) ReportError(ERR_RUNTIME, __LINE__, m_Style.file, "No enough space for malloc.");
        m_RemapCount[s] = 0;
        if (!m_pPage[s]) m_pPage[s] = std::make_unique<u8[]>(m_PageBytes);
        std::memset(m_pPage[s].get(), 0xFF, m_PageBytes);
        m_BadBlksInRegion[s].assign(Fmd5() ? 0 : m_region_num, 0);
        m_ExHeader[s].fill(0xFF);
    }
}

void QjvFrame::ClearRemapRecords() {
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s)
        if (!m_RemapRecords[s].Empty()) m_RemapRecords[s].Fill(0xFF);
}

void QjvFrame::GetExtBlkData() {
    m_ExImage.fill(0xFF);
    if (m_pProgAPI->ImageBufGet(m_ex_addr, m_ExImage.data(), kExHeaderBytes) != kExHeaderBytes)
        ReportError(ERR_RUNTIME, __LINE__, m_Style.file, "Ex-Header lies outside the image.");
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
    if (ExHeaderMode()) {
        m_pProgAPI->BlockEnableSet(kEnableKind, m_ex_header0, true);
        m_pProgAPI->BlockEnableSet(kEnableKind, m_ex_header1, true);
    }
    if (m_bFileSystem && Fmd5()) {
        Trace("Make MakeFSData\n");
        MakeFSData();
    } else if (m_bFileSystem) {
        const u32 headers = m_FS_Start + m_logical_blk_num;
        for (u32 r = 0; r < m_region_num; ++r) {
            m_pProgAPI->BlockEnableSet(kEnableKind, headers + r, true);
            Trace("pattern block %d programmed\n", headers + r);
        }
        rba::EnableRange(*m_pProgAPI, kEnableKind, headers + m_region_num, m_DevBlocks, false);
    }
    for (u32 k = 0; k < m_Codepart_num; ++k) {
        if (!IsPartitionUsed(k)) continue;
        m_pProgAPI->BlockEnableSet(kEnableKind, m_Start[k], true);
        Trace("m_dwPartitionStartBlock %d programmed\n", m_Start[k]);
        const u32 end = m_Start[k] + m_Size[k];
        u32 next = m_FS_Start;
        if (k + 1 < m_Codepart_num && IsPartitionUsed(k + 1)) next = m_Start[k + 1];
        if (end >= next) continue;
        Trace("part_end = %d ~ next_st = %d does not programmed\n", end, next);
        rba::EnableRange(*m_pProgAPI, kEnableKind, end, next, false);
    }
    m_pProgAPI->BlockEnableCommit();
}

// The homes of the FMD 5.x data blocks, checked once: they hold on every device. Then
// the remap table block is selected and every logical block behind it deselected.
void QjvFrame::MakeFSData() {
    const std::vector<u8> table = ReadBlockTable();
    const u32 homes = kGroupHomes * m_region_num;
    std::vector<u32> holder(homes, kUnmapped);
    m_FsHome.assign(m_logical_blk_num, 0);
    for (u32 k = 0; k < m_logical_blk_num; ++k) {
        const u32 v = bo::GetLE32(&table[4 * k]);
        char msg[96];
        if (v >= homes) {
            std::snprintf(msg, sizeof msg, "FS block table entry %u lies outside the FS area.", k);
            ReportError(ERR_RUNTIME, __LINE__, m_Style.file, msg);
        }
        if (holder[v] != kUnmapped) {
            std::snprintf(msg, sizeof msg, "FS block table entry %u repeats entry %u.", k,
                          holder[v]);
            ReportError(ERR_RUNTIME, __LINE__, m_Style.file, msg);
        }
        holder[v] = k;
        m_FsHome[k] = v;
    }
    m_pProgAPI->BlockEnableSet(kEnableKind, RemapTableBlock(), true);
    rba::EnableRange(*m_pProgAPI, kEnableKind, RemapTableBlock() + 1, m_DevBlocks, false);
}

// ---------------------------------------------------------------------------
// Maps

int QjvFrame::BadBlocksReadNotify() {
    const int base = BadBlockMgr::BadBlocksReadNotify();
    if (base != 0) return base;
    return MapAfterBaseCheck();
}

int QjvFrame::MapAfterBaseCheck() {
    bool rejected[MAX_SOCKET_NUM] = {};
    if (m_bFileSystem && !ExHeaderMode() && CheckFileSystemArea(rejected) != 0) return 1;
    const int result = MapSockets(rejected);
    if (result == 0 && ExHeaderMode())
        for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) MakeExHeaderPage(s);
    return result;
}

bool QjvFrame::MapSocket(u32 s, const std::vector<u8>& table, char* msg, u32 msgBytes) {
    if (!MapCodeArea(s)) {
        // Where the code area's last block lands on this socket, past the file system's
        // first block.
        const u64 last = SkipTranslateSocket(s, CodeEnd() - 1, 0);
        std::snprintf(msg, msgBytes, "FS Image start after %llu, on DUT%u, currently %u \n",
                      static_cast<unsigned long long>(last), SocketNumChange(s + 1), m_FS_Phys);
        return false;
    }
    if (!m_bFileSystem) return true;
    return Fmd5() ? FMD5MapBlocks(s, msg, msgBytes) : MapFileSystem(s, table, msg, msgBytes);
}

bool QjvFrame::FMD5MapBlocks(u32 s, char* msg, u32 msgBytes) {
    m_HomeMap[s].Fill(0xFF);
    if (!m_RemapRecords[s].Empty()) m_RemapRecords[s].Fill(0xFF);
    m_RemapCount[s] = 0;
    u32* home = m_HomeMap[s].Words32();
    for (u32 g = 0; g < m_region_num; ++g) {
        const u32 first = m_FS_Phys + g * kRegionBlocks;
        u32 next = first + kGroupHomes;  // the group's remap index
        bool placed = true;
        if (g == 0) {
            placed = false;
            for (; next < first + kRegionBlocks && !placed; ++next)
                if (!rba::IsListed(*this, s, next)) {
                    SetMapEntry(s, RemapTableBlock(), next);
                    placed = true;
                }
        }
        if (!placed || !ReplaceHomes(s, g, next)) {
            std::snprintf(msg, msgBytes,
                          "Found too many bad blocks on DUT%u, Can not allocate FS remap block \n",
                          SocketNumChange(s + 1));
            return false;
        }
    }
    for (u32 k = 0; k < m_logical_blk_num; ++k) {
        const u32 v = m_FsHome[k];
        SetMapEntry(s, m_FS_Start + k,
                    home[m_FS_Phys + (v / kGroupHomes) * kRegionBlocks + v % kGroupHomes]);
    }
    return true;
}

// Gives every home of group g its device block, a bad one the group's next good
// reserved block from `next` on, with a record; false when the reserve or the record
// area runs out.
bool QjvFrame::ReplaceHomes(u32 s, u32 g, u32& next) {
    const u32 first = m_FS_Phys + g * kRegionBlocks;
    u32* home = m_HomeMap[s].Words32();
    for (u32 b = first; b < first + kGroupHomes; ++b) {
        if (!rba::IsListed(*this, s, b)) {
            home[b] = b;
            continue;
        }
        while (next < first + kRegionBlocks && rba::IsListed(*this, s, next)) ++next;
        if (next >= first + kRegionBlocks || m_RemapCount[s] >= m_BlkBadMax) return false;
        u8* record = m_RemapRecords[s].Bytes() + m_RemapCount[s]++ * kRemapRecordBytes;
        bo::PutLE16(record + kRecordGroupAt, static_cast<u16>(g));
        bo::PutLE32(record + kRecordHomeAt, b);
        bo::PutLE32(record + kRecordReplacementAt, next);
        home[b] = next++;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Generated pages

void QjvFrame::MakeExHeaderPage(u32 s) {
    m_ExHeader[s] = m_ExImage;
    for (u32 k = 0; k < m_Partitions; ++k) {
        u32 v = kNoPartition;
        if (IsPartitionUsed(k)) v = k < m_Codepart_num ? TableValue(s, m_Start[k]) : m_Start[k];
        bo::PutLE32(m_ExHeader[s].data() + kExBlocksAt + 4 * k, v);
    }
}

bool QjvFrame::IsExHeaderBlock(u32 block) const {
    return ExHeaderMode() && (block == m_ex_header0 || block == m_ex_header1);
}

u32 QjvFrame::GoodIn(u32 s, u32 first, u32 count) const {
    u32 good = 0;
    for (u64 b = first; b < u64{first} + count && b < m_DevBlocks; ++b)
        if (!rba::IsListed(*this, s, static_cast<u32>(b))) ++good;
    return good;
}

void QjvFrame::MakeList(u32 s, u8* page) const {
    bo::PutLE32(page, m_Codepart_num);
    for (u32 k = 0; k < m_Codepart_num; ++k) {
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
    bo::PutLE32(page, m_Codepart_num);
    for (u32 k = 0; k < m_Codepart_num; ++k) {
        u32 free = 0;
        if (IsPartitionUsed(k) && m_MaxBlocks[k] != 0) {
            const u32 good = GoodIn(s, TableValue(s, m_Start[k]), m_MaxBlocks[k]);
            free = good > m_Size[k] ? good - m_Size[k] : 0;
        }
        bo::PutLE32(page + kSpaceRecordsAt + 4 * k, free);
    }
}

void QjvFrame::MakeRemapTablePage(u32 s, u8* page) const {
    bo::PutLE32(page, m_RemapCount[s]);
    if (!m_RemapRecords[s].Empty())
        std::memcpy(page + kRemapCountBytes, m_RemapRecords[s].Bytes(), m_RemapRecords[s].Size());
}

int QjvFrame::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data,
                          ImagePageInfo& window) {
    enum Kind { NONE, HEADER, EX_HEADER, LIST_HEADER, LIST, SPACE, TABLE, REMAP };
    const int result = BadBlockMgr::PageDataGet(block, page, mode, data, window);
    const u8* image = data[0];
    u32 k = 0;
    const u32 region = page == 0 && !Fmd5() ? RegionOfHeaderBlock(block) : mtk::kUnmapped;
    const bool superBlock = m_Codepart_num > kSuperPartition && IsPartitionUsed(kSuperPartition) &&
                            block == m_Start[kSuperPartition] && block < m_FS_Start;
    Kind kind = NONE;
    if (region != mtk::kUnmapped)
        kind = HEADER;
    else if (page == 0 && IsExHeaderBlock(block))
        kind = EX_HEADER;
    else if (page == 0 && m_bFileSystem && Fmd5() && block == RemapTableBlock())
        kind = REMAP;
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
            u32 value = 0;
            switch (kind) {
                case HEADER:
                    MakeRegionHeader(s, buf, region);
                    value = RegionHeaderValue(s, region);
                    break;
                case EX_HEADER:
                    std::memcpy(buf, m_ExHeader[s].data(), kExHeaderBytes);
                    value = rba::ListedCount(*this, s);
                    break;
                case REMAP:
                    MakeRemapTablePage(s, buf);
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
            const bool header = kind == HEADER || kind == EX_HEADER;
            SpareValues(buf, header, value, m_EccVersion == kEccChunks, !Fmd5());
        }
        HandOut(mode, data);
    }
    WithholdUnmapped(block, mode, data);
    return result;
}

}  // namespace mtk
