#include "bbm/schemes/BBMgr_Skip_MX51.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "ByteOrder.h"
#include "bbm/BBSchemeFile.h"
#include "bbm/ProductSkip.h"
#include "bbm/codec/ControllerBch.h"
#include "bbm/core/QmpPartitions.h"
#include "platform/ose/ose.h"

namespace {

constexpr const char* kFile = "BBMgr_Skip_MX51";
constexpr u32 kMainBytes = 4096;
constexpr u32 kSpareBytes = 224;
constexpr u32 kSectorBytes = 538;  // 512 data, 12 further bytes, 14 BCH bytes
constexpr u32 kCoveredBytes = 524;

constexpr u32 kDpsSignature = 0x400DB1B1;
constexpr u32 kDpsFirstEntry = 96;
constexpr u32 kDpsEntryBytes = 48;
constexpr u32 kDpsSpareFrom = 513;  // entries from here step over sector 0's tail
constexpr u32 kDpsSpareStep = 26;
constexpr u32 kDpsKindAt = 4;
constexpr u32 kDpsBlockAt = 8;
constexpr u32 kNoEntry = 255;

// Fields of the boot copy's page 0 filled in per socket.
constexpr u8 kField40[4] = {0x02, 0x00, 0x00, 0xCB};
constexpr u32 kFieldStartBlockAt = 52;
constexpr u32 kFieldOneAt[2] = {56, 60};
constexpr u32 kFieldBadCountAt = 68;

constexpr u8 kBadt[4] = {'B', 'A', 'D', 'T'};
constexpr u32 kListCountAt = 4;
constexpr u32 kListEntriesAt = 8;

constexpr u32 kWorkSpaceBytes = 5 * BBMgr_Skip_MX51::kBootCopyBytes;

}  // namespace

BBMgr_Skip_MX51::BBMgr_Skip_MX51(const ConstructionRecord& record)
    : BBMgr_Skip(record),
      m_pWorkSpace(nullptr),
      m_DpsOffset{},
      m_DpsKind{},
      m_DpsBlock{},
      m_ListBlock(kNoBlock) {
    ose::dbgprintf("page pattern: %d + %d\n", static_cast<int>(m_MainBytes),
                   static_cast<int>(m_SpareBytes));
    u32 offset = 0;
    if (m_pProgAPI == nullptr || !m_pProgAPI->SFValueGet("Bad Block Marker Offset", &offset))
        return;
    static constexpr u32 kOverride[4] = {0, kNoBlock, 96, 183};
    if (offset >= 4 || kOverride[offset] == kNoBlock) return;
    if (m_MainWords != kMainBytes)
        ReportError(ERR_RUNTIME, __LINE__, kFile, "Invalid setting for \"BB Marker Offset\"");
    m_MarkOffsetOverride = kOverride[offset];
}

BBMgr_Skip_MX51::~BBMgr_Skip_MX51() {
    ose::dbgprintf("BBMgr_Skip_MX51: dtor\n");
}

void BBMgr_Skip_MX51::ECC_Skip_MX51_14BYTE(const u8* data, u8* out) {
    Imx51BchEncode(kImx51Bch14, data, out);
    out[14] = out[15] = 0;
}

u32 BBMgr_Skip_MX51::GetWordOutOfWorkspace(u32 offset) const {
    return bo::GetLE32(m_pWorkSpace + offset);
}

void BBMgr_Skip_MX51::PutWordIntoWorkspace(u32 offset, u32 value) {
    bo::PutLE32(m_pWorkSpace + offset, value);
}

void BBMgr_Skip_MX51::CompareWordOutOfWorkspace(u32 value, u32 offset) {
    if (GetWordOutOfWorkspace(offset) == value) return;
    LogPost("Wrong DPS Signature in data file");
    ose::dbgprintf("Wrong DPS Signature.\n");
    m_pProgAPI->HostErrorReport(ERR_ADDR_RANGE, __LINE__, kFile, nullptr);
}

u8* BBMgr_Skip_MX51::BootCopy(u32 s) const {
    return m_pWorkSpace + kBootCopyBytes * (1 + s);
}

