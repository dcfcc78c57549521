// "Skip_MX31": the plain skip over the data area, and the i.MX31 boot table in the four
// topmost good blocks of every device. The image carries the table in its fourth block
// from the end; each socket receives a copy in which the physical blocks and the bad
// block count of that socket are filled in and the controller's Hamming ECC of the
// first three pages is regenerated.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "ByteOrder.h"
#include "bbm/BBSchemeFile.h"
#include "bbm/ProductSkip.h"
#include "bbm/codec/ImxNfcHamming.h"
#include "bbm/core/HostMemory.h"
#include "bbm/schemes/BBMgr_Skip.h"
#include "platform/ose/ose.h"

namespace {

constexpr const char* kFile = "BBMgr_Skip_MX31";

// Pages of the table copied from the image, and the table blocks at the device end.
constexpr u32 kTablePages = 8;
constexpr u32 kTableBlocks = 4;
// The mark moves to spare byte 48 with "Bad Block Marker Offset" = 1.
constexpr u32 kMovedMarkOffset = 48;

// The image keeps each page as chunks of 512 data bytes followed by 16 spare bytes.
constexpr u32 kChunkData = 512;
constexpr u32 kChunkSpare = 16;
constexpr u32 kChunkBytes = kChunkData + kChunkSpare;
// Offsets of the table count data bytes; from this one on they lie a chunk spare
// further.
constexpr u32 kSecondChunkFrom = 513;
// Pages whose chunks carry the regenerated ECC.
constexpr u32 kEccPages = 3;
constexpr u32 kEcc512At = 518;  // 24-bit code of the chunk's data, low byte first
constexpr u32 kEcc3At = 521;    // 10-bit code of chunk bytes 512-514, low byte first

// Boot table fields (32-bit little-endian).
constexpr u8 kMagic[4] = {0xB1, 0xB1, 0x0D, 0x40};
constexpr u32 kLastDataBlockAt = 52;  // physical block of logical D - M - 4
constexpr u32 kBadCountAt = 68;
constexpr u32 kEntries = 16;
constexpr u32 kEntryBase = 96;
constexpr u32 kEntryStride = 48;
constexpr u32 kEntryKindAt = 4;
constexpr u32 kEntryBlockAt = 8;
constexpr u32 kEntryUnused = 255;

constexpr u32 kEnableProgVerifyRead = 1;

u32 TableOffset(u32 t) {
    return t < kSecondChunkFrom ? t : t + kChunkSpare;
}

}  // namespace

class BBMgr_Skip_MX31 : public BBMgr_Skip {
  public:
    BBMgr_Skip_MX31(const ConstructionRecord& record)
        : BBMgr_Skip(record),
          m_TableBytes(kTablePages * m_PageBytes),
          m_BlockBytes(record.PagesPerBlock * m_PageBytes) {
        ApplyMarkOffsetOption(kMovedMarkOffset, __LINE__, kFile);
    }

    ~BBMgr_Skip_MX31() override { ose::dbgprintf("BBMgr_Skip_MX31: dtor\n"); }

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);

    void BlockNumTranslate(u32 logical, u32* device) override {
        for (u32 s = 0; s < MAX_SOCKET_NUM; ++s)
            device[s] = logical < m_DevBlocks ? m_pTable[s][logical] : productskip::kNoBlock;
    }
    using BBMgr_Skip::BlockNumTranslate;
    u32 NumBlocksProgGet() override { return m_DevBlocks; }

    void Initialize() override;
    void NewDevicesNotify() override;
    int BadBlocksReadNotify() override;
    int PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data,
                    ImagePageInfo& window) override;

  private:
    u32 DataEnd() const { return m_DevBlocks - m_BlkBadMax; }  // D - M
    u8* SocketCopy(u32 s) const { return m_pWorkSpace + m_TableBytes * (s + 1); }
    void CheckGeometry();
    void SelectBlocks();
    void ReadTable();
    void MapBlocks();
    void FillSocketTable(u32 s);
    void RegenerateEcc(u8* table) const;

    const u32 m_TableBytes;  // the eight pages as the image holds them
    const u32 m_BlockBytes;
    SocketMaps m_pTable;         // per socket, logical -> device block
    u8* m_pWorkSpace = nullptr;  // the image's table, then one copy per socket
    u32 m_EntryKind[kEntries] = {};
    u32 m_EntryBlock[kEntries] = {};
};

void BBMgr_Skip_MX31::Initialize() {
    BadBlockMgr::Initialize();
    CheckGeometry();
    if (!m_pTable.Allocate(*m_pProgAPI, m_DevBlocks))
        ReportError(ERR_RUNTIME, __LINE__, kFile, "No Enough Memory!");
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s)
        std::fill_n(m_pTable[s], m_DevBlocks, productskip::kNoBlock);
    SelectBlocks();
    void* area = nullptr;
    const u32 size = m_pProgAPI->WorkSpaceGet(&area);
    // The image's table and one copy per socket.
    if (area == nullptr || size < u64{m_TableBytes} * (MAX_SOCKET_NUM + 1))
        ReportError(ERR_WORKSPACE, __LINE__, kFile,
                    "Work Space not large enough, check Database !!!");
    m_pWorkSpace = static_cast<u8*>(area);
    ReadTable();
}

