// StdNand: the program road. The first call after a power-up does the per-power-up
// work, then the window's blocks go page by page onto every socket, processor driven
// or through the sequencer with its two page-RAM banks.
//
// Program status. A page's status is checked after its 0x10 and before anything else
// happens on the bus that could change which sockets take part: before the next
// page's command (the command in between would hide it), before a socket is
// suspended for the next page, and at the end of every block (so the status never
// crosses into the next block, die or socket selection). A failure is reported at
// the address of the command whose status failed: logical block << 12 | page.
#include <cstdio>
#include <cstdlib>

#include "ByteOrder.h"
#include "nand/NANDAPI.h"
#include "nand/stdnand_roads.h"

using namespace stdnand_roads;

ALG_RESULT_E StdNand::Program(ImagePageInfo& window) {
    m_CurOp = DEV_OP_PROGRAM;
    CheckImageBeyondProgBlocks(window);
    SwitchToDie(0, nullptr);
    if ((m_FirstCallFlags & kFirstProgramDue) && m_MarkBadResult == 0) {
        WriteNewBadBlocks();
    }
    if (ResetDevice()) {
        return ALG_PROG_FAIL;
    }
    CePin(0);
    int result = 0;
    if (m_FirstCallFlags & kFirstProgramDue) {
        FillAndMarkBadBlocks();
        result = PreProgVeriBlocks();
        m_FirstCallFlags = static_cast<u8>(m_FirstCallFlags & ~kFirstProgramDue);
    }
    if (result == 0) {
        if (SuperBoostFor(window)) {
            result = PV_SB(window, DEV_OP_PROGRAM);
        } else {
            result = SequencerPresent() ? Program_SM(window) : Program_Std(window);
        }
    }
    if (result == 0 && m_pOTPInfo != nullptr) {
        result = ProgramOTP(window);
    }
    if (result == 0 && ResetDevice()) {
        result = ALG_PROG_FAIL;
    }
    return static_cast<ALG_RESULT_E>(result);
}

// The window's blocks that the host selects, translated, each handed to programBlock
// per die. Both block paths share it; they differ in the host's block number and in
// what surrounds each block.
template <class ProgramFn>
int StdNand::ProgramWindow(ImagePageInfo& window, u32 hostBase, ProgramFn&& programBlock) {
    int blockResult = 0;
    const int result = ForEachSelectedBlock(
        window.FirstBlock, WindowEnd(window, m_bb_mgr_p->NumBlocksProgGet()), 1, hostBase, true,
        ALG_PROG_FAIL, [&](u32 b, const u32*, const u32* dieBlocks) {
            blockResult = programBlock(b, dieBlocks);
            return blockResult;
        });
    // The interleaved verify's failure stays a verify failure.
    return result == ALG_PROG_FAIL && blockResult == ALG_VERIFY_FAIL ? blockResult : result;
}

int StdNand::Program_Std(ImagePageInfo& window) {
    if (ResetDevice()) {
        return ALG_PROG_FAIL;
    }
    CePin(0);
    m_bImageMarksChecked = false;
    int result = ProgramWindow(
        window, static_cast<u32>(m_HostBlockBase),
        [&](u32 b, const u32* dieBlocks) { return ProgramBlock_Std(window, b, dieBlocks); });
    if (result == 0) {
        result = ProgStatusCheck();
    }
    if (ResetDevice()) {
        result = ALG_PROG_FAIL;
    }
    if (result == 0) {
        m_bImageMarksChecked = true;
    }
    return result;
}

