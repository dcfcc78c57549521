// "MTK_MTD_MP" (unique ID 0xD6; another scheme of the same display name has 0xD5): two
// copies of a HiFFS map sector in two map blocks at the bottom of a reserved area of
// M + 2 blocks at the top of the device, bad blocks of the data area replaced from the
// top of the device downward. All other pages are the image; no spare ECC.
//
// The image's logical blocks A = N - M - 1 and B = N - M - 2 (N the image blocks, at
// most the device's) carry the map copies. Image blocks that would land in the
// reserved area are not programmed: the blocks programmed end at the reserved area or
// just past A, whichever is later.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "bbm/BBSchemeFile.h"
#include "bbm/core/HiffsMapSector.h"
#include "bbm/core/ReservedArea.h"
#include "platform/ose/ose.h"

namespace {

constexpr const char* kFile = "BBMgr_VX_HIFFS.cpp";
constexpr u32 kEnableProgVerifyRead = 1;
// Entries 0 to M + 1 describe the reserved area, so M + 2 of the sector's 120 entries.
constexpr u32 kMaxBadBlocks = hiffs::kEntriesPerSector - 2;
constexpr u32 kSequenceB = 1;
constexpr u32 kSequenceA = 0;
constexpr u32 kLowByte = 0xFF;

}  // namespace

class BBMgr_VX_HIFFS : public BadBlockMgr {
  public:
    using BadBlockMgr::BadBlockMgr;
    ~BBMgr_VX_HIFFS() override = default;

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);

    void Initialize() override;
    void BlockNumTranslate(u32 logical, u32* device) override;
    u32 NumBlocksProgGet() override;
    u32 NumBlocksReadGet() override { return NumBlocksProgGet(); }
    int PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data,
                    ImagePageInfo& window) override;
    int BadBlocksReadNotify() override;

  private:
    void PlaceMapCopies();
    // The sequence-1 sector of socket s; false when the reserved area has no block left
    // for a replacement.
    bool BuildSectors(u32 s);

    u32 m_N = 0;
    u32 m_A = 0;
    u32 m_B = 0;
    u32 m_R = 0;
    u32 m_Map_PhyBlk_1[MAX_SOCKET_NUM] = {};  // the copy of logical block A
    u32 m_Map_PhyBlk_2[MAX_SOCKET_NUM] = {};  // the copy of logical block B
    rba::HostBlock m_PageA[MAX_SOCKET_NUM];   // sequence 0
    rba::HostBlock m_PageB[MAX_SOCKET_NUM];   // sequence 1
};

void BBMgr_VX_HIFFS::Initialize() {
    BadBlockMgr::Initialize();
    // The map sector fills the first 512 bytes of a page.
    if (m_MainBytes < hiffs::kSectorBytes)
        ReportError(ERR_RUNTIME, __LINE__, kFile, "Page too small for the map sector.");
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s)
        if (!m_PageA[s].Take(m_pProgAPI, m_PageBytes, 0xFF) ||
            !m_PageB[s].Take(m_pProgAPI, m_PageBytes, 0xFF))
            ReportError(ERR_RUNTIME, __LINE__, kFile, "No enough space for malloc.");
    if (m_BlkBadMax > kMaxBadBlocks) {
        char line[128];
        std::snprintf(line, sizeof line,
                      "ERROR: ONLY 120 bad blocks at maximum supported!, but currently "
                      "m_blk_bad_max = #%u\n",
                      m_BlkBadMax);
        LogPost(line);
        ReportError(ERR_RUNTIME, __LINE__, kFile, "Too many bad block allowed");
    }
    m_N = std::min(m_DataBlocks, m_DevBlocks);
    if (m_N < m_BlkBadMax + 2)
        ReportError(ERR_RUNTIME, __LINE__, kFile, "Image blks too few for the BBM map blocks");
    m_A = m_N - m_BlkBadMax - 1;
    m_B = m_N - m_BlkBadMax - 2;
    m_R = m_DevBlocks - m_BlkBadMax - 2;
    char line[200];
    std::snprintf(line, sizeof line,
                  "The two sectors(#%u, #%u) of sector table are reserved as 'BBM map blocks' and "
                  "there should be empty in your data file\n",
                  m_A, m_B);
    MgrLogMsg(line, static_cast<int>(std::strlen(line)));
    m_pProgAPI->BlockEnableSet(kEnableProgVerifyRead, m_A, true);
    m_pProgAPI->BlockEnableSet(kEnableProgVerifyRead, m_B, true);
    m_pProgAPI->BlockEnableCommit();
}

