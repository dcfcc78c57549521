#include "bbm/frames/TableFrame.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "bbm/ProductSkip.h"
#include "bbm/codec/ImxNfcRs.h"
#include "framework/LM_Phapi.h"
#include "platform/ose/ose.h"

namespace {

constexpr AlgorithmTypes::DEV_OP_E kRejectSocketOp = AlgorithmTypes::DEV_OP_READ;
// What the host is told with a socket failed for want of table blocks, and for a
// socket without a table in a gang whose other devices carry one.
constexpr u32 kFailNoTableBlocks = 0x4444;
constexpr u32 kFailMixedDevices = 0x4242;

// Sector 0's ECC of a table page without entries: the page erased but for the
// header. Written with the header and checked against the encoder before use.
constexpr u8 kEmptyTableEcc[2][kImxNfcRsEccBytes] = {
    {0xC8, 0x7C, 0xA1, 0xAC, 0xF5, 0xD9, 0x62, 0xB7, 0xEB},  // "Bbt0"
    {0xC8, 0x2B, 0x8B, 0xC6, 0x30, 0x9A, 0xEB, 0x9B, 0x35},  // "1tbB"
};

constexpr u32 kTableBytesPerSector = 512;
constexpr u32 kEccOffsetInSector = kImxNfcRsSectorBytes - kImxNfcRsEccBytes;  // 519

// Sectors of the table page: those of the main area, at most the style's.
u32 TableSectors(const BbtFrameStyle& style, u32 mainBytes) {
    const u32 sectors = std::max(1u, mainBytes / kTableBytesPerSector);
    return style.tableSectors != 0 ? std::min(sectors, style.tableSectors) : sectors;
}

}  // namespace

TableFrame::TableFrame(const BbtFrameStyle& style, const ConstructionRecord& record)
    : BBMgr_Qualcomm(record),
      m_Style(style),
      m_Parts(*style.partitions),
      m_pSpecialBBMark(nullptr),
      m_SpecialBBMarkEntries(0),
      m_TablePageFound(-1),
      m_pBBTInfo(nullptr),
      m_TableBlock{},
      m_BBTEnabled(1),
      m_DebugLevel(1),
      // The controller's page: sectors of 512 data bytes, each followed by its 16
      // spare bytes; the header opens sector 0's spare.
      m_Layout{kTableBytesPerSector, kImxNfcRsSectorBytes, TableSectors(style, m_MainBytes),
               kTableBytesPerSector, 0x01} {}

TableFrame::~TableFrame() {
    m_Parts.FreeMaps(*m_pProgAPI);
    m_pTablePage.Free();
    if (m_pSpecialBBMark != nullptr) m_pProgAPI->HostFree(m_pSpecialBBMark);
    if (m_pBBTInfo != nullptr) m_pProgAPI->HostFree(m_pBBTInfo);
}

void TableFrame::DebugPost(u32 level, const char* format, ...) {
    if (m_Style.hostOptions && m_DebugLevel < level) return;
    va_list args;
    va_start(args, format);
    if (m_Style.hostOptions) {
        qmp::VLogPostf(*m_pProgAPI, format, args);
    } else {
        char line[256];
        std::vsnprintf(line, sizeof line, format, args);
        ose::dbgprintf("%s\n", line);
    }
    va_end(args);
}

// ---------------------------------------------------------------------------
// Initialize

