#include "bbm/schemes/BBMgr_RBA_DWX25.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "bbm/BBSchemeFile.h"
#include "bbm/codec/Bch4Gf14.h"
#include "platform/ose/ose.h"

namespace {

constexpr const char* kFile = "BBMgr_RBA_DWX25.cpp";

constexpr BBMgrRBADWX25::Constants kDwx25{{0, 1976, 1984}, 1977, 1978};
constexpr u32 kMagic = 0x8192A5A7;
constexpr u32 kEnableProgVerifyRead = 1;

// The spare code: a 16-byte slice per 512-byte sector, bytes 0-8 0xFF and under the
// code, bytes 9-15 the parity.
constexpr u32 kSectorBytes = 512;
constexpr u32 kSliceBytes = 16;
constexpr u32 kSliceCovered = 9;

}  // namespace

BBMgrRBADWX25::BBMgrRBADWX25(const ConstructionRecord& record) : BadBlockMgr(record) {}

BBMgrRBADWX25::~BBMgrRBADWX25() {
    ose::dbgprintf("BBMgrRBADWX25: dtor\n");
}

void BBMgrRBADWX25::Initialize() {
    InitializeLayout(kDwx25);
}

void BBMgrRBADWX25::InitializeLayout(const Constants& c) {
    m_Const = c;
    const rba::DwxLayout& l = c.layout;
    const rba::DwxAreaCheck area = rba::CheckDwxArea(m_DevBlocks, m_DataBlocks, l);
    for (u32 i = 0; i < area.lineCount; ++i) LogPost(area.lines[i]);
    if (area.failure) ReportError(ERR_RUNTIME, __LINE__, kFile, area.failure);
    m_BlkBadMax = std::min(m_BlkBadMax, area.rbaSize);
    BadBlockMgr::Initialize();

    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s)
        if (!m_BlockMap[s].Take(m_pProgAPI, m_DevBlocks * 4, 0xFF) ||
            !m_TablePage[s].Take(m_pProgAPI, m_PageBytes, 0))
            ReportError(ERR_RUNTIME, __LINE__, kFile, "No enough space for malloc.");
    if (!m_FillerPage.Take(m_pProgAPI, m_PageBytes, 0))
        ReportError(ERR_RUNTIME, __LINE__, kFile, "No enough space for malloc.");
    std::memset(m_FillerPage.Bytes() + m_MainBytes, 0xFF, m_SpareBytes);
    SetSpareAreaValues(m_FillerPage.Bytes(), m_FillerPage.Bytes() + m_MainBytes);

    rba::EnableRange(*m_pProgAPI, kEnableProgVerifyRead, l.bbtBlock, m_DevBlocks, false);
    m_pProgAPI->BlockEnableCommit();
    m_pProgAPI->BlockEnableSet(kEnableProgVerifyRead, l.bbtBlock, true);
    ose::dbgprintf("%d devices set enabled for BBT program\n", static_cast<int>(l.bbtBlock));
    m_pProgAPI->BlockEnableSet(kEnableProgVerifyRead, c.bbtDuplicate, true);
    ose::dbgprintf("%d devices set enabled for BBT duplicate program\n",
                   static_cast<int>(c.bbtDuplicate));
    m_pProgAPI->BlockEnableCommit();
}

void BBMgrRBADWX25::SetSpareAreaValues(const u8* main, u8* spare) const {
    const u32 sectors =
        std::min((m_MainBytes + kSectorBytes - 1) / kSectorBytes, m_SpareBytes / kSliceBytes);
    u8 message[kSectorBytes + kSliceCovered];
    for (u32 i = 0; i < sectors; ++i) {
        u8* slice = spare + kSliceBytes * i;
        std::memset(message, 0xFF, sizeof message);
        std::memcpy(message, main + kSectorBytes * i,
                    std::min(kSectorBytes, m_MainBytes - kSectorBytes * i));
        std::memcpy(message + kSectorBytes, slice, kSliceCovered);
        Bch4Gf14Parity(message, sizeof message, slice + kSliceCovered);
    }
}

