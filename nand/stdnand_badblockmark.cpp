// StdNand: the writes into bad blocks that the first program call after each power-up
// makes before any image data: the marks of the blocks the scheme declared newly bad,
// the zero fill of known bad blocks and the spare-area marking of scheme 88. Each goes
// to one socket at a time with the others suspended, so a block that is bad on one
// socket is never touched on a socket where it is good. Also the check that no image
// data lies beyond the blocks the scheme programs.
#include <algorithm>
#include <cstring>

#include "nand/stdnand.h"

namespace {

const char* const kFile = "stdnand";

// Pages 0 and 1 of a bad block receive the zero fill.
constexpr int kFillPages = 2;

constexpr const char* kFillOption = "Fill bad block with zero";

// Scheme 88 marks every page of a bad block with 0x00 in byte 5 of each 16-byte
// quarter of the spare area behind a 2048-byte main area.
constexpr u32 kMark88SchemeId = 88;
constexpr u32 kMark88MainWords = 2048;
constexpr u32 kMark88Bytes[] = {0x805, 0x815, 0x825, 0x835};

}  // namespace

// ---- the first program call's work ------------------------------------------------

void StdNand::FillAndMarkBadBlocks() {
    FlashProgAPI& host = Host();
    u32 value = 0;
    if (!host.SFValueGet(kFillOption, &value)) value = 0;
    if (m_bb_mgr_p->FillBadBlocksWithZeros() == 1) value = 1;
    if (value == 1) FillBadBlock();
    value = 0;
    host.SFValueGet(BadBlockMgr::m_spec_func_BB_type, &value);
    if (value == kMark88SchemeId) MarkBadBlock();
}

void StdNand::WriteNewBadBlocks() {
    if (ResetDevice()) Fail(ERR_RUNTIME, __LINE__, "Unknown error calling ResetDie");
    gx_printf("StdNand::WriteNewBadBlocks(): Marking New Bad Blocks:");
    const u16 active = ActiveMask();
    for (u32 i = 0; i < MAX_SOCKET_NUM; ++i) {
        if (!(active & (1u << i)) || m_MarkBadLists[i] == nullptr) continue;
        for (int n = 0; n < m_MarkBadCounts[i]; ++n) {
            const u32 block = m_MarkBadLists[i][n];
            // A block off the device has no mark to write (nor a place in the tables).
            if (block >= m_DevBlocks) continue;
            if (m_pSavedBadBlockInfo && (m_pSavedBadBlockInfo[block] >> i & 1u)) continue;
            gx_printf("DUT%d-%d, ", static_cast<int>(MAX_SOCKET_NUM - i), static_cast<int>(block));
            WriteMarkPages(i, block);
        }
    }
    gx_printf("\n");
    if (ResetDevice()) Fail(ERR_RUNTIME, __LINE__, "Unknown error calling ResetDie");
}

// The scheme's mark page into the first pages of one block on socket i alone, each
// page's program status waited for and reported.
void StdNand::WriteMarkPages(u32 socket, u32 block) {
    u32 dieBlocks[MAX_SOCKET_NUM];
    u32 dieIndex[MAX_SOCKET_NUM];
    BlockNumTranslate(block, nullptr, dieBlocks, dieIndex);
    // A scheme's page count beyond the block would address the next block's pages.
    const u32 pages = std::min(static_cast<u32>(std::max(m_MarkBadPages, 0)), m_PagesPerBlock);
    const u32 programBusy = Parms().ProgBusyCount;
    for (u32 die = 0; die < m_NumDies; ++die) {
        if (!CheckDieExist(die, dieIndex) || !SwitchToDie(die, dieIndex)) continue;
        for (u32 k = 0; k < pages; ++k) {
            bool suspended[MAX_SOCKET_NUM];
            CePin(0);
            DisableAllDutsExcept(static_cast<int>(socket), suspended);
            CeToggle();
            if (BlkAddSet(CMD_PROGRAM, false, block, dieBlocks, k, programBusy, false) == 0) {
                PageProgramGang(m_pBlankPage, m_WordsPerPage);
                SendCmd(CMD_PROGRAM_START);
                Spin(10);
                BusyWait(static_cast<int>(programBusy), DEV_OP_PROGRAM, DeviceAddrCompute(block, k),
                         true);
            }
            EnableDutsExcept(static_cast<int>(socket), suspended);
            CePin(0);
        }
    }
    SwitchToDie(0, nullptr);
}

