#include "bbm/schemes/BBMgr_MBBS_MPF_BCH4.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "bbm/BBSchemeFile.h"
#include "bbm/codec/ControllerBch.h"
#include "bbm/schemes/BBMgr_MBBS_MPF.h"
#include "platform/ose/ose.h"

namespace {

constexpr const char* kFile = "BBMgr_MBBS_MPF_BCH4";
constexpr QmpPartitionStyle kPartitionStyle = MbbsPartitionStyle(kFile);
static_assert(Check(kPartitionStyle));

constexpr u32 kLargePageBytes = 2048;
constexpr u32 kSectorBytes = 512;
constexpr u32 kSectors = 4;
constexpr u32 kCodeBytes = kBch4m13CodeBytes;
constexpr u32 kCodeAt = 2048;                               // logical: 2048 + 8k
constexpr u32 kPhysicalSector = kSectorBytes + kCodeBytes;  // 520
constexpr u32 kTailAt = kCodeAt + kSectors * kCodeBytes;    // 2080: the same in both forms
constexpr u32 kMagicAt = 2104;
constexpr u32 kVersionAt = 2108;
constexpr u32 kTablePageBytes = 2112;

constexpr u32 kReservedDefault = 4;
constexpr u32 kGroupDefault = 3;
constexpr u32 kNoBlock = QmpPartitionTable::kNoBlock;
constexpr u8 kAllSockets = 0x0F;

}  // namespace

BBMgr_MBBS_MPF_BCH4::BBMgr_MBBS_MPF_BCH4(const ConstructionRecord& record)
    : BBMgr_Qualcomm(record),
      m_Parts(kPartitionStyle),
      m_BBSPartition(0),
      m_TableLocation(record.DevBlocks - 1),
      m_TableReserved(kReservedDefault),
      m_BlocksGroup(kGroupDefault),
      m_InitVersion(0),
      m_ResetVersion(0),
      m_BBTExist(0xF0) {}

BBMgr_MBBS_MPF_BCH4::~BBMgr_MBBS_MPF_BCH4() {
    ose::dbgprintf("BBMgr_MBBS_MPF_BCH4: dtor\n");
}

void BBMgr_MBBS_MPF_BCH4::BCH_4bits_m13(const u8* data, u8* ecc, u32 len, u32 eccLen) {
    u8 code[kCodeBytes];
    Bch4m13Encode(data, len, code);
    std::memcpy(ecc, code, std::min(eccLen, kCodeBytes));
}

void BBMgr_MBBS_MPF_BCH4::ConvertLogicPageToPhysicalPage(const u8* logic, u8* physical) {
    if (logic == nullptr || physical == nullptr)
        ReportError(ERR_RUNTIME, __LINE__, kFile,
                    "ConvertLogicPageToPhysicalPage() Parameter error");
    for (u32 k = 0; k < kSectors; ++k) {
        std::memcpy(physical + kPhysicalSector * k, logic + kSectorBytes * k, kSectorBytes);
        std::memcpy(physical + kPhysicalSector * k + kSectorBytes, logic + kCodeAt + kCodeBytes * k,
                    kCodeBytes);
    }
    std::memcpy(physical + kTailAt, logic + kTailAt, m_PageBytes - kTailAt);
}

void BBMgr_MBBS_MPF_BCH4::ConvertPhysicalPageToLogicPage(const u8* physical, u8* logic) {
    if (logic == nullptr || physical == nullptr)
        ReportError(ERR_RUNTIME, __LINE__, kFile,
                    "ConvertPhysicalPageToLogicPage() Parameter error");
    for (u32 k = 0; k < kSectors; ++k) {
        std::memcpy(logic + kSectorBytes * k, physical + kPhysicalSector * k, kSectorBytes);
        std::memcpy(logic + kCodeAt + kCodeBytes * k, physical + kPhysicalSector * k + kSectorBytes,
                    kCodeBytes);
    }
    std::memcpy(logic + kTailAt, physical + kTailAt, m_PageBytes - kTailAt);
}