int BBMgrRBADWX25::BadBlocksReadNotify() {
    const int result = BadBlockMgr::BadBlocksReadNotify();
    if (result != 0) return result;
    if (MapBlocks() != 0) return 1;
    BMPBufferGenerate();
    return result;
}

int BBMgrRBADWX25::MapBlocks() {
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        const u32 shown = SocketNumChange(s + 1);
        const u32 listed = rba::ListedCount(*this, s);
        char msg[96];
        if (m_BadBlocksListed[s] > m_BlkBadMax) {
            std::snprintf(msg, sizeof msg, "Not enough blocks for reserved %u on DUT%u \n",
                          m_BadBlocksListed[s], shown);
            if (!RejectSocket(s, msg)) return 1;
        }
        if (rba::IsListed(*this, s, 0)) {
            std::snprintf(msg, sizeof msg, "0 block is bad block on DUT%u \n", shown);
            if (!RejectSocket(s, msg)) return 1;
        }
        u32* map = m_BlockMap[s].Words32();
        if (!rba::DwxMapSocket(*this, s, m_Const.layout, kMagic, map, m_Header[s])) {
            std::snprintf(msg, sizeof msg, "Not enough blocks for reserved %u on DUT%u \n", listed,
                          shown);
            if (!RejectSocket(s, msg)) return 1;
        }
        if (!rba::DwxTableFits(*this, s, m_MainBytes)) {
            std::snprintf(msg, sizeof msg, "Bad block table of DUT%u cannot hold %u entries \n",
                          shown, rba::DwxEntryCount(*this, s));
            if (!RejectSocket(s, msg)) return 1;
        }
        if (!PlaceTableBlocks(s)) ReportError(ERR_RUNTIME, __LINE__, kFile, ".");
    }
    return 0;
}

// The table and its duplicate take the first good block from the table block upward
// and the last good block below the reserved area, in that order.
bool BBMgrRBADWX25::PlaceTableBlocks(u32 s) {
    const rba::DwxLayout& l = m_Const.layout;
    const u32 top = l.rbaStart - 1;
    u32 first = l.bbtBlock;
    while (first < top && rba::IsListed(*this, s, first)) ++first;
    if (first >= top) return false;
    u32 second = top;
    while (second > first && rba::IsListed(*this, s, second)) --second;
    if (second == first) return false;
    u32* map = m_BlockMap[s].Words32();
    map[l.bbtBlock] = first;
    map[m_Const.bbtDuplicate] = second;
    return true;
}

void BBMgrRBADWX25::BMPBufferGenerate() {
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        u8* page = m_TablePage[s].Bytes();
        if (!rba::DwxWriteTable(*this, s, m_Header[s], true, page, m_MainBytes))
            std::memset(page, 0, m_MainBytes);
        std::memset(page + m_MainBytes, 0xFF, m_SpareBytes);
        SetSpareAreaValues(page, page + m_MainBytes);
    }
}

void BBMgrRBADWX25::BlockNumTranslate(u32 logical, u32* device) {
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        device[s] = logical < m_DevBlocks ? m_BlockMap[s].Words32()[logical] : rba::kNoDevice;
        if (device[s] >= m_DevBlocks) ReportError(ERR_ADDR_RANGE, __LINE__, kFile, nullptr);
    }
}

int BBMgrRBADWX25::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data,
                               ImagePageInfo& window) {
    const int result = BadBlockMgr::PageDataGet(block, page, mode, data, window);
    if (block != m_Const.layout.bbtBlock && block != m_Const.bbtDuplicate) return result;
    rba::TableBlockPage(page, m_TablePage, m_FillerPage, mode, data);
    return result;
}

BB_SCHEME_CONSTRUCT(BBMgrRBADWX25)
BB_SCHEME_REGISTER(BBMgrRBADWX25, "RBADWX25", 0x113, "BBMgr_RBA_DWX25", BBMgrRBADWX25::Construct)