u32 BBMgr_VX_HIFFS::NumBlocksProgGet() {
    return std::min(m_N, std::max(m_R, m_A + 1));
}

int BBMgr_VX_HIFFS::BadBlocksReadNotify() {
    int result = BadBlockMgr::BadBlocksReadNotify();
    if (result != 0) return result;
    PlaceMapCopies();
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (BuildSectors(s)) continue;
        char msg[96];
        std::snprintf(msg, sizeof msg, "Reserved block array too small, need:%u blocks on DUT%u \n",
                      rba::ListedCount(*this, s) + 2, SocketNumChange(s + 1));
        if (!RejectSocket(s, msg)) result = 1;
    }
    return result;
}

void BBMgr_VX_HIFFS::PlaceMapCopies() {
    BlockNumTranslate_Skip(m_R, m_Map_PhyBlk_2, m_R);
    BlockNumTranslate_Skip(m_R + 1, m_Map_PhyBlk_1, m_R);
    const u32* p1 = m_Map_PhyBlk_1;
    const u32* p2 = m_Map_PhyBlk_2;
    ose::dbgprintf("m_Map_PhyBlk_1[dut 0 ~ 3] = 0x%X, 0x%X, 0x%X, 0x%X\n", p1[0], p1[1], p1[2],
                   p1[3]);
    ose::dbgprintf("m_Map_PhyBlk_2[dut 0 ~ 3] = 0x%X, 0x%X, 0x%X, 0x%X\n", p2[0], p2[1], p2[2],
                   p2[3]);
}

bool BBMgr_VX_HIFFS::BuildSectors(u32 s) {
    const u32 M = m_BlkBadMax;
    u32 entries[hiffs::kEntriesPerSector];
    for (u32 k = 0; k < hiffs::kEntriesPerSector; ++k)
        entries[k] = k <= M + 1 ? hiffs::kFree : hiffs::kUnused;
    const u32 mapTop = std::max(m_Map_PhyBlk_1[s], m_Map_PhyBlk_2[s]);
    for (u32 b : {m_Map_PhyBlk_1[s], m_Map_PhyBlk_2[s]})
        entries[b - m_R] = (entries[b - m_R] & ~kLowByte) | (hiffs::kMapBlock & kLowByte);
    const u32 listed = rba::ListedCount(*this, s);
    BB_LIST_ENTRY* list = m_pBadBlockList[s].get();
    bool complete = true;
    u32 previous = m_DevBlocks;
    for (u32 k = 0; k < listed; ++k) {
        const u32 b = list[k].Block;
        if (b >= m_R) {
            list[k].Aux = b;
            entries[b - m_R] = (entries[b - m_R] & ~kLowByte) | (hiffs::kBad & kLowByte);
            previous = b;
            continue;
        }
        // Lowered until the block is good; never onto or below the map copies.
        u32 r = previous - 1;
        while (r > mapTop && rba::IsListed(*this, s, r)) --r;
        if (r <= mapTop) {
            list[k].Aux = rba::kNoReplacement;
            complete = false;
            continue;
        }
        list[k].Aux = r;
        entries[r - m_R] = (entries[r - m_R] & ~0xFFFFFFu) | (b & 0xFFFFFFu);
        previous = r;
    }
    hiffs::BuildMapSector(m_PageB[s].Bytes(), kSequenceB, 0, entries, hiffs::kEntriesPerSector);
    std::memcpy(m_PageA[s].Bytes(), m_PageB[s].Bytes(), hiffs::kSectorBytes);
    hiffs::SetSequence(m_PageA[s].Bytes(), kSequenceA);
    return complete;
}

void BBMgr_VX_HIFFS::BlockNumTranslate(u32 logical, u32* device) {
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        u32 d = logical;
        if (logical == m_A) {
            d = m_Map_PhyBlk_1[s];
        } else if (logical == m_B) {
            d = m_Map_PhyBlk_2[s];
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

int BBMgr_VX_HIFFS::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data,
                                ImagePageInfo& window) {
    const int result = BadBlockMgr::PageDataGet(block, page, mode, data, window);
    if (page != 0 || (block != m_A && block != m_B)) return result;
    mode = DATA_MODE_PER_SOCKET;
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s)
        data[s] = (block == m_A ? m_PageA[s] : m_PageB[s]).Bytes();
    return result;
}

BB_SCHEME_CONSTRUCT(BBMgr_VX_HIFFS)
BB_SCHEME_REGISTER(BBMgr_VX_HIFFS, "MTK_MTD_MP", 0xD6, "BBMgr_VX_HIFFS", BBMgr_VX_HIFFS::Construct)
