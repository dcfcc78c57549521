// StdNand: Super-Boost streaming. Program and verify take the image straight
// from the programmer's mass-storage stream: the engine loads the stream into
// its page-RAM ring in 512-byte units and the sequencer programs or compares
// each page from there, so the processor touches no page data while the scheme
// hands out image pages unchanged.
//
// The stream and the window's pages stay in step: the window's pages lie one
// after another in the stream from its stream position on, block after block,
// and every page of the window's block range passes through the ring exactly
// once, in order, whatever happens to it: programmed or verified, left out
// because the host does not select its block, or passed through after the run
// stopped early. Loads are kept just ahead of the pages: before each page the
// ring is filled up to that page's end (rounded up to 512 bytes), so a run over
// whole blocks consumes exactly its blocks.
//
// The sequencer works on one page while the processor prepares the next; the
// result of a started page is read when the next page is about to start, or at
// the end of the block, and reported at that page's own address.
#include <algorithm>
#include <iterator>
#include <optional>

#include "nand/HostBuffer.h"
#include "nand/NANDAPI.h"
#include "nand/stdnand_roads.h"
#include "platform/hw/hw.h"

using namespace stdnand_roads;

namespace {

constexpr u32 kStreamUnit = 512;
// Ring offsets and fill levels where a run starts, by the half of the
// mass-storage buffer the engine is on.
constexpr int kRingStart[2] = {0x2000, 0x4000};
constexpr u64 kFillStart[2] = {0, 0x2000};
// Mass-storage pages (512-byte units) per load after a run, the engine's
// default.
constexpr int kDefaultLoadPages = 16;
// The switch masks of a Super-Boost run: page RAM fed from the mass storage,
// data input from the ring.
constexpr int kSbMux = 2;
constexpr int kSbInput = 1;
// A pseudo window's buffer starts filled with this byte; a scheme that leaves
// the start (8 bytes or more) or the end (more than 8) of it untouched did not
// write the page.
constexpr u8 kPseudoFill = 0xDE;
constexpr u32 kPseudoUntouchedLimit = 8;
// CheckDutlife's answer when every active socket gets data.
constexpr u8 kEverySocketGetsData = 0xFF;

const char* OpName(AlgorithmTypes::DEV_OP_E op) {
    switch (op) {
        case AlgorithmTypes::DEV_OP_PROGRAM:
            return "Program";
        case AlgorithmTypes::DEV_OP_VERIFY:
            return "Verify ";
        default:
            return "Blank  ";
    }
}

}  // namespace

// One Super-Boost call: the window, the stream bookkeeping and the started
// page.
struct StdNand::SbRun {
    ImagePageInfo& window;
    DEV_OP_E op;
    ALG_RESULT_E failCode;
    u32 first = 0, end = 0;  // block range
    u64 position = 0;        // stream position of the window's first page
    int bramAddr = 0;        // ring offset of the next page
    u64 fill = 0;            // bytes loaded into the ring
    u64 level = 0;           // bytes the pages so far need
    u32 total = 0;           // 512-byte units loaded
    u64 pagesStreamed = 0;   // pages of the range that went through the ring
    bool bank = false;
    bool pending = false;  // a page started on the sequencer, result not yet read
    u32 pendingBlock = 0, pendingPage = 0;
    std::optional<HostBuffer> scratch;  // the algorithm's own page for pages passed through

    SbRun(ImagePageInfo& w, DEV_OP_E o)
        : window(w), op(o), failCode(o == DEV_OP_PROGRAM ? ALG_PROG_FAIL : ALG_VERIFY_FAIL) {}
};

bool StdNand::SuperBoostFor(const ImagePageInfo& window) {
    return SequencerPresent() && IsSupported(ALG_SUPPORT_SUPER_BOOST, nullptr) &&
           window.SourceKind == ImagePageInfo::SOURCE_MASS_STORAGE;
}

// ---- the stream
// ---------------------------------------------------------------------

int StdNand::SB_Seek(u64 position, int& bramAddr, u64& fill, u64& level, u32& total) {
    NANDHardwareAPI& api = *m_nand_api_p;
    api.SD_MassStorageWaitDone();
    u64 state = 0, current = 0, extra = 0;
    if (!Host().MassStorageSeek(1, &state, &current, &extra) || state != 1)
        Fail(ERR_CONFIG, __LINE__, "Mass storage not ready (state %llu)",
             static_cast<unsigned long long>(state));
    if (current != position) {
        gx_printf("StdNand::PV_SB: runnning Seek\n");
        u64 seekState = 1, seekPos = position, seekExtra = 0;
        if (!Host().MassStorageSeek(3, &seekState, &seekPos, &seekExtra))
            Fail(ERR_SB_SEEK, __LINE__, "MassStorageSeek to 0x%llX failed",
                 static_cast<unsigned long long>(position));
    }
    const int half = api.SB_MassStorageGetCurrentBRAMBuffer() == 1 ? 1 : 0;
    bramAddr = kRingStart[half];
    fill = level = kFillStart[half];
    total = 0;
    api.SD_MassStorageWaitDone();
    api.SB_MassStorageSetAddrWrapMode(true);
    api.SB_MassStorageSetBRAMAddr(static_cast<u32>(bramAddr));
    return 1;
}