int StdNand::Program_SM(ImagePageInfo& window) {
    if (WindowEnd(window, m_bb_mgr_p->NumBlocksProgGet()) <= window.FirstBlock) {
        return 0;
    }
    const int start = SequencerRoadStart(ALG_PROG_FAIL);
    if (start != 0) {
        return start;
    }
    NANDHardwareAPI& api = *m_nand_api_p;
    api.SM_SetInterleavedVerify(m_bVerifyAfterProg);
    SetCompare(0xFFFF, m_DefaultBBMarkMask);
    int result = ProgramWindow(window, 0, [&](u32 b, const u32* dieBlocks) {
        api.SM_ResetSwitchMask();
        return ProgramBlock_SM(window, b, dieBlocks);
    });
    api.SM_ResetSwitchMask();
    if (result == 0) {
        result = ProgStatusCheck();
    }
    if (ResetDevice()) {
        result = ALG_PROG_FAIL;
    }
    return result;
}

// ---- one page of a block: what the scheme gives ------------------------------------

// Asks the scheme for page p: its words, its data and the sockets that get data.
// Returns false when the page is left out (skipped as free, or no socket gets data).
bool StdNand::ProgramPageGet(ImagePageInfo& window, u32 b, u32 p, PageData& page) {
    if ((m_bSkipFreePages || m_bSkipLastFreeSpace) && SkipPageAsFree(b, p)) {
        return false;
    }
    page.words = m_bb_mgr_p->NumWordsProgPerPageGet(b, p);
    page.mode = BadBlockMgr::DATA_MODE_SHARED;
    for (u8*& d : page.data) {
        d = nullptr;
    }
    m_bb_mgr_p->PageDataGet(b, p, page.mode, page.data, window);
    page.sockets = CheckDutlife(page.mode, page.data);
    if (page.sockets == 0) {
        return false;
    }
    CheckImageMarksOfPage(b, p, page);
    return true;
}

// Suspends the sockets that get no data for this page; the status of the page before
// must have been checked already.
void StdNand::PageSocketsSelect(const PageData& page) {
    if (page.sockets != 0xFF) {
        SetDutsState(page.sockets);
    }
}

void StdNand::PageSocketsRestore(const PageData& page, u16 blockSockets) {
    if (page.sockets != 0xFF) {
        SetDutsState(blockSockets);
    }
}

// The image must not write a bad-block mark into a mark page: checked on the pages
// that carry the spare area, until a processor-driven program has checked the image.
void StdNand::CheckImageMarksOfPage(u32 b, u32 p, const PageData& page) {
    if (!m_bCheckBBMarkInDataFile || m_bImageMarksChecked || page.words <= m_MainWords) {
        return;
    }
    const int count = GetBBMarkPages(static_cast<int>(b));
    bool markPage = false;
    for (int k = 0; k < count && !markPage; ++k) {
        markPage = static_cast<u32>(GetRealBBMarkPage(static_cast<int>(b), k)) == p;
    }
    if (!markPage) {
        return;
    }
    const u16* codes = nullptr;
    if (m_bb_mgr_p->HasSpecialBBmark() != 0) {
        codes = m_bb_mgr_p->GetSpecialBBmark();
    } else if (m_DataWidth == 16 && m_MainWords < 1024) {
        codes = m_DefaultBBmark16;
    }
    CheckImageBadBlkmark(b, page.data, page.mode, p, codes, page.words);
}

// ---- processor-driven block -----------------------------------------------------

// Command, address and data of one page; 0x10 not yet sent. 2 = the command could not
// be sent.
int StdNand::PageProgramStart(u32 b, const u32* dieBlocks, u32 p, const PageData& page) {
    if (BlkAddSet(CMD_PROGRAM, false, b, dieBlocks, p, Parms().ProgBusyCount, false) != 0) {
        return ALG_FAIL;
    }
    if (page.mode == BadBlockMgr::DATA_MODE_SHARED) {
        PageProgramGang(page.data[0], page.words);
    } else {
        PageProgramSet(page.data, page.words);
    }
    SendCmd(CMD_PROGRAM_START);
    Spin(kPollSpin);
    return 0;
}

