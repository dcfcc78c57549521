// "Pellory RBA style": a reserved block area (RBA) at the top of the device gives every
// bad block of a socket a replacement, counted down from the next block of the reserved
// area. Block 0 of every device carries a header (page 0) and the replacement table
// (page 30 on 512-byte pages, page 63 on 2048-byte pages), each in a 512-byte sector
// protected by a Hamming-type ECC word and a CRC byte in its spare slice. A later job
// can read the table back instead of scanning bad-block marks.
//
// Spare byte 0 of a protected slice is written 0x00; on page 0 that is the byte a
// factory-mark scan looks at, so such a scan finds block 0 marked bad afterwards. The
// boot loader's layout fixes the byte; later jobs read the table ("bad block detection").
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "ByteOrder.h"
#include "bbm/BBSchemeFile.h"
#include "bbm/codec/Crc.h"
#include "bbm/codec/HammingEcc.h"
#include "bbm/core/ReservedArea.h"
#include "framework/LM_Phapi.h"
#include "platform/ose/ose.h"

namespace {

constexpr const char* kFile = "BBMgr_Pellory_RBA.cpp";

constexpr const char* kOptMaker = "Pel: Manufactory ID";
constexpr const char* kOptDevice = "Pel: Device ID";
constexpr const char* kOptReserved = "Pel: Number of Reserved blocks";
constexpr const char* kOptNext = "Pel: Next Block of Reserved Area";
constexpr const char* kOptSwap = "Pel: Data Swap Mode";
constexpr const char* kOptMaxBitsBlock = "Max Error Bits Per Block";
constexpr const char* kOptNoBitsStart = "No Error Bits Area: Start Block";
constexpr const char* kOptNoBitsCount = "No Error Bits Area: Num Blocks";

constexpr u32 kEnableProgVerifyRead = 1;
constexpr u8 kErased = 0xFF;

// Byte orders of "Pel: Data Swap Mode" for every 32-bit field.
enum SwapMode : u32 { kSwapHalves = 1, kLittleEndian = 2 };

// Header fields of page 0 (offsets in the page).
constexpr u32 kHdrIds = 0x44;
constexpr u32 kHdrWordsPerBlock = 0x48;
constexpr u32 kHdrWordsPerDevice = 0x4C;
constexpr u32 kHdrMaxBad = 0x68;
constexpr u32 kHdrTableAddress = 0x6C;
constexpr u32 kHdrMainBytes = 0x84;
constexpr u32 kHeaderFields[] = {kHdrIds,    kHdrWordsPerBlock, kHdrWordsPerDevice,
                                 kHdrMaxBad, kHdrTableAddress,  kHdrMainBytes};
constexpr u32 kFieldBytes = 4;
constexpr u32 kTableAddressMask = 0x00FFFFFF;

// The sector code: 512 data bytes, a 16-byte spare slice.
constexpr u32 kSectorBytes = 512;
constexpr u32 kSliceBytes = 16;
constexpr u32 kSliceCrc = 1;  // three copies at 1, 2, 3
constexpr u32 kSliceEcc = 4;  // three little-endian copies at 4, 8, 12
constexpr u32 kCopies = 3;

// Where header and table live, by main bytes per page.
struct PelloryLayout {
    u32 mainBytes;
    u32 tablePage;
    u32 tableOffset;   // byte of the first entry in the table page
    u32 tableAddress;  // the same place counted over main bytes of block 0
    u32 tableSector;   // the protected sector of the table page
};
constexpr PelloryLayout kLayouts[] = {
    {512, 30, 0, 0x3C00, 0},
    {2048, 63, 1024, 0x1FC00, 2},
};
constexpr u32 kHeaderPage = 0;
constexpr u32 kHeaderSector = 0;
// Entries a table read back is searched for.
constexpr u32 kReadBackEntries = 64;
constexpr u32 kEntryBytes = 4;

void PutField(u32 mode, u8* p, u32 v) {
    switch (mode) {
        case kSwapHalves:
            bo::PutLE16(p, static_cast<u16>(v >> 16));
            bo::PutLE16(p + 2, static_cast<u16>(v));
            break;
        case kLittleEndian:
            bo::PutLE32(p, v);
            break;
        default:
            bo::PutBE32(p, v);
            break;
    }
}

u32 GetField(u32 mode, const u8* p) {
    switch (mode) {
        case kSwapHalves:
            return u32{bo::GetLE16(p)} << 16 | bo::GetLE16(p + 2);
        case kLittleEndian:
            return bo::GetLE32(p);
        default:
            return bo::GetBE32(p);
    }
}

// The sector as the code sees it: the bytes of every aligned group of four reversed.
void WordReversed(const u8* sector, u8* out) {
    for (u32 i = 0; i < kSectorBytes; ++i) out[i] = sector[i ^ 3u];
}

// The 24-bit line and column code of 512 bytes and the low byte of the CRC-16/CCITT
// (reflected, start 0xFFFF, no final XOR). In the ECC word, bits 0-2 are the column
// parities of the odd halves (bit index with bit j set), bits 3-11 the line parities of
// the bytes whose index has bit k set, bits 16-18 and 19-27 the same over the
// complementary halves; bits 12-15 and 28-31 are 0.
void GenerateECCandCRC_512(const u8* data, u32* ecc, u8* crc) {
    *crc = static_cast<u8>(kCrc16CcittReflected.Compute(data, kSectorBytes));
    constexpr u32 kAddressBits = 9;
    const u32 pairs = HammingParityPairs(data, kSectorBytes, kAddressBits);
    u32 word = 0;
    for (u32 k = 0; k < kAddressBits; ++k) {
        word |= ((pairs >> (2 * k + 1)) & 1u) << (3 + k);
        word |= ((pairs >> (2 * k)) & 1u) << (19 + k);
    }
    for (u32 j = 0; j < 3; ++j) {
        const u32 bit = 2 * (kAddressBits + j);
        word |= ((pairs >> (bit + 1)) & 1u) << j;
        word |= ((pairs >> bit) & 1u) << (16 + j);
    }
    *ecc = word;
}

}  // namespace