// ---------------------------------------------------------------------------
// Initialize

void BBMgr_MBBS_MPF_BCH4::Initialize() {
    FlashProgAPI& host = *m_pProgAPI;
    BadBlockMgr::Initialize();
    // The table page's header lies at spare bytes 56 to 60.
    if (m_MainBytes != kLargePageBytes || m_PageBytes < kTablePageBytes)
        ReportError(ERR_RUNTIME, __LINE__, kFile, "This BBM only support large page device.");
    if (m_MainBytes * 4 < m_DevBlocks)
        ReportError(ERR_RUNTIME, __LINE__, kFile, "BBTable format is wrong.");
    m_Parts.ReadOptions(*this);
    for (u32 k = 0; k < kPartitions; ++k)
        if (m_Parts.IsPartitionUsed(k))
            ose::dbgprintf("Partition %d Start 0x%X Length 0x%X Size 0x%X\n", static_cast<int>(k),
                           static_cast<unsigned>(m_Parts.m_PartStart[k]),
                           static_cast<unsigned>(m_Parts.m_PartLength[k]),
                           static_cast<unsigned>(m_Parts.m_PartSize[k]));

    m_BBSPartition = 0;
    host.SFValueGet("ALG_MBBS: BBS 0 partition", &m_BBSPartition);
    host.BlockEnableCommit();
    ose::dbgprintf("BBS %d End block 0x%X\n", 0, static_cast<unsigned>(m_BBSPartition));
    // The boundary indexes the partition table.
    if (m_BBSPartition >= kPartitions)
        ReportError(ERR_RUNTIME, __LINE__, kFile,
                    "Invalid setting for \"ALG_MBBS: BBS 0 partition\"");

    m_BlocksGroup = kGroupDefault;
    host.SFValueGet("MBBS BCH4: Blocks Group for U-Boot", &m_BlocksGroup);
    ose::dbgprintf("MBBS BCH4: Blocks Group for U-Boot %d\n", static_cast<int>(m_BlocksGroup));
    // A group of no blocks would never advance through the area.
    if (m_BlocksGroup == 0)
        ReportError(ERR_RUNTIME, __LINE__, kFile,
                    "Invalid setting for \"MBBS BCH4: Blocks Group for U-Boot\"");
    if (m_Parts.IsPartitionUsed(m_BBSPartition) &&
        m_Parts.m_PartLength[m_BBSPartition] % m_BlocksGroup != 0)
        ReportError(ERR_RUNTIME, __LINE__, kFile, "U-Boot Size must be multiple of Blocks Group.");
    m_InitVersion = 0;
    m_ResetVersion =
        host.SFValueGet("MBBS BCH4: BB-Table Init Version", &m_InitVersion) && m_InitVersion != 0;
    ose::dbgprintf("MBBS BCH4: BB-Table Init Version %d\n", static_cast<int>(m_InitVersion));
    ose::dbgprintf("MBBS BCH4: Reset BB-Table Version %d\n", static_cast<int>(m_ResetVersion));

    m_Parts.SelectBlocks(host, m_DevBlocks);
    ReadTableOptions();
    for (u32 block : {m_DevBlocks - 1, m_DevBlocks - 2}) {
        if (host.BlockEnableGet(1, block))
            ose::dbgprintf("Warning: BBT reserved block %d may be replaced with BBT information!\n",
                           static_cast<int>(block + 1));
        host.BlockEnableSet(1, block, 1);
    }
    host.BlockEnableCommit();
    AllocateBuffers();
}

void BBMgr_MBBS_MPF_BCH4::ReadTableOptions() {
    m_TableLocation = m_DevBlocks - 1;
    m_TableReserved = kReservedDefault;
    m_pProgAPI->SFValueGet("BB-Table location", &m_TableLocation);
    m_pProgAPI->SFValueGet("BB-Table reserved block number", &m_TableReserved);
    ose::dbgprintf("BB-Table location %d\n", static_cast<int>(m_TableLocation));
    ose::dbgprintf("BB-Table reserved block number %d\n", static_cast<int>(m_TableReserved));
    if (m_TableLocation >= m_DevBlocks || u64{m_TableLocation} + 1 < m_TableReserved ||
        m_TableReserved < 2)
        ReportError(ERR_RUNTIME, __LINE__, kFile,
                    "BB-Table location or reserved block number error.");
}

