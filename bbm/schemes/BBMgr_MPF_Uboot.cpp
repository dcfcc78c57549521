#include "bbm/schemes/BBMgr_MPF_Uboot.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "bbm/BBSchemeFile.h"
#include "bbm/codec/ImxNfcRs.h"
#include "bbm/core/TwoBitBbt.h"
#include "platform/ose/ose.h"

namespace {

constexpr const char* kFile = "BBMgr_MPF_Uboot";

constexpr u32 kSubpageBytes = 512;
constexpr u32 kSpareChunk = 16;
constexpr u32 kEccAt = kImxNfcRsSpareCovered;  // spare bytes 7 .. 15 of the chunk
constexpr u32 kTableAreaBlocks = 4;            // the top blocks that must be good

// The page-check: the three mark bytes of page 0 compared with 0xFF.
constexpr u16 kCompareErased = 0x00FF;
constexpr u16 kMaskLeftOut = 0x00FF;
constexpr u16 kMaskCompared = 0x0000;
constexpr u32 kMarkBytes[] = {512, 517, 2048};

}  // namespace

BBMgr_MPF_Uboot::BBMgr_MPF_Uboot(const ConstructionRecord& record) : BBMgr_GenericMPF(record) {}

BBMgr_MPF_Uboot::~BBMgr_MPF_Uboot() {
    ose::dbgprintf("BBMgr_MPF_Uboot: dtor\n");
}

void BBMgr_MPF_Uboot::Allocate() {
    const u32 bytes = m_PageBytes;
    if (!m_BlankPage) {
        m_BlankPage.reset(new (std::nothrow) u8[bytes]);
        if (!m_BlankPage) ReportError(ERR_RUNTIME, __LINE__, kFile, "Not Enough Available memory.");
        std::memset(m_BlankPage.get(), 0xFF, bytes);
    }
    for (auto& page : m_TablePage) {
        if (!page) page.reset(new (std::nothrow) u8[bytes]);
        if (!page) ReportError(ERR_RUNTIME, __LINE__, kFile, "Not Enough Available memory.");
    }
    if (!m_CompareData) {
        m_CompareData.reset(new (std::nothrow) u16[bytes]);
        m_CompareMask.reset(new (std::nothrow) u16[bytes]);
        if (!m_CompareData || !m_CompareMask)
            ReportError(ERR_RUNTIME, __LINE__, kFile, "Not Enough Available memory.");
        std::fill(m_CompareData.get(), m_CompareData.get() + bytes, kCompareErased);
        std::fill(m_CompareMask.get(), m_CompareMask.get() + bytes, kMaskLeftOut);
        for (u32 at : kMarkBytes)
            if (at < bytes) m_CompareMask[at] = kMaskCompared;
    }
    if (!m_BBInfo) {
        m_BBInfo.reset(new (std::nothrow) u8[m_DevBlocks]);
        if (!m_BBInfo) ReportError(ERR_RUNTIME, __LINE__, kFile, "Not Enough Available memory.");
        std::memset(m_BBInfo.get(), 0, m_DevBlocks);
    }
}

void BBMgr_MPF_Uboot::Initialize() {
    BBMgr_GenericMPF::Initialize();
    if (m_MainBytes < m_DevBlocks / 4)
        ReportError(ERR_RUNTIME, __LINE__, kFile,
                    "Bad block manager does not support creating tables larger than 1 page.");
    Allocate();
    for (u32 block : {m_DevBlocks - 2, m_DevBlocks - 1}) {
        m_pProgAPI->BlockEnableSet(1, block, 1);
        m_pProgAPI->BlockEnableCommit();
    }
}

void BBMgr_MPF_Uboot::BlockNumTranslate(u32 logical, u32* device) {
    if (logical + 2 >= m_DevBlocks && logical < m_DevBlocks) {
        for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) device[s] = logical;
        return;
    }
    BBMgr_GenericMPF::BlockNumTranslate(logical, device);
}

int BBMgr_MPF_Uboot::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data,
                                 ImagePageInfo& window) {
    if (block + 2 < m_DevBlocks) return BadBlockMgr::PageDataGet(block, page, mode, data, window);
    if (page > 0) {
        GetBlankPage(mode, data);
        return 0;
    }
    GetBBTable(m_DevBlocks - block, mode, data);
    for (auto& table : m_TablePage) InsertECCInPage(table.get());
    return 0;
}

int BBMgr_MPF_Uboot::PageDataGetRead(u32 block, u32 page, u8*& data, ImagePageInfo& window) {
    return ImagePageGet(block, page, data, window);
}

void BBMgr_MPF_Uboot::GetBlankPage(DATA_MODE_E& mode, u8** data) {
    mode = DATA_MODE_SHARED;
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = m_BlankPage.get();
}

void BBMgr_MPF_Uboot::GetBBTable(u32 n, DATA_MODE_E& mode, u8** data) {
    mode = DATA_MODE_PER_SOCKET;
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        GenerateBBTable(n, m_TablePage[s].get(), m_pBadBlockList[s].get(), m_BadBlocksListed[s]);
        data[s] = m_TablePage[s].get();
    }
}

void BBMgr_MPF_Uboot::GenerateBBTable(u32 type, u8* buffer, const BB_LIST_ENTRY* list, u32 count) {
    std::memset(buffer, 0xFF, m_PageBytes);
    if ((type == 1 || type == 2) && m_MainBytes + 8 <= m_PageBytes) {
        u8* header = buffer + m_MainBytes;
        std::memcpy(header, type == 1 ? bbt::kMainSignature : bbt::kMirrorSignature,
                    bbt::kSignatureBytes);
        header[4] = 0x01;  // version
        header[5] = header[6] = 0xFF;
        header[7] = 0x00;  // the signature text's terminator; the first ECC byte's place
    }
    for (u32 i = 0; i < count; ++i) {
        const u32 b = list[i].Block;
        if (b / 4 < m_MainBytes) buffer[b / 4] &= static_cast<u8>(~(3u << (2 * (b % 4))));
    }
}