// The table is laid out in 528-byte chunks, so a page must be whole chunks of it, and
// the data area must leave room for the four table blocks.
void BBMgr_Skip_MX31::CheckGeometry() {
    const bool chunked = m_MainBytes % kChunkData == 0 && m_MainBytes != 0 &&
                         m_SpareBytes == m_MainBytes / kChunkData * kChunkSpare &&
                         m_PagesPerBlock >= kTablePages;
    if (!chunked)
        ReportError(ERR_RUNTIME, __LINE__, kFile,
                    "Not supported NAND GEOMETRY: pages of 512 + 16 byte chunks required");
    if (u64{m_BlkBadMax} + kTableBlocks >= m_DevBlocks)
        ReportError(ERR_RUNTIME, __LINE__, kFile,
                    "Device too small for the boot table blocks: check BB: max allowed");
}

void BBMgr_Skip_MX31::SelectBlocks() {
    const u32 lastData = DataEnd() - kTableBlocks;  // D - M - 4
    for (u32 b = 0; b < m_DevBlocks; ++b) {
        const bool selected = b < lastData || b >= m_DevBlocks - kTableBlocks;
        m_pProgAPI->BlockEnableSet(kEnableProgVerifyRead, b, selected);
    }
    m_pProgAPI->BlockEnableCommit();
}

void BBMgr_Skip_MX31::ReadTable() {
    std::memset(m_pWorkSpace, 0xFF, m_TableBytes);
    m_pProgAPI->ImageBufGet(u64{m_BlockBytes} * (m_DevBlocks - kTableBlocks), m_pWorkSpace,
                            m_TableBytes);
    if (std::memcmp(m_pWorkSpace, kMagic, sizeof kMagic) != 0)
        ReportError(ERR_ADDR_RANGE, __LINE__, kFile, nullptr);
    for (u32 i = 0; i < kEntries; ++i) {
        const u32 entry = kEntryBase + kEntryStride * i;
        m_EntryKind[i] = bo::GetLE32(m_pWorkSpace + TableOffset(entry + kEntryKindAt));
        m_EntryBlock[i] = bo::GetLE32(m_pWorkSpace + TableOffset(entry + kEntryBlockAt));
    }
}

void BBMgr_Skip_MX31::NewDevicesNotify() {
    BadBlockMgr::NewDevicesNotify();
    if (m_pWorkSpace == nullptr) return;
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) std::memcpy(SocketCopy(s), m_pWorkSpace, m_TableBytes);
}

int BBMgr_Skip_MX31::BadBlocksReadNotify() {
    const int result = BadBlockMgr::BadBlocksReadNotify();
    if (result != 0) return result;
    MapBlocks();
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) FillSocketTable(s);
    return 0;
}

// Data blocks skip from block 0; the four table blocks take the topmost good blocks.
void BBMgr_Skip_MX31::MapBlocks() {
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        std::fill_n(m_pTable[s], m_DevBlocks, productskip::kNoBlock);
        for (u32 k = 0; k < DataEnd(); ++k)
            m_pTable[s][k] = productskip::SkipOrNone(*this, s, k, 0);
        for (u32 j = m_DevBlocks - kTableBlocks; j < m_DevBlocks; ++j)
            m_pTable[s][j] = productskip::TopDownBlock(*this, s, j);
    }
}

void BBMgr_Skip_MX31::FillSocketTable(u32 s) {
    u8* table = SocketCopy(s);
    bo::PutLE32(table + TableOffset(kLastDataBlockAt), m_pTable[s][DataEnd() - kTableBlocks]);
    bo::PutLE32(table + TableOffset(kBadCountAt), m_BadBlocksListed[s]);
    for (u32 i = 0; i < kEntries; ++i) {
        if (m_EntryKind[i] == kEntryUnused) continue;
        const u32 at = TableOffset(kEntryBase + kEntryStride * i + kEntryBlockAt);
        if (m_EntryBlock[i] >= m_DevBlocks) {
            // The image names a block the device does not have: its value stays.
            if (s == 0) {
                char line[96];
                std::snprintf(line, sizeof line,
                              "Boot table entry %u names block %u beyond the device, left as is", i,
                              m_EntryBlock[i]);
                LogPost(line);
            }
            continue;
        }
        bo::PutLE32(table + at, m_pTable[s][m_EntryBlock[i]]);
    }
    RegenerateEcc(table);
}

void BBMgr_Skip_MX31::RegenerateEcc(u8* table) const {
    const u32 chunks = kEccPages * (m_MainBytes / kChunkData);
    for (u32 c = 0; c < chunks; ++c) {
        u8* chunk = table + kChunkBytes * c;
        const u32 data = static_cast<u32>(make_ecc_512byte(chunk));
        const u32 spare = static_cast<u32>(make_ecc_3byte(chunk + kChunkData));
        chunk[kEcc512At] = static_cast<u8>(data);
        chunk[kEcc512At + 1] = static_cast<u8>(data >> 8);
        chunk[kEcc512At + 2] = static_cast<u8>(data >> 16);
        chunk[kEcc3At] = static_cast<u8>(spare);
        chunk[kEcc3At + 1] = static_cast<u8>(spare >> 8);
    }
}

int BBMgr_Skip_MX31::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data,
                                 ImagePageInfo& window) {
    if (block < m_DevBlocks - kTableBlocks || block >= m_DevBlocks || page >= kTablePages)
        return BadBlockMgr::PageDataGet(block, page, mode, data, window);
    mode = DATA_MODE_PER_SOCKET;
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = SocketCopy(s) + m_PageBytes * page;
    return 0;
}

BB_SCHEME_CONSTRUCT(BBMgr_Skip_MX31)
BB_SCHEME_REGISTER(BBMgr_Skip_MX31, "Skip_MX31", 0x86, "BBMgr_Skip_MX31",
                   BBMgr_Skip_MX31::Construct)