void BBMgr_MBBS_MPF_BCH4::AllocateBuffers() {
    FlashProgAPI& host = *m_pProgAPI;
    m_Parts.AllocateMaps(host, m_DevBlocks);
    // A logic page already held keeps its bytes.
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        const bool flags = m_pBadFlags.Array(s).Allocate(host, m_DevBlocks);
        const bool logic = m_pLogicPage[s] != nullptr ||
                           m_pLogicPage.Array(s).AllocateFilled(host, m_PageBytes, 0xFF);
        const bool physical = m_pPhysicalPage.Array(s).Allocate(host, m_PageBytes);
        if (!flags || !logic || !physical)
            ReportError(ERR_RUNTIME, __LINE__, kFile, "Malloc is not successful.");
    }
}

// ---------------------------------------------------------------------------
// Mapping

// Every good block of a group keeps its place; a group without one ends the area.
void BBMgr_MBBS_MPF_BCH4::MapBlocks_Branch1(u32 s) {
    u32* map = m_Parts.m_pBlockMap[s];
    const u8* flags = m_pBadFlags[s];
    for (u32 k = 0; k <= m_BBSPartition; ++k) {
        if (!m_Parts.IsPartitionUsed(k)) continue;
        const u32 end = m_Parts.m_PartEnd[k];
        for (u64 first = m_Parts.m_PartStart[k]; first <= end; first += m_BlocksGroup) {
            const u64 last = std::min<u64>(end, first + m_BlocksGroup - 1);
            u32 good = 0;
            for (u64 b = first; b <= last; ++b)
                if (flags[b] == 0) map[b] = static_cast<u32>(b), ++good;
            if (good == 0) {
                m_Parts.RejectSocket(*this, s, k);
                return;
            }
        }
    }
}

void BBMgr_MBBS_MPF_BCH4::MapBlocks_Branch2(u32 s) {
    for (u32 k = m_BBSPartition + 1; k < kPartitions; ++k)
        if (m_Parts.IsPartitionUsed(k)) m_Parts.MapPartition(*this, s, k);
}

// Whether device block `device` receives data of a programmed logical block of the
// partitions on socket s.
bool BBMgr_MBBS_MPF_BCH4::HoldsData(u32 s, u32 device) const {
    const u32* map = m_Parts.m_pBlockMap[s];
    for (u32 logical = 0; logical + 2 < m_DevBlocks; ++logical)
        if (map[logical] == device && m_pProgAPI->BlockEnableGet(1, logical)) return true;
    return false;
}

void BBMgr_MBBS_MPF_BCH4::MapBlocks_BBT(u32 s) {
    u32* map = m_Parts.m_pBlockMap[s];
    map[m_DevBlocks - 1] = map[m_DevBlocks - 2] = kNoBlock;
    u32 found[2];
    u32 n = 0;
    for (u32 i = 0; i < m_TableReserved && n < 2; ++i) {
        const u32 b = m_TableLocation - i;
        if (m_pBadFlags[s][b] == 0) found[n++] = b;
    }
    const int shown = static_cast<int>(SocketNumChange(s + 1));
    if (n == 0) {
        qmp::LogPostf(*m_pProgAPI, "Not enough blocks to store BBTable on SKT %d \n", shown);
        m_pProgAPI->SocketFailSet(AlgorithmTypes::DEV_OP_READ, 1u << s, 0, 1);
        return;
    }
    // A table on a block of the partitions would overwrite the image there.
    for (u32 i = 0; i < n; ++i) {
        if (!HoldsData(s, found[i])) continue;
        qmp::LogPostf(*m_pProgAPI, "BB-Table block %d collides with data on SKT %d \n",
                      static_cast<int>(found[i]), shown);
        m_pProgAPI->SocketFailSet(AlgorithmTypes::DEV_OP_READ, 1u << s, 0, 1);
        return;
    }
    for (u32 i = 0; i < n; ++i) map[m_DevBlocks - 1 - i] = found[i];
}