void TableFrame::Initialize() {
    FlashProgAPI& host = *m_pProgAPI;
    m_BBTEnabled = m_Style.table == BbtFrameStyle::TABLE_NEVER ? 1 : 0;
    m_DebugLevel = 1;
    if (m_Style.hostOptions) {
        if (m_Style.table == BbtFrameStyle::TABLE_BY_OPTION) {
            // Any value but 0 means no table, as does a host without the option.
            u32 enabled = 1;
            host.SFValueGet("BBT Enabled", &enabled);
            m_BBTEnabled = enabled != 0 ? 1 : 0;
        }
        host.SFValueGet("Debug Messages in Eventlog", &m_DebugLevel);
    }
    if (m_Style.buildLine != nullptr)
        qmp::LogPostf(host, m_Style.buildLine, __DATE__, __TIME__, static_cast<int>(m_BBTEnabled),
                      static_cast<int>(m_DebugLevel));

    BadBlockMgr::Initialize();
    if (!m_pTablePage.Allocate(host, m_PageBytes))
        ReportError(ERR_RUNTIME, __LINE__, m_Style.file, "Malloc is not successful.");
    if (m_pBBTInfo == nullptr) m_pBBTInfo = static_cast<u8*>(host.HostMalloc(m_DevBlocks));
    if (m_pBBTInfo == nullptr)
        ReportError(ERR_RUNTIME, __LINE__, m_Style.file, "Malloc is not successful.");
    std::memset(m_pBBTInfo, 0, m_DevBlocks);

    m_Parts.ReadOptions(*this);
    m_Parts.SelectBlocks(host, m_DevBlocks, TablePartition(), m_Style.tableSelectBlocks);
    m_Parts.AllocateMaps(host, m_DevBlocks);
    if (m_pSpecialBBMark == nullptr) BuildSpecialMarkRecord();
}

void TableFrame::BuildSpecialMarkRecord() {
    qmp::BuildMarkRecord(*this, *m_Style.marks, &m_pSpecialBBMark, &m_SpecialBBMarkEntries);
}

u32 TableFrame::TablePartition() const {
    const u32 max = m_Parts.m_MaxPartitions;
    return m_BBTEnabled == 0 && max > 0 ? max - 1 : max;
}

bool TableFrame::PlacesTables() const {
    return TablePartition() < m_Parts.m_MaxPartitions;
}

// ---------------------------------------------------------------------------
// Translation and counts

void TableFrame::BlockNumTranslate(u32 logical, u32* device) {
    if (logical >= m_DevBlocks)
        ReportError(ERR_CONFIG, __LINE__, m_Style.file, "Wrong Block # Passed In");
    m_Parts.Translate(*m_pProgAPI, logical, device);
}

u32 TableFrame::NumBlocksProgGet() {
    return m_DevBlocks;
}

u32 TableFrame::NumBlocksReadGet() {
    return NumBlocksProgGet();
}

int TableFrame::HasSpecialBBmark() {
    return 1;
}

u16* TableFrame::GetSpecialBBmark() {
    return m_pSpecialBBMark;
}

int TableFrame::GetNumBlocksPreProg() {
    return 1;
}

u32 TableFrame::GetPreProgBlock(u32, u32* device) {
    const u32 table = m_DevBlocks - 1;
    BlockNumTranslate(table, device);
    qmp::LogPostf(*m_pProgAPI, "PreProgram (BB-table) Block # %d ", static_cast<int>(table));
    return table;
}

// ---------------------------------------------------------------------------
// Mapping

// The table partition's data blocks map to themselves; the two table blocks are the
// only ones of it that move.
bool TableFrame::HoldsTablePartitionData(u32 block) const {
    const u32 k = TablePartition();
    if (k >= m_Parts.m_MaxPartitions || block >= m_DevBlocks - m_Style.tableCopies) return false;
    const u32 end = m_Parts.m_PartEnd[k];
    return block <= end && block + m_Parts.m_PartLength[k] > end;
}

