// "Skip in Partitions with Table": the table partition (set by the SPWT options) is
// mapped in pairs of good blocks; its first eight blocks carry table pages into which
// each socket's block numbers are written (the data partition's pairs, the counts of
// good and bad blocks, the pairs that went to the free blocks at the device end), each
// rewritten 512-byte sector protected by the 8-bit-correcting BCH code of its data and
// its first three spare bytes.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "ByteOrder.h"
#include "bbm/BBSchemeFile.h"
#include "bbm/ProductSkip.h"
#include "bbm/codec/SectorBch8.h"
#include "bbm/core/HostMemory.h"
#include "platform/ose/ose.h"

namespace {

constexpr const char* kFile = "BBMgr_Skip_Partition_Table";

struct SpwtOption {
    const char* name;
    u32 fallback;
};
constexpr SpwtOption kTableStart{"SPWT:Table Partition Start Block", 64};
constexpr SpwtOption kTableLength{"SPWT:Table Partition Block Number", 3776};
constexpr SpwtOption kDataStart{"SPWT:Data Partition Start Block", 112};
constexpr SpwtOption kFreeBlocks{"SPWT:Free Block Numer", 208};

constexpr u32 kPartitions = 2;
constexpr u32 kTableBlocks = 8;  // logical T .. T + 7 carry table pages
constexpr u32 kEnableProgVerifyRead = 1;

// Fields of an even table page; every value a 16-bit number, low byte first, followed
// by two zero bytes.
constexpr u32 kFirstPairsAt = 12;  // 24 blocks of logical 64 + 2m
constexpr u32 kFirstPairsBase = 64;
constexpr u32 kFirstPairs = 24;
constexpr u32 kDataPairsAt = 1208;  // 8 blocks of the data partition's pairs
constexpr u32 kDataPairs = 8;
constexpr u32 kOwnPairAt = 1804;
constexpr u32 kGoodCountAt = 3284;
constexpr u32 kBadCountAt = 3288;
constexpr u32 kExtraCountAt = 2256;
constexpr u32 kExtraPairsAt = 2260;
constexpr u32 kFieldBytes = 4;
// Even pages of the whole table partition: the last two table blocks hold the rest of
// them, the last of which also lists the extra pairs.
constexpr u32 kTableEvenPages = 236;
constexpr u32 kPageMainNeeded = 4096;

// Sectors whose code an even page's fields change.
constexpr u32 kEvenPageSectors[] = {0, 2, 3, 6};
constexpr u32 kSectorBytes = 512;
constexpr u32 kSectorSpare = 16;
constexpr u32 kCodedSpare = 3;  // spare bytes of a sector inside its code word
constexpr u32 kCodeBytes = 13;

}  // namespace

class BBMgr_Skip_Partition_Table : public BadBlockMgr {
  public:
    using BadBlockMgr::BadBlockMgr;
    ~BBMgr_Skip_Partition_Table() override { ose::dbgprintf("BBMgr_Skip_Partition_Table: dtor\n"); }

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);

    void Initialize() override;
    void BlockNumTranslate(u32 logical, u32* device) override {
        for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) device[s] = Entry(s, logical);
    }
    u32 NumBlocksProgGet() override { return std::min(m_DataBlocks, m_DevBlocks - m_FreeBlocks); }
    u32 NumBlocksReadGet() override { return NumBlocksProgGet(); }
    int BadBlocksReadNotify() override;
    int PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data,
                    ImagePageInfo& window) override;
    // A read is compared with the image's own page.
    int PageDataGetRead(u32 block, u32 page, u8*& data, ImagePageInfo& window) override {
        return ImagePageGet(block, page, data, window);
    }

    u32 m_dwDevPartitionSt[kPartitions] = {};
    u32 m_dwDevPartitionLen[kPartitions] = {};

  private:
    u32 TableStart() const { return m_dwDevPartitionSt[1]; }
    u32 Entry(u32 s, u64 logical) const {
        return logical < m_DevBlocks && m_pTable[s] != nullptr ? m_pTable[s][logical]
                                                               : productskip::kNoBlock;
    }
    u32 ReadOption(const SpwtOption& o);
    void CheckLayout();
    // Pairs logical first .. first + count - 1 to the good pairs from *cursor on;
    // returns false when the last one found no pair below the device end.
    bool PairSkip(u32 s, u32 first, u32 count, u32* cursor);
    void MapSocket(u32 s);
    void CountBlocks(u32 s);
    void PutBlock(u8* at, u32 s, u64 logical) const;
    void PatchEvenPage(u8* page, u32 s, u32 block, u32 page_) const;
    void PutExtraPairs(u8* page, u32 s) const;
    void StoreSectorCode(u8* page, u32 sector) const;

    u32 m_DataStart = 0;
    u32 m_FreeBlocks = 0;
    SocketMaps m_pTable;
    SocketPages m_pPageBuf;
    u32 m_GoodCount[MAX_SOCKET_NUM] = {};
    u32 m_BadCount[MAX_SOCKET_NUM] = {};
    u32 m_ExtraPairs[MAX_SOCKET_NUM] = {};
};