void BBMgr_MPF_Uboot::InsertECCInPage(u8* page) {
    u8 message[kSubpageBytes + kImxNfcRsSpareCovered];
    u8 ecc[kSpareChunk];
    for (u32 i = 0; i < m_MainBytes / kSubpageBytes; ++i) {
        if (m_MainBytes + kSpareChunk * (i + 1) > m_PageBytes) break;  // no spare chunk left
        PopulateSubPageBuffer(i, page, message);
        ImxNfcRsEcc(message, message + kSubpageBytes, ecc + kEccAt);
        CopyECCToPageBuffer(i, page, ecc);
    }
    RearrangePageBuffer(page);
}

void BBMgr_MPF_Uboot::PopulateSubPageBuffer(u32 i, const u8* page, u8* buffer) {
    std::memcpy(buffer, page + kSubpageBytes * i, kSubpageBytes);
    std::memcpy(buffer + kSubpageBytes, page + m_MainBytes + kSpareChunk * i,
                kImxNfcRsSpareCovered);
}

void BBMgr_MPF_Uboot::CopyECCToPageBuffer(u32 i, u8* page, const u8* ecc) {
    std::memcpy(page + m_MainBytes + kSpareChunk * i + kEccAt, ecc + kEccAt, kImxNfcRsEccBytes);
}

// Main area then spare area into the controller's order: each 512-byte subpage
// followed by its 16-byte spare chunk. Sectors beyond the spare area keep no chunk.
void BBMgr_MPF_Uboot::RearrangePageBuffer(u8* page) {
    const u32 bytes = m_PageBytes;
    std::unique_ptr<u8[]> copy(new (std::nothrow) u8[bytes]);
    if (!copy) ReportError(ERR_RUNTIME, __LINE__, kFile, "Not Enough Available memory.");
    std::memcpy(copy.get(), page, bytes);
    u32 at = 0;
    const u32 subpages = m_MainBytes / kSubpageBytes;
    for (u32 c = 0; c < subpages; ++c) {
        std::memcpy(page + at, copy.get() + kSubpageBytes * c, kSubpageBytes);
        at += kSubpageBytes;
        const u32 spare = m_MainBytes + kSpareChunk * c;
        if (spare + kSpareChunk <= bytes) {
            std::memcpy(page + at, copy.get() + spare, kSpareChunk);
            at += kSpareChunk;
        }
    }
    if (at < bytes)
        std::memcpy(page + at, copy.get() + m_MainBytes + kSpareChunk * subpages, bytes - at);
}

int BBMgr_MPF_Uboot::BadBlocksReadNotify() {
    const int result = BBMgr_GenericMPF::BadBlocksReadNotify();
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s)
        for (u32 i = 0; i < m_BadBlocksListed[s]; ++i) {
            const u32 b = m_pBadBlockList[s][i].Block;
            if (b + kTableAreaBlocks < m_DevBlocks) continue;
            qmp::LogPostf(*m_pProgAPI,
                          "Device failed due to bad block in table area: skt:%d blkNum:%d",
                          static_cast<int>(s), static_cast<int>(b));
            m_pProgAPI->SocketFailSet(AlgorithmTypes::DEV_OP_BBSCAN, 1u << s, 0, 0);
            break;
        }
    return result;
}

// ---------------------------------------------------------------------------
// Page-check scan

int BBMgr_MPF_Uboot::BB_QueryStyle() {
    return BBMARK_PAGECHECK;
}

int BBMgr_MPF_Uboot::BB_InitialHandleBBMark() {
    if (m_BBInfo) std::memset(m_BBInfo.get(), 0, m_DevBlocks);
    return 1;
}

int BBMgr_MPF_Uboot::BB_MarkGetNumPages(int) {
    return 1;
}

int BBMgr_MPF_Uboot::BB_MarkQueryPage(int, int n, int& page, u16* data, u16* mask) {
    page = n;
    // The caller's arrays hold a word per bus word of the page: on a 16-bit bus half
    // the entries of the page bytes.
    const u32 words = std::min(m_WordsPerPage, m_PageBytes);
    std::copy(m_CompareData.get(), m_CompareData.get() + words, data);
    std::copy(m_CompareMask.get(), m_CompareMask.get() + words, mask);
    return 1;
}

// A block counts bad on a socket only where all three mark bytes differ.
u16 BBMgr_MPF_Uboot::BB_MarkAnalyzePageResult(int block, int, u16* read) {
    u16 bad = 0xFFFF;
    for (u32 at : kMarkBytes) bad &= at < m_WordsPerPage ? read[at] : 0;
    if (bad != 0 && static_cast<u32>(block) < m_DevBlocks)
        m_BBInfo[block] = static_cast<u8>(m_BBInfo[block] | (bad & 0x0F));
    return 0;
}

int BBMgr_MPF_Uboot::BB_GetBadBlockInfo(u8* info) {
    if (info == nullptr) return 0;
    std::memcpy(info, m_BBInfo.get(), m_DevBlocks);
    return 1;
}

BB_SCHEME_CONSTRUCT(BBMgr_MPF_Uboot)
BB_SCHEME_REGISTER(BBMgr_MPF_Uboot, "Multiple Partition Uboot", 0xB8, "BBMgr_MPF_Uboot",
                   BBMgr_MPF_Uboot::Construct)
