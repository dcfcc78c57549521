#include "bbm/schemes/BBMgr_GMPF_NFC_IMX28_BBT.h"

#include <cstdio>
#include <cstring>

#include "ByteOrder.h"
#include "bbm/BBSchemeFile.h"
#include "bbm/codec/Imx28Boot.h"
#include "bbm/frames/TableFrame.h"
#include "framework/LM_Phapi.h"
#include "platform/ose/ose.h"

namespace {

constexpr const char* kFile = "BBMgr_GMPF_NFC_IMX28_BBT";

constexpr QmpPartitionStyle kPartitionStyle = BbtFramePartitionStyle(kFile);
constexpr QmpMarkRecordStyle kMarkStyle = BbtFrameMarkStyle(kFile);
constexpr BootPartitionStyle kStyle{&kPartitionStyle, &kMarkStyle, kFile, 4, false};
static_assert(Check(kStyle));

// The boot-block page.
constexpr u32 kChecksumAt = 12;
constexpr u32 kFingerprintAt = 16;
constexpr u32 kCountAt = 24;
constexpr u32 kCountPagesAt = 28;
constexpr u32 kCoveredFrom = 16;  // the checksum covers bytes 16 .. 523
constexpr u32 kCoveredBytes = 508;
constexpr u32 kParityFrom = 12;  // parity of bytes 12 .. 523
constexpr u32 kParityAt = 524;   // at 524 .. 1035
constexpr u32 kParityBytes = 512;
constexpr u8 kDbbt[4] = {'D', 'B', 'B', 'T'};

// The DBBT copies and their pages.
constexpr u32 kFcbBlock = 0;
constexpr u32 kDbbtFirst = 4;
constexpr u32 kDbbtLast = 7;
constexpr u32 kListPage = 4;
constexpr u32 kListCountAt = 4;
constexpr u32 kListEntriesAt = 8;

constexpr int kScanPages = 20;
constexpr u32 kScanBlock = 4;

// Set after each mapping: the first DBBT page filled in posts its checksum.
bool g_DbbtLinePending = true;

}  // namespace

BBMgr_GMPF_NFC_IMX28_BBT::BBMgr_GMPF_NFC_IMX28_BBT(const ConstructionRecord& record)
    : BootPartitionFrame(kStyle, record), m_BBTEnabled(1), m_TableFound(-1), m_FoundBlock{} {}

BBMgr_GMPF_NFC_IMX28_BBT::~BBMgr_GMPF_NFC_IMX28_BBT() {
    ose::dbgprintf("BBMgr_GMPF_NFC_IMX28_BBT: dtor\n");
}

void BBMgr_GMPF_NFC_IMX28_BBT::Initialize() {
    FlashProgAPI& host = *m_pProgAPI;
    // Without the option the last partition is an ordinary one.
    u32 enabled = 1;
    host.SFValueGet("BBT Enabled", &enabled);
    m_BBTEnabled = enabled;
    m_DebugLevel = 1;
    host.SFValueGet("Debug Messages in Eventlog", &m_DebugLevel);
    qmp::LogPostf(host, "BBMgr_GMPF_NFC_IMX28_BBT was built on %s %s    Bbt-P?:%d dbg:%d", __DATE__,
                  __TIME__, static_cast<int>(m_BBTEnabled), static_cast<int>(m_DebugLevel));
    InitializeFrame(m_BBTEnabled == 0);
    // The boot blocks' parity runs to byte 1035 of the page.
    if (m_PageBytes < kParityAt + kParityBytes)
        ReportError(ERR_CONFIG, __LINE__, kFile, "Page too small for the i.MX28 boot blocks.");
}

void BBMgr_GMPF_NFC_IMX28_BBT::ComputeCheckSum_IMX28(const u8* page, u8* out, u32 start,
                                                     u32 length) {
    const u32 sum = Imx28Checksum(page, start, length);
    bo::PutLE32(out, sum);
    if (m_DebugLevel < 2) return;
    qmp::LogPostf(*m_pProgAPI, "CheckSum32 : %4x %2x %2x %2x %2x ", static_cast<unsigned>(sum),
                  out[0], out[1], out[2], out[3]);
    if (m_DebugLevel <= 2) return;
    for (u32 at = start; at + 16 <= start + length; at += 10) {
        u8 p[16];
        for (u32 i = 0; i < 16; ++i) p[i] = Imx28Parity(page[at + i]);
        qmp::LogPostf(*m_pProgAPI,
                      "Partity : %4x %2x %2x %2x %2x  %2x %2x %2x %2x  %2x %2x %2x %2x  %2x %2x "
                      "%2x %2x",
                      0u, p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], p[8], p[9], p[10], p[11],
                      p[12], p[13], p[14], p[15]);
    }
}

void BBMgr_GMPF_NFC_IMX28_BBT::SwapEndianBuff(u8* buffer, u32 length) {
    for (u32 i = 0; i + 1 < length; i += 2) {
        const u8 t = buffer[i];
        buffer[i] = buffer[i + 1];
        buffer[i + 1] = t;
    }
}

