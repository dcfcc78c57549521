#include "bbm/frames/MtkFrame.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "ByteOrder.h"
#include "bbm/codec/MtkEcc.h"

namespace mtk {

namespace {

constexpr u32 kEnableKind = 1;
constexpr u32 kLargeMain = 2048;  // four 512-byte sectors
constexpr u32 kLargeSectors = 4;
constexpr u32 kHeaderSectorsFew = 2;
constexpr u32 kMinMainBytes = 512;  // the boot block map fills the first 512 bytes
constexpr u32 kMinSpareLarge = 64;  // spare bytes the four-sector layout uses
constexpr u32 kMinSpareSmall = 16;
// Normal layout on four sectors: ECC at 44 + 4i; header layout: value at 4, ECC at
// 8 + 16i. One sector: ECC at 8, or 0 on header pages with the value at 12.
constexpr u32 kNormalEccAt = 44;
constexpr u32 kHeaderValueAt = 4;
constexpr u32 kHeaderEccAt = 8;
constexpr u32 kHeaderEccStride = 16;
constexpr u32 kSmallNormalEccAt = 8;
constexpr u32 kSmallHeaderEccAt = 0;
constexpr u32 kSmallHeaderValueAt = 12;
// Second layout: one 16-byte chunk per sector.
constexpr u32 kChunkBytes = 16;
constexpr u32 kChunkEccFirstHalf = 8;
constexpr u32 kChunkEccSecondHalf = 11;
constexpr u32 kChunkEccOfChunk = 14;
constexpr u32 kHalfSector = 256;
// Boot block map: eight 64-byte records, six 16-bit entries at record byte 50.
constexpr u32 kBootRecords = 8;
constexpr u32 kBootRecordBytes = 64;
constexpr u32 kBootEntriesAt = 50;
constexpr u32 kBootEntries = 6;
// Partition list: ten 8-byte records from byte 8, the count at byte 88.
constexpr u32 kListRecordsAt = 8;
constexpr u32 kListRecordBytes = 8;
constexpr u32 kListRecords = 10;
constexpr u32 kListCountAt = 88;
constexpr u8 kEnfb[4] = {'E', 'N', 'F', 'B'};
constexpr u8 kResb[4] = {'R', 'E', 'S', 'B'};
// Region header page: the value at bytes 64 and 320.
constexpr u32 kRegionValueAt[2] = {64, 320};

u32 SectorsOf(const MtkStyle& style, u32 mainBytes, u32 mainWords) {
    return (style.sizeTestInBytes ? mainBytes : mainWords) == kLargeMain ? kLargeSectors : 1;
}

}  // namespace

u16 SpareChecksum(const u8* spare, u32 spareBytes) {
    u32 sum = 0;
    for (u32 i = 0; i + 2 < spareBytes; i += 2) sum += bo::GetLE16(spare + i);
    return static_cast<u16>(sum);
}

void SetSpareAreaValues(const MtkStyle& style, u32 mainBytes, u32 mainWords, const u8* main,
                        u8* spare, u32 spareBytes, bool header, u32 value, bool writeValue) {
    if (mainBytes < kEccSectorBytes) return;
    const u32 sectors = SectorsOf(style, mainBytes, mainWords);
    if (spareBytes < (sectors == 1 ? kMinSpareSmall : kMinSpareLarge)) return;
    if (sectors == 1) {
        GetECCVal(main, spare + (header ? kSmallHeaderEccAt : kSmallNormalEccAt));
        if (header && writeValue) bo::PutLE32(spare + kSmallHeaderValueAt, value);
    } else if (header) {
        const u32 covered = style.headerAllSectors ? kLargeSectors : kHeaderSectorsFew;
        for (u32 i = 0; i < covered; ++i)
            GetECCVal(main + i * kEccSectorBytes, spare + kHeaderEccAt + i * kHeaderEccStride);
        if (writeValue) bo::PutLE32(spare + kHeaderValueAt, value);
    } else {
        for (u32 i = 0; i < sectors; ++i)
            GetECCVal(main + i * kEccSectorBytes, spare + kNormalEccAt + i * kEcc512Bytes);
    }
    // Header pages carry no checksum: their spare bytes 62-63 are the loader's.
    if (!header) bo::PutLE16(spare + spareBytes - 2, SpareChecksum(spare, spareBytes));
}

void SetSpareAreaValues_Ver2(const MtkStyle& style, u32 mainBytes, u32 mainWords, const u8* main,
                             u8* spare, bool header) {
    if (mainBytes < kEccSectorBytes) return;
    const u32 sectors = SectorsOf(style, mainBytes, mainWords);
    const u32 covered =
        header && sectors == kLargeSectors && !style.headerAllSectors ? kHeaderSectorsFew : sectors;
    for (u32 i = 0; i < covered; ++i) {
        u8* chunk = spare + i * kChunkBytes;
        const u8* sector = main + i * kEccSectorBytes;
        make_ecc_256_ECC2(sector, chunk + kChunkEccFirstHalf);
        make_ecc_256_ECC2(sector + kHalfSector, chunk + kChunkEccSecondHalf);
        if (header) make_ecc_8_ECC2(chunk, chunk + kChunkEccOfChunk);
    }
}

// ---------------------------------------------------------------------------
// Construction and options

MtkFrame::MtkFrame(const MtkStyle& style, const ConstructionRecord& record)
    : BBMgr_Qualcomm(record), m_Style(style) {
    std::fill(std::begin(m_Start), std::end(m_Start), kNoPartition);
}

MtkFrame::~MtkFrame() = default;

void MtkFrame::InitializeFrame() {
    BadBlockMgr::Initialize();
    if (m_MainBytes < kMinMainBytes)
        ReportError(ERR_RUNTIME, __LINE__, m_Style.file, "Page too small for the MTK layout.");
    ReadPartitionOptions();
    m_FS_Phys = m_FS_Start;
    CheckPartitions();
    TakeBuffers();
    SelectBlocks();
}

void MtkFrame::ReadPartitionOptions() {
    m_bFileSystem = false;
    m_FS_Start = m_DevBlocks;
    m_Codepart_num = kMaxPartitions;
    m_region_num = 0;
    m_logical_blk_num = 0;
    bool found = false;
    for (u32 k = 0; k < kMaxPartitions; ++k) {
        char name[64];
        const u32 n = k + 1;
        std::snprintf(name, sizeof name, "MTK Partition %u Start", n);
        SFValueGetPrivate(name, &m_Start[k], __LINE__, m_Style.file);
        std::snprintf(name, sizeof name, "MTK Partition %u Size", n);
        SFValueGetPrivate(name, &m_Size[k], __LINE__, m_Style.file);
        std::snprintf(name, sizeof name, "MTK Partition %u CodeFlag", n);
        SFValueGetPrivate(name, &m_CodeFlag[k], __LINE__, m_Style.file);
        std::snprintf(name, sizeof name, m_Style.flagOption, n);
        SFValueGetPrivate(name, &m_MFlag[k], __LINE__, m_Style.file);
        m_MaxBlocks[k] = 0;
        if (m_Style.maxBlocks) {
            std::snprintf(name, sizeof name, "MTK Partition %u Max blocks", n);
            SFValueGetPrivate(name, &m_MaxBlocks[k], __LINE__, m_Style.file);
        }
        // A start at the device's block count names no block either.
        if (IsPartitionUsed(k) && m_Start[k] >= m_DevBlocks)
            ReportError(ERR_RUNTIME, __LINE__, m_Style.file,
                        "Partition Address exceeds device size.");
        if (found || m_CodeFlag[k] != 0) continue;
        // The first partition that holds no code is the file-system partition.
        found = true;
        m_Codepart_num = k;
        if (!IsPartitionUsed(k)) continue;
        m_bFileSystem = true;
        m_FS_Start = m_Start[k];
        m_region_num = m_Size[k] >> kRegionShift;
        m_logical_blk_num = m_Style.maxBlocks ? m_MaxBlocks[k] : m_MFlag[k];
    }
}

void MtkFrame::CheckPartitions() {
    for (u32 k = 0; k < kMaxPartitions; ++k)
        if (IsPartitionUsed(k) && u64{m_Start[k]} + m_Size[k] > m_DevBlocks)
            ReportError(ERR_RUNTIME, __LINE__, m_Style.file, "Partition Size exceeds device size.");
    // The data blocks and region headers are logical blocks of the device's map.
    if (m_bFileSystem && u64{m_FS_Start} + m_logical_blk_num + m_region_num > m_DevBlocks)
        ReportError(ERR_RUNTIME, __LINE__, m_Style.file, "File system blocks exceed device size.");
}

void MtkFrame::TakeBuffers() {
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (!m_Map[s].Take(m_pProgAPI, m_DevBlocks * 4, 0xFF))
            ReportError(ERR_RUNTIME, __LINE__, m_Style.file, "No enough space for malloc.");
        if (!m_pPage[s]) m_pPage[s] = std::make_unique<u8[]>(m_PageBytes);
        std::memset(m_pPage[s].get(), 0xFF, m_PageBytes);
        m_BadBlksInRegion[s].assign(m_region_num, 0);
    }
}