class BBMgrPelloryRBA : public BadBlockMgr {
  public:
    BBMgrPelloryRBA(const ConstructionRecord& record)
        : BadBlockMgr(record),
          m_ReservedBlocks(record.BlkBadMax),
          m_NextReserved(record.DevBlocks) {
        ose::dbgprintf("BBMgrPelloryRBA: ctor\n");
    }
    ~BBMgrPelloryRBA() override { ose::dbgprintf("BBMgrPelloryRBA: dtor\n"); }

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);

    void Initialize() override;
    void BlockNumTranslate(u32 logical, u32* device) override;
    u32 NumBlocksProgGet() override;
    u32 NumBlocksReadGet() override { return NumBlocksProgGet(); }
    int PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data,
                    ImagePageInfo& window) override;
    int PageDataGetRead(u32 block, u32 page, u8*& data, ImagePageInfo& window) override;
    int BadBlocksReadNotify() override;
    int BB_QueryStyle() override { return BBMARK_TABLE; }
    int BB_InitialHandleBBMark() override;
    int BB_TableQueryPage(int n, int& block, int& page) override;
    int BB_TableAnalyzeResult(int n, u16** data) override;
    int BB_TableGetNumPages() override { return m_pLayout != nullptr ? 1 : 0; }
    int BB_GetBadBlockInfo(u8* info) override;
    int ErrorBitsAllowedPerSector(int block) override;
    int TotallyErrorBitsAllowedInBlock(int) override { return m_MaxErrorBitsPerBlock; }
    // The work of the two-argument form; the third value is not used.
    virtual void BlockNumTranslate(u32 logical, u32* device, u32 unused);

  private:
    void ReadOptions();
    void TakeBuffers();
    // Replacements of socket s's listed blocks; false when they do not fit.
    bool AssignReplacements(u32 s, char* msg, u32 msgSize);
    void BuildTableImage(u32 s);
    void BuildPage(u32 s, u32 page, const u8* image);
    void ProtectSector(u8* page, u32 sector) const;
    bool SliceVerifies(const u8* page, u32 sector) const;
    // Replacements available below m_NextReserved without leaving the reserved area.
    u32 UsableReplacements() const;
    // Entries the table page holds in its main area.
    u32 TableCapacity() const;
    u32 ResolveSocket(u32 s, u32 logical) const;

    u32 m_MakerID = 0xFF;
    u32 m_DeviceID = 0xFF;
    u32 m_ReservedBlocks;
    u32 m_NextReserved;
    u32 m_SwapMode = kLittleEndian;
    int m_MaxErrorBitsPerBlock = -1;
    u32 m_NoErrorStart = 0;
    u32 m_NoErrorCount = 0;
    u32 m_TableAddress = 0;
    const PelloryLayout* m_pLayout = nullptr;  // null: no generated pages on this page size

    rba::HostBlock m_TableImage[MAX_SOCKET_NUM];  // header fields in place, one page
    rba::HostBlock m_Entries[MAX_SOCKET_NUM];     // encoded entries, one per reserved block
    rba::HostBlock m_PageBuffer[MAX_SOCKET_NUM];  // the generated page
    u32 m_EntryCount[MAX_SOCKET_NUM] = {};        // 0 for a refused socket
    int m_TableRead[MAX_SOCKET_NUM] = {-1, -1, -1, -1};
    rba::HostBlock m_BadBlockInfo;  // read-back: bit s of byte b = socket s's table lists b
};