// ---------------------------------------------------------------------------
// Initialize

void BBMgr_Skip_MX51::Initialize() {
    FlashProgAPI& host = *m_pProgAPI;
    BadBlockMgr::Initialize();
    if (m_MainBytes != kMainBytes || m_SpareBytes != kSpareBytes) {
        ose::dbgprintf("BBM Skip_MX51 only support device with 4096 + 224 bytes page size.\n");
        host.HostErrorReport(ERR_ADDR_RANGE, __LINE__, kFile, nullptr);
    }
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (!m_pBlockMap.Array(s).Allocate(host, m_DevBlocks))
            ReportError(ERR_RUNTIME, __LINE__, kFile, "No Enough memory allocated\n");
        std::memset(m_pBlockMap[s], 0xFF, m_DevBlocks * 4);
    }
    const u64 first = u64{m_DevBlocks} > u64{m_BlkBadMax} + 3 ? m_DevBlocks - m_BlkBadMax - 3 : 0;
    for (u64 b = first; b + 5 <= m_DevBlocks; ++b) host.BlockEnableSet(1, static_cast<u32>(b), 0);
    for (u32 b = m_DevBlocks - 3; b < m_DevBlocks; ++b) host.BlockEnableSet(1, b, 1);
    host.BlockEnableCommit();
    ReadBootCopy();
    ParseDps();
    BuildMarkList();
    if (!m_pPage.Allocate(host, m_PageBytes))
        ReportError(ERR_RUNTIME, __LINE__, kFile, "No Enough memory allocated\n");
}

// The image's copy of the first four pages of block DevBlocks - 4, in the host's work
// space, which also holds a patched copy per socket.
void BBMgr_Skip_MX51::ReadBootCopy() {
    void* area = nullptr;
    const u32 bytes = m_pProgAPI->WorkSpaceGet(&area);
    if (area == nullptr || bytes < kWorkSpaceBytes)
        ReportError(ERR_WORKSPACE, __LINE__, kFile,
                    "Work Space not large enough, check Database !!!");
    m_pWorkSpace = static_cast<u8*>(area);
    std::memset(m_pWorkSpace, 0xFF, kBootCopyBytes);
    const u64 at = u64{m_DevBlocks - kBootBlocks} * m_PagesPerBlock * m_PageBytesImage;
    m_pProgAPI->ImageBufGet(at, m_pWorkSpace, kBootCopyBytes);
    CompareWordOutOfWorkspace(kDpsSignature, 0);
}

// Entry block numbers come from the image: one beyond the device would be translated
// through memory the maps do not have.
void BBMgr_Skip_MX51::ParseDps() {
    m_ListBlock = kNoBlock;
    for (u32 k = 0; k < kDpsEntries; ++k) {
        u32 h = kDpsFirstEntry + kDpsEntryBytes * k;
        if (h >= kDpsSpareFrom) h += kDpsSpareStep;
        m_DpsOffset[k] = h;
        m_DpsKind[k] = GetWordOutOfWorkspace(h + kDpsKindAt);
        u32 block = GetWordOutOfWorkspace(h + kDpsBlockAt);
        if (k > 0 && block == 0 && m_DpsBlock[k - 1] != 0) block = m_DpsBlock[k - 1];
        m_DpsBlock[k] = block;
        if (m_DpsKind[k] == kNoEntry) continue;
        if (block >= m_DevBlocks) {
            LogPost("Wrong DPS Signature in data file");
            m_pProgAPI->HostErrorReport(ERR_ADDR_RANGE, __LINE__, kFile, nullptr);
        }
        if (k + 1 < kDpsEntries) m_ListBlock = block;
    }
}

