// "ADI With HiFFS System": devices prepared for the HiFFS flash file system of ADI
// processors. Blocks 0-7 are the boot area, whose boot-code blocks skip bad blocks; a
// reserved area at the top of the device starts with the HiFFS map blocks and replaces
// the bad blocks of the data area from its top downward; the map pages describe every
// reserved block with a 24-bit code.
//
// Logical numbering: boot blocks 0-7, data blocks up to the data limit (image blocks
// less the reserved count), then the map blocks; the reserved area itself starts at
// device block (device blocks - reserved count). A map entry is kept for every reserved
// block (entry = block - reserved start); every listed reserved block reads bad.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "bbm/BBSchemeFile.h"
#include "bbm/codec/HammingEcc.h"
#include "bbm/core/HiffsMapSector.h"
#include "bbm/core/ReservedArea.h"
#include "framework/LM_Phapi.h"
#include "platform/ose/ose.h"

namespace {

constexpr const char* kFile = "BBMgr_HiFFS_ADI.cpp";
constexpr const char* kOptVersion = "HiFFS Version";
constexpr const char* kOptBootCode = "BootCode SizeBlock";

constexpr u32 kBootBlocks = 8;
constexpr u32 kDefaultMapBlocks = 2;
constexpr u32 kEnableProgVerifyRead = 1;
constexpr u32 kEnableErase = 0;
// Host flag 8: the host swaps the bytes of 16-bit words itself.
constexpr u32 kHostSwapsFlag = 8;

// Spare bytes of a map page.
constexpr u32 kSpareSectorEcc = 8;  // 3 bytes: the map sector's code
constexpr u32 kSpareCovered = 11;   // bytes 0-10 are under the spare code
constexpr u32 kSpareEccAt[] = {11, 12, 14};
constexpr u32 kSpareBytesUsed = 16;

}  // namespace

class BBMgr_ADI_HiFFS : public BadBlockMgr {
  public:
    using BadBlockMgr::BadBlockMgr;
    ~BBMgr_ADI_HiFFS() override = default;

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);

    void Initialize() override;
    void BlockNumTranslate(u32 logical, u32* device) override;
    u32 NumBlocksProgGet() override { return m_DataLimit + m_MapBlocks; }
    u32 NumBlocksReadGet() override { return NumBlocksProgGet(); }
    u32 NumWordsProgPerPageGet(u32, u32) override { return m_WordsPerPage; }
    int PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data,
                    ImagePageInfo& window) override;
    int BadBlocksReadNotify() override;
    void NewImageDataNotify() override {}
    // Map-block lists and reserved arrays of every socket; non-zero when the host
    // answered that no socket is left.
    virtual int BMPBufferGenerate();

    void BootLoaderBlockMapGenerate();
    // Spare bytes of a map page from its sector.
    void SetSpareAreaValues(const u8* sector, u8* spare) const;
    // The 3-byte code of the map sector (the 512-byte Hamming code, 32-bit words
    // numbered as the processor does).
    static void MakeECC(const u8* sector, u8* ecc);
    // The same code over spare bytes 0-10, the rest of the 512 bytes taken as 0.
    static void ECC_SpareGen(const u8* spare, u8* ecc);

  private:
    // False when the reserved area cannot hold socket s's map blocks and replacements.
    bool BuildReservedArray(u32 s);
    void BuildMapPage(u32 s, u32 index, u32 page);
    u32 SectorsPerCopy() const {
        return (m_Reserved + hiffs::kEntriesPerSector - 1) / hiffs::kEntriesPerSector;
    }

    u32 m_MapBlocks = 0;
    u32 m_BootCodeBlocks = 0;
    u32 m_Reserved = 0;       // maximum bad blocks + map blocks
    u32 m_ReservedStart = 0;  // device block
    u32 m_DataLimit = 0;      // logical block of the first map block
    u32 m_BootMap[MAX_SOCKET_NUM][kBootBlocks] = {};
    rba::HostBlock m_MapList[MAX_SOCKET_NUM];  // device block of each map block
    rba::HostBlock m_Array[MAX_SOCKET_NUM];    // one code per reserved block
    rba::HostBlock m_PageBuffer[MAX_SOCKET_NUM];
    rba::HostBlock m_Filler;
};