// ---------------------------------------------------------------------------
// Programming

int BBMgr_GMPF_NFC_IMX28_BBT::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data,
                                          ImagePageInfo& window) {
    BadBlockMgr::PageDataGet(block, page, mode, data, window);
    if (block >= kDbbtFirst && block <= kDbbtLast && (page == 0 || page == kListPage)) {
        mode = DATA_MODE_PER_SOCKET;
        const u8* image = data[0];
        const u16 active = ActiveDUTMaskGet();
        for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) std::memcpy(m_pPage[s], image, m_PageBytes);
        for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
            if (!(active & (1u << s))) continue;
            FillDbbtPage(s, block, page, m_pPage[s]);
            data[s] = m_pPage[s];
        }
    } else if (block == kFcbBlock && page == 0) {
        CheckFcb(block, page, data[0]);
    }
    WithholdUnmapped(block, mode, data);
    return 0;
}

void BBMgr_GMPF_NFC_IMX28_BBT::FillDbbtPage(u32 s, u32 block, u32 page, u8* buffer) {
    const u32 count = m_BadBlocksListed[s];
    if (page == kListPage) {
        // Entries behind the 524 bytes the boot ROM reads would be lost to it: such a
        // device cannot carry its list.
        if (count > kListEntriesMax) {
            qmp::LogPostf(*m_pProgAPI, "Too many bad blocks (%d) for the DBBT list on DUT%d",
                          static_cast<int>(count), static_cast<int>(SocketNumChange(s + 1)));
            m_pProgAPI->SocketFailSet(AlgorithmTypes::DEV_OP_READ, 1u << s, 0, 1);
            return;
        }
        bo::PutLE32(buffer + kListCountAt, count);
        for (u32 i = 0; i < count; ++i)
            bo::PutLE32(buffer + kListEntriesAt + 4 * i, m_pBadBlockList[s][i].Block);
    } else {
        if (std::memcmp(buffer + kFingerprintAt, kDbbt, sizeof kDbbt) != 0) {
            const u8* f = buffer + kFingerprintAt;
            qmp::LogPostf(*m_pProgAPI,
                          "Image does not have proper DBBT Signature-%x  %2X %2X %2X %2X!",
                          static_cast<unsigned>(s), f[0], f[1], f[2], f[3]);
            ReportError(ERR_CONFIG, __LINE__, kFile, "DBBT Signature missing in image.");
        }
        bo::PutLE32(buffer + kCountAt, count);
        bo::PutLE32(buffer + kCountPagesAt, count * m_PagesPerBlock);
        u8* sum = buffer + kChecksumAt;
        ComputeCheckSum_IMX28(buffer, sum, kCoveredFrom, kCoveredBytes);
        for (u32 i = 0; i < kParityBytes; ++i)
            buffer[kParityAt + i] = Imx28Parity(buffer[kParityFrom + i]);
        if (g_DbbtLinePending) {
            g_DbbtLinePending = false;
            qmp::LogPostf(*m_pProgAPI, "DBBT Blk:%d P:%d S:%x Chksum32: %X%X%X%X added to image.",
                          static_cast<int>(block), static_cast<int>(page),
                          static_cast<unsigned>(m_PageBytes), sum[0], sum[1], sum[2], sum[3]);
        }
    }
    if (m_BusWidth == 16) SwapEndianBuff(buffer, m_PageBytes);
}

void BBMgr_GMPF_NFC_IMX28_BBT::CheckFcb(u32 block, u32 page, const u8* fcb) {
    FlashProgAPI& host = *m_pProgAPI;
    u8 sum[4];
    ComputeCheckSum_IMX28(fcb, sum, kCoveredFrom, kCoveredBytes);
    const int b = static_cast<int>(block);
    const int p = static_cast<int>(page);
    const unsigned size = m_PageBytes;
    if (std::memcmp(sum, fcb + kChecksumAt, sizeof sum) != 0) {
        qmp::LogPostf(host, "FCB  Blk:%d P:%d S:%x ChkSum32: %X%X%X%X does not match image!", b, p,
                      size, sum[0], sum[1], sum[2], sum[3]);
        ReportError(ERR_CONFIG, __LINE__, kFile, "FCB CheckSum32 error in Image!");
    }
    qmp::LogPostf(host, "FCB  Blk:%d P:%d S:%x ChkSum32: %X%X%X%X matched image.", b, p, size,
                  sum[0], sum[1], sum[2], sum[3]);
    for (u32 i = 0; i < kParityBytes; ++i) {
        const u8 parity = Imx28Parity(fcb[kParityFrom + i]);
        if (parity == fcb[kParityAt + i]) continue;
        qmp::LogPostf(host, "FCB  Blk:%d P:%d S:%x ECC: %X <-> %X does not match image!", b, p,
                      size, fcb[kParityAt + i], parity);
        ReportError(ERR_CONFIG, __LINE__, kFile, "FCB ECC error in Image!");
    }
    qmp::LogPostf(host, "FCB  Blk:%d P:%d S:%x ECC: Verified with image.", b, p, size);
}

