// The base of every bad-block scheme: geometry, the per-socket bad-block lists and
// their notifications, option and logging helpers, the image page access and the
// byte-order and skip helpers that schemes share.
#include "bbm/BadBlockMgr.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "framework/LM_Phapi.h"
#include "platform/ose/ose.h"

namespace {

constexpr const char* kFile = "BadBlockMgr.cpp";

// The operation code under which a socket rejected at power-up is failed.
constexpr AlgorithmTypes::DEV_OP_E kRejectSocketOp = AlgorithmTypes::DEV_OP_READ;

// Names posted for the values of option "Spare area".
constexpr const char* kSpareAreaNames[] = {
    "unused", "enabled", "ecc", "ecc linux", "update ecc field", "ecc imx31",
};

// Host info string that holds the image size in decimal.
constexpr u32 kInfoImageSize = 18;

}  // namespace

BadBlockMgr::BadBlockMgr(u32 DevBlocks, u32 DataBlocks, u32 PagesPerBlock, u32 BlkBadMax,
                         u32 MainWords, u32 SpareWords, FlashProgAPI* pProgAPI, u8 BusWidth,
                         u32 DieAvailStart, u32 DieDataStart, u32 DieAvailEnd, u32 DieDataEnd,
                         u32 WholeAvailMax, u32 markOffsetOverride)
    : m_DevBlocks(DevBlocks),
      m_DataBlocks(DataBlocks),
      m_DieAvailStart(DieAvailStart),
      m_DieDataStart(DieDataStart),
      m_WholeAvailMax(WholeAvailMax),
      m_DieAvailEnd(DieAvailEnd),
      m_DieDataEnd(DieDataEnd),
      m_PagesPerBlock(PagesPerBlock),
      m_MainWords(MainWords),
      m_ProgMainWords(MainWords),
      m_SpareWords(SpareWords),
      m_WordsPerPage(MainWords + SpareWords),
      m_MainBytes(MainWords * BusWidth / 8),
      m_SpareBytes(SpareWords * BusWidth / 8),
      m_PageBytes((MainWords + SpareWords) * (BusWidth / 8)),
      m_PageBytesImage(m_PageBytes),
      m_BytesPerWord(BusWidth / 8),
      m_BusWidth(BusWidth),
      m_SpareAreaType(0),
      m_BlkBadMax(BlkBadMax),
      m_ReqGoodStart(0),
      m_ReqGoodCount(0),
      m_bInitialized(0),
      m_pProgAPI(pProgAPI),
      m_BadBlocksListed{},
      m_BadBlocksFound{},
      m_MarkOffsetOverride(markOffsetOverride),
      m_PostCount(0) {}

BadBlockMgr::BadBlockMgr(const ConstructionRecord& r)
    : BadBlockMgr(r.DevBlocks, r.DataBlocks, r.PagesPerBlock, r.BlkBadMax, r.MainWords,
                  r.SpareWords, r.pProgAPI, r.BusWidth, r.DieAvailStart, r.DieDataStart,
                  r.DieAvailEnd, r.DieDataEnd, r.WholeAvailMax, r.markOffsetOverride) {}

BadBlockMgr::~BadBlockMgr() {
    ose::dbgprintf("BadBlockMgr: dtor\n");
    if (LM_Phapi::m_BBMgr_p == this) LM_Phapi::m_BBMgr_p = nullptr;
}

// ---------------------------------------------------------------------------
// Error and log paths

void BadBlockMgr::ReportError(u32 code, u32 line, const char* file, const char* text) {
    if (m_pProgAPI != nullptr) m_pProgAPI->HostErrorReport(code, line, file, text);
    ExcErrorMsg(code, static_cast<u16>(line), file, text);
}

void BadBlockMgr::LogPost(const char* line) {
    if (m_pProgAPI != nullptr) {
        m_pProgAPI->EventLogPost(line);
    } else {
        Post2EvtLog(line);
    }
}

void BadBlockMgr::RequireInitialized(u32 line) {
    if (!m_bInitialized) ExcErrorMsg(ERR_ASSERT, static_cast<u16>(line), kFile, "not intialized");
}

// ---------------------------------------------------------------------------
// Initialize and the bad-block bookkeeping

