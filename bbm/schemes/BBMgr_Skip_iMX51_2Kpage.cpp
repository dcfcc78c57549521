#include "bbm/schemes/BBMgr_Skip_iMX51_2Kpage.h"

#include <cstdio>
#include <cstring>

#include "bbm/BBSchemeFile.h"
#include "bbm/ProductSkip.h"
#include "bbm/codec/ControllerBch.h"
#include "bbm/core/QmpPartitions.h"
#include "bbm/core/TwoBitBbt.h"
#include "platform/ose/ose.h"

namespace {

constexpr const char* kFile = "BBMgr_Skip_iMX51_2Kpage";
constexpr u32 kMainBytes = 2048;
constexpr u32 kTableBytes = 512;  // the first sector: blocks 0 .. 2047
constexpr u32 kHeaderAt = 512;
constexpr u32 kCodeAt = 520;
constexpr u8 kHeaderTail[4] = {0x01, 0xFF, 0xFF, 0xFF};  // version, then 0xFF
constexpr u8 kPairMask[4] = {0xFC, 0xF3, 0xCF, 0x3F};

}  // namespace

BBMgr_Skip_iMX51_2Kpage::BBMgr_Skip_iMX51_2Kpage(const ConstructionRecord& record)
    : BBMgr_Skip(record),
      m_PartStart{},
      m_PartEnd{},
      m_PartLength{},
      m_PartSize{},
      m_PartCount(0),
      m_BlockBytes(record.PagesPerBlock * m_MainBytes) {
    u32 offset = 0;
    if (m_pProgAPI != nullptr && m_pProgAPI->SFValueGet("Bad Block Marker Offset", &offset))
        m_MarkOffsetOverride = offset;
}

BBMgr_Skip_iMX51_2Kpage::~BBMgr_Skip_iMX51_2Kpage() {
    ose::dbgprintf("BBMgr_Skip_iMX51_2Kpage: dtor\n");
}

void BBMgr_Skip_iMX51_2Kpage::ECC_Skip_iMX51_8BYTE(const u8* data, u8* out) {
    Imx51BchEncode(kImx51Bch8, data, out);
}

void BBMgr_Skip_iMX51_2Kpage::ParseBlockNum(u32 block, u32& byteIndex, u8& mask) {
    byteIndex = block / 4;
    mask = kPairMask[block % 4];
}

// ---------------------------------------------------------------------------
// Initialize

void BBMgr_Skip_iMX51_2Kpage::ReadPartitions() {
    char name[48];
    m_PartCount = 0;
    SFValueGetPrivate("SMP Partition Number", &m_PartCount, __LINE__, kFile);
    if (m_PartCount > kPartitions)
        ReportError(ERR_RUNTIME, __LINE__, kFile, "Invalid setting for \"SMP Partition Number\"");
    for (u32 k = 0; k < m_PartCount; ++k) {
        u32 start = 0, end = 0, length = 0;
        std::snprintf(name, sizeof name, "SMP Partition %d Start", static_cast<int>(k + 1));
        SFValueGetPrivate(name, &start, __LINE__, kFile);
        std::snprintf(name, sizeof name, "SMP Partition %d End", static_cast<int>(k + 1));
        SFValueGetPrivate(name, &end, __LINE__, kFile);
        std::snprintf(name, sizeof name, "SMP Partition %d Length", static_cast<int>(k + 1));
        SFValueGetPrivate(name, &length, __LINE__, kFile);
        m_PartStart[k] = start / m_BlockBytes;
        m_PartEnd[k] = static_cast<u32>((u64{end} + 1) / m_BlockBytes) - 1;
        m_PartLength[k] = static_cast<u32>((u64{length} + m_BlockBytes - 1) / m_BlockBytes);
        m_PartSize[k] = m_PartEnd[k] - m_PartStart[k] + 1;
        // An end block at the device's end would select blocks the device lacks.
        if (m_PartEnd[k] >= m_DevBlocks || (u64{end} + 1) / m_BlockBytes == 0)
            ReportError(ERR_RUNTIME, __LINE__, kFile, "Partition End Address exceeds device size.");
    }
}

void BBMgr_Skip_iMX51_2Kpage::SelectBlocks() {
    FlashProgAPI& host = *m_pProgAPI;
    u32 last = 0;
    for (u32 k = 0; k < m_PartCount; ++k) {
        const u32 start = m_PartStart[k];
        for (u32 b = start; b <= m_PartEnd[k]; ++b)
            host.BlockEnableSet(1, b, b - start < m_PartLength[k]);
        if (m_PartEnd[k] + 1 > last) last = m_PartEnd[k] + 1;
    }
    for (u32 b = last; b < m_DevBlocks; ++b) host.BlockEnableSet(1, b, b + 2 >= m_DevBlocks);
    host.BlockEnableCommit();
}

void BBMgr_Skip_iMX51_2Kpage::Initialize() {
    FlashProgAPI& host = *m_pProgAPI;
    BadBlockMgr::Initialize();
    ReadPartitions();
    if (m_MainBytes != kMainBytes) {
        ose::dbgprintf("BBM Skip_iMX51_2Kpage only support device with 2048 bytes page size.\n");
        host.HostErrorReport(ERR_ADDR_RANGE, __LINE__, kFile, nullptr);
    }
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (!m_pBlockMap.Array(s).Allocate(host, m_DevBlocks))
            ReportError(ERR_RUNTIME, __LINE__, kFile, "No Enough memory allocated\n");
        std::memset(m_pBlockMap[s], 0xFF, m_DevBlocks * 4);
    }
    SelectBlocks();
    if (!m_pTables.Allocate(host, MAX_SOCKET_NUM * 2 * m_PageBytes))
        ReportError(ERR_RUNTIME, __LINE__, kFile, "No Enough memory allocated\n");
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        BuildTable(s, false);
        BuildTable(s, true);
    }
}