u32 BBMgr_Skip_Partition_Table::ReadOption(const SpwtOption& o) {
    u32 value = o.fallback;
    m_pProgAPI->SFValueGet(o.name, &value);
    return value;
}

void BBMgr_Skip_Partition_Table::Initialize() {
    if (!m_pPageBuf.Allocate(*m_pProgAPI, m_PageBytes) ||
        !m_pTable.Allocate(*m_pProgAPI, m_DevBlocks))
        ReportError(ERR_RUNTIME, __LINE__, kFile, "No Enough Memory!");
    m_dwDevPartitionSt[0] = 0;
    m_dwDevPartitionLen[0] = 0;
    m_dwDevPartitionSt[1] = ReadOption(kTableStart);
    m_dwDevPartitionLen[1] = ReadOption(kTableLength);
    m_DataStart = ReadOption(kDataStart);
    m_FreeBlocks = ReadOption(kFreeBlocks);
    CheckLayout();
    for (u32 k = 0; k < kPartitions; ++k) {
        char line[128];
        std::snprintf(
            line, sizeof line,
            "Partition %u nStart Block = 0x%x, Length = 0x%x, Free Block Num = 0x%X, Data "
            "Start block = 0x%X\n",
            k, m_dwDevPartitionSt[k], m_dwDevPartitionLen[k], m_FreeBlocks, m_DataStart);
        LogPost(line);
    }
    for (u32 b = m_dwDevPartitionSt[0] + m_dwDevPartitionLen[0]; b < TableStart(); ++b)
        m_pProgAPI->BlockEnableSet(kEnableProgVerifyRead, b, false);
    m_pProgAPI->BlockEnableCommit();
    BadBlockMgr::Initialize();
}

// The table pages' fields reach byte 3291 and their codes the spare bytes of eight
// sectors; the table partition and the free blocks must lie on the device.
void BBMgr_Skip_Partition_Table::CheckLayout() {
    if (m_MainBytes < kPageMainNeeded || m_SpareBytes < m_MainBytes / kSectorBytes * kSectorSpare)
        ReportError(ERR_RUNTIME, __LINE__, kFile,
                    "Not supported NAND GEOMETRY: the table pages need 4096-byte pages");
    if (u64{TableStart()} + m_dwDevPartitionLen[1] > m_DevBlocks || m_FreeBlocks >= m_DevBlocks ||
        m_dwDevPartitionLen[1] < kTableBlocks)
        ReportError(ERR_RUNTIME, __LINE__, kFile,
                    "SPWT partition settings exceed the device size.");
}

bool BBMgr_Skip_Partition_Table::PairSkip(u32 s, u32 first, u32 count, u32* cursor) {
    bool placed = true;
    for (u32 i = 0; i < count; i += 2) {
        u64 m = *cursor;
        while (m + 1 < m_DevBlocks && (productskip::IsListedBad(*this, s, static_cast<u32>(m)) ||
                                       productskip::IsListedBad(*this, s, static_cast<u32>(m + 1))))
            m += 2;
        placed = m + 1 < m_DevBlocks;
        for (u32 j = 0; j < 2 && i + j < count; ++j)
            m_pTable[s][first + i + j] = placed ? static_cast<u32>(m + j) : productskip::kNoBlock;
        *cursor = static_cast<u32>(std::min<u64>(m + 2, m_DevBlocks));
    }
    return placed;
}

void BBMgr_Skip_Partition_Table::MapSocket(u32 s) {
    std::fill_n(m_pTable[s], m_DevBlocks, productskip::kNoBlock);
    const u32 ends[kPartitions] = {TableStart(), m_DevBlocks};
    u32 cursor = 0;
    for (u32 k = 0; k < kPartitions; ++k) {
        cursor = std::max(cursor, m_dwDevPartitionSt[k]);
        const u32 length = m_dwDevPartitionLen[k];
        if (length == 0) continue;
        PairSkip(s, m_dwDevPartitionSt[k], length, &cursor);
        const u32 last = m_pTable[s][m_dwDevPartitionSt[k] + length - 1];
        if (last == productskip::kNoBlock || last >= ends[k]) {
            char msg[80];
            std::snprintf(msg, sizeof msg, "Not enough blocks in partition %u on DUT%u \n", k,
                          SocketNumChange(s + 1));
            RejectSocket(s, msg);
        }
    }
    // The free blocks at the device end take the pairs left behind the table partition.
    m_ExtraPairs[s] = 0;
    for (u32 logical = m_DevBlocks - m_FreeBlocks; logical + 1 < m_DevBlocks; logical += 2) {
        u32 probe = cursor;
        if (!PairSkip(s, logical, 2, &probe)) {
            m_pTable[s][logical] = m_pTable[s][logical + 1] = productskip::kNoBlock;
            break;
        }
        cursor = probe;
        ++m_ExtraPairs[s];
    }
}