void BadBlockMgr::Initialize() {
    u32 start = 0;
    u32 count = 0;
    m_pProgAPI->SFValueGet(m_spec_func_needed_good_blk_start, &start);
    m_pProgAPI->SFValueGet(m_spec_func_needed_good_blk_size, &count);
    if (u64{start} + count > m_DevBlocks)
        ReportError(ERR_RUNTIME, __LINE__, kFile, "NeededGoodBlock area exceeds device size.");
    m_ReqGoodStart = start;
    m_ReqGoodCount = count;

    m_SpareAreaType = 1;
    u32 spare = 0;
    if (m_pProgAPI->SFValueGet(m_spec_func_spare_area_type, &spare)) {
        const char* name =
            spare < std::size(kSpareAreaNames) ? kSpareAreaNames[spare] : "unkonw option";
        char line[64];
        std::snprintf(line, sizeof line, "Spare Area settings = %s", name);
        LogPost(line);
        ose::dbgprintf(
            "Please note spare area will normally programmed even set as DISABLED unless BBM "
            "has other handling\n");
    }
    ose::dbgprintf("BadBlockMgr: _BB_DEBUG defined, parameterchecks are enabled\n");

    // Sized afresh on every Initialize, so a changed m_BlkBadMax can never overrun.
    const u32 entries = m_BlkBadMax + 1;
    for (auto& list : m_pBadBlockList) list.reset(new BB_LIST_ENTRY[entries]());
    m_pBadBlockTable.reset(new u32[entries]());
    std::fill(std::begin(m_BadBlocksListed), std::end(m_BadBlocksListed), 0u);
    std::fill(std::begin(m_BadBlocksFound), std::end(m_BadBlocksFound), 0u);
    m_PostCount = 0;
    m_bInitialized = 1;

    if (!LM_Phapi::m_initialized) {
        if (LM_Phapi::m_flashapi_p == nullptr) {
            LM_Phapi::LMRegisterAPI(m_pProgAPI);
        } else {
            theLM_Phapi.Initialize();
        }
    }
    LM_Phapi::m_BBMgr_p = this;
}

void BadBlockMgr::NewDevicesNotify() {
    RequireInitialized(__LINE__);
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        std::fill_n(m_pBadBlockList[s].get(), m_BlkBadMax + 1, BB_LIST_ENTRY{0, 0});
        m_BadBlocksListed[s] = 0;
        m_BadBlocksFound[s] = 0;
    }
}

int BadBlockMgr::ReportBadBlock(u16 socketMask, u32 deviceBlock) {
    RequireInitialized(__LINE__);
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (!(socketMask & (1u << s))) continue;
        if (m_BadBlocksListed[s] <= m_BlkBadMax) {
            m_pBadBlockList[s][m_BadBlocksListed[s]] = BB_LIST_ENTRY{deviceBlock, 0};
            ++m_BadBlocksListed[s];
        }
        ++m_BadBlocksFound[s];
    }
    return 0;
}

bool BadBlockMgr::RejectSocket(u32 s, const char* msg) {
    LogPost(msg);
    return m_pProgAPI->SocketFailSet(kRejectSocketOp, 1u << s, 0, 1);
}

void BadBlockMgr::ApplyMarkOffsetOption(u32 movedOffset, u32 line, const char* file) {
    constexpr u32 kMarkOffsetPageWords = 2048;
    u32 moved = 0;
    if (!m_pProgAPI->SFValueGet("Bad Block Marker Offset", &moved) || moved != 1) return;
    if (m_MainWords != kMarkOffsetPageWords)
        ReportError(ERR_RUNTIME, line, file, "Invalid setting for \"BB Marker Offset\"");
    m_MarkOffsetOverride = movedOffset;
}

int BadBlockMgr::BadBlocksReadNotify() {
    return CheckListedBadBlocks(true);
}