void BBMgrPelloryRBA::Initialize() {
    BadBlockMgr::Initialize();
    ReadOptions();
    char line[200];
    std::snprintf(line, sizeof line, "Only #%d error-bits allowed at maximum per block\n",
                  m_MaxErrorBitsPerBlock);
    MgrLogMsg(line, sizeof line);
    std::snprintf(line, sizeof line, "#%u Block(s) from #%u DO NOT allow error-bits\n",
                  m_NoErrorCount, m_NoErrorStart);
    MgrLogMsg(line, sizeof line);

    m_pLayout = nullptr;
    m_TableAddress = 0;
    for (const PelloryLayout& l : kLayouts)
        if (l.mainBytes == m_MainBytes && l.tablePage < m_PagesPerBlock) m_pLayout = &l;
    if (m_pLayout != nullptr) m_TableAddress = m_pLayout->tableAddress;

    rba::EnableRange(*m_pProgAPI, kEnableProgVerifyRead, m_DevBlocks - m_ReservedBlocks,
                     m_DevBlocks, false);
    m_pProgAPI->BlockEnableCommit();
    TakeBuffers();
}

void BBMgrPelloryRBA::ReadOptions() {
    struct Required {
        const char* name;
        u32* value;
        const char* missing;
    };
    const Required required[] = {
        {kOptMaker, &m_MakerID, "Missed Special Feature 'Pel: Manufactory ID'"},
        {kOptDevice, &m_DeviceID, "Missed Special Feature 'Pel: Device ID'"},
        {kOptReserved, &m_ReservedBlocks,
         "Missed Special Feature 'Pel: Number of Reserved blocks'"},
    };
    for (const Required& r : required)
        if (!m_pProgAPI->SFValueGet(r.name, r.value))
            ReportError(ERR_RUNTIME, __LINE__, kFile, r.missing);
    if (m_ReservedBlocks > m_DevBlocks)
        ReportError(ERR_RUNTIME, __LINE__, kFile,
                    "the value of 'Pel: Number of Reserved blocks' is over range!");
    m_pProgAPI->SFValueGet(kOptNext, &m_NextReserved);
    // Replacements are counted down from the block below this one: above the device
    // they would name blocks that do not exist.
    if (m_NextReserved > m_DevBlocks)
        ReportError(ERR_RUNTIME, __LINE__, kFile,
                    "the value of 'Pel: Next Block of Reserved Area' is over range!");
    m_pProgAPI->SFValueGet(kOptSwap, &m_SwapMode);
    u32 v = static_cast<u32>(m_MaxErrorBitsPerBlock);
    m_pProgAPI->SFValueGet(kOptMaxBitsBlock, &v);
    m_MaxErrorBitsPerBlock = static_cast<int>(v);
    m_pProgAPI->SFValueGet(kOptNoBitsStart, &m_NoErrorStart);
    m_pProgAPI->SFValueGet(kOptNoBitsCount, &m_NoErrorCount);
}