int StdNand::ProgramBlock_Std(ImagePageInfo& window, u32 block, const u32* dieBlocks) {
    CheckBlockFreePages(window, block);
    const u16 blockSockets = ActiveMask();
    int result = 0;
    for (u32 p = 0; p < m_PagesPerBlock && result == 0; ++p) {
        PageData page;
        if (!ProgramPageGet(window, block, p, page)) {
            continue;
        }
        result = ProgPendingCheck(dieBlocks);
        if (result != 0) {
            break;
        }
        PageSocketsSelect(page);
        result = PageProgramStart(block, dieBlocks, p, page);
        if (result == 0) {
            m_ProgPending = {true, false, block, p};
            if (Parms().BusFlags & DEVPARMS_BUS_PROG_RESULT_EACH_PAGE) {
                result = ProgPendingCheck(dieBlocks);
            }
        }
        PageSocketsRestore(page, blockSockets);
    }
    if (result == 0) {
        result = ProgPendingCheck(dieBlocks);
    }
    m_ProgPending.valid = false;
    return result;
}

// Each bus word goes to the four sockets with each socket's own value.
void StdNand::PageProgramSet(u8* const* data, u32 words) {
    const u32 bytesPerWord = m_DataWidth / 8u;
    for (u32 w = 0; w < words; ++w) {
        u16 values[MAX_SOCKET_NUM];
        for (u32 i = 0; i < MAX_SOCKET_NUM; ++i) {
            values[i] = data[i] == nullptr ? u16{0xFFFF} : BusWordAt(data[i], w, bytesPerWord);
        }
        m_nand_api_p->DataWriteSet(values);
    }
}

// A 16-bit bus word is the buffer's word as the host delivers it, first byte on D0-D7,
// on every road (gang and per-socket program, page RAM, stream, compare, read). A host
// that swaps the bytes of its words (hardware flag 8) has done so already; only the
// place of an 8-bit mark inside the mark word follows from it.
u16 StdNand::BusWordAt(const u8* data, u32 word, u32 bytesPerWord) const {
    if (bytesPerWord == 1) {
        return data[word];
    }
    return bo::GetLE16(data + 2 * word);
}

// ---- sequencer block ------------------------------------------------------------

int StdNand::ProgramBlock_SM(ImagePageInfo& window, u32 block, const u32* dieBlocks) {
    NANDHardwareAPI& api = *m_nand_api_p;
    if (m_bVerifyAfterProg) {
        SetBlockVerifyLimits(block, true);
    }
    CheckBlockFreePages(window, block);
    api.SM_SetSwitchMask(0, 0);
    const u16 blockSockets = ActiveMask();
    bool bank = false;
    int result = 0;
    for (u32 p = 0; p < m_PagesPerBlock && result == 0; ++p) {
        PageData page;
        if (!ProgramPageGet(window, block, p, page)) {
            continue;
        }
        u32 address[kAddrWords];
        GenerateDevAddr(dieBlocks, p, address);
        api.SM_SetNandAddr(address, bank);
        if (page.mode == BadBlockMgr::DATA_MODE_SHARED) {
            // The page RAM of the other bank fills while the sequencer still programs
            // the page before.
            api.CopyData2BRAM(page.data[0], bank, page.words * (m_DataWidth / 8u));
            result = ProgPendingCheck(dieBlocks);
            if (result != 0) {
                break;
            }
            PageSocketsSelect(page);
            api.SM_DataWriteBuff8(page.words, bank);
            m_ProgPending = {true, true, block, p};
            if (page.sockets != 0xFF) {
                // The page's sockets stay as they are until its status is in.
                result = ProgPendingCheck(dieBlocks);
            }
        } else {
            result = ProgPendingCheck(dieBlocks);
            if (result != 0) {
                break;
            }
            api.SM_ResetSwitchMask();
            PageSocketsSelect(page);
            result = PageProgramStart(block, dieBlocks, p, page);
            if (result == 0) {
                // The processor-driven page needs the full status compare: the
                // sequencer never saw it, and ready alone would pass a failed page.
                m_ProgPending = {true, false, block, p};
                result = ProgPendingCheck(dieBlocks);
            }
            api.SM_SetSwitchMask(0, 0);
        }
        PageSocketsRestore(page, blockSockets);
        bank = !bank;
    }
    if (result == 0) {
        result = ProgPendingCheck(dieBlocks);
    }
    m_ProgPending.valid = false;
    api.SM_ResetSwitchMask();
    return result;
}

