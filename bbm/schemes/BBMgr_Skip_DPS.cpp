// "Skip with DPS": the image is skipped over bad blocks, except that its last four
// logical blocks go to the four highest good blocks of each device, counted downwards.
// Each of those blocks begins with a copy of the DPS, the structure that tells the
// product in which blocks its areas lie; page 0 of them is patched per socket so that
// the DPS block numbers account for that socket's bad blocks, and the Hamming ECC of
// the page's four 512-byte chunks is regenerated in their spare bytes.
//
// DPS page layout (byte offsets in the page as programmed, chunk spare bytes
// included; every field 32-bit little-endian): 0x34 a block number, 0x44 the bad-block
// count, 0x68 + 0x30 k (k 0-8) and 0x78 + 0x30 k (k 9-14) the block table, whose
// entries lie past the first chunk's 16 spare bytes from k 9 on, and 0x348 entry 15,
// the last block of the area. Chunk c holds 512 data bytes at 528 c and its ECC in
// spare bytes 6 to 8 (chunk offsets 518 to 520).
#include <algorithm>
#include <vector>

#include "ByteOrder.h"
#include "bbm/BBSchemeFile.h"
#include "bbm/codec/HammingEcc.h"
#include "bbm/core/HostMemory.h"
#include "bbm/core/MarkCodes.h"
#include "bbm/core/SkipCore.h"
#include "platform/ose/ose.h"

namespace {

constexpr const char* kFile = "BBMgr_Skip_DPS.cpp";

// The DPS blocks: the last logical blocks of the image.
constexpr u32 kDpsBlocks = 4;

constexpr u32 kChunks = 4;
constexpr u32 kChunkBytes = 528;
constexpr u32 kChunkDataBytes = 512;
constexpr u32 kChunkEccOffset = 518;
constexpr u32 kDpsPageBytes = kChunks * kChunkBytes;

constexpr u32 kFieldBlock = 0x34;
constexpr u32 kFieldBadCount = 0x44;
constexpr u32 kTableEntries = 16;
constexpr u32 kTableAreaEnd = 15;  // the entry moved downwards
// Entries past this index are never moved upwards.
constexpr u32 kTableRunMax = 14;
constexpr u32 TableOffset(u32 k) {
    return (k < 9 ? 0x68 : 0x78) + 0x30 * k;
}
static_assert(TableOffset(kTableAreaEnd) == 0x348);

// Mark codes of an 8-bit device: the low byte of spare words 0 and 53, then the end.
constexpr u32 kMarkListEntries = 56;
constexpr u32 kMarkSecondWord = 53;

// The 24-bit Hamming code of one 512-byte chunk (256 16-bit words stored
// little-endian), every parity inverted, as the DPS chunk spare bytes hold it: bits
// 16-21 the column-parity pairs (even, odd) of bit-index bits 0-2, bits 22-23 the pair
// of byte-address bit 0, bits 0-15 the pairs of byte-address bits 1-8. The code is the
// shared 512-byte generator's; only the placement of its bits differs.
u32 make_ecc_256word(const u8* chunk) {
    EccGen3(chunk, true);
    // Shared layout: byte 0 = LP31..LP00, byte 1 = LP71..LP40, byte 2 = CP21..CP00 LP81 LP80
    // (bit 7 first), pair k at bits 2k, 2k + 1 (even first) of its byte.
    const u32 lp = u32{ecc_gen[0]} | u32{ecc_gen[1]} << 8 | u32{ecc_gen[2] & 0x03u} << 16;
    const u32 cp = ecc_gen[2] >> 2;
    return (lp >> 2) | (cp << 16) | ((lp & 0x3u) << 22);
}

}  // namespace