template <class Fn>
void StdNand::ForEachBadBlock(Fn&& fn) {
    for (u32 die = 0; die < m_NumDies; ++die) {
        SwitchToDie(die, nullptr);
        for (u32 b = m_pDieInfo[die].FirstBlock; b <= m_pDieInfo[die].LastBlock; ++b) {
            const u8 mask = static_cast<u8>(m_PrimaryBadBlockInfo_p[b] & 0x0F);
            if (mask == 0) continue;
            u32 dieBlocks[MAX_SOCKET_NUM];
            BlockNumTranslate(b, nullptr, dieBlocks, nullptr);
            for (u32 i = 0; i < MAX_SOCKET_NUM; ++i)
                if (IsBlockBad(b, i)) fn(i, b, dieBlocks);
        }
    }
    SwitchToDie(0, nullptr);
}

void StdNand::FillBadBlock() {
    HostBuffer zeros(Host(), m_PageBytes, 0x00);
    if (!zeros.get()) Fail(ERR_RUNTIME, __LINE__, "No Enough Memory!");
    const bool eraseFirst = m_bb_mgr_p->EraseBadBlockBeforeFillWithZeros() == 1;
    ForEachBadBlock([&](u32 socket, u32 block, const u32* dieBlocks) {
        if (eraseFirst) EraseBlockDut(socket, block, dieBlocks);
        for (int page = 0; page < kFillPages; ++page) {
            PageProgramDut(static_cast<int>(socket), block, dieBlocks, page, zeros.get(),
                           m_WordsPerPage);
            CeToggle();
        }
    });
}

// Erases one block on socket i alone and waits for it with the erase poll count. The
// status is not judged: the block is bad, and it is filled next.
void StdNand::EraseBlockDut(u32 socket, u32 block, const u32* dieBlocks) {
    bool suspended[MAX_SOCKET_NUM];
    CePin(0);
    DisableAllDutsExcept(static_cast<int>(socket), suspended);
    CeToggle();
    if (BlkAddSet(CMD_ERASE, false, block, dieBlocks, 0, m_read_timeout, true) == 0) {
        SendCmd(CMD_ERASE_START);
        Spin(10);
        BusyWait(static_cast<int>(Parms().EraseBusyCount), DEV_OP_ERASE,
                 DeviceAddrCompute(block, 0), false);
    }
    EnableDutsExcept(static_cast<int>(socket), suspended);
}

void StdNand::MarkBadBlock() {
    if (m_MainWords != kMark88MainWords)
        Fail(ERR_CONFIG, __LINE__, "MarkBadBlock() can only run with large page device!");
    HostBuffer page(Host(), m_PageBytes, 0xFF);
    if (!page.get()) Fail(ERR_RUNTIME, __LINE__, "No Enough Memory!");
    for (u32 at : kMark88Bytes)
        if (at < m_PageBytes) page.get()[at] = 0x00;
    ForEachBadBlock([&](u32 socket, u32 block, const u32* dieBlocks) {
        for (u32 p = 0; p < m_PagesPerBlock; ++p)
            PageProgramDut(static_cast<int>(socket), block, dieBlocks, static_cast<int>(p),
                           page.get(), m_WordsPerPage);
        CePin(0);
    });
    ResetDevice();
    CePin(0);
}

// ---- image data the scheme would not program -----------------------------------------

void StdNand::CheckImageBeyondProgBlocks(const ImagePageInfo& window) {
    const u64 limit = m_bb_mgr_p->NumBlocksProgGet();
    const u64 end = u64{window.FirstBlock} + window.NumBlocks;
    if (end <= limit || window.pData == nullptr || window.pDataLast < window.pData) return;
    const u64 blockBytes = u64{m_bb_mgr_p->m_PageBytesImage} * m_PagesPerBlock;
    const u64 first = window.ImageOffset();
    const u64 last = first + static_cast<u64>(window.pDataLast - window.pData);  // inclusive
    for (u64 b = std::max<u64>(window.FirstBlock, limit); b < end; ++b) {
        const u64 from = std::max(b * blockBytes, first);
        const u64 to = std::min((b + 1) * blockBytes - 1, last);
        if (from > to) continue;
        const u8* p = window.pData + (from - first);
        if (std::any_of(p, p + (to - from + 1), [](u8 byte) { return byte != 0xFF; }))
            Fail(ERR_IMAGE_SIZE, __LINE__,
                 "Image block %u holds data, but the bad block scheme programs only %u blocks",
                 static_cast<unsigned>(b), static_cast<unsigned>(limit));
    }
}