void MtkFrame::SelectBlocks() {
    for (u32 k = 0; k < m_Codepart_num && k < kMaxPartitions; ++k)
        if (IsPartitionUsed(k)) m_pProgAPI->BlockEnableSet(kEnableKind, m_Start[k], true);
    if (m_bFileSystem) {
        const u32 headers = m_FS_Start + m_logical_blk_num;
        for (u32 r = 0; r < m_region_num; ++r)
            m_pProgAPI->BlockEnableSet(kEnableKind, headers + r, true);
        // The gap behind the last code partition. With the file-system partition first
        // there is none: the blocks in front of it stay as the user selected them.
        if (m_Codepart_num > 0 && IsPartitionUsed(m_Codepart_num - 1)) {
            const u32 k = m_Codepart_num - 1;
            rba::EnableRange(*m_pProgAPI, kEnableKind, m_Start[k] + m_Size[k], m_FS_Start, false);
        }
        rba::EnableRange(*m_pProgAPI, kEnableKind, headers + m_region_num, m_DevBlocks, false);
    }
    m_pProgAPI->BlockEnableCommit();
}

// ---------------------------------------------------------------------------
// Maps

void MtkFrame::BlockNumTranslate(u32 logical, u32* device) {
    if (logical >= m_DevBlocks) ReportError(ERR_ADDR_RANGE, __LINE__, m_Style.file, nullptr);
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) device[s] = MapEntry(s, logical);
}