// The ring holds the next page once this returns.
void StdNand::SbLoadPage(SbRun& run) {
    run.level += m_PageBytes;
    if (run.level <= run.fill) return;
    const u64 units = (run.level - run.fill + kStreamUnit - 1) / kStreamUnit;
    if (units < 1) Fail(ERR_ASSERT, __LINE__, "assert failed: nNumPages_MS > 0");
    m_nand_api_p->SD_MassStorageWaitDone();
    m_nand_api_p->SD_MassStorageLoad(static_cast<int>(units));
    run.fill += units * kStreamUnit;
    run.total += static_cast<u32>(units);
}

void StdNand::SbNextPage(SbRun& run) {
    run.bramAddr = static_cast<int>((static_cast<u32>(run.bramAddr) + m_PageBytes) %
                                    NANDHardwareAPI::SB_PAGE_RAM_SIZE);
    run.bank = !run.bank;
    ++run.pagesStreamed;
}

// Pages that go through the ring without touching a device: copied out into the
// algorithm's own scratch page, so the stream stays complete and in order.
void StdNand::SbPassPages(SbRun& run, u64 pages) {
    if (pages == 0) return;
    if (!run.scratch) {
        run.scratch.emplace(Host(), m_PageBytes, 0);
        if (run.scratch->get() == nullptr) Fail(ERR_RUNTIME, __LINE__, "No Enough Memory!");
    }
    for (u64 n = 0; n < pages; ++n) {
        SbLoadPage(run);
        m_nand_api_p->SD_MassStorageWaitDone();
        m_nand_api_p->SB_CopyBRAMBuffer(run.scratch->get(), m_PageBytes,
                                        static_cast<u32>(run.bramAddr), true);
        SbNextPage(run);
    }
}

u64 StdNand::SbRangePages(const SbRun& run) const {
    return run.end > run.first ? u64{run.end - run.first} * m_PagesPerBlock : 0;
}

// ---- PV_SB
// --------------------------------------------------------------------------

ALG_RESULT_E StdNand::PV_SB(ImagePageInfo& window, DEV_OP_E op) {
    if (op != DEV_OP_BLANKCHECK && op != DEV_OP_PROGRAM && op != DEV_OP_VERIFY)
        Fail(ERR_ASSERT, __LINE__, "assert failed: unexpected operation %u", static_cast<u32>(op));
    SbRun run(window, op);
    run.first = window.FirstBlock;
    run.end = VerifyWindowEnd(window);
    gx_printf("StdNand::PV_SB runs blk %u to %u\n", run.first, run.end);
    gx_printf("StdNand::%s_SB() blk %u to %u\n", OpName(op), run.first, run.end);
    run.position = window.StreamPos == ImagePageInfo::STREAM_POS_USE_OFFSET ? window.ImageOffset()
                                                                            : window.StreamPos;
    SB_Seek(run.position, run.bramAddr, run.fill, run.level, run.total);

    int result = SequencerRoadStart(ALG_PROG_FAIL);
    if (result == 0) result = SbBlocks(run);
    if (run.total > 0 && run.pagesStreamed < SbRangePages(run)) {
        gx_printf("StdNand::%s_SB() blk %u to %u - Calc CRC\n", OpName(op), run.first, run.end);
        SbPassPages(run, SbRangePages(run) - run.pagesStreamed);
        if (run.fill != run.level)
            Fail(ERR_ASSERT, __LINE__,
                 "assert failed: nFillLevel_MassStorage == nRequiredFillLevel_MS");
    }
    SbFinish(run);
    if (result == 0) result = ProgStatusCheck();
    if (ResetDevice()) result = ALG_PROG_FAIL;
    return static_cast<ALG_RESULT_E>(result);
}

void StdNand::SbFinish(SbRun& run) {
    NANDHardwareAPI& api = *m_nand_api_p;
    api.SD_MassStorageWaitDone();
    api.SB_MassStorageSetAddrWrapMode(false);
    api.SD_MassStorageSetNumPages(kDefaultLoadPages);
    api.SM_ResetSwitchMask();
    m_SBStreamPos = run.position + u64{run.total} * kStreamUnit;
    if (run.total > 0) {
        u64 state = 1, position = m_SBStreamPos, extra = 0;
        Host().MassStorageSeek(2, &state, &position, &extra);
    }
}

