#include "bbm/schemes/BBMgr_MixedStyleMPF.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "bbm/BBSchemeFile.h"
#include "bbm/ProductSkip.h"
#include "bbm/codec/Gf1024Rs.h"
#include "bbm/core/QmpPartitions.h"
#include "bbm/core/TwoBitBbt.h"
#include "framework/LM_Phapi.h"
#include "platform/ose/ose.h"

namespace {

constexpr const char* kFile = "BBMgr_MixedStyleMPF";

// The table page in chunks of 528 bytes.
constexpr u32 kChunkBytes = 528;
constexpr u32 kChunkTableBytes = 512;
constexpr u32 kChunkBlocks = kChunkTableBytes * 4;
constexpr u32 kSignatureAt = 514;
constexpr u32 kParityAt = 518;
constexpr u32 kChunkOneMarkAt = 512;  // chunk 1 byte 512 = 1
constexpr u32 kMarkMask = 0xFF00;

constexpr const char* kStyleLegend =
    "style: 0x00, None; 0x01, skip bb; 0x02, BB map skip; 0x03, BB map none; other, not "
    "supportted!\n";

u32 Option(FlashProgAPI& host, const char* format, u32 n, u32 missing, bool* present = nullptr) {
    char name[48];
    std::snprintf(name, sizeof name, format, static_cast<int>(n));
    u32 value = missing;
    const bool found = host.SFValueGet(name, &value);
    if (present != nullptr) *present = found;
    return found ? value : missing;
}

}  // namespace

BBMgr_MixedStyleMPF::BBMgr_MixedStyleMPF(const ConstructionRecord& record)
    : BadBlockMgr(record),
      m_Part{},
      m_HighestPage{-1, -1, -1, -1},
      m_BBMapBlock(kNone),
      m_BBTablepagesPerBlock(0),
      m_BBTablepages(0),
      m_DisturbBlankCheck(-1),
      m_bbmarkmask(kMarkMask),
      m_bbmarklocation(m_PageBytes / kChunkBytes * kChunkBytes - 15) {
    ose::dbgprintf("BBMgr_MixedStyleMPF: construct\n");
}

BBMgr_MixedStyleMPF::~BBMgr_MixedStyleMPF() {
    ose::dbgprintf("BBMgr_MixedStyleMPF: dtor\n");
}

bool BBMgr_MixedStyleMPF::IsUsed(u32 k) const {
    const Partition& p = m_Part[k];
    return p.start != kNone && p.length != 0 && p.length != kNone;
}

// ---------------------------------------------------------------------------
// Initialize

void BBMgr_MixedStyleMPF::ReadPartitions() {
    FlashProgAPI& host = *m_pProgAPI;
    for (u32 k = 0; k < kPartitions; ++k) {
        Partition& p = m_Part[k];
        const u32 n = k + 1;
        p.start = Option(host, qmp::kPartitionStartOption, n, kNone);
        p.end = Option(host, qmp::kPartitionEndOption, n, kNone);
        p.length = Option(host, qmp::kPartitionLengthOption, n, 0);
        p.dataStart = p.start;
        bool hasAttribute = false;
        const u32 attribute = Option(host, qmp::kPartitionAttributeOption, n, 0, &hasAttribute);
        const u32 style = Option(host, "QMP Partition %d Style", n, 0);
        const u32 maxBB = Option(host, "QMP Partition %d maxBB", n, 0);
        const u32 low = attribute & 0xFFu;
        p.noPadding = hasAttribute && low != 0xFF && (low & 0x80u) != 0;
        p.style = hasAttribute && low != 0xFF ? (low & 0x7Fu) : STYLE_SKIP;
        const u32 high = attribute >> 16;
        if (hasAttribute && high != 0xFFFF)
            p.maxBB = high;
        else if (p.style == STYLE_NONE)
            p.maxBB = p.end - p.start;
        else if (p.style == STYLE_MAP_NONE)
            p.maxBB = p.end == p.start ? 0 : p.end - p.start - 1;
        else
            p.maxBB = p.end - p.start - p.length + 1;
        if (style == kNone) p.style = kNone;
        if (maxBB == kNone) p.maxBB = kNone;
    }
    // A partition without padding pulls the data of the later ones down by its spare
    // blocks. Not that of a style-2 partition: its blocks are found by its own start and
    // end, and a lowered data start would move them past its end.
    for (u32 k = 0; k < kPartitions; ++k) {
        if (!IsUsed(k) || !m_Part[k].noPadding) continue;
        const u32 gap = m_Part[k].end - m_Part[k].start + 1 - m_Part[k].length;
        for (u32 j = 0; j < kPartitions; ++j)
            if (IsUsed(j) && m_Part[j].start > m_Part[k].start && m_Part[j].style != STYLE_MAP_SKIP)
                m_Part[j].dataStart -= gap;
    }
}