u32 MtkFrame::NumBlocksProgGet() {
    return m_DevBlocks - m_BlkBadMax;
}

u32 MtkFrame::SkipFrom(u32 s, u32 from, u32 i, u32 end) const {
    const u64 d = SkipTranslateSocket(s, from + i, from);
    return d < end ? static_cast<u32>(d) : kUnmapped;
}

u32 MtkFrame::CodeEnd() const {
    u32 end = 0;
    for (u32 k = 0; k < m_Codepart_num && k < kMaxPartitions; ++k)
        if (IsPartitionUsed(k)) end = std::max(end, m_Start[k] + m_Size[k]);
    return std::min(end, m_FS_Start);
}

bool MtkFrame::MapCodeArea(u32 s) {
    return SkipCodeBlocks(s, m_FS_Start);
}

bool MtkFrame::SkipCodeBlocks(u32 s, u32 count) {
    // The blocks between the last code partition and the file-system area are the
    // code area's reserve: only a code partition's block that finds no good block in
    // front of the file-system area fails the socket.
    const u32 codeEnd = CodeEnd();
    for (u32 i = 0; i < count; ++i) {
        const u32 d = SkipFrom(s, 0, i, m_FS_Phys);
        if (d == kUnmapped && m_bFileSystem && i < codeEnd) return false;
        SetMapEntry(s, i, d);
    }
    return true;
}

int MtkFrame::BadBlocksReadNotify() {
    const int result = BadBlockMgr::BadBlocksReadNotify();
    if (result != 0) return result;
    bool rejected[MAX_SOCKET_NUM] = {};
    if (m_bFileSystem && CheckFileSystemArea(rejected) != 0) return 1;
    return MapSockets(rejected);
}

int MtkFrame::CheckFileSystemArea(bool* rejected) {
    int result = 0;
    const u64 areaEnd = u64{m_FS_Phys} + u64{kRegionBlocks} * m_region_num;
    const std::int64_t limit =
        std::int64_t{kRegionDataBlocks} * m_region_num - std::int64_t{m_logical_blk_num};
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        u32 n = 0;
        for (u32 i = 0; i < rba::ListedCount(*this, s); ++i) {
            const u32 b = m_pBadBlockList[s][i].Block;
            if (b >= m_FS_Phys && b < areaEnd) ++n;
        }
        if (static_cast<std::int64_t>(n) <= limit) continue;
        char msg[128];
        std::snprintf(msg, sizeof msg,
                      "Found too many bad blocks in FS area: %u, on DUT%u, max allowed is "
                      "%lld \n",
                      n, SocketNumChange(s + 1), static_cast<long long>(limit));
        rejected[s] = true;
        if (!RejectSocket(s, msg)) result = 1;
    }
    return result;
}