class BBMgr_Skip_DPS : public BadBlockMgr {
  public:
    using BadBlockMgr::BadBlockMgr;
    ~BBMgr_Skip_DPS() override;

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);

    // Slot 3: the base, the mark-code list (8-bit bus only), the four page buffers.
    void Initialize() override;
    // Slot 4: slot 45 from block 0.
    void BlockNumTranslate(u32 logical, u32* device) override {
        BlockNumTranslate(logical, device, 0);
    }
    // Slot 5: min(DataBlocks, DevBlocks - BlkBadMax).
    u32 NumBlocksProgGet() override;
    // Slot 6: the DPS blocks are not read back.
    u32 NumBlocksReadGet() override;
    // Slot 9: page 0 of a DPS block is patched per socket; every other page is the image's.
    int PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data,
                    ImagePageInfo& window) override;
    // Slot 10: the image page, never patched.
    int PageDataGetRead(u32 block, u32 page, u8*& data, ImagePageInfo& window) override {
        return ImagePageGet(block, page, data, window);
    }
    int HasSpecialBBmark() override { return m_pSpecialBBmark.HasSpecialBBmark(); }
    u16* GetSpecialBBmark() override { return m_pSpecialBBmark.Codes(); }
    // Slot 45: blocks in front of the DPS blocks are skipped from start (error 40 past
    // the device end); DPS block L is the (n - 1 - L)-th good block counted down from
    // the device's last block.
    virtual void BlockNumTranslate(u32 logical, u32* device, u32 start);

    SocketPages m_pDpsPage;         // per socket, page bytes, host memory
    MarkCodeList m_pSpecialBBmark;  // kMarkListEntries codes, host memory

  private:
    bool IsDpsBlock(u32 logical);
    // The socket's listed bad blocks, ascending.
    std::vector<u32> SortedBadBlocks(u32 socket);
    // Block b moved down past each listed bad block at or above it, walking the list
    // from the top; never below 0.
    static u32 MoveDown(const std::vector<u32>& sorted, u32 block);
    void BuildMarkList();
    void PatchDps(u32 socket, const u8* image, u8* page);
    void PatchBlockTable(u32 socket, u8* page);
    static void RegenerateEcc(u8* page);
};

BBMgr_Skip_DPS::~BBMgr_Skip_DPS() {
    ose::dbgprintf("BBMgr_Skip_DPS: dtor\n");
}

void BBMgr_Skip_DPS::Initialize() {
    BadBlockMgr::Initialize();
    if (m_BusWidth != 8)
        ReportError(ERR_RUNTIME, __LINE__, kFile, "device data width specified niether 16 nor 8!?");
    // The patch writes fields up to the last chunk's ECC: a smaller page would be
    // overrun.
    if (m_PageBytes < kDpsPageBytes)
        ReportError(ERR_RUNTIME, __LINE__, kFile, "DPS patching needs pages of 2112 bytes or more");
    BuildMarkList();
    if (!m_pDpsPage.Allocate(*m_pProgAPI, m_PageBytes))
        ReportError(ERR_RUNTIME, __LINE__, kFile, "Allocation of DPS Failed.");
}

// Without the host's memory no list is used: the device's own marks are read.
void BBMgr_Skip_DPS::BuildMarkList() {
    if (!m_pSpecialBBmark.Build(*m_pProgAPI, kMarkListEntries)) return;
    m_pSpecialBBmark.Set(0, markcode::kLowByte);
    m_pSpecialBBmark.Set(kMarkSecondWord, markcode::kLowByte);
    m_pSpecialBBmark.Set(kMarkSecondWord + 1, markcode::kEnd);
}

u32 BBMgr_Skip_DPS::NumBlocksProgGet() {
    const u32 room = m_DevBlocks - m_BlkBadMax;
    return std::min(m_DataBlocks, room);
}

u32 BBMgr_Skip_DPS::NumBlocksReadGet() {
    const u32 n = NumBlocksProgGet();
    return n > kDpsBlocks ? n - kDpsBlocks : 0;
}

bool BBMgr_Skip_DPS::IsDpsBlock(u32 logical) {
    const u32 n = NumBlocksProgGet();
    return logical < n && u64{logical} + kDpsBlocks >= n;
}