void BBMgr_MixedStyleMPF::DescribePartition(u32 k) {
    const Partition& p = m_Part[k];
    char text[256];
    int n = std::snprintf(text, sizeof text, "Partition#%d: ", static_cast<int>(k));
    n += std::snprintf(text + n, sizeof text - n,
                       "start = 0x%X, end = 0x%X, length = 0x%X, (datafile start = #%d) ",
                       static_cast<unsigned>(p.start), static_cast<unsigned>(p.end),
                       static_cast<unsigned>(p.length), static_cast<int>(p.dataStart));
    if (p.noPadding) n += std::snprintf(text + n, sizeof text - n, "NO PADDING ");
    std::snprintf(text + n, sizeof text - n, "style = 0x%X, maxBB = #%d [IN BLOCK]\n",
                  static_cast<unsigned>(p.style), static_cast<int>(p.maxBB));
    MgrLogMsg(text, static_cast<int>(std::strlen(text)));
}

void BBMgr_MixedStyleMPF::SelectBlocks() {
    FlashProgAPI& host = *m_pProgAPI;
    m_BBMapBlock = kNone;
    const u32 blocks = NumBlocksProgGet();
    for (u32 b = 0; b < blocks; ++b) {
        const u32 k = FindPartition(b);
        if (k == kPartitions) {
            host.BlockEnableSet(1, b, 0);
            host.BlockEnableCommit();
        } else if (m_Part[k].style == STYLE_MAP_SKIP || m_Part[k].style == STYLE_MAP_NONE) {
            m_BBMapBlock = b;
            ose::dbgprintf("Found BBMAP block, setting program flag for block #%d\n",
                           static_cast<int>(b));
            host.BlockEnableSet(1, b, 1);
            host.BlockEnableCommit();
        }
    }
}

void BBMgr_MixedStyleMPF::Initialize() {
    FlashProgAPI& host = *m_pProgAPI;
    ose::dbgprintf("*******StdNand was built at %s*******************\n", __TIME__);
    BadBlockMgr::Initialize();
    if (!m_pPage.Allocate(host, m_PageBytes))
        ReportError(ERR_RUNTIME, __LINE__, kFile, "Malloc is not successful.");
    if (!m_pImagePage.Allocate(host, m_PageBytes))
        ReportError(ERR_RUNTIME, __LINE__, kFile, "Malloc is not successful.");
    ReadPartitions();
    for (u32 k = 0; k < kPartitions; ++k) {
        if (!IsUsed(k)) continue;
        // An end at the device's end would map blocks the device lacks.
        if (m_Part[k].end >= m_DevBlocks || m_Part[k].end < m_Part[k].start)
            ReportError(ERR_RUNTIME, __LINE__, kFile, "Partition End Address exceeds device size.");
        DescribePartition(k);
    }
    LogPost(kStyleLegend);
    SelectBlocks();
    if (!m_BadBlockInfo_p.AllocateFilled(host, m_DevBlocks, 0))
        ExcErrorMsg(ERR_ASSERT, __LINE__, kFile, "assert failed: m_BadBlockInfo_p");
    if (m_BusWidth == 16)
        LogPost(
            "Warning: Mixed style for 16bit device has not been implemented yet. Only support "
            "remapping function under 16bit mode.\n");
    const u32 perPage = 4 * m_MainBytes;
    m_BBTablepagesPerBlock = (m_DevBlocks + perPage - 1) / perPage;
    const u32 k = TablePartition();
    m_BBTablepages = k < kPartitions ? m_BBTablepagesPerBlock * m_Part[k].length : 0;
    ose::dbgprintf("m_BBTablepagesPerBlock = #%d, m_BBTablepages = #%d\n",
                   static_cast<int>(m_BBTablepagesPerBlock), static_cast<int>(m_BBTablepages));
    char line[80];
    std::snprintf(line, sizeof line, "BB Mark Location = #%d, m_bbmarkmask = 0x%X\n",
                  static_cast<int>((m_bbmarklocation - m_MainWords) / m_BytesPerWord),
                  static_cast<unsigned>(m_bbmarkmask));
    LogPost(line);
}

// The first used partition of style 2 or 3: the one the table scan reads.
u32 BBMgr_MixedStyleMPF::TablePartition() const {
    for (u32 k = 0; k < kPartitions; ++k)
        if (IsUsed(k) && (m_Part[k].style == STYLE_MAP_SKIP || m_Part[k].style == STYLE_MAP_NONE))
            return k;
    return kPartitions;
}