void BBMgr_ADI_HiFFS::Initialize() {
    BadBlockMgr::Initialize();
    // The map sector fills the first 512 bytes of a page.
    if (m_MainBytes < hiffs::kSectorBytes)
        ReportError(ERR_RUNTIME, __LINE__, kFile, "Page too small for the map sector.");
    u32 version = 0;
    SFValueGetPrivate(kOptVersion, &version, __LINE__, kFile);
    SFValueGetPrivate(kOptBootCode, &m_BootCodeBlocks, __LINE__, kFile);
    m_MapBlocks = version == 0 ? kDefaultMapBlocks : version;
    if (m_DataBlocks > m_DevBlocks)
        ReportError(ERR_RUNTIME, __LINE__, kFile, "Image blks exceed device blks");
    const u64 reserved = u64{m_BlkBadMax} + m_MapBlocks;
    if (reserved + kBootBlocks > m_DevBlocks)
        ReportError(ERR_RUNTIME, __LINE__, kFile, "RBA area exceeds device size.");
    // The boot map has one entry per boot block, and the data limit is counted down
    // from the image's blocks.
    if (m_BootCodeBlocks > kBootBlocks)
        ReportError(ERR_RUNTIME, __LINE__, kFile, "BootCode SizeBlock exceeds the boot area.");
    if (reserved + kBootBlocks > m_DataBlocks)
        ReportError(ERR_RUNTIME, __LINE__, kFile, "RBA area exceeds image size.");
    m_Reserved = static_cast<u32>(reserved);
    m_ReservedStart = m_DevBlocks - m_Reserved;
    m_DataLimit = m_DataBlocks - m_Reserved;

    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s)
        if (!m_MapList[s].Take(m_pProgAPI, m_MapBlocks * 4, 0xFF) ||
            !m_Array[s].Take(m_pProgAPI, m_Reserved * 4, 0xFF) ||
            !m_PageBuffer[s].Take(m_pProgAPI, m_PageBytes, 0xFF))
            ReportError(ERR_RUNTIME, __LINE__, kFile, "No enough space for malloc.");
    if (!m_Filler.Take(m_pProgAPI, m_PageBytes, 0xFF))
        ReportError(ERR_RUNTIME, __LINE__, kFile, "No enough space for malloc.");

    rba::EnableRange(*m_pProgAPI, kEnableProgVerifyRead, m_BootCodeBlocks, kBootBlocks, false);
    m_pProgAPI->BlockEnableCommit();
    for (u32 i = 0; i < m_MapBlocks; ++i) {
        m_pProgAPI->BlockEnableSet(kEnableProgVerifyRead, m_DataLimit + i, true);
        m_pProgAPI->BlockEnableSet(kEnableErase, m_DataLimit + i, true);
        ose::dbgprintf("%d block of Map Blocks sets enabled for program\n",
                       static_cast<int>(m_DataLimit + i));
    }
    m_pProgAPI->BlockEnableCommit();
}

int BBMgr_ADI_HiFFS::BadBlocksReadNotify() {
    int result = BadBlockMgr::BadBlocksReadNotify();
    if (result != 0) return result;
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        const u32 shown = SocketNumChange(s + 1);
        char msg[128];
        msg[0] = '\0';
        u32 bootBad = 0;
        for (u32 b = 1; b < kBootBlocks; ++b) bootBad += rba::IsListed(*this, s, b);
        if (m_BadBlocksFound[s] > m_BlkBadMax)
            std::snprintf(msg, sizeof msg,
                          "Found too many bad blocks: %u, on DUT%u, max allowed is %u \n",
                          m_BadBlocksFound[s], shown, m_BlkBadMax);
        else if (bootBad > kBootBlocks - m_BootCodeBlocks)
            std::snprintf(msg, sizeof msg,
                          "There are too many bad blocks in boot partition on the device "
                          "need:%u blocks of padding on DUT%u \n",
                          bootBad, shown);
        if (msg[0] != '\0' && !RejectSocket(s, msg)) result = 1;
    }
    if (result != 0) return result;
    BootLoaderBlockMapGenerate();
    return BMPBufferGenerate();
}

// Entry i is the i-th good block from block 0, for every boot block.
void BBMgr_ADI_HiFFS::BootLoaderBlockMapGenerate() {
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s)
        for (u32 i = 0; i < kBootBlocks; ++i) {
            const u64 b = SkipTranslateSocket(s, i, 0);
            m_BootMap[s][i] = b < m_DevBlocks ? static_cast<u32>(b) : rba::kNoDevice;
        }
}

int BBMgr_ADI_HiFFS::BMPBufferGenerate() {
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (BuildReservedArray(s)) continue;
        char msg[96];
        std::snprintf(msg, sizeof msg, "Reserved block array too small, need:%u blocks on DUT%u \n",
                      rba::ListedCount(*this, s) + m_MapBlocks, SocketNumChange(s + 1));
        if (!RejectSocket(s, msg)) return 1;
    }
    return 0;
}