// ---- program status -----------------------------------------------------------------

int StdNand::ProgPendingCheck(const u32* dieBlocks) {
    if (!m_ProgPending.valid) {
        return 0;
    }
    m_ProgPending.valid = false;
    return GetProgResult(m_ProgPending.block, dieBlocks, m_ProgPending.page);
}

// (block, page) is the command whose status this is. Processor path: spin, 0x70 and
// the status compare; sequencer: its result, which carries a page whose status showed
// FAIL as that socket's bit (the engine compares 0xC0 under ~0xC1 per socket).
int StdNand::GetProgResult(u32 block, const u32* dieBlocks, u32 page) {
    (void)dieBlocks;
    const u32 address = DeviceAddrCompute(block, page);
    u8 fail = 0;
    if (SequencerPresent() && m_ProgPending.bySequencer) {
        const u8 result = m_bVerifyAfterProg ? m_nand_api_p->SM_VerData_GetResult()
                                             : m_nand_api_p->SM_ProgData_GetResult();
        if (m_bVerifyAfterProg) {
            return InterleavedVerifyResult(block, page, result);
        }
        fail = SocketBits(result);
    } else {
        Spin(m_uSdelayBusyPoll * kPollSpin);
        SendCmd(CMD_STATUS);
        fail = PollStatusPass(Parms().ProgBusyCount, kPollSpin);
    }
    if (fail == 0) {
        return 0;
    }
    gx_printf("Program fail, log_blk %u, page %u\n", block, page);
    return MisCompare(DEV_OP_PROGRAM, fail, address, StatusPassData()) == 0
               ? static_cast<int>(ALG_PROG_FAIL)
               : 0;
}

// With "Verify After Programming" the sequencer compares each page right after
// programming it. Its result holds both answers: a socket whose program status failed
// or timed out shows in both nibbles (a program failure), a socket that programmed
// but compared wrong in the low nibble only (a verify failure, charged against the
// error-bit allowances like a separate verify). Both at the page's address.
int StdNand::InterleavedVerifyResult(u32 block, u32 page, u8 result) {
    const u32 address = DeviceAddrCompute(block, page);
    const u8 progFail = static_cast<u8>((result >> 4) & 0x0F);
    const u8 compareFail = static_cast<u8>(result & 0x0F & ~progFail);
    if (progFail != 0) {
        gx_printf("Program fail, log_blk %u, page %u\n", block, page);
        if (MisCompare(DEV_OP_PROGRAM, progFail, address, StatusPassData()) == 0) {
            return ALG_PROG_FAIL;
        }
    }
    if (compareFail != 0) {
        const u8 fail = SocketBits(ProcessVerifyBitFail(block, page, compareFail, nullptr));
        if (fail != 0) {
            gx_printf("Verify fail, blk %u, page %u\n", block, page);
            if (MisCompare(DEV_OP_VERIFY, fail, address, 0) == 0) {
                return ALG_VERIFY_FAIL;
            }
        }
    }
    return 0;
}

// The status of the last command of the road; every block path has checked its own
// pages, so this catches only a command no page check saw.
int StdNand::ProgStatusCheck() {
    const u32 address =
        m_ProgPending.valid ? DeviceAddrCompute(m_ProgPending.block, m_ProgPending.page) : 0;
    m_ProgPending.valid = false;
    SendCmd(CMD_STATUS);
    const u8 fail = PollStatusPass(Parms().ProgBusyCount, kPollSpin);
    if (fail != 0 && MisCompare(DEV_OP_PROGRAM, fail, address, StatusPassData()) == 0) {
        return ALG_PROG_FAIL;
    }
    return 0;
}