void BBMgr_MBBS_MPF_BCH4::MapBlocks() {
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        m_Parts.StartMap(s, m_DevBlocks);
        u8* flags = m_pBadFlags[s];
        std::fill(flags, flags + m_DevBlocks, u8{0});
        for (u32 i = 0; i < m_BadBlocksListed[s]; ++i) {
            const u32 b = m_pBadBlockList[s][i].Block;
            if (b < m_DevBlocks) flags[b] = 1;
        }
        MapBlocks_Branch1(s);
        MapBlocks_Branch2(s);
        MapBlocks_BBT(s);
    }
}

void BBMgr_MBBS_MPF_BCH4::CreateBBT() {
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        u8* logic = m_pLogicPage[s];
        logic[kVersionAt] = static_cast<u8>(logic[kVersionAt] + 1);
        ose::dbgprintf("BBMgr_MBBS_MPF_BCH4::CreateBB dut %d BB-Table version %d\n",
                       static_cast<int>(s), logic[kVersionAt]);
        if (!(m_BBTExist & (1u << s))) {
            ose::dbgprintf("BBMgr_MBBS_MPF_BCH4::CreateBB dut %d Update BB-Table\n",
                           static_cast<int>(s));
            for (u32 b = 0; b < m_DevBlocks; ++b)
                if (m_pBadFlags[s][b] != 0) logic[b / 4] &= m_saBBMark[b % 4];
        }
        if (m_ResetVersion) logic[kVersionAt] = static_cast<u8>(m_InitVersion);
    }
}

int BBMgr_MBBS_MPF_BCH4::BadBlocksReadNotify() {
    const int result = BadBlockMgr::BadBlocksReadNotify();
    if (result != 0) return result;
    MapBlocks();
    CreateBBT();
    return 0;
}

// ---------------------------------------------------------------------------
// Programming

void BBMgr_MBBS_MPF_BCH4::BuildTablePage(u32 s, u32 copy) {
    u8* logic = m_pLogicPage[s];
    std::memcpy(logic + kMagicAt, m_sTableMagic[copy], 4);
    for (u32 k = 0; k < kSectors; ++k)
        BCH_4bits_m13(logic + kSectorBytes * k, logic + kCodeAt + kCodeBytes * k, kSectorBytes,
                      kCodeBytes);
    ConvertLogicPageToPhysicalPage(logic, m_pPhysicalPage[s]);
    BBMgr_SwapEndian(m_pPhysicalPage[s], m_PageBytes, nullptr, static_cast<u8>(m_BusWidth));
}

int BBMgr_MBBS_MPF_BCH4::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data,
                                     ImagePageInfo& window) {
    BadBlockMgr::PageDataGet(block, page, mode, data, window);
    const bool table = block + 2 >= m_DevBlocks;
    u32 device[MAX_SOCKET_NUM];
    BlockNumTranslate(block, device);
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (table && page == 0 && device[s] != kNoBlock) {
            BuildTablePage(s, m_DevBlocks - 1 - block);
            data[s] = m_pPhysicalPage[s];
        } else if (table || device[s] == kNoBlock) {
            data[s] = nullptr;
        } else {
            continue;
        }
        mode = DATA_MODE_PER_SOCKET;
    }
    return 0;
}

int BBMgr_MBBS_MPF_BCH4::PageDataGetRead(u32 block, u32 page, u8*& data, ImagePageInfo& window) {
    return ImagePageGet(block, page, data, window);
}

void BBMgr_MBBS_MPF_BCH4::BlockNumTranslate(u32 logical, u32* device) {
    m_Parts.Translate(*m_pProgAPI, logical, device);
}