int StdNand::SbBlocks(SbRun& run) {
    int result = 0;
    for (u32 b = run.first; b < run.end && result == 0; ++b) {
        if (Host().SysEvtChk() != 0) return ALG_ABORTED;
        const u64 before = run.pagesStreamed;
        if (Host().BlockEnableGet(1, b)) {
            if (run.op == DEV_OP_VERIFY) SetBlockVerifyLimits(b, true);
            u32 physical[MAX_SOCKET_NUM], dieBlocks[MAX_SOCKET_NUM], dieIndex[MAX_SOCKET_NUM];
            if (BlockNumTranslate(b, physical, dieBlocks, dieIndex) == 0) return run.failCode;
            result = ForEachBlockDie(*this, dieIndex,
                                     [&](u32) { return SbBlockPages(run, b, dieBlocks); });
        }
        // A block the host left out, or one no socket could take, still takes its
        // pages out of the stream; otherwise every later block would get shifted
        // data.
        if (result == 0 && run.pagesStreamed == before) SbPassPages(run, m_PagesPerBlock);
    }
    return result;
}

int StdNand::SbBlockPages(SbRun& run, u32 b, const u32* dieBlocks) {
    NANDHardwareAPI& api = *m_nand_api_p;
    api.SM_SetSwitchMask(kSbMux, kSbInput);
    hw::Write16(CompareMaskReg(), m_DefaultBBMarkMask);
    const u16 blockSockets = ActiveMask();
    int result = 0;
    for (u32 p = 0; p < m_PagesPerBlock && result == 0; ++p) {
        SbLoadPage(run);
        result = SbPage(run, b, p, dieBlocks, blockSockets);
        SbNextPage(run);
    }
    if (result == 0 && run.pending) {
        run.pending = false;
        result = SbStartedPageResult(run, "Final Prog/Verify fail @ blk %u, page %u\n");
    }
    run.pending = false;
    api.SM_ResetSwitchMask();
    return result;
}

// The result of the page started on the sequencer, at its own address; failures
// go straight to the host.
int StdNand::SbStartedPageResult(SbRun& run, const char* trace) {
    const u8 result = m_nand_api_p->SM_VerData_GetResult();
    u16 mask = SocketBits(result);
    if (result != 0 && run.op == DEV_OP_VERIFY)
        mask = SocketBits(ProcessVerifyBitFail(run.pendingBlock, run.pendingPage, result, nullptr));
    if (mask == 0) return 0;
    gx_printf(trace, run.pendingBlock, run.pendingPage);
    const u32 addr = DeviceAddrCompute(run.pendingBlock, run.pendingPage);
    return Host().SocketFailSet(run.op, mask, addr, 0) ? 0 : static_cast<int>(run.failCode);
}

int StdNand::SbPage(SbRun& run, u32 b, u32 p, const u32* dieBlocks, u16 blockSockets) {
    if (m_bb_mgr_p->NumWordsProgPerPageGet(b, p) != m_WordsPerPage)
        Fail(ERR_RUNTIME, __LINE__, "SB des not support  partial page yet\n");
    PageData page;
    page.words = run.op == DEV_OP_VERIFY ? VerifyWordsOf(b, p) : m_WordsPerPage;
    page.mode = BadBlockMgr::DATA_MODE_SHARED;
    std::fill(std::begin(page.data), std::end(page.data), nullptr);
    m_bb_mgr_p->PageDataGet(b, p, page.mode, page.data, run.window);
    ImagePageInfo pseudo;
    struct PseudoGuard {
        FlashProgAPI& host;
        ImagePageInfo& w;
        ~PseudoGuard() {
            if (w.pData != nullptr) host.HostFree(w.pData);
        }
    } guard{Host(), pseudo};
    if (page.mode == BadBlockMgr::DATA_MODE_SHARED) {
        const u64 offset = (u64{b} * m_PagesPerBlock + p) * m_PageBytes;
        const u8* own = run.window.pData + (offset - run.window.ImageOffset());
        if (page.data[0] != own) {
            gx_printf("This special BBM might can't run with SB\n");
            Fail(ERR_RUNTIME, __LINE__, "buf_p != data_pp[0]");
        }
    } else if (page.mode == BadBlockMgr::DATA_MODE_PER_SOCKET) {
        CreatePseudoImagePageInfo(pseudo, static_cast<int>(b), static_cast<int>(p));
        std::fill(std::begin(page.data), std::end(page.data), nullptr);
        m_bb_mgr_p->PageDataGet(b, p, page.mode, page.data, pseudo);
    } else {
        Fail(ERR_RUNTIME, __LINE__, "SB does not support data mode %u",
             static_cast<u32>(page.mode));
    }
    page.sockets = CheckDutlife(page.mode, page.data);

    u32 address[kAddrWords];
    GenerateDevAddr(dieBlocks, p, address);
    m_nand_api_p->SM_SetNandAddr(address, run.bank);
    if (run.pending) {
        run.pending = false;
        const int r = SbStartedPageResult(run, "Prog/Verify fail @ blk %u, page %u\n");
        if (r != 0) return r;
    }
    if (page.sockets == 0) return 0;
    PageSocketsSelect(page);
    int result = 0;
    if (page.mode == BadBlockMgr::DATA_MODE_SHARED) {
        m_nand_api_p->SB_StartOp(run.op, page.words, static_cast<u32>(run.bramAddr), false, true,
                                 run.bank);
        run.pending = true;
        run.pendingBlock = b;
        run.pendingPage = p;
        // The page's sockets stay as they are until its result is in.
        if (page.sockets != kEverySocketGetsData) {
            run.pending = false;
            result = SbStartedPageResult(run, "Prog/Verify fail @ blk %u, page %u\n");
        }
    } else {
        result = SbPerSocketPage(run, b, p, dieBlocks, page);
        if (result == 0) DestroyPseudoImagePageInfo(pseudo);
    }
    PageSocketsRestore(page, blockSockets);
    return result;
}