u32 BBMgr_MixedStyleMPF::FindPartition(u32 block) const {
    for (u32 k = 0; k < kPartitions; ++k) {
        if (!IsUsed(k)) continue;
        const Partition& p = m_Part[k];
        if (p.style == STYLE_MAP_SKIP) {
            if (block >= p.start && block <= p.end && block + p.length > p.end) return k;
        } else if (block >= p.dataStart && u64{block} < u64{p.dataStart} + p.length) {
            return k;
        }
    }
    return kPartitions;
}

// ---------------------------------------------------------------------------
// Translation

// While programming, logical 0 and the table block trade places, so the table block
// goes first. Only when block 0 is programmed at all: otherwise the table block would
// take block 0's place outside every partition and never be written.
bool BBMgr_MixedStyleMPF::Exchanges() const {
    if (m_BBMapBlock == kNone) return false;
    const int* op = m_pProgAPI->CurOperationGet();
    if (op == nullptr || (*op != AlgorithmTypes::DEV_OP_PROGRAM && *op != 10)) return false;
    return m_pProgAPI->BlockEnableGet(1, 0);
}

u32 BBMgr_MixedStyleMPF::Exchanged(u32 block) const {
    if (block == 0) return m_BBMapBlock;
    return block == m_BBMapBlock ? 0 : block;
}

void BBMgr_MixedStyleMPF::BlockNumTranslate(u32 logical, u32* device) {
    const u32 a = Exchanges() ? Exchanged(logical) : logical;
    const u32 c = FindPartition(a);
    if (c == kPartitions) m_pProgAPI->HostErrorReport(ERR_ADDR_RANGE, __LINE__, kFile, nullptr);
    const Partition& p = m_Part[c];
    const u32 e = a + p.start - p.dataStart;
    switch (p.style) {
        case STYLE_NONE:
        case STYLE_MAP_NONE:
            for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) device[s] = e;
            break;
        case STYLE_SKIP:
            BlockNumTranslate_Skip(e, device, p.start);
            break;
        case STYLE_MAP_SKIP:
            Skip_Rev(e, device, p.end);
            break;
        default:
            m_pProgAPI->HostErrorReport(ERR_ADDR_RANGE, __LINE__, kFile, nullptr);
    }
}

static_assert(BBMgr_MixedStyleMPF::kNone == productskip::kNoBlock);

void BBMgr_MixedStyleMPF::Skip_Rev(u32 logical, u32* device, u32 top) {
    const u16 active = ActiveDUTMaskGet();
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        // Below block 0 there is nothing left: the result lies outside the device.
        const u32 c = productskip::TopDownBlock(*this, s, logical, top);
        device[s] = c;
        if (c == kNone && (active & (1u << s)))
            m_pProgAPI->HostErrorReport(ERR_ADDR_RANGE, __LINE__, kFile, nullptr);
    }
}

u32 BBMgr_MixedStyleMPF::NumBlocksProgGet() {
    return std::min(m_DevBlocks, m_DataBlocks);
}

u32 BBMgr_MixedStyleMPF::NumBlocksReadGet() {
    return NumBlocksProgGet();
}

// ---------------------------------------------------------------------------
// Page data

int BBMgr_MixedStyleMPF::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data,
                                     ImagePageInfo& window) {
    u32 a = block;
    if (Exchanges() && Exchanged(block) != block) {
        a = Exchanged(block);
        const u64 offset = (u64{a} * m_PagesPerBlock + page) * m_PageBytesImage;
        std::memset(m_pImagePage.get(), 0xFF, m_PageBytes);
        m_pProgAPI->ImageBufGet(offset, m_pImagePage.get(), m_PageBytes);
        mode = DATA_MODE_SHARED;
        for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = m_pImagePage.get();
    } else {
        BadBlockMgr::PageDataGet(block, page, mode, data, window);
    }
    const u32 c = FindPartition(a);
    if (c == kPartitions) m_pProgAPI->HostErrorReport(ERR_ADDR_RANGE, __LINE__, kFile, nullptr);
    const Partition& p = m_Part[c];
    const u32 e = a + p.start - p.dataStart;
    if (p.style == STYLE_NONE || p.style == STYLE_MAP_NONE) {
        for (u32 s = 0; s < MAX_SOCKET_NUM; ++s)
            for (u32 i = 0; i < m_BadBlocksListed[s]; ++i)
                if (m_pBadBlockList[s][i].Block == e) {
                    mode = DATA_MODE_PER_SOCKET;
                    data[s] = nullptr;
                }
    }
    const bool tablePage = u64{m_DevBlocks} >= u64{page} * m_MainBytes * 4;
    if ((p.style == STYLE_MAP_SKIP || p.style == STYLE_MAP_NONE) && tablePage) {
        mode = DATA_MODE_PER_SOCKET;
        for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
            if (data[s] == nullptr) continue;
            std::memcpy(m_pPage[s], data[s], m_PageBytes);
            WriteTablePage(s, e, page);
            data[s] = m_pPage[s];
        }
    }
    return 0;
}