int MtkFrame::MapSockets(const bool* rejected) {
    int result = 0;
    const std::vector<u8> table = m_bFileSystem ? ReadBlockTable() : std::vector<u8>{};
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        m_Map[s].Fill(0xFF);
        if (rejected[s]) continue;
        char msg[128] = {};
        if (MapSocket(s, table, msg, sizeof msg)) continue;
        m_Map[s].Fill(0xFF);
        if (!RejectSocket(s, msg)) result = 1;
    }
    return result;
}

bool MtkFrame::MapSocket(u32 s, const std::vector<u8>& table, char* msg, u32 msgBytes) {
    if (!MapCodeArea(s)) {
        std::snprintf(msg, msgBytes, "Too many bad blocks in code area on DUT%u \n",
                      SocketNumChange(s + 1));
        return false;
    }
    return !m_bFileSystem || MapFileSystem(s, table, msg, msgBytes);
}

std::vector<u8> MtkFrame::ReadBlockTable() {
    std::vector<u8> table(u64{m_logical_blk_num} * 4);
    const u64 blockBytes = u64{m_PageBytesImage} * m_PagesPerBlock;
    const u64 at = blockBytes * (u64{m_FS_Start} + m_logical_blk_num + m_region_num);
    const u32 bytes = static_cast<u32>(table.size());
    if (bytes != 0 && m_pProgAPI->ImageBufGet(at, table.data(), bytes) != bytes)
        ReportError(ERR_RUNTIME, __LINE__, m_Style.file,
                    "Block-number table lies outside the image.");
    return table;
}

bool MtkFrame::MapFileSystem(u32 s, const std::vector<u8>& table, char* msg, u32 msgBytes) {
    // Good blocks of every region in order; index 0 is the region's header block.
    std::vector<std::vector<u32>> good(m_region_num);
    std::vector<std::int64_t> capacity(m_region_num);
    std::int64_t total = 0;
    for (u32 r = 0; r < m_region_num; ++r) {
        const u32 first = m_FS_Phys + r * kRegionBlocks;
        for (u32 b = first; b < first + kRegionBlocks; ++b)
            if (!rba::IsListed(*this, s, b)) good[r].push_back(b);
        m_BadBlksInRegion[s][r] = kRegionBlocks - static_cast<u32>(good[r].size());
        total += std::int64_t{kRegionDataBlocks} - m_BadBlksInRegion[s][r];
        capacity[r] = total;
    }
    u32 previous = 0;
    u32 counter = 0;
    for (u32 k = 0; k < m_logical_blk_num; ++k) {
        const u32 v = bo::GetLE32(&table[4 * k]);
        u32 l = 0;
        while (l < m_region_num && capacity[l] <= std::int64_t{v}) ++l;
        if (k == 0 || l > previous) counter = 0;
        previous = l;
        ++counter;
        // A value past every region's capacity, or a region given more entries than it
        // has good blocks, has no place on this device.
        if (l >= m_region_num || counter >= good[l].size()) {
            std::snprintf(msg, msgBytes, "FS block table entry %u has no place on DUT%u \n", k,
                          SocketNumChange(s + 1));
            return false;
        }
        SetMapEntry(s, m_FS_Start + k, good[l][counter]);
    }
    for (u32 r = 0; r < m_region_num; ++r) {
        if (good[r].empty()) {
            std::snprintf(msg, msgBytes, "FS region %u has no good block on DUT%u \n", r,
                          SocketNumChange(s + 1));
            return false;
        }
        SetMapEntry(s, m_FS_Start + m_logical_blk_num + r, good[r][0]);
    }
    return true;
}

// ---------------------------------------------------------------------------
// Generated pages

u8* MtkFrame::StartPage(u32 s, const u8* image) {
    u8* page = m_pPage[s].get();
    std::memset(page, 0xFF, m_PageBytes);
    if (image != nullptr) std::memcpy(page, image, std::min(m_PageBytes, m_PageBytesImage));
    return page;
}