// ---- free pages -----------------------------------------------------------------

int StdNand::CheckBlockFreePages(ImagePageInfo& window, u32 block) {
    if (block < m_LastFreeAnalysedBlock) {
        ++m_LastFreeAnalysedBlock;
        return 1;
    }
    m_LastFreeAnalysedBlock = block;
    if (!(m_bSkipFreePages || m_bSkipLastFreeSpace) || block >= m_DataBlocks) {
        return 1;
    }
    for (u32 p = 0; p < m_PagesPerBlock; ++p) {
        const u32 words = m_bb_mgr_p->NumWordsProgPerPageGet(block, p);
        BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_SHARED;
        u8* data[MAX_SOCKET_NUM] = {};
        m_bb_mgr_p->PageDataGet(block, p, mode, data, window);
        if (mode == BadBlockMgr::DATA_MODE_SHARED && data[0] != nullptr) {
            CheckPageFree(data[0], block, p, words);
        }
    }
    if (m_bSkipLastFreeSpace && m_pBlockLastFreeSpaceBgnPage != nullptr) {
        for (u32 p = m_PagesPerBlock; p-- > 0 && PageFreeBit(block, p);) {
            m_pBlockLastFreeSpaceBgnPage[block] = static_cast<u16>(p);
        }
    }
    return 1;
}

int StdNand::CheckPageFree(const u8* data, u32 block, u32 page, u32 words) {
    if (m_pPageFreeStatus == nullptr || block >= m_DataBlocks) {
        return 0;
    }
    const u32 bytes = words * (m_DataWidth / 8u);
    for (u32 i = 0; i < bytes; ++i) {
        if (data[i] != 0xFF) {
            return 0;
        }
    }
    const u32 bit = block * m_PagesPerBlock + page;
    m_pPageFreeStatus[bit / 8] = static_cast<u8>(m_pPageFreeStatus[bit / 8] | 1u << (bit % 8));
    return 1;
}

bool StdNand::PageFreeBit(u32 block, u32 page) const {
    if (m_pPageFreeStatus == nullptr || block >= m_DataBlocks) {
        return false;
    }
    const u32 bit = block * m_PagesPerBlock + page;
    return (m_pPageFreeStatus[bit / 8] >> (bit % 8)) & 1u;
}

int StdNand::SkipPageAsFree(u32 block, u32 page) {
    if (m_bSkipFreePages) {
        return PageFreeBit(block, page) ? 1 : 0;
    }
    if (m_bSkipLastFreeSpace && m_pBlockLastFreeSpaceBgnPage != nullptr && block < m_DataBlocks) {
        return page >= m_pBlockLastFreeSpaceBgnPage[block] ? 1 : 0;
    }
    return 0;
}

// ---- pre-programmed blocks ------------------------------------------------------------

// Where a pre-programmed block lies in the image: its place in the geometry. The sector
// table is not read for it: the table need not have an entry per block (this device's
// has two, for blocks 0 and 1023, while it counts 1024 sectors), an entry is used only
// where it describes that very block, and such an entry gives the same extent.
int StdNand::PreProgVeriBlocks() {
    const int count = m_bb_mgr_p->GetNumBlocksPreProg();
    if (count <= 0) {
        return 0;
    }
    SwitchToDie(0, nullptr);
    const u32 blockBytes = m_PageBytes * m_PagesPerBlock;
    const char* sizeText = Host().InfoStringGet(18);
    const u64 imageSize = sizeText != nullptr ? std::strtoull(sizeText, nullptr, 10) : 0;
    const HostBuffer buffer = RoadBufferGet(blockBytes, 0xFF);
    int result = 0;
    for (u32 k = 0; k < static_cast<u32>(count) && result == 0; ++k) {
        result = PreProgVeriBlock(k, imageSize, buffer.get());
    }
    if (result == 0) {
        result = ProgStatusCheck();
    }
    if (result == 0) {
        SwitchToDie(0, nullptr);
        if (ResetDevice()) {
            result = ALG_PROG_FAIL;
        }
    }
    return result;
}