void BBMgrPelloryRBA::TakeBuffers() {
    const u32 entryBytes = std::max(1u, m_ReservedBlocks) * kEntryBytes;
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (!m_Entries[s].Take(m_pProgAPI, entryBytes, kErased) ||
            !m_TableImage[s].Take(m_pProgAPI, m_PageBytes, kErased))
            ReportError(ERR_RUNTIME, __LINE__, kFile, "No Enough memory allocated\n");
        if (m_PageBuffer[s].Empty() && !m_PageBuffer[s].Take(m_pProgAPI, m_PageBytes, kErased))
            ReportError(ERR_RUNTIME, __LINE__, kFile, "No Enough memory allocated\n");
        m_EntryCount[s] = 0;
    }
    if (m_BadBlockInfo.Empty() && !m_BadBlockInfo.Take(m_pProgAPI, m_DevBlocks, 0))
        ReportError(ERR_ASSERT, __LINE__, kFile, "assert failed: m_BadBlockInfo_p");
}

u32 BBMgrPelloryRBA::NumBlocksProgGet() {
    return std::min(m_DataBlocks, m_DevBlocks - m_ReservedBlocks);
}

u32 BBMgrPelloryRBA::UsableReplacements() const {
    const u32 first = m_DevBlocks - m_ReservedBlocks;
    return m_NextReserved > first ? m_NextReserved - first : 0;
}

u32 BBMgrPelloryRBA::TableCapacity() const {
    if (m_pLayout == nullptr) return ~0u;
    return (m_MainBytes - m_pLayout->tableOffset) / kEntryBytes;
}

// A listed block b gets next - n, n the number of listed blocks at or below b: the
// lowest bad block takes the block below the next block of the reserved area. Only the
// reserved area below that next block serves: a replacement never lands in image data.
bool BBMgrPelloryRBA::AssignReplacements(u32 s, char* msg, u32 msgSize) {
    const u32 count = rba::ListedCount(*this, s);
    const u32 shown = SocketNumChange(s + 1);
    if (count > m_ReservedBlocks || count > UsableReplacements()) {
        std::snprintf(msg, msgSize, "Found too many bad blocks: %u, on DUT%u, max allowed is %u \n",
                      count, shown, std::min(m_ReservedBlocks, UsableReplacements()));
        return false;
    }
    if (count > TableCapacity()) {
        std::snprintf(msg, msgSize,
                      "Found too many bad blocks: %u, on DUT%u, the table holds %u \n", count,
                      shown, TableCapacity());
        return false;
    }
    u32* entries = m_Entries[s].Words32();
    for (u32 j = 0; j < count; ++j) {
        const u32 b = m_pBadBlockList[s][j].Block;
        u32 rank = 0;
        for (u32 k = 0; k < count; ++k) rank += m_pBadBlockList[s][k].Block <= b;
        entries[j] = (b & 0xFFFFu) << 16 | ((m_NextReserved - rank) & 0xFFFFu);
    }
    m_EntryCount[s] = count;
    // Every listed block must reach a good block through its replacements; a chain
    // that comes back to a listed block (a block that is its own replacement, with the
    // next block moved down) leaves the data nowhere.
    for (u32 j = 0; j < count; ++j)
        if (ResolveSocket(s, m_pBadBlockList[s][j].Block) >= m_DevBlocks) {
            m_EntryCount[s] = 0;
            std::snprintf(msg, msgSize, "No good replacement for block %u on DUT%u \n",
                          m_pBadBlockList[s][j].Block, shown);
            return false;
        }
    return true;
}