// Socket s's table in its buffer, which holds the image's page.
void BBMgr_MixedStyleMPF::WriteTablePage(u32 s, u32 e, u32 page) {
    u8* buffer = m_pPage[s];
    BBMgr_SwapEndian(buffer, m_PageBytes, nullptr, static_cast<u8>(m_BusWidth));
    std::memcpy(buffer + kSignatureAt,
                e == m_DevBlocks - 1 ? bbt::kMainSignature : bbt::kMirrorSignature,
                bbt::kSignatureBytes);
    const u64 pageFirst = u64{page} * m_MainBytes * 4;
    for (u32 c = 0; c < m_PageBytes / kChunkBytes; ++c) {
        u8* chunk = buffer + kChunkBytes * c;
        std::memset(chunk, 0xFF, kChunkTableBytes);
        const u64 first = u64{kChunkBlocks} * c + pageFirst;
        if (m_DevBlocks >= first)
            for (u32 i = 0; i < m_BadBlocksListed[s]; ++i) {
                const u32 b = m_pBadBlockList[s][i].Block;
                if (b < first || b >= first + kChunkBlocks) continue;
                const u32 at = static_cast<u32>(b - first);
                chunk[at / 4] &= static_cast<u8>(~(3u << (2 * (at % 4))));
            }
        Gf1024RsParityBytes(chunk, kChunkTableBytes, chunk + kParityAt);
        if (c == 1) chunk[kChunkOneMarkAt] = 1;
    }
    BBMgr_SwapEndian(buffer, m_PageBytes, nullptr, static_cast<u8>(m_BusWidth));
}

int BBMgr_MixedStyleMPF::PageDataGetRead(u32 block, u32 page, u8*& data, ImagePageInfo& window) {
    return ImagePageGet(block, page, data, window);
}

// ---------------------------------------------------------------------------
// Power-up

int BBMgr_MixedStyleMPF::BadBlocksReadNotify() {
    const int result = BadBlockMgr::BadBlocksReadNotify();
    if (result != 0) return result;
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        u32 count[kPartitions] = {};
        for (u32 i = 0; i < m_BadBlocksListed[s]; ++i) {
            const u32 b = m_pBadBlockList[s][i].Block;
            for (u32 k = 0; k < kPartitions; ++k)
                if (IsUsed(k) && b >= m_Part[k].start && b <= m_Part[k].end) {
                    ++count[k];
                    break;
                }
        }
        for (u32 k = 0; k < kPartitions; ++k) {
            if (!IsUsed(k) || count[k] <= m_Part[k].maxBB) continue;
            char line[120];
            std::snprintf(line, sizeof line,
                          "There are too many bad blocks(%d) in partition#%d on DUT%d, only #%d BB "
                          "allowed\n",
                          static_cast<int>(count[k]), static_cast<int>(k), static_cast<int>(s),
                          static_cast<int>(m_Part[k].maxBB));
            LogPost(line);
            if (!m_pProgAPI->SocketFailSet(AlgorithmTypes::DEV_OP_BBSCAN, 1u << s, 0, 1)) return 1;
        }
    }
    return 0;
}

int BBMgr_MixedStyleMPF::BBMDisturbBlankCheck() {
    if (m_DisturbBlankCheck < 0) {
        m_DisturbBlankCheck = 0;
        for (u32 k = 0; k < kPartitions; ++k)
            if (IsUsed(k) && (m_Part[k].style == STYLE_NONE || m_Part[k].style == STYLE_MAP_NONE))
                m_DisturbBlankCheck = 1;
    }
    return m_DisturbBlankCheck;
}

// ---------------------------------------------------------------------------
// Table scan

int BBMgr_MixedStyleMPF::BB_QueryStyle() {
    return TablePartition() < kPartitions ? BBMARK_TABLE : BBMARK_DEFAULT;
}

int BBMgr_MixedStyleMPF::BB_InitialHandleBBMark() {
    for (int& h : m_HighestPage) h = -1;
    if (m_BadBlockInfo_p) std::memset(m_BadBlockInfo_p.get(), 0, m_DevBlocks);
    return 1;
}