u32 BBMgr_MBBS_MPF_BCH4::NumBlocksProgGet() {
    return m_DevBlocks;
}

int BBMgr_MBBS_MPF_BCH4::BBMDisturbBlankCheck() {
    return 1;
}

// ---------------------------------------------------------------------------
// Reading a table back

int BBMgr_MBBS_MPF_BCH4::BB_QueryStyle() {
    return BBMARK_TABLE;
}

void BBMgr_MBBS_MPF_BCH4::ForgetTables() {
    m_BBTExist = 0xF0;
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (m_pProgAPI->IsSocketActive(SocketNumChange(s + 1)) != 1)
            m_BBTExist = static_cast<u8>(m_BBTExist | (1u << s));
        if (m_pLogicPage[s] != nullptr) std::memset(m_pLogicPage[s], 0xFF, m_PageBytes);
        if (m_pPhysicalPage[s] != nullptr) std::memset(m_pPhysicalPage[s], 0xFF, m_PageBytes);
    }
}

int BBMgr_MBBS_MPF_BCH4::BB_InitialHandleBBMark() {
    ForgetTables();
    return 1;
}

int BBMgr_MBBS_MPF_BCH4::BB_TableGetNumPages() {
    return static_cast<int>(m_TableReserved);
}

int BBMgr_MBBS_MPF_BCH4::BB_TableQueryPage(int n, int& block, int& page) {
    if (n < 0 || static_cast<u32>(n) >= m_TableReserved) return 0;
    block = static_cast<int>(m_TableLocation - static_cast<u32>(n));
    page = 0;
    return 1;
}

// A page that is no table must not stay in the socket's buffer: a fresh socket's
// table is built on an erased page.
int BBMgr_MBBS_MPF_BCH4::BB_TableAnalyzeResult(int, u16** data) {
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (m_BBTExist & (1u << s)) continue;
        u8* physical = m_pPhysicalPage[s];
        u8* logic = m_pLogicPage[s];
        BBTable_Flexmemcpy(physical, reinterpret_cast<const u8*>(data[s]), m_WordsPerPage,
                           static_cast<u8>(m_BusWidth));
        ConvertPhysicalPageToLogicPage(physical, logic);
        BBMgr_SwapEndian(logic, m_PageBytes, nullptr, static_cast<u8>(m_BusWidth));
        if (std::memcmp(logic + kMagicAt, m_sTableMagic[0], 4) == 0 ||
            std::memcmp(logic + kMagicAt, m_sTableMagic[1], 4) == 0) {
            m_BBTExist = static_cast<u8>(m_BBTExist | (1u << s));
            ose::dbgprintf("BBMgr_MBBS_MPF_BCH4::BB_TableAnalyzeResult dut %d BB-Table found\n",
                           static_cast<int>(s));
        } else {
            std::memset(logic, 0xFF, m_PageBytes);
        }
    }
    return (m_BBTExist & kAllSockets) != kAllSockets ? 1 : 0;
}

// Only when every socket showed its table; a pair other than 11 counts bad.
int BBMgr_MBBS_MPF_BCH4::BB_GetBadBlockInfo(u8* info) {
    if (info == nullptr || (m_BBTExist & kAllSockets) != kAllSockets) return 0;
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (m_pProgAPI->IsSocketActive(SocketNumChange(s + 1)) != 1) continue;
        const u8* logic = m_pLogicPage[s];
        for (u32 b = 0; b < m_DevBlocks; ++b)
            if (((logic[b / 4] >> (2 * (b % 4))) & 3u) != 3u)
                info[b] = static_cast<u8>(info[b] | (1u << s));
    }
    return 1;
}

BB_SCHEME_CONSTRUCT(BBMgr_MBBS_MPF_BCH4)
BB_SCHEME_REGISTER(BBMgr_MBBS_MPF_BCH4, "Multi bad block scheme multi partition style", 0xF9,
                   "BBMgr_MBBS_MPF_BCH4", BBMgr_MBBS_MPF_BCH4::Construct)