// Main table to the highest usable block among the last four, the mirror (when the
// style has one) to the next one below it. Usable: inside the table partition, good
// on the socket and holding no data of the partition.
void TableFrame::PlaceTables(u32 s) {
    const u32 k = TablePartition();
    const u32 copies = m_Style.tableCopies;
    const u32 top = m_DevBlocks - 1;
    const u32 scanLow = m_DevBlocks - kTableScanBlocks;
    const u32 low = std::max(scanLow, m_Parts.m_PartStart[k]);
    const u32 high = std::min(top, m_Parts.m_PartEnd[k]);
    u32 found[2];
    u32 usable = 0;
    u32 good = 0;
    for (u32 b = high + 1; b-- > low && usable < copies;) {
        if (productskip::IsListedBad(*this, s, b)) continue;
        ++good;
        if (!HoldsTablePartitionData(b)) found[usable++] = b;
    }
    const u32 shown = SocketNumChange(s + 1);
    if (usable < copies) {
        const u32 bad = m_Parts.m_PartBadCount[s][k];
        if (good >= copies)
            qmp::LogPostf(*m_pProgAPI,
                          "BB-table blocks would overwrite data of partition %d on DUT%d",
                          static_cast<int>(k), static_cast<int>(shown));
        else
            qmp::LogPostf(*m_pProgAPI, "Too many bad (%d) blocks in partition %d on DUT%d",
                          static_cast<int>(bad), static_cast<int>(k), static_cast<int>(shown));
        m_pProgAPI->SocketFailSet(kRejectSocketOp, 1u << s, bad, kFailNoTableBlocks);
        return;
    }
    u32* map = m_Parts.m_pBlockMap[s];
    for (u32 i = 0; i < copies; ++i) map[top - i] = found[i];
    for (u32 i = 0; i < copies; ++i)
        if (found[i] != top - i)
            qmp::LogPostf(*m_pProgAPI, "Mapped socket: %d  BB/PP-table blocks to: %d ",
                          static_cast<int>(shown), static_cast<int>(found[i]));
}

void TableFrame::MapBlocks() {
    const u32 table = TablePartition();
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        m_Parts.StartMap(s, m_DevBlocks);
        m_Parts.MapPartitions(*this, s, table);
        if (table < m_Parts.m_MaxPartitions) m_Parts.CountBad(*this, s, table);
        if (PlacesTables()) PlaceTables(s);
    }
}

int TableFrame::BadBlocksReadNotify() {
    const int result = BadBlockMgr::BadBlocksReadNotify();
    if (result != 0) return result;
    MapBlocks();
    m_Parts.PostMapReport(*this);
    return 0;
}

// ---------------------------------------------------------------------------
// Writing the table

int TableFrame::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data,
                            ImagePageInfo& window) {
    BadBlockMgr::PageDataGet(block, page, mode, data, window);
    const bool tableBlock = block == m_DevBlocks - 1 || block == m_DevBlocks - 2;
    if (page == 0 && tableBlock) {
        if (m_BBTEnabled == 0 || m_Style.pageLineAlways)
            qmp::LogPostf(*m_pProgAPI, "PageDataGet Blk:%d P:%d S:%d BBT-enabled? %X",
                          static_cast<int>(block), static_cast<int>(page),
                          static_cast<int>(m_PageBytes), static_cast<unsigned>(m_BBTEnabled));
        if (m_BBTEnabled == 0) WriteTablePages(block, mode, data);
    }
    WithholdBadBlocks(block, mode, data);
    return 0;
}

void TableFrame::WriteTablePages(u32 block, DATA_MODE_E& mode, u8** data) {
    mode = DATA_MODE_PER_SOCKET;
    const bbt::Copy copy = block == m_DevBlocks - 1 ? bbt::Copy::Main : bbt::Copy::Mirror;
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) m_pTablePage.Page(s, 0).Fill();
    const u16 active = ActiveDUTMaskGet();
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (!(active & (1u << s))) continue;
        BuildTablePage(s, copy);
        data[s] = m_pTablePage[s];
    }
    DebugPost(1, "Added BB-TABLE in image.bin %d %d %x %x", static_cast<int>(block), 0,
              m_pTablePage[0][512], m_pTablePage[0][513]);
}

int TableFrame::PageDataGetRead(u32 block, u32 page, u8*& data, ImagePageInfo& window) {
    return ImagePageGet(block, page, data, window);
}

// A logical block that maps to a block listed bad on a socket (a data block of the
// table partition, which is not moved) gets no data there.
void TableFrame::WithholdBadBlocks(u32 block, DATA_MODE_E& mode, u8** data) {
    u32 device[MAX_SOCKET_NUM];
    BlockNumTranslate(block, device);
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (!productskip::IsListedBad(*this, s, device[s])) continue;
        mode = DATA_MODE_PER_SOCKET;
        data[s] = nullptr;
    }
}