void BBMgrPelloryRBA::BuildTableImage(u32 s) {
    u8* t = m_TableImage[s].Bytes();
    std::memset(t, kErased, m_PageBytes);
    const u32 values[] = {
        (m_MakerID & 0xFFu) | (m_DeviceID & 0xFFu) << 8,
        m_MainWords * m_PagesPerBlock,
        m_DevBlocks * m_MainWords * m_PagesPerBlock,
        m_BlkBadMax,
        m_TableAddress & kTableAddressMask,
        m_MainBytes,
    };
    for (u32 i = 0; i < std::size(kHeaderFields); ++i)
        PutField(m_SwapMode, t + kHeaderFields[i], values[i]);
}

int BBMgrPelloryRBA::BadBlocksReadNotify() {
    // Nothing of an earlier set of devices survives: a socket refused below keeps the
    // identity translation and gets no table.
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) m_EntryCount[s] = 0;
    int result = BadBlockMgr::BadBlocksReadNotify();
    if (result != 0) return result;
    const u16 active = ActiveDUTMaskGet();
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (!(active & (1u << s))) continue;
        char msg[128];
        if (!AssignReplacements(s, msg, sizeof msg)) {
            if (!RejectSocket(s, msg)) result = 1;
            continue;
        }
        BuildTableImage(s);
    }
    return result;
}

u32 BBMgrPelloryRBA::ResolveSocket(u32 s, u32 logical) const {
    const u32* entries = m_Entries[s].Words32();
    const u32 count = m_EntryCount[s];
    u32 block = logical;
    // Each step moves to a replacement; more steps than entries means a loop.
    for (u32 steps = 0; steps <= count; ++steps) {
        u32 k = 0;
        while (k < count && (entries[k] >> 16) != block) ++k;
        if (k == count) return block;
        block = entries[k] & 0xFFFFu;
    }
    return m_DevBlocks;
}

void BBMgrPelloryRBA::BlockNumTranslate(u32 logical, u32* device) {
    BlockNumTranslate(logical, device, 0);
}

void BBMgrPelloryRBA::BlockNumTranslate(u32 logical, u32* device, u32) {
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        device[s] = ResolveSocket(s, logical);
        if (device[s] >= m_DevBlocks) ReportError(ERR_ADDR_RANGE, __LINE__, kFile, nullptr);
    }
}

void BBMgrPelloryRBA::ProtectSector(u8* page, u32 sector) const {
    u8 input[kSectorBytes];
    WordReversed(page + sector * kSectorBytes, input);
    u32 ecc = 0;
    u8 crc = 0;
    GenerateECCandCRC_512(input, &ecc, &crc);
    u8* slice = page + m_MainBytes + sector * kSliceBytes;
    slice[0] = 0x00;
    for (u32 c = 0; c < kCopies; ++c) {
        slice[kSliceCrc + c] = crc;
        bo::PutLE32(slice + kSliceEcc + kFieldBytes * c, ecc);
    }
}

void BBMgrPelloryRBA::BuildPage(u32 s, u32 page, const u8* image) {
    u8* out = m_PageBuffer[s].Bytes();
    std::memcpy(out, image, m_PageBytes);
    const u8* t = m_TableImage[s].Bytes();
    if (page == kHeaderPage) {
        for (u32 off : kHeaderFields) std::memcpy(out + off, t + off, kFieldBytes);
        ProtectSector(out, kHeaderSector);
        return;
    }
    const u32* entries = m_Entries[s].Words32();
    for (u32 j = 0; j < m_EntryCount[s]; ++j)
        PutField(m_SwapMode, out + m_pLayout->tableOffset + kEntryBytes * j, entries[j]);
    ProtectSector(out, m_pLayout->tableSector);
}

int BBMgrPelloryRBA::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data,
                                 ImagePageInfo& window) {
    if (block >= NumBlocksProgGet() || page >= m_PagesPerBlock)
        ReportError(ERR_ADDR_RANGE, __LINE__, kFile, nullptr);
    const int result = BadBlockMgr::PageDataGet(block, page, mode, data, window);
    if (block != 0 || m_pLayout == nullptr || (page != kHeaderPage && page != m_pLayout->tablePage))
        return result;
    const u8* image = data[0];
    const u16 active = ActiveDUTMaskGet();
    mode = DATA_MODE_PER_SOCKET;
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        // A refused socket (no longer in the job) gets the image page, no table.
        if (!(active & (1u << s))) {
            data[s] = const_cast<u8*>(image);
            continue;
        }
        BuildPage(s, page, image);
        data[s] = m_PageBuffer[s].Bytes();
    }
    return result;
}