std::vector<u32> BBMgr_Skip_DPS::SortedBadBlocks(u32 socket) {
    const u32 listed = std::min(m_BadBlocksListed[socket], m_BlkBadMax + 1);
    std::vector<u32> sorted(listed);
    for (u32 i = 0; i < listed; ++i) sorted[i] = m_pBadBlockList[socket][i].Block;
    std::sort(sorted.begin(), sorted.end());
    return sorted;
}

u32 BBMgr_Skip_DPS::MoveDown(const std::vector<u32>& sorted, u32 block) {
    for (auto it = sorted.rbegin(); it != sorted.rend() && *it >= block && block > 0; ++it) --block;
    return block;
}

void BBMgr_Skip_DPS::BlockNumTranslate(u32 logical, u32* device, u32 start) {
    const bool dps = IsDpsBlock(logical);
    const u32 fromTop = NumBlocksProgGet() - logical;  // 1 for the last logical block
    if (!dps) {
        SkipTranslateAll(*this, logical, device, start, __LINE__, kFile);
        return;
    }
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s)
        device[s] = MoveDown(SortedBadBlocks(s), m_DevBlocks - fromTop);
}

int BBMgr_Skip_DPS::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data,
                                ImagePageInfo& window) {
    const int result = BadBlockMgr::PageDataGet(block, page, mode, data, window);
    if (page != 0 || !IsDpsBlock(block)) return result;
    const u8* image = data[0];
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        PatchDps(s, image, m_pDpsPage[s]);
        data[s] = m_pDpsPage[s];
    }
    mode = DATA_MODE_PER_SOCKET;
    return result;
}

void BBMgr_Skip_DPS::PatchDps(u32 socket, const u8* image, u8* page) {
    std::copy_n(image, m_PageBytes, page);
    // The DPS comes from the image: a number past 32 bits after the move keeps its value.
    const u64 moved = SkipTranslateSocket(socket, bo::GetLE32(page + kFieldBlock), 0);
    if (moved <= 0xFFFFFFFFu) bo::PutLE32(page + kFieldBlock, static_cast<u32>(moved));
    bo::PutLE32(page + kFieldBadCount, static_cast<u32>(SortedBadBlocks(socket).size()));
    PatchBlockTable(socket, page);
    RegenerateEcc(page);
}

// Only the strictly increasing run at the table's start (at most entries 0 to 13)
// holds block numbers to move up over bad blocks; entry 15, the area's last block, is
// moved down over the bad blocks at or above it.
void BBMgr_Skip_DPS::PatchBlockTable(u32 socket, u8* page) {
    u32 entry[kTableEntries];
    for (u32 k = 0; k < kTableEntries; ++k) entry[k] = bo::GetLE32(page + TableOffset(k));
    u32 run = 1;
    while (run < kTableRunMax && entry[run] > entry[run - 1]) ++run;
    for (u32 m = 0; m < run; ++m) {
        const u64 moved = SkipTranslateSocket(socket, entry[m], 0);
        if (moved <= 0xFFFFFFFFu) bo::PutLE32(page + TableOffset(m), static_cast<u32>(moved));
    }
    bo::PutLE32(page + TableOffset(kTableAreaEnd),
                MoveDown(SortedBadBlocks(socket), entry[kTableAreaEnd]));
}

void BBMgr_Skip_DPS::RegenerateEcc(u8* page) {
    for (u32 c = 0; c < kChunks; ++c) {
        u8* chunk = page + c * kChunkBytes;
        const u32 ecc = make_ecc_256word(chunk);
        static_assert(kChunkEccOffset >= kChunkDataBytes);
        chunk[kChunkEccOffset] = static_cast<u8>(ecc);
        chunk[kChunkEccOffset + 1] = static_cast<u8>(ecc >> 8);
        chunk[kChunkEccOffset + 2] = static_cast<u8>(ecc >> 16);
    }
}

BB_SCHEME_CONSTRUCT(BBMgr_Skip_DPS)
BB_SCHEME_REGISTER(BBMgr_Skip_DPS, "Skip with DPS", 0x54, "BBMgr_Skip_DPS",
                   BBMgr_Skip_DPS::Construct)