int BBMgr_GMPF_NFC_IMX28_BBT::BadBlocksReadNotify() {
    g_DbbtLinePending = true;
    return BootPartitionFrame::BadBlocksReadNotify();
}

// ---------------------------------------------------------------------------
// Reading back

int BBMgr_GMPF_NFC_IMX28_BBT::BB_QueryStyle() {
    return BBMARK_TABLE;
}

int BBMgr_GMPF_NFC_IMX28_BBT::BB_InitialHandleBBMark() {
    m_TableFound = -1;
    for (u32& b : m_FoundBlock) b = 0;
    if (m_pBBInfo) std::memset(m_pBBInfo.get(), 0, m_DevBlocks);
    return 1;
}

int BBMgr_GMPF_NFC_IMX28_BBT::BB_TableGetNumPages() {
    return kScanPages;
}

int BBMgr_GMPF_NFC_IMX28_BBT::BB_TableQueryPage(int n, int& block, int& page) {
    if (n < 0 || n >= kScanPages) return 0;
    qmp::LogPostf(*m_pProgAPI, "TableQuery  pI, bchkI, pchkI  %X %X %X", static_cast<unsigned>(n),
                  static_cast<unsigned>(block), static_cast<unsigned>(page));
    block = static_cast<int>(kScanBlock);
    page = n + static_cast<int>(kListPage);
    return 1;
}

int BBMgr_GMPF_NFC_IMX28_BBT::BB_TableAnalyzeResult(int n, u16** data) {
    const unsigned at = m_DevBlocks - kScanPages + static_cast<u32>(n);
    if (m_DebugLevel != 0 && n == 0)
        qmp::LogPostf(*m_pProgAPI, "GMPF_IMX28- Searching DBBT pageindex:#%d Blk#:%x Psize:%X", n,
                      at, static_cast<unsigned>(m_MainWords));
    if (m_DebugLevel > 2 && n < 10)
        qmp::LogPostf(*m_pProgAPI, "GMPF_iMX28- Searching DBBT pageindex:#%d Blk#:%x Psize:%X", n,
                      at, static_cast<unsigned>(m_MainWords));
    if (n < 0 || n >= kScanPages) return 0;
    const u16 active = ActiveDUTMaskGet();
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s)
        if (active & (1u << s)) AnalyzeSocketPage(s, n, data[s]);
    return 1;
}

// A page with the DBBT fingerprint marks the socket as carrying boot blocks; it
// lists no bad block the scan could take.
void BBMgr_GMPF_NFC_IMX28_BBT::AnalyzeSocketPage(u32 s, int n, const u16* words) {
    u8* page = m_pPage[s];
    const u32 block = m_DevBlocks - kScanPages + static_cast<u32>(n);
    BBTable_Flexmemcpy(page, reinterpret_cast<const u8*>(words), m_WordsPerPage,
                       static_cast<u8>(m_BusWidth));
    BBMgr_SwapEndian(page, m_PageBytes, nullptr, static_cast<u8>(m_BusWidth));
    if (m_DebugLevel != 0)
        qmp::LogPostf(*m_pProgAPI,
                      "GMPF_imx28 Dut:%d Page:%x indx:%d p_size:%x A_dut:%x dut:%x,%X %x",
                      static_cast<int>(s), static_cast<unsigned>(block), n,
                      static_cast<unsigned>(m_MainWords), static_cast<unsigned>(ActiveDUTMaskGet()),
                      static_cast<unsigned>(s), page[512], page[513]);
    if (std::memcmp(page + kFingerprintAt, kDbbt, sizeof kDbbt) != 0) return;
    qmp::LogPostf(*m_pProgAPI, "BB-Signature found in device: %d  block: %d  index: %d",
                  static_cast<int>(SocketNumChange(s + 1)), static_cast<int>(block), n);
    m_FoundBlock[s] = block;
    m_TableFound = n;
}

// A page found gives no entries, so the scan's own result always stands: answering
// the empty array would report every block of the gang good. A socket without
// boot blocks in a gang whose others carry them is still failed.
int BBMgr_GMPF_NFC_IMX28_BBT::BB_GetBadBlockInfo(u8* info) {
    if (info == nullptr || m_TableFound < 0) return 0;
    const u16 active = ActiveDUTMaskGet();
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (!(active & (1u << s)) || m_FoundBlock[s] != 0) continue;
        qmp::LogPostf(*m_pProgAPI, "Fresh and Reprogram devices are mixed %x",
                      static_cast<unsigned>(m_TableFound));
        m_pProgAPI->SocketFailSet(AlgorithmTypes::DEV_OP_READ, 1u << s, 0x4242, 1);
    }
    return 0;
}

BB_SCHEME_CONSTRUCT(BBMgr_GMPF_NFC_IMX28_BBT)
BB_SCHEME_REGISTER(BBMgr_GMPF_NFC_IMX28_BBT, "Generic MPF NFC IMX28 BBT", 0x119,
                   "BBMgr_GMPF_NFC_IMX28_BBT", BBMgr_GMPF_NFC_IMX28_BBT::Construct)