void BBMgr_Skip_MX51::BuildMarkList() {
    FlashProgAPI& host = *m_pProgAPI;
    if (!m_pSpecialBBMark.Allocate(host, kMarkEntries))
        ReportError(ERR_RUNTIME, __LINE__, kFile, "No Enough memory allocated\n");
    u16* marks = m_pSpecialBBMark.get();
    std::memset(marks, 0, kMarkEntries * 2);
    marks[kMarkEntries - 1] = qmp::kMarkEnd;
    u32 valid = 0, offset = 0;
    host.SFValueGet("Special BB Mark Valid", &valid);
    host.SFValueGet("Bad Block Marker Offset", &offset);
    u16 code = 0;
    u32 smallMain = 0;
    if (m_BytesPerWord == 1) {
        code = qmp::kMarkLowByte;
        smallMain = 512;
    } else if (m_BytesPerWord == 2) {
        code = qmp::kMarkWord;
        smallMain = 256;
    } else {
        ReportError(ERR_RUNTIME, __LINE__, kFile, "device data width specified neither 16 nor 8!?");
    }
    marks[0] = code;
    if (m_MainWords == smallMain) marks[5] = code;
    // The end code stays where it is.
    if (valid != 0 && offset + 1 < kMarkEntries) marks[offset] = code;
}

// ---------------------------------------------------------------------------
// Mapping and the boot copies

void BBMgr_Skip_MX51::NewDevicesNotify() {
    BadBlockMgr::NewDevicesNotify();
    if (m_pWorkSpace == nullptr) return;
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) std::memcpy(BootCopy(s), m_pWorkSpace, kBootCopyBytes);
}

static_assert(BBMgr_Skip_MX51::kNoBlock == productskip::kNoBlock);

void BBMgr_Skip_MX51::MapSocket(u32 s) {
    u32* map = m_pBlockMap[s];
    std::memset(map, 0xFF, m_DevBlocks * 4);
    const u32 skipped = m_DevBlocks > m_BlkBadMax ? m_DevBlocks - m_BlkBadMax : 0;
    u32 highestData = 0;
    bool anyData = false;
    for (u32 logical = 0; logical < skipped; ++logical) {
        const u64 device = SkipTranslateSocket(s, logical, 0);
        if (device >= m_DevBlocks) continue;
        map[logical] = static_cast<u32>(device);
        if (!m_pProgAPI->BlockEnableGet(1, logical)) continue;
        if (!anyData || device > highestData) highestData = static_cast<u32>(device);
        anyData = true;
    }
    // The boot blocks downwards from the device end: from its own number, down by the
    // socket's bad blocks between the candidate and the top, until none is passed.
    for (u32 logical = m_DevBlocks - kBootBlocks; logical < m_DevBlocks; ++logical)
        map[logical] = productskip::TopDownBlock(*this, s, logical);
    // A boot block on a block that receives the image's data would overwrite it.
    u32 lowest = kNoBlock;
    for (u32 b = m_DevBlocks - kBootBlocks; b < m_DevBlocks; ++b) lowest = std::min(lowest, map[b]);
    bool unplaced = false;
    for (u32 b = m_DevBlocks - kBootBlocks; b < m_DevBlocks; ++b) unplaced |= map[b] == kNoBlock;
    if (unplaced || (anyData && lowest <= highestData)) {
        char line[80];
        std::snprintf(line, sizeof line, "Boot blocks would overwrite data on SKT%d",
                      static_cast<int>(SocketNumChange(s + 1)));
        LogPost(line);
        m_pProgAPI->SocketFailSet(AlgorithmTypes::DEV_OP_READ, 1u << s, 0, 1);
        for (u32 b = m_DevBlocks - kBootBlocks; b < m_DevBlocks; ++b) map[b] = kNoBlock;
    }
}

void BBMgr_Skip_MX51::PatchBootCopy(u32 s) {
    u8* page = BootCopy(s);
    const u32* map = m_pBlockMap[s];
    std::memcpy(page + 40, kField40, sizeof kField40);
    const u64 start = u64{m_DevBlocks} - m_BlkBadMax - kBootBlocks;
    bo::PutLE32(page + kFieldStartBlockAt, start < m_DevBlocks ? map[start] : kNoBlock);
    for (u32 at : kFieldOneAt) bo::PutLE32(page + at, 1);
    bo::PutLE32(page + kFieldBadCountAt, m_BadBlocksListed[s]);
    for (u32 k = 0; k < kDpsEntries; ++k)
        if (m_DpsKind[k] != kNoEntry)
            bo::PutLE32(page + m_DpsOffset[k] + kDpsBlockAt, map[m_DpsBlock[k]]);
    u8 code[16];
    for (u32 sector = 0; sector < 2; ++sector) {
        u8* at = page + kSectorBytes * sector;
        ECC_Skip_MX51_14BYTE(at, code);
        std::memcpy(at + kCoveredBytes, code, kSectorBytes - kCoveredBytes);
    }
}