int BadBlockMgr::CheckListedBadBlocks(bool blockZeroMustBeGood) {
    int noSocketLeft = 0;
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        const u32 shown = SocketNumChange(s + 1);
        char msg[96];
        msg[0] = '\0';
        if (m_BadBlocksListed[s] > m_BlkBadMax) {
            std::snprintf(msg, sizeof msg, "To many bad blocks on Skt%u, need:%u blocks", shown,
                          m_BadBlocksListed[s] + 1);
            m_BadBlocksListed[s] = m_BlkBadMax;
        } else {
            for (u32 k = 0; k < m_BadBlocksListed[s] && msg[0] == '\0'; ++k) {
                const u32 b = m_pBadBlockList[s][k].Block;
                if (b == 0 && blockZeroMustBeGood) {
                    std::snprintf(msg, sizeof msg, "Block 0 is bad on Skt%u", shown);
                } else if (b >= m_ReqGoodStart && u64{b} < u64{m_ReqGoodStart} + m_ReqGoodCount) {
                    std::snprintf(msg, sizeof msg, "Bad block in Required good block area on Skt%u",
                                  shown);
                }
            }
        }
        if (msg[0] != '\0' && !RejectSocket(s, msg)) noSocketLeft = 1;
    }
    return noSocketLeft;
}

namespace {

// Appends formatted text to a NUL-terminated line of bufLen bytes; a piece that does
// not fit is an internal assertion, so the line is never overrun.
__attribute__((format(printf, 3, 4))) void AppendChecked(char* buf, u32 bufLen, const char* format,
                                                         ...) {
    const std::size_t used = std::strlen(buf);
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(buf + used, bufLen - used, format, args);
    va_end(args);
    if (n < 0 || used + static_cast<std::size_t>(n) >= bufLen) {
        buf[used] = '\0';
        ExcErrorMsg(ERR_ASSERT, __LINE__, kFile, "assert failed: strlen(msg)+6 < buf_len");
    }
}

}  // namespace

void BadBlockMgr::BuildSocketLine(u32 s, char* buf, u32 bufLen) {
    buf[0] = '\0';
    AppendChecked(buf, bufLen, "Skt%u bad blocks= ", SocketNumChange(s + 1));
    if (ActiveDUTMaskGet() & (1u << s)) {
        AppendChecked(buf, bufLen, "<%2u>", m_BadBlocksFound[s]);
        if (m_BadBlocksListed[s] < m_BadBlocksFound[s])
            AppendChecked(buf, bufLen, " found(only %2u listed)", m_BadBlocksListed[s]);
    } else {
        AppendChecked(buf, bufLen, "<disabled> ");
    }
    for (u32 k = 0; k < m_BadBlocksListed[s]; ++k)
        AppendChecked(buf, bufLen, " %u,", m_pBadBlockList[s][k].Block);
}

void BadBlockMgr::PostBadBlockInfo() {
    ++m_PostCount;
    const u32 mostListed =
        *std::max_element(std::begin(m_BadBlocksListed), std::end(m_BadBlocksListed));
    const u32 bufLen = mostListed * 8 + 60;
    std::vector<char> buf(bufLen);
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        BuildSocketLine(s, buf.data(), bufLen);
        if (bufLen > LOG_LINE_MAX) {
            MgrLogMsg(buf.data(), static_cast<int>(bufLen));
        } else {
            LogPost(buf.data());
        }
    }
}

u32 BadBlockMgr::GetBadBlockTable(u32 socket, u32** table) {
    if (table == nullptr)
        ExcErrorMsg(ERR_ASSERT, __LINE__, kFile, "assert failed: pBBTable != NULL");
    if (socket >= MAX_SOCKET_NUM)
        ExcErrorMsg(ERR_ASSERT, __LINE__, kFile, "assert failed: nDUT < MAX_SOCKET_NUM");
    RequireInitialized(__LINE__);
    u32* scratch = m_pBadBlockTable.get();
    std::fill_n(scratch, m_BlkBadMax + 1, 0u);
    for (u32 k = 0; k < m_BadBlocksListed[socket]; ++k)
        scratch[k] = m_pBadBlockList[socket][k].Block;
    *table = scratch;
    return m_BadBlocksListed[socket];
}

// ---------------------------------------------------------------------------
// Option, log and size helpers

bool BadBlockMgr::SFValueGetPrivate(const char* name, u32* value, u16 line, const char* file) {
    if (m_pProgAPI->SFValueGet(name, value)) return true;
    char text[160];
    std::snprintf(text, sizeof text, "Missing parameter: %s", name);
    ReportError(ERR_RUNTIME, line, file, text);
}