// A page with per-socket data, processor driven: program with the full status
// compare (ready alone would pass a page whose program failed), or read and
// compare.
int StdNand::SbPerSocketPage(SbRun& run, u32 b, u32 p, const u32* dieBlocks, const PageData& page) {
    NANDHardwareAPI& api = *m_nand_api_p;
    api.SM_ResetSwitchMask();
    int result = 0;
    if (run.op == DEV_OP_PROGRAM) {
        result = PageProgramStart(b, dieBlocks, p, page);
        if (result == 0) {
            SendCmd(CMD_STATUS);
            const u8 fail = PollStatusPass(Parms().ProgBusyCount, kPollSpin);
            if (fail != 0 &&
                MisCompare(DEV_OP_PROGRAM, fail, DeviceAddrCompute(b, p), StatusPassData()) == 0)
                result = ALG_PROG_FAIL;
        }
    } else {
        result = ScanReadPage(b, dieBlocks, p) != 0 ? static_cast<int>(ALG_FAIL)
                                                    : PageVerifySet(b, p, page.data, page.words);
    }
    api.SM_SetSwitchMask(kSbMux, kSbInput);
    return result;
}

// ---- pseudo windows
// -----------------------------------------------------------------

int StdNand::CreatePseudoImagePageInfo(ImagePageInfo& pseudo, int block, int page) {
    pseudo = ImagePageInfo{};
    u8* buffer = static_cast<u8*>(Host().HostMalloc(m_PageBytes));
    if (buffer == nullptr) Fail(ERR_ASSERT, __LINE__, "assert failed: impi.beg_data_p != NULL");
    std::fill(buffer, buffer + m_PageBytes, kPseudoFill);
    const u64 offset =
        u64{m_PageBytes} * (static_cast<u64>(block) * m_PagesPerBlock + static_cast<u64>(page));
    pseudo.pData = buffer;
    pseudo.pDataLast = buffer + m_PageBytes - 1;
    pseudo.ImageOffsetLo = static_cast<u32>(offset);
    pseudo.ImageOffsetHi = static_cast<u32>(offset >> 32);
    pseudo.FirstBlock = static_cast<u32>(block);
    pseudo.NumBlocks = 1;
    pseudo.HostFields[0] = 0;
    pseudo.HostFields[1] = 1;
    pseudo.SourceKind = ImagePageInfo::SOURCE_PSEUDO_PAGE;
    pseudo.StreamPos = offset;
    return 1;
}

void StdNand::DestroyPseudoImagePageInfo(ImagePageInfo& pseudo) {
    const u8* begin = pseudo.pData;
    const u8* end = pseudo.pDataLast + 1;
    const u32 head =
        static_cast<u32>(std::find_if(begin, end, [](u8 v) { return v != kPseudoFill; }) - begin);
    u32 tail = 0;
    while (tail < m_PageBytes && end[-1 - static_cast<int>(tail)] == kPseudoFill) ++tail;
    Host().HostFree(pseudo.pData);
    pseudo.pData = pseudo.pDataLast = nullptr;
    if (head >= kPseudoUntouchedLimit || tail > kPseudoUntouchedLimit)
        Fail(ERR_CONFIG, __LINE__, "SB not compatible with this BBM\n");
}

void StdNand::GetDutsValue(u16 values[MAX_SOCKET_NUM]) {
    for (u32 i = 0; i < MAX_SOCKET_NUM; ++i) values[i] = hw::Read16(m_pHwRegs[i]);
}