void BBMgr_Skip_Partition_Table::CountBlocks(u32 s) {
    u32 badPairs = 0;
    for (u32 b = TableStart() & ~1u; b + 1 < m_DevBlocks; b += 2)
        if (productskip::IsListedBad(*this, s, b) || productskip::IsListedBad(*this, s, b + 1))
            ++badPairs;
    m_BadCount[s] = 2 * badPairs;
    m_GoodCount[s] = m_DevBlocks - TableStart() - m_BadCount[s];
}

int BBMgr_Skip_Partition_Table::BadBlocksReadNotify() {
    const int result = BadBlockMgr::BadBlocksReadNotify();
    if (result != 0) return result;
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        MapSocket(s);
        CountBlocks(s);
    }
    return 0;
}

void BBMgr_Skip_Partition_Table::PutBlock(u8* at, u32 s, u64 logical) const {
    bo::PutLE16(at, static_cast<u16>(Entry(s, logical)));
    at[2] = at[3] = 0x00;
}

void BBMgr_Skip_Partition_Table::PatchEvenPage(u8* page, u32 s, u32 block, u32 p) const {
    const u32 half = p / 2;
    for (u32 m = 0; m < kFirstPairs; ++m)
        PutBlock(page + kFirstPairsAt + kFieldBytes * m, s, kFirstPairsBase + 2 * m);
    const u64 first = u64{m_DataStart} + 2 * kDataPairs * half +
                      u64{kDataPairs} * m_PagesPerBlock * ((block - TableStart()) / 2);
    for (u32 m = 0; m < kDataPairs; ++m)
        PutBlock(page + kDataPairsAt + kFieldBytes * m, s, first + 2 * m);
    PutBlock(page + kOwnPairAt, s, block & ~1u);
    bo::PutLE32(page + kGoodCountAt, m_GoodCount[s] & 0xFFFFu);
    bo::PutLE32(page + kBadCountAt, m_BadCount[s] & 0xFFFFu);
}

void BBMgr_Skip_Partition_Table::PutExtraPairs(u8* page, u32 s) const {
    bo::PutLE32(page + kExtraCountAt, m_ExtraPairs[s] & 0xFFFFu);
    const u32 room = (m_MainBytes - kExtraPairsAt) / kFieldBytes;
    for (u32 j = 0; j < m_ExtraPairs[s] && j < room; ++j)
        PutBlock(page + kExtraPairsAt + kFieldBytes * j, s,
                 u64{m_DevBlocks} - m_FreeBlocks + 2 * j);
}

void BBMgr_Skip_Partition_Table::StoreSectorCode(u8* page, u32 sector) const {
    u8 message[kSectorBytes + kCodedSpare];
    u8* spare = page + m_MainBytes + kSectorSpare * sector;
    std::memcpy(message, page + kSectorBytes * sector, kSectorBytes);
    std::memcpy(message + kSectorBytes, spare, kCodedSpare);
    bch_compute_checks_len(message, sizeof message, spare + kCodedSpare);
    static_assert(kCodedSpare + kCodeBytes == kSectorSpare);
}

int BBMgr_Skip_Partition_Table::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data,
                                            ImagePageInfo& window) {
    const u32 T = TableStart();
    const u32 lastBlocksFrom =
        kTableEvenPages - 3 * (m_PagesPerBlock / 2);  // even pages of T + 6, 7
    const bool lastPair = block >= T + 6 && block < T + kTableBlocks;
    if (block < T || block >= T + kTableBlocks || (lastPair && page / 2 >= lastBlocksFrom))
        return BadBlockMgr::PageDataGet(block, page, mode, data, window);
    u8* image = nullptr;
    const int result = ImagePageGet(block, page, image, window);
    mode = DATA_MODE_PER_SOCKET;
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        u8* buf = m_pPageBuf[s];
        std::memcpy(buf, image, m_PageBytes);
        data[s] = buf;
        if (page % 2 != 0) {
            StoreSectorCode(buf, 0);
            continue;
        }
        PatchEvenPage(buf, s, block, page);
        if (lastPair && page / 2 + 1 == lastBlocksFrom) {
            PutExtraPairs(buf, s);
            for (u32 k = 0; k < m_MainBytes / kSectorBytes; ++k) StoreSectorCode(buf, k);
        } else {
            for (u32 k : kEvenPageSectors) StoreSectorCode(buf, k);
        }
    }
    return result;
}

BB_SCHEME_CONSTRUCT(BBMgr_Skip_Partition_Table)
BB_SCHEME_REGISTER(BBMgr_Skip_Partition_Table, "Skip in Partitions with Table", 0xB7,
                   "BBMgr_Skip_Partition_Table", BBMgr_Skip_Partition_Table::Construct)