void BadBlockMgr::MgrLogMsg(const char* text, int size) {
    if (text == nullptr || size <= 0) return;
    std::size_t left = strnlen(text, static_cast<std::size_t>(size));
    const char* piece = text;
    char line[LOG_LINE_MAX + 1];
    while (left > 0) {
        std::size_t take = std::min<std::size_t>(left, LOG_LINE_MAX);
        if (left > LOG_LINE_MAX) {
            // Cut after the last comma of the line, so a block number is never split;
            // a line without a comma is cut at its full length.
            for (std::size_t k = LOG_LINE_MAX; k > 0; --k) {
                if (piece[k - 1] == ',') {
                    take = k;
                    break;
                }
            }
        }
        std::memcpy(line, piece, take);
        line[take] = '\0';
        LogPost(line);
        piece += take;
        left -= take;
    }
}

u32 BadBlockMgr::UserDataSizeCheck(u32 available) {
    const char* sizeText = m_pProgAPI->InfoStringGet(kInfoImageSize);
    char* end = nullptr;
    const u64 image = sizeText != nullptr ? std::strtoull(sizeText, &end, 10) : 0;
    if (sizeText == nullptr || end == sizeText)
        ReportError(ERR_IMAGE_SIZE, __LINE__, kFile, "Image size unknown");

    const char* msg = nullptr;
    u32 provided = 0;
    u32 max = 0;
    if (m_WholeAvailMax != 0) {
        const u32 dieAvail = m_DieAvailEnd - m_DieAvailStart;
        const u32 dieData = m_DieDataEnd - m_DieDataStart;
        if (image > m_WholeAvailMax) {
            msg = "Whole user data image size exceeds whole maximum available size on the devic";
            max = m_WholeAvailMax;
        } else if (dieData > dieAvail) {
            msg = "User data image size for the Die exceeds maximum available size on the Die";
            provided = dieData;
            max = dieAvail;
        } else if (available < dieAvail) {
            msg =
                "User data image size exceeds maximum available size on the Die for the "
                "requirement of the BadBlockScheme";
            provided = dieAvail;
            max = available;
        }
    } else if (available < image) {
        msg = "User data image size exceeds maximum available size";
        max = available;
    }
    if (msg != nullptr) {
        char text[200];
        std::snprintf(text, sizeof text, "%s (%u bytes provided, %u bytes max)", msg, provided,
                      max);
        ReportError(ERR_IMAGE_SIZE, __LINE__, kFile, text);
    }
    // Every path that gets here has the image at or below a 32-bit limit.
    return static_cast<u32>(image);
}

// ---------------------------------------------------------------------------
// Skip translation and byte helpers

u64 BadBlockMgr::SkipTranslateSocket(u32 socket, u32 logical, u32 start) const {
    const BB_LIST_ENTRY* list = m_pBadBlockList[socket].get();
    const u32 listed = list != nullptr ? m_BadBlocksListed[socket] : 0;
    // The answer d is the least d >= logical with d = logical + (listed blocks in
    // [start, d]): each pass of the skip iteration counts the blocks it newly passed.
    // Blocks below start are never counted, so a logical block below start maps to
    // itself. d lies in [logical, logical + listed].
    if (logical < start || listed == 0) return logical;
    bool ascending = true;
    for (u32 k = 1; k < listed && ascending; ++k) ascending = list[k - 1].Block <= list[k].Block;
    u64 device = logical;
    if (ascending) {
        // Power-up reports bad blocks in ascending order: one walk.
        for (u32 k = 0; k < listed; ++k) {
            const u64 x = list[k].Block;
            if (x < start) continue;
            if (x > device) break;
            ++device;
        }
        return device;
    }
    // Any order: count the blocks below logical, bucket those up to logical + listed,
    // then take the first offset t at which the blocks counted so far equal t.
    std::vector<u32> at(listed + 1, 0);
    u64 passed = 0;
    for (u32 k = 0; k < listed; ++k) {
        const u64 x = list[k].Block;
        if (x < start) continue;
        if (x < logical)
            ++passed;
        else if (x - logical <= listed)
            ++at[x - logical];
    }
    for (u32 t = 0;; ++t) {
        passed += at[t];
        if (passed <= t) return device + t;
    }
}