void TableFrame::BuildTablePage(u32 s, bbt::Copy copy) {
    u8* page = m_pTablePage[s];
    WriteTableHeader(page, copy);
    const u32 tableBlocks = std::min(m_DevBlocks, bbt::TableBlocks(m_Layout));
    for (u32 i = 0; i < m_BadBlocksListed[s]; ++i) {
        const u32 b = m_pBadBlockList[s][i].Block;
        if (b >= tableBlocks) continue;
        bbt::MarkBad(page, m_Layout, b);
        const u32 at = bbt::TableByteOffset(m_Layout, b / 4);
        DebugPost(2, "Dut: %x Tbl:%x: Adding B.Blk# %4d loc:%4x dat:%2x %2x",
                  static_cast<unsigned>(SocketNumChange(s + 1)), copy == bbt::Copy::Main ? 1u : 2u,
                  static_cast<int>(b), static_cast<unsigned>(at), page[at],
                  static_cast<unsigned>(b % 4));
    }
    if (m_BusWidth == 16) BBMgr_SwapEndian(page, m_PageBytes, nullptr, 16);
    WriteTableEcc(page);
}

void TableFrame::WriteTableHeader(u8* page, bbt::Copy copy) {
    const u8* emptyEcc = kEmptyTableEcc[copy == bbt::Copy::Main ? 0 : 1];
    bbt::WriteHeader(page, m_Layout, copy);
    PageWriter(page, m_PageBytes)
        .Bytes(m_Layout.headerOffset + kEccOffsetInSector - kTableBytesPerSector, emptyEcc,
               kImxNfcRsEccBytes);

    // The encoder must reproduce the known ECC of the empty table before it is trusted
    // with the entries.
    u8 ecc[kImxNfcRsEccBytes];
    ImxNfcRsSectorEcc(page, ecc, 0);
    DebugPost(1, "ecc-SanityChk %X %X %X %X %X %X %X %X %X", ecc[0], ecc[1], ecc[2], ecc[3], ecc[4],
              ecc[5], ecc[6], ecc[7], ecc[8]);
    for (u32 i = 0; i < kImxNfcRsEccBytes; ++i) {
        if (ecc[i] == emptyEcc[i]) continue;
        qmp::LogPostf(*m_pProgAPI, "BB-TABLE ECC Calculation Error! %X %X %X ",
                      static_cast<unsigned>(i), emptyEcc[i], ecc[i]);
        ReportError(ERR_CONFIG, __LINE__, m_Style.file, "Bbt0 Signature has wrong ECC value.");
    }
}

void TableFrame::WriteTableEcc(u8* page) {
    static constexpr const char* kEccCheck[] = {"ecc-tbl0Check", "ecc-tbl1Check", "ecc-tbl2Check",
                                                "ecc-tbl3Check"};
    // Each sector of the controller's page carries its code behind its data and the
    // header bytes, inside the sector.
    constexpr SectorCodeLayout kSectors{kTableBytesPerSector, kImxNfcRsSectorBytes,
                                        kEccOffsetInSector, kImxNfcRsSectorBytes,
                                        kImxNfcRsEccBytes};
    PageWriter view(page, m_PageBytes);
    u32 sector = 0;
    PutSectorCodes(
        view, m_PageBytes, kSectors,
        [&](const u8* data, u8* out) {
            ImxNfcRsSectorEcc(page, out, static_cast<u32>(data - page));
            DebugPost(1, "%s %X %X %X %X %X %X %X %X %X", kEccCheck[sector++ % 4], out[0], out[1],
                      out[2], out[3], out[4], out[5], out[6], out[7], out[8]);
        },
        m_Layout.sectors);
}

// ---------------------------------------------------------------------------
// Reading a table back

int TableFrame::BB_QueryStyle() {
    return BBMARK_TABLE;
}

int TableFrame::BB_InitialHandleBBMark() {
    m_TablePageFound = -1;
    std::fill(std::begin(m_TableBlock), std::end(m_TableBlock), 0u);
    if (m_pBBTInfo != nullptr) std::memset(m_pBBTInfo, 0, m_DevBlocks);
    return 1;
}

int TableFrame::BB_TableGetNumPages() {
    return static_cast<int>(kTableScanBlocks);
}

int TableFrame::BB_TableQueryPage(int n, int& block, int& page) {
    if (n < 0 || n >= static_cast<int>(kTableScanBlocks)) return 0;
    block = static_cast<int>(m_DevBlocks - kTableScanBlocks) + n;
    page = 0;
    return 1;
}