int BBMgrPelloryRBA::PageDataGetRead(u32 block, u32 page, u8*& data, ImagePageInfo& window) {
    return ImagePageGet(block, page, data, window);
}

int BBMgrPelloryRBA::BB_InitialHandleBBMark() {
    for (int& r : m_TableRead) r = -1;
    m_BadBlockInfo.Fill(0);
    return 1;
}

int BBMgrPelloryRBA::BB_TableQueryPage(int n, int& block, int& page) {
    if (n != 0 || m_pLayout == nullptr) return 0;
    block = 0;
    page = static_cast<int>(m_pLayout->tablePage);
    return 1;
}

bool BBMgrPelloryRBA::SliceVerifies(const u8* page, u32 sector) const {
    u8 input[kSectorBytes];
    WordReversed(page + sector * kSectorBytes, input);
    u32 ecc = 0;
    u8 crc = 0;
    GenerateECCandCRC_512(input, &ecc, &crc);
    const u8* slice = page + m_MainBytes + sector * kSliceBytes;
    bool crcOk = false, eccOk = false;
    for (u32 c = 0; c < kCopies; ++c) {
        crcOk = crcOk || slice[kSliceCrc + c] == crc;
        eccOk = eccOk || bo::GetLE32(slice + kSliceEcc + kFieldBytes * c) == ecc;
    }
    return slice[0] == 0x00 && crcOk && eccOk;
}

// A socket's table counts as read only when its protected sector verifies: an erased
// page, a page of another layout or a damaged sector leaves the socket unread, and the
// scan falls back as the "bad block detection" option says.
int BBMgrPelloryRBA::BB_TableAnalyzeResult(int n, u16** data) {
    if (n != 0 || m_pLayout == nullptr) return 0;
    const u16 active = ActiveDUTMaskGet();
    u8* info = m_BadBlockInfo.Bytes();
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (!(active & (1u << s)) || data[s] == nullptr) continue;
        u8* t = m_TableImage[s].Bytes();
        std::memset(t, kErased, m_PageBytes);
        BBTable_Flexmemcpy(t, reinterpret_cast<const u8*>(data[s]), m_WordsPerPage,
                           static_cast<u8>(m_BusWidth));
        BBMgr_SwapEndian(t, m_PageBytes, nullptr, static_cast<u8>(m_BusWidth));
        if (!SliceVerifies(t, m_pLayout->tableSector)) continue;
        for (u32 k = 0; k < kReadBackEntries; ++k) {
            const u32 value = GetField(m_SwapMode, t + m_pLayout->tableOffset + kEntryBytes * k);
            const u32 bad = value >> 16;
            if (bad == 0xFFFFu || bad >= m_DevBlocks) continue;
            info[bad] |= static_cast<u8>(1u << s);
        }
        m_TableRead[s] = 1;
    }
    return 1;
}

int BBMgrPelloryRBA::BB_GetBadBlockInfo(u8* info) {
    if (info == nullptr) return 0;
    const u16 active = ActiveDUTMaskGet();
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s)
        if ((active & (1u << s)) && m_TableRead[s] < 0) return 0;
    std::memcpy(info, m_BadBlockInfo.Bytes(), m_DevBlocks);
    return 1;
}

int BBMgrPelloryRBA::ErrorBitsAllowedPerSector(int block) {
    const u64 b = static_cast<u32>(block);
    return b >= m_NoErrorStart && b < u64{m_NoErrorStart} + m_NoErrorCount ? 0 : -1;
}

BB_SCHEME_CONSTRUCT(BBMgrPelloryRBA)
BB_SCHEME_REGISTER(BBMgrPelloryRBA, "Pellory RBA style", 0xDE, "BBMgr_Pellory_RBA",
                   BBMgrPelloryRBA::Construct)