void BadBlockMgr::BlockNumTranslate_Skip(u32 logical, u32* device, u32 start) {
    const u16 active = ActiveDUTMaskGet();
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        const u64 d = SkipTranslateSocket(s, logical, start);
        if ((active & (1u << s)) && d >= m_DevBlocks)
            ReportError(ERR_ADDR_RANGE, __LINE__, kFile, nullptr);
        device[s] = static_cast<u32>(d);
    }
}

void BadBlockMgr::BBMgr_SwapEndian(u8* src, u32 count, u8* dst, u8 width) {
    if (src == nullptr) ReportError(ERR_RUNTIME, __LINE__, kFile, "wrong parameters 1\n");
    if (dst == nullptr) dst = src;
    if (width == 0) width = static_cast<u8>(m_BusWidth);
    if (count == 0) count = m_PageBytesImage;
    switch (width) {
        case 8:
            if (dst != src) std::memmove(dst, src, count);
            return;
        case 16:
        case 32: {
            const u32 unit = width / 8;
            if (count % unit != 0)
                ReportError(ERR_RUNTIME, __LINE__, kFile, "wrong parameters A\n");
            for (u32 i = 0; i < count; i += unit) {
                u8 tmp[4];
                std::memcpy(tmp, src + i, unit);
                for (u32 k = 0; k < unit; ++k) dst[i + k] = tmp[unit - 1 - k];
            }
            return;
        }
        default:
            ReportError(ERR_RUNTIME, __LINE__, kFile, "wrong parameters 2\n");
    }
}

void BadBlockMgr::BBTable_Flexmemcpy(u8* dst, const u8* src, u32 n, u8 width) {
    if (width == 0) width = static_cast<u8>(m_BusWidth);
    if (n == 0) n = m_WordsPerPage;
    switch (width) {
        case 16:
            std::memmove(dst, src, std::size_t{n} * 2);
            return;
        case 8:
            // An 8-bit bus carries the low byte of each 16-bit word the engine stored.
            for (u32 i = 0; i < n; ++i) {
                u16 word;
                std::memcpy(&word, src + 2 * std::size_t{i}, sizeof word);
                dst[i] = static_cast<u8>(word & 0xFF);
            }
            return;
        default:
            ReportError(ERR_RUNTIME, __LINE__, kFile, "BBTable_Flexmemcpy Error\n");
    }
}

// ---------------------------------------------------------------------------
// Image page access

u32 BadBlockMgr::NumWordsProgPerPageGet(u32, u32) {
    return m_SpareAreaType != 0 ? m_ProgMainWords + m_SpareWords : m_ProgMainWords;
}

u32 BadBlockMgr::NumWordsReadPerPageGet(u32 block, u32 page) {
    return NumWordsProgPerPageGet(block, page);
}

int BadBlockMgr::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data,
                             ImagePageInfo& window) {
    mode = DATA_MODE_SHARED;
    const u64 pageBytes = m_PageBytesImage;
    const u64 offset = (u64{block} * m_PagesPerBlock + page) * pageBytes;
    const u64 imageEnd = u64{m_DataBlocks} * m_PagesPerBlock * pageBytes;
    const u32 blockLimit = std::max(NumBlocksProgGet(), NumBlocksReadGet());
    if (page >= m_PagesPerBlock || block >= blockLimit || offset >= imageEnd)
        ReportError(ERR_ADDR_RANGE, __LINE__, kFile, nullptr);

    u8* address = ImagePagePlace(offset, window);
    if (address == nullptr) ReportError(ERR_ADDR_RANGE, __LINE__, kFile, nullptr);
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = address;
    return 0;
}

u8* BadBlockMgr::ImagePagePlace(u64 offset, const ImagePageInfo& window) const {
    // The whole page must lie inside the window, on both ends, before a pointer into
    // it is handed out.
    const u64 windowStart = window.ImageOffset();
    if (window.pData == nullptr || window.pDataLast < window.pData || offset < windowStart)
        return nullptr;
    const u64 windowBytes = static_cast<u64>(window.pDataLast - window.pData) + 1;
    const u64 rel = offset - windowStart;
    if (rel > windowBytes || windowBytes - rel < m_PageBytesImage) return nullptr;
    return window.pData + rel;
}