u32 MtkFrame::TableValue(u32 s, u32 logical) const {
    if (logical >= m_DevBlocks) return 0;
    const u32 d = MapEntry(s, logical);
    return d == kUnmapped ? 0 : d;
}

void MtkFrame::MakeBootMap(u32 s, u8* page) const {
    for (u32 r = 0; r < kBootRecords; ++r)
        for (u32 j = 1; j <= kBootEntries; ++j) {
            const u32 v = j < m_Size[0] ? TableValue(s, j) : 0;
            bo::PutLE16(page + r * kBootRecordBytes + kBootEntriesAt + 2 * (j - 1),
                        static_cast<u16>(v));
        }
}

void MtkFrame::MakePartitionList(u32 s, u8* page, u32 first, u32 count, u32 countBytes,
                                 bool resb) const {
    for (u32 i = 0; i < kListRecords; ++i) {
        const u32 j = first + i;
        u8* record = page + kListRecordsAt + i * kListRecordBytes;
        const bool code = j < m_Codepart_num && j < kMaxPartitions && IsPartitionUsed(j);
        bo::PutLE32(record, code ? TableValue(s, m_Start[j]) : 0);
        if (j >= kMaxPartitions) continue;
        if (m_MFlag[j] == 1) std::memcpy(record + 4, kEnfb, 4);
        if (resb && m_MFlag[j] == 2) std::memcpy(record + 4, kResb, 4);
    }
    if (countBytes == 2)
        bo::PutLE16(page + kListCountAt, static_cast<u16>(count));
    else
        bo::PutLE32(page + kListCountAt, count);
}

bool MtkFrame::IsTablePartitionStart(u32 block, u32& k) const {
    if (block >= m_FS_Start) return false;
    for (k = 0; k < m_Codepart_num && k < kMaxPartitions; ++k)
        if (IsPartitionUsed(k) && m_Start[k] == block && m_CodeFlag[k] == 1 && m_MFlag[k] == 1)
            return true;
    return false;
}

bool MtkFrame::TablePageInUse(u32 k, u32 page) const {
    return u64{page} * (m_MainBytes / 4) <= m_Size[k];
}

void MtkFrame::MakeBlockTable(u32 s, u8* page, u32 k, u32 p) const {
    const u32 n = m_MainBytes / 4;
    const u64 end = std::min<u64>(u64{p + 1} * n, m_Size[k]);
    for (u64 idx = u64{p} * n; idx < end; ++idx) {
        const u64 logical = u64{m_Start[k]} + idx + 1;
        const u32 v = logical < m_DevBlocks ? TableValue(s, static_cast<u32>(logical)) : 0;
        bo::PutLE32(page + 4 * (idx - u64{p} * n), v);
    }
}

u32 MtkFrame::RegionOfHeaderBlock(u32 block) const {
    if (!m_bFileSystem) return kUnmapped;
    const u32 first = m_FS_Start + m_logical_blk_num;
    return block >= first && block - first < m_region_num ? block - first : kUnmapped;
}

u32 MtkFrame::RegionHeaderValue(u32 s, u32 r) const {
    return m_BadBlksInRegion[s][r] + kRegionHeaderBias;
}

void MtkFrame::MakeRegionHeader(u32 s, u8* page, u32 r) const {
    for (u32 at : kRegionValueAt) bo::PutLE32(page + at, RegionHeaderValue(s, r));
}

void MtkFrame::SpareValues(u8* page, bool header, u32 value, bool version2, bool writeValue) const {
    if (version2)
        SetSpareAreaValues_Ver2(m_Style, m_MainBytes, m_MainWords, page, page + m_MainBytes,
                                header);
    else
        SetSpareAreaValues(m_Style, m_MainBytes, m_MainWords, page, page + m_MainBytes,
                           m_SpareBytes, header, value, writeValue);
}

void MtkFrame::HandOut(DATA_MODE_E& mode, u8** data) {
    mode = DATA_MODE_PER_SOCKET;
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = m_pPage[s].get();
}

void MtkFrame::WithholdUnmapped(u32 block, DATA_MODE_E& mode, u8** data) const {
    if (block >= m_DevBlocks) return;
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (MapEntry(s, block) != kUnmapped) continue;
        mode = DATA_MODE_PER_SOCKET;
        data[s] = nullptr;
    }
}

}  // namespace mtk