// ---------------------------------------------------------------------------
// Tables

u8* BBMgr_Skip_iMX51_2Kpage::TablePage(u32 s, bool primary) const {
    return m_pTables.get() + (2 * s + (primary ? 1 : 0)) * m_PageBytes;
}

void BBMgr_Skip_iMX51_2Kpage::BuildTable(u32 s, bool primary) {
    u8* page = TablePage(s, primary);
    std::memset(page, 0xFF, m_PageBytes);
    for (u32 i = 0; i < m_BadBlocksListed[s]; ++i) {
        u32 at = 0;
        u8 mask = 0;
        ParseBlockNum(m_pBadBlockList[s][i].Block, at, mask);
        if (at < kTableBytes) page[at] &= mask;
    }
    std::memcpy(page + kHeaderAt, primary ? bbt::kMainSignature : bbt::kMirrorSignature,
                bbt::kSignatureBytes);
    std::memcpy(page + kHeaderAt + bbt::kSignatureBytes, kHeaderTail, sizeof kHeaderTail);
    ECC_Skip_iMX51_8BYTE(page, page + kCodeAt);
}

// ---------------------------------------------------------------------------
// Mapping

void BBMgr_Skip_iMX51_2Kpage::MapSocket(u32 s) {
    u32* map = m_pBlockMap[s];
    std::memset(map, 0xFF, m_DevBlocks * 4);
    const u32 skipped = m_DevBlocks > m_BlkBadMax ? m_DevBlocks - m_BlkBadMax : 0;
    for (u32 logical = 0; logical < skipped; ++logical) {
        const u64 device = SkipTranslateSocket(s, logical, 0);
        if (device < m_DevBlocks) map[logical] = static_cast<u32>(device);
    }
}

// The primary to the highest good block, the mirror to the next good one below it,
// neither onto a block that receives data of a programmed logical block.
void BBMgr_Skip_iMX51_2Kpage::PlaceTables(u32 s) {
    u32* map = m_pBlockMap[s];
    u32 found[2];
    u32 n = 0;
    for (u32 b = m_DevBlocks; b-- > 0 && n < 2;)
        if (!productskip::IsListedBad(*this, s, b)) found[n++] = b;
    u32 highestData = 0;
    bool anyData = false;
    for (u32 logical = 0; logical + 2 < m_DevBlocks; ++logical) {
        if (map[logical] == kNoBlock || !m_pProgAPI->BlockEnableGet(1, logical)) continue;
        if (!anyData || map[logical] > highestData) highestData = map[logical];
        anyData = true;
    }
    if (n < 2 || (anyData && found[1] <= highestData)) {
        qmp::LogPostf(*m_pProgAPI, "BB-table blocks would overwrite data on SKT%d",
                      static_cast<int>(SocketNumChange(s + 1)));
        m_pProgAPI->SocketFailSet(AlgorithmTypes::DEV_OP_READ, 1u << s, 0, 1);
        return;
    }
    map[m_DevBlocks - 1] = found[0];
    map[m_DevBlocks - 2] = found[1];
}

int BBMgr_Skip_iMX51_2Kpage::BadBlocksReadNotify() {
    const int result = BadBlockMgr::BadBlocksReadNotify();
    if (result != 0) return result;
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        MapSocket(s);
        PlaceTables(s);
        BuildTable(s, false);
        BuildTable(s, true);
    }
    return 0;
}

void BBMgr_Skip_iMX51_2Kpage::BlockNumTranslate(u32 logical, u32* device) {
    if (logical >= m_DevBlocks)
        m_pProgAPI->HostErrorReport(ERR_ADDR_RANGE, __LINE__, kFile, nullptr);
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) device[s] = m_pBlockMap[s][logical];
}

u32 BBMgr_Skip_iMX51_2Kpage::NumBlocksProgGet() {
    return m_DevBlocks;
}

int BBMgr_Skip_iMX51_2Kpage::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data,
                                         ImagePageInfo& window) {
    BadBlockMgr::PageDataGet(block, page, mode, data, window);
    if (page == 0 && block + 2 >= m_DevBlocks) {
        mode = DATA_MODE_PER_SOCKET;
        for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = TablePage(s, block == m_DevBlocks - 1);
    }
    u32 device[MAX_SOCKET_NUM];
    BlockNumTranslate(block, device);
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (device[s] != kNoBlock) continue;
        mode = DATA_MODE_PER_SOCKET;
        data[s] = nullptr;
    }
    return 0;
}

int BBMgr_Skip_iMX51_2Kpage::PageDataGetRead(u32 block, u32 page, u8*& data,
                                             ImagePageInfo& window) {
    return ImagePageGet(block, page, data, window);
}

BB_SCHEME_CONSTRUCT(BBMgr_Skip_iMX51_2Kpage)
BB_SCHEME_REGISTER(BBMgr_Skip_iMX51_2Kpage, "Skip_iMX51_2Kpage", 0xC5, "BBMgr_Skip_iMX51_2Kpage",
                   BBMgr_Skip_iMX51_2Kpage::Construct)