int BadBlockMgr::ImagePageGet(u32 block, u32 page, u8*& data, ImagePageInfo& window) {
    DATA_MODE_E mode;
    u8* buffers[MAX_SOCKET_NUM] = {};
    const int result = BadBlockMgr::PageDataGet(block, page, mode, buffers, window);
    data = buffers[0];
    return result;
}

int BadBlockMgr::PageDataGetRead(u32 block, u32 page, u8*& data, ImagePageInfo& window) {
    DATA_MODE_E mode;
    u8* buffers[MAX_SOCKET_NUM] = {};
    const int result = PageDataGet(block, page, mode, buffers, window);
    data = buffers[0];
    return result;
}

// ---------------------------------------------------------------------------
// Defaults of the remaining operations

int BadBlockMgr::ReportBackBadBlock(u8*) {
    return 0;
}
void BadBlockMgr::NewImageDataNotify() {}
u32 BadBlockMgr::GetBadBlockMarkOffset() {
    return m_MarkOffsetOverride;
}
int BadBlockMgr::GetBlocksToMarkBad(int*, u32**, u8*, int*) {
    return 2;
}
void BadBlockMgr::CleanUpGetBlocksToMarkBad(int*, u32**) {}
int BadBlockMgr::FillBadBlocksWithZeros() {
    return 0;
}
int BadBlockMgr::EraseBadBlockBeforeFillWithZeros() {
    return 0;
}
int BadBlockMgr::HasSpecialBBmark() {
    return 0;
}
u16* BadBlockMgr::GetSpecialBBmark() {
    return nullptr;
}
int BadBlockMgr::GetNumBlocksPreProg() {
    return 0;
}
u32 BadBlockMgr::GetPreProgBlock(u32, u32*) {
    return 0xFFFFFFFFu;
}
int BadBlockMgr::BBMDisturbBlankCheck() {
    return 0;
}
int BadBlockMgr::BB_QueryStyle() {
    return BBMARK_DEFAULT;
}
int BadBlockMgr::BB_InitialHandleBBMark() {
    return 1;
}
int BadBlockMgr::BB_MarkQueryPage(int, int, int&, u16*, u16*) {
    return 0;
}
u16 BadBlockMgr::BB_MarkAnalyzePageResult(int, int, u16*) {
    return 0xFF00;
}
int BadBlockMgr::BB_MarkGetNumPages(int) {
    return 0;
}
int BadBlockMgr::BB_TableQueryPage(int, int&, int&) {
    return 0;
}
int BadBlockMgr::BB_TableAnalyzeResult(int, u16**) {
    return 0;
}
int BadBlockMgr::BB_TableGetNumPages() {
    return 0;
}
int BadBlockMgr::BB_GetBadBlockInfo(u8*) {
    return 0;
}
int BadBlockMgr::GetPIValue(u32*, u32) {
    return 0;
}
u32 BadBlockMgr::QueryExpOnChipECCState(int) {
    return 0;
}
int BadBlockMgr::NeedBBMStyleErase() {
    return 0;
}
int BadBlockMgr::ErrorBitsAllowedPerSector(int) {
    return -1;
}
int BadBlockMgr::TotallyErrorBitsAllowedInBlock(int) {
    return -1;
}

// ---------------------------------------------------------------------------
// Object memory

void* BadBlockMgr::operator new(std::size_t size, ALIGNED_BUF_E) noexcept {
    return LM_Phapi::AlignedBufGet(static_cast<u32>(size));
}

void BadBlockMgr::operator delete(void* p, ALIGNED_BUF_E) noexcept {
    LM_Phapi::AlignedBufFree(p);
}

void BadBlockMgr::operator delete(void* p) noexcept {
    LM_Phapi::AlignedBufFree(p);
}

void BadBlockMgr::DeleteObj() {
    this->~BadBlockMgr();
    LM_Phapi::AlignedBufFree(this);
}