int TableFrame::BB_TableAnalyzeResult(int n, u16** data) {
    PostSearchLine(n);
    if (n < 0 || n >= static_cast<int>(kTableScanBlocks)) return 0;
    const u16 active = ActiveDUTMaskGet();
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s)
        if (active & (1u << s)) AnalyzeSocketPage(s, n, data[s]);
    return TableScanResult();
}

void TableFrame::PostSearchLine(int n) {
    const u32 block = m_DevBlocks - kTableScanBlocks + static_cast<u32>(n);
    if ((m_DebugLevel != 0 && n == 0) || (m_DebugLevel > 2 && n < 10))
        DebugPost(0, "%sSearching BB-tbl pageindex:#%d Blk#:%x Psize:%X", m_Style.tracePrefix, n,
                  static_cast<unsigned>(block), static_cast<unsigned>(m_MainWords));
}

bool TableFrame::AcceptsTablePage(u32, const u8* page) const {
    return bbt::HasHeader(page, m_Layout, bbt::Copy::Main);
}

int TableFrame::TableScanResult() const {
    return 1;
}

void TableFrame::AnalyzeSocketPage(u32 s, int n, const u16* words) {
    u8* page = m_pTablePage[s];
    const u32 block = m_DevBlocks - kTableScanBlocks + static_cast<u32>(n);
    BBTable_Flexmemcpy(page, reinterpret_cast<const u8*>(words), m_WordsPerPage,
                       static_cast<u8>(m_BusWidth));
    BBMgr_SwapEndian(page, m_PageBytes, nullptr, static_cast<u8>(m_BusWidth));
    DebugPost(2, "%sHello=>Dut:%d Page:%x indx:%d p_size:%x A_dut:%x dut:%x,%X %x",
              m_Style.tracePrefix, static_cast<int>(s), static_cast<unsigned>(block), n,
              static_cast<unsigned>(m_MainWords), static_cast<unsigned>(ActiveDUTMaskGet()),
              static_cast<unsigned>(s), page[512], page[513]);
    if (!AcceptsTablePage(s, page)) return;

    DebugPost(1, "BB-Signature found in device: %d  block: %d  index: %d",
              static_cast<int>(SocketNumChange(s + 1)), static_cast<int>(block), n);
    bbt::ForEachBad(page, m_Layout, m_DevBlocks, [&](u32 b) {
        if (b != block)
            m_pBBTInfo[b] |= static_cast<u8>(1u << s);
        else
            TableListsItsOwnBlock(s, b, n);
    });
    m_TableBlock[s] = block;
    m_TablePageFound = n;
}

void TableFrame::TableListsItsOwnBlock(u32 s, u32 block, int n) {
    if (m_DebugLevel == 0) return;
    const bool enable = m_DebugLevel >= 2;
    qmp::LogPostf(*m_pProgAPI,
                  "BBmark found: s:%d b:%d i:%d ofst:%x, %s Erase & Program for BBTABLE block.",
                  static_cast<int>(SocketNumChange(s + 1)), static_cast<int>(block), n,
                  static_cast<unsigned>(16 * (block / 4 / kTableBytesPerSector)),
                  enable ? "Enabling" : "Disabling");
    m_pProgAPI->BlockEnableSet(0, m_DevBlocks - 1, enable);
    m_pProgAPI->BlockEnableSet(1, m_DevBlocks - 1, enable);
    m_pProgAPI->BlockEnableCommit();
}

int TableFrame::BB_GetBadBlockInfo(u8* info) {
    if (info == nullptr || m_TablePageFound < 0) return 0;
    const u16 active = ActiveDUTMaskGet();
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (!(active & (1u << s)) || m_TableBlock[s] != 0) continue;
        qmp::LogPostf(*m_pProgAPI, "Fresh and Reprogram devices are mixed %x",
                      static_cast<unsigned>(m_TablePageFound));
        m_pProgAPI->SocketFailSet(kRejectSocketOp, 1u << s, kFailMixedDevices, 1);
    }
    std::memcpy(info, m_pBBTInfo, m_DevBlocks);
    return 1;
}