int BBMgr_Skip_MX51::BadBlocksReadNotify() {
    const int result = BadBlockMgr::BadBlocksReadNotify();
    if (result != 0) return result;
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        MapSocket(s);
        PatchBootCopy(s);
    }
    return 0;
}

void BBMgr_Skip_MX51::BlockNumTranslate(u32 logical, u32* device) {
    if (logical >= m_DevBlocks)
        m_pProgAPI->HostErrorReport(ERR_ADDR_RANGE, __LINE__, kFile, nullptr);
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) device[s] = m_pBlockMap[s][logical];
}

u32 BBMgr_Skip_MX51::NumBlocksProgGet() {
    return m_DevBlocks;
}

int BBMgr_Skip_MX51::HasSpecialBBmark() {
    return 1;
}

u16* BBMgr_Skip_MX51::GetSpecialBBmark() {
    return m_pSpecialBBMark.get();
}

// ---------------------------------------------------------------------------
// Page data

void BBMgr_Skip_MX51::WriteListPage(u32 s, u8* buffer) {
    const u32 count = m_BadBlocksListed[s];
    char line[80];
    if (std::memcmp(buffer, kBadt, sizeof kBadt) != 0) {
        std::snprintf(line, sizeof line, "BBT Signature is not correct in SKT%d",
                      static_cast<int>(SocketNumChange(s + 1)));
        LogPost(line);
        m_pProgAPI->SocketFailSet(AlgorithmTypes::DEV_OP_READ, 1u << s, 0, 1);
        return;
    }
    if (count > kListEntriesMax) {
        std::snprintf(line, sizeof line, "Too many bad blocks (%d) for the BADT list on SKT%d",
                      static_cast<int>(count), static_cast<int>(SocketNumChange(s + 1)));
        LogPost(line);
        m_pProgAPI->SocketFailSet(AlgorithmTypes::DEV_OP_READ, 1u << s, 0, 1);
        return;
    }
    bo::PutLE32(buffer + kListCountAt, count);
    for (u32 i = 0; i < count; ++i)
        bo::PutLE32(buffer + kListEntriesAt + 4 * i, m_pBadBlockList[s][i].Block);
    u8 code[16];
    ECC_Skip_MX51_14BYTE(buffer, code);
    std::memcpy(buffer + kCoveredBytes, code, kSectorBytes - kCoveredBytes);
}

int BBMgr_Skip_MX51::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data,
                                 ImagePageInfo& window) {
    BadBlockMgr::PageDataGet(block, page, mode, data, window);
    if (block + kBootBlocks >= m_DevBlocks) {
        if (page < kBootPages) {
            mode = DATA_MODE_PER_SOCKET;
            for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = BootCopy(s) + m_PageBytes * page;
        }
    } else if (block == m_ListBlock && page == 0) {
        mode = DATA_MODE_PER_SOCKET;
        const u8* image = data[0];
        for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
            std::memcpy(m_pPage[s], image, m_PageBytes);
            data[s] = m_pPage[s];
            if (m_BadBlocksListed[s] != 0) WriteListPage(s, m_pPage[s]);
        }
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

int BBMgr_Skip_MX51::PageDataGetRead(u32 block, u32 page, u8*& data, ImagePageInfo& window) {
    return ImagePageGet(block, page, data, window);
}

BB_SCHEME_CONSTRUCT(BBMgr_Skip_MX51)
BB_SCHEME_REGISTER(BBMgr_Skip_MX51, "Skip_MX51", 0xB1, "BBMgr_Skip_MX51",
                   BBMgr_Skip_MX51::Construct)