// Pre-programmed block k: its image into the buffer (0xFF past the image's end), the
// host's selection taken off it, then program and verify processor driven on the
// device blocks the scheme names.
int StdNand::PreProgVeriBlock(u32 k, u64 imageSize, u8* buffer) {
    const u32 blockBytes = m_PageBytes * m_PagesPerBlock;
    u32 physical[MAX_SOCKET_NUM] = {};
    const u32 lb = m_bb_mgr_p->GetPreProgBlock(k, physical);
    PostLog("PreProgVeriBlocks() LogicBlock %u, ImageSize 0x%llX", lb,
            static_cast<unsigned long long>(imageSize));
    const u64 start = u64{lb} * blockBytes;
    if (start + blockBytes > imageSize) {
        std::memset(buffer, 0xFF, blockBytes);
    } else {
        if (!Host().BlockEnableGet(1, lb)) {
            return 0;
        }
        if (Host().ImageBufGet(start, buffer, blockBytes) < blockBytes) {
            Fail(ERR_CONFIG, __LINE__, "ImageBufGet Failed");
        }
        Host().BlockEnableSet(1, lb, false);
        if (m_pPreProgFlags != nullptr) {
            m_pPreProgFlags[k] = 1;
        }
    }
    if (Host().SysEvtChk() != 0) {
        return ALG_ABORTED;
    }
    ImagePageInfo window;
    window.pData = buffer;
    window.pDataLast = buffer + blockBytes - 1;
    const u64 offset = u64{lb} * blockBytes;
    window.ImageOffsetLo = static_cast<u32>(offset);
    window.ImageOffsetHi = static_cast<u32>(offset >> 32);
    window.FirstBlock = lb;
    window.NumBlocks = 1;
    u32 dieBlocks[MAX_SOCKET_NUM], dieIndex[MAX_SOCKET_NUM];
    if (BlockNumTranslate(kNoBlock, physical, dieBlocks, dieIndex) == 0) {
        return ALG_PROG_FAIL;
    }
    return ForEachBlockDie(*this, dieIndex, [&](u32) {
        if (ProgramBlock_Std(window, lb, dieBlocks) != 0) {
            return static_cast<int>(ALG_PROG_FAIL);
        }
        return VerifyBlock_Std(window, lb, dieBlocks) != 0 ? static_cast<int>(ALG_VERIFY_FAIL) : 0;
    });
}

// ---- bad-block marks in the image ----------------------------------------------------

namespace {

// Whether the word that mark code `code` looks at reads as "no mark" (all ones in the
// part of the word the code names; an 8-bit bus word has no high byte to carry one).
bool MarkWordClear(u16 code, u16 word, bool wide) {
    switch (code) {
        case 1:
        case 2:
            return word == (wide ? 0xFFFF : 0x00FF);
        case 3:
        case 4:
            return (word & 0x00FF) == 0x00FF;
        default:
            return !wide || (word & 0xFF00) == 0xFF00;
    }
}

}  // namespace

// Evaluates a mark-code list on one page of image data: entry k of the list looks at
// bus word k of the spare area (the list's entries are spare positions). Returns the
// entry that decided the page is marked, or -1 when it carries no mark.
int StdNand::ImageMarkCodesMatch(const u8* page, u32 words, const u16* codes) const {
    const u32 bytesPerWord = m_DataWidth / 8u;
    const bool wide = bytesPerWord == 2;
    bool started = false;
    bool marked = false;
    int decided = -1;
    for (u32 k = 0; m_MainWords + k < words && codes[k] != kMarkListEnd; ++k) {
        const u16 code = codes[k];
        if (code < 1 || code > 6) {
            continue;
        }
        const u16 word = BusWordAt(page, m_MainWords + k, bytesPerWord);
        const bool bad = !MarkWordClear(code, word, wide);
        const bool narrows = (code & 1) != 0;
        marked = !started ? bad : (narrows ? (marked && bad) : (marked || bad));
        started = true;
        decided = static_cast<int>(k);
        if (narrows && !marked) {
            return -1;
        }
    }
    return marked ? decided : -1;
}