int BBMgr_MixedStyleMPF::BB_TableGetNumPages() {
    return static_cast<int>(m_BBTablepages);
}

int BBMgr_MixedStyleMPF::BB_TableQueryPage(int n, int& block, int& page) {
    const u32 k = TablePartition();
    if (n < 0 || static_cast<u32>(n) >= m_BBTablepages || k == kPartitions) return 0;
    const u32 q = static_cast<u32>(n);
    page = static_cast<int>(q % m_BBTablepagesPerBlock);
    const u32 i = q / m_BBTablepagesPerBlock;
    const Partition& p = m_Part[k];
    block = static_cast<int>(p.style == STYLE_MAP_NONE
                                 ? p.start + i
                                 : p.end - m_BBTablepages / m_BBTablepagesPerBlock + 1 + i);
    ose::dbgprintf("BBMgr_MixedStyleMPF::BB_TableQueryPage check blk#%d, page#%d(0 based)\n", block,
                   page);
    return 1;
}

// Chunks of socket s's page that describe blocks of the device: signature in the first
// chunk, the parity of each; then every pair other than 11 is a bad block.
bool BBMgr_MixedStyleMPF::ReadTableChunks(u32 s, int q) {
    const u8* buffer = m_pPage[s];
    const u64 pageFirst = u64{static_cast<u32>(q) % m_BBTablepagesPerBlock} * m_MainBytes * 4;
    for (u32 c = 0; c < m_PageBytes / kChunkBytes; ++c) {
        const u64 first = u64{kChunkBlocks} * c + pageFirst;
        if (first >= m_DevBlocks) break;
        const u8* chunk = buffer + kChunkBytes * c;
        if (c == 0 && std::memcmp(chunk + kSignatureAt, bbt::kMainSignature, 4) != 0 &&
            std::memcmp(chunk + kSignatureAt, bbt::kMirrorSignature, 4) != 0) {
            ose::dbgprintf("BBMgr_MixedStyleMPF::BB_TableAnalyzeResult signature check error\n");
            return false;
        }
        u8 parity[kGf1024RsParityBytes];
        Gf1024RsParityBytes(chunk, kChunkTableBytes, parity);
        if (std::memcmp(parity, chunk + kParityAt, sizeof parity) != 0) {
            ose::dbgprintf("BBMgr_MixedStyleMPF::BB_TableAnalyzeResult ECC check error\n");
            return false;
        }
        for (u32 j = 0; j < kChunkTableBytes; ++j)
            for (u32 k = 0; k < 4; ++k) {
                const u64 b = first + 4 * j + k;
                if (b < m_DevBlocks && ((chunk[j] >> (2 * k)) & 3u) != 3u)
                    m_BadBlockInfo_p[b] = static_cast<u8>(m_BadBlockInfo_p[b] | (1u << s));
            }
    }
    return true;
}

int BBMgr_MixedStyleMPF::BB_TableAnalyzeResult(int n, u16** data) {
    if (n < 0 || static_cast<u32>(n) >= m_BBTablepages) return 0;
    const u16 active = ActiveDUTMaskGet();
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (!(active & (1u << s))) continue;
        std::memset(m_pPage[s], 0xFF, m_PageBytes);
        BBTable_Flexmemcpy(m_pPage[s], reinterpret_cast<const u8*>(data[s]), m_WordsPerPage,
                           static_cast<u8>(m_BusWidth));
        BBMgr_SwapEndian(m_pPage[s], m_PageBytes, nullptr, static_cast<u8>(m_BusWidth));
        if (!ReadTableChunks(s, n)) continue;
        m_HighestPage[s] = std::max(m_HighestPage[s],
                                    static_cast<int>(static_cast<u32>(n) % m_BBTablepagesPerBlock));
    }
    return 1;
}

int BBMgr_MixedStyleMPF::BB_GetBadBlockInfo(u8* info) {
    if (info == nullptr || m_BBTablepagesPerBlock == 0) return 0;
    const u16 active = ActiveDUTMaskGet();
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s)
        if ((active & (1u << s)) && m_HighestPage[s] < static_cast<int>(m_BBTablepagesPerBlock) - 1)
            return 0;
    std::memcpy(info, m_BadBlockInfo_p.get(), m_DevBlocks);
    return 1;
}

BB_SCHEME_CONSTRUCT(BBMgr_MixedStyleMPF)
BB_SCHEME_REGISTER(BBMgr_MixedStyleMPF, "Mixed style Multiple Partition", 0x9C,
                   "BBMgr_MixedStyleMPF", BBMgr_MixedStyleMPF::Construct)