bool BBMgr_ADI_HiFFS::BuildReservedArray(u32 s) {
    u32* array = m_Array[s].Words32();
    u32* maps = m_MapList[s].Words32();
    std::fill_n(array, m_Reserved, hiffs::kFree);
    for (u32 i = 0; i < m_MapBlocks; ++i) maps[i] = m_ReservedStart + i;
    const u32 listed = rba::ListedCount(*this, s);
    BB_LIST_ENTRY* list = m_pBadBlockList[s].get();
    // A bad block among the map blocks moves it and every later one up a block.
    for (u32 k = 0; k < listed; ++k) {
        list[k].Aux = rba::kNoReplacement;
        for (u32 i = 0; i < m_MapBlocks; ++i)
            if (maps[i] == list[k].Block) {
                for (u32 j = i; j < m_MapBlocks; ++j) ++maps[j];
                break;
            }
    }
    const u32 lastMap = maps[m_MapBlocks - 1];
    if (lastMap >= m_DevBlocks) return false;
    for (u32 k = 0; k < listed; ++k)
        if (list[k].Block >= m_ReservedStart) array[list[k].Block - m_ReservedStart] = hiffs::kBad;
    for (u32 i = 0; i < m_MapBlocks; ++i) array[maps[i] - m_ReservedStart] = hiffs::kMapBlock;
    // Replacements for the data area, from the top down to the block above the last
    // map block.
    rba::DownwardPicker picker(*this, s, m_DevBlocks - 1, lastMap + 1);
    for (u32 k = 0; k < listed; ++k) {
        const u32 b = list[k].Block;
        if (b < kBootBlocks || b >= m_ReservedStart) continue;
        u32 r = 0;
        if (!picker.Take(r)) return false;
        list[k].Aux = r;
        array[r - m_ReservedStart] = b;
    }
    return true;
}

void BBMgr_ADI_HiFFS::BlockNumTranslate(u32 logical, u32* device) {
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        u32 d = logical;
        if (logical < kBootBlocks) {
            d = m_BootMap[s][logical];
        } else if (logical >= m_DataLimit && logical - m_DataLimit < m_MapBlocks) {
            d = m_MapList[s].Words32()[logical - m_DataLimit];
        } else {
            const u32 listed = rba::ListedCount(*this, s);
            for (u32 k = 0; k < listed; ++k)
                if (m_pBadBlockList[s][k].Block == logical &&
                    m_pBadBlockList[s][k].Aux != rba::kNoReplacement)
                    d = m_pBadBlockList[s][k].Aux;
        }
        device[s] = d;
        if (d >= m_DevBlocks) ReportError(ERR_ADDR_RANGE, __LINE__, kFile, nullptr);
    }
}

void BBMgr_ADI_HiFFS::MakeECC(const u8* sector, u8* ecc) {
    make_ecc_512(sector);
    std::memcpy(ecc, ecc_gen, sizeof ecc_gen);
}

void BBMgr_ADI_HiFFS::ECC_SpareGen(const u8* spare, u8* ecc) {
    u8 block[hiffs::kSectorBytes] = {};
    std::memcpy(block, spare, kSpareCovered);
    MakeECC(block, ecc);
}

void BBMgr_ADI_HiFFS::SetSpareAreaValues(const u8* sector, u8* spare) const {
    if (m_SpareBytes < kSpareBytesUsed) return;
    std::memset(spare, 0xFF, kSpareBytesUsed);
    MakeECC(sector, spare + kSpareSectorEcc);
    u8 ecc[3];
    ECC_SpareGen(spare, ecc);
    for (u32 i = 0; i < 3; ++i) spare[kSpareEccAt[i]] = ecc[i];
}

void BBMgr_ADI_HiFFS::BuildMapPage(u32 s, u32 index, u32 page) {
    u8* out = m_PageBuffer[s].Bytes();
    std::memset(out, 0xFF, m_PageBytes);
    const u32 first = page * hiffs::kEntriesPerSector;
    const u32 sequence = page + index * SectorsPerCopy();
    hiffs::BuildMapSector(out, sequence, page, m_Array[s].Words32() + first, m_Reserved - first);
    SetSpareAreaValues(out, out + m_MainBytes);
    if (m_BusWidth == 16 && m_pProgAPI->HwFlagGet(kHostSwapsFlag) == 0)
        BBMgr_SwapEndian(out, m_PageBytes, nullptr, 16);
    ose::dbgprintf("map blk = %d, dwSequence = %d\n", static_cast<int>(index),
                   static_cast<int>(sequence));
}

int BBMgr_ADI_HiFFS::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data,
                                 ImagePageInfo& window) {
    if (block < m_DataLimit) return BadBlockMgr::PageDataGet(block, page, mode, data, window);
    const u32 index = block - m_DataLimit;
    if (index >= m_MapBlocks)
        ReportError(ERR_ASSERT, __LINE__, kFile,
                    "assert failed: bmp_copy < MAP_TABLE_NUM_BLOCKS && bmp_copy >= 0");
    if (u64{page} * hiffs::kEntriesPerSector < m_Reserved) {
        mode = DATA_MODE_PER_SOCKET;
        for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
            BuildMapPage(s, index, page);
            data[s] = m_PageBuffer[s].Bytes();
        }
        return 0;
    }
    mode = DATA_MODE_SHARED;
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = m_Filler.Bytes();
    return 0;
}

BB_SCHEME_CONSTRUCT(BBMgr_ADI_HiFFS)
BB_SCHEME_REGISTER(BBMgr_ADI_HiFFS, "ADI With HiFFS System", 0xA3, "BBMgr_HiFFS_ADI",
                   BBMgr_ADI_HiFFS::Construct)