// Without a code list: the mark position of the spare area must read as no mark.
bool StdNand::ImageMarkDefaultClear(const u8* page, u32 words, u32* adjustedOffset) const {
    const u32 spareBytes = (words - m_MainWords) * (m_DataWidth / 8u);
    const u8* spare = page + m_MainWords * (m_DataWidth / 8u);
    if (m_DataWidth == 8) {
        *adjustedOffset = m_BadBlkmarkOffset;
        return m_BadBlkmarkOffset >= spareBytes || spare[m_BadBlkmarkOffset] == 0xFF;
    }
    if (m_bUse8BitBadBlockMarking) {
        *adjustedOffset = 2 * m_BadBlkmarkOffset + (m_bHostSwapsBytes ? 1 : 0);
        return *adjustedOffset >= spareBytes || spare[*adjustedOffset] == 0xFF;
    }
    *adjustedOffset = m_BadBlkmarkOffset;
    if (2 * m_BadBlkmarkOffset + 1 >= spareBytes) {
        return true;
    }
    const u16 word = BusWordAt(spare, m_BadBlkmarkOffset, 2);
    return (word | m_BBMarkCompMask) == 0xFFFF;
}

// Stops the program with 553 when the image would write a bad-block mark into a mark
// page of block (every socket's buffer in per-socket mode).
void StdNand::CheckImageBadBlkmark(u32 block, u8* const* data, BadBlockMgr::DATA_MODE_E mode,
                                   u32 page, const u16* codes, u32 words) {
    const bool shared = mode == BadBlockMgr::DATA_MODE_SHARED;
    for (u32 i = 0; i < (shared ? 1u : MAX_SOCKET_NUM); ++i) {
        const u8* buffer = data[i];
        if (buffer == nullptr) {
            continue;
        }
        if (codes != nullptr) {
            const int at = ImageMarkCodesMatch(buffer, words, codes);
            if (at < 0) {
                continue;
            }
            if (shared) {
                PostLog(
                    "Datafile has invalid bad block mark: blk=%u, page=%u BBmark != NULL i =  %d\n",
                    block, page, at);
                Fail(
                    ERR_RUNTIME, __LINE__,
                    "Datafile has invalid bad block mark: blk=%u, page=%u BBmark != NULL i =  %d\n",
                    block, page, at);
            }
            const u32 socket = BadBlockMgr::SocketNumChange(i + 1);
            PostLog(
                "Datafile has invalid bad block mark: blk=%u, page=%u skt=%u BBmark != NULL i =  "
                "%d\n",
                block, page, socket, at);
            Fail(ERR_RUNTIME, __LINE__,
                 "Datafile has invalid bad block mark: blk=%u, page=%u skt=%u BBmark != NULL i =  "
                 "%d\n",
                 block, page, socket, at);
        }
        u32 adjusted = 0;
        if (ImageMarkDefaultClear(buffer, words, &adjusted)) {
            continue;
        }
        PostLog("Datafile has invalid bad block mark: blk=%u, page=%u\n", block, page);
        PostLog(
            "m_DataWidth = %u, m_bUse8BitBadBlockMarking = %d, adjustedBBMarkOffset = %u, "
            "m_BadBlkmarkOffset = %u\n",
            static_cast<u32>(m_DataWidth), m_bUse8BitBadBlockMarking ? 1 : 0, adjusted,
            m_BadBlkmarkOffset);
        Fail(ERR_RUNTIME, __LINE__, "Datafile has invalid bad block mark: blk=%u, page=%u\n", block,
             page);
    }
}
