// StdNand: verify (processor driven or on the sequencer, with error-bit allowances per
// page, per 512-byte sector and per block) and read through the single-socket port.
#include <vector>

#include "ByteOrder.h"
#include "nand/NANDAPI.h"
#include "nand/stdnand_roads.h"
#include "platform/hw/hw.h"

using namespace stdnand_roads;

namespace {

constexpr u32 kSectorBytes = 512;
// A block budget of all ones: no budget.
constexpr u32 kNoBudget = 0xFFFFFFFFu;
// A scheme's block budget below this cannot be charged on the processor path, which
// counts bit errors only up to the per-page allowance.
constexpr u32 kStdPathBudgetLimit = 0x0FFFFFFF;

}  // namespace

ALG_RESULT_E StdNand::Verify(ImagePageInfo& window) {
    m_CurOp = DEV_OP_VERIFY;
    SwitchToDie(0, nullptr);
    int result = 0;
    if (SuperBoostFor(window)) {
        result = PV_SB(window, DEV_OP_VERIFY);
    } else {
        result = SequencerPresent() ? Verify_SM(window) : Verify_Std(window);
    }
    if (result == 0 && m_pOTPInfo != nullptr) {
        result = VerifyOTP(window);
    }
    if (result == 0 && ResetDevice()) {
        result = ALG_VERIFY_FAIL;
    }
    m_FirstCallFlags = static_cast<u8>(m_FirstCallFlags & ~kFirstVerifyDue);
    return static_cast<ALG_RESULT_E>(result);
}

u32 StdNand::VerifyWindowEnd(const ImagePageInfo& window) {
    const int* op = Host().CurOperationGet();
    const bool readBack = op != nullptr && *op == kHostOpReadToFile;
    return WindowEnd(window,
                     readBack ? m_bb_mgr_p->NumBlocksReadGet() : m_bb_mgr_p->NumBlocksProgGet());
}

// The window's selected blocks, translated, each handed to verifyBlock per die.
template <class VerifyFn>
int StdNand::VerifyWindow(ImagePageInfo& window, u32 hostBase, VerifyFn&& verifyBlock) {
    return ForEachSelectedBlock(
        window.FirstBlock, VerifyWindowEnd(window), 1, hostBase, false, ALG_VERIFY_FAIL,
        [&](u32 b, const u32*, const u32* dieBlocks) { return verifyBlock(b, dieBlocks); });
}

int StdNand::Verify_Std(ImagePageInfo& window) {
    CePin(0);
    int result = VerifyWindow(
        window, static_cast<u32>(m_HostBlockBase),
        [&](u32 b, const u32* dieBlocks) { return VerifyBlock_Std(window, b, dieBlocks); });
    if (ResetDevice() && result == 0) {
        result = ALG_VERIFY_FAIL;
    }
    return result;
}

int StdNand::Verify_SM(ImagePageInfo& window) {
    if (VerifyWindowEnd(window) <= window.FirstBlock) {
        return 0;
    }
    const int* op = Host().CurOperationGet();
    if (m_bVerifyAfterProg && op != nullptr && *op == kHostOpProgramVerify) {
        gx_printf("%s - Skip separate Verify\n", kVerifyAfterProgOption);
        return 0;
    }
    // A reset that fails before the verify reports 6, as the program road does.
    const int start = SequencerRoadStart(ALG_PROG_FAIL);
    if (start != 0) {
        return start;
    }
    NANDHardwareAPI& api = *m_nand_api_p;
    api.SM_SetSwitchMask(2, 1);
    SetCompare(0xFFFF, m_DefaultBBMarkMask);
    int result = VerifyWindow(window, 0, [&](u32 b, const u32* dieBlocks) {
        api.SM_ResetSwitchMask();
        api.SM_SetSwitchMask(2, 1);
        return VerifyBlock_SM(window, b, dieBlocks);
    });
    api.SM_ResetSwitchMask();
    if (ResetDevice() && result == 0) {
        result = ALG_VERIFY_FAIL;
    }
    return result;
}

// ---- limits of a block --------------------------------------------------------------

// The per-page allowance narrowed by the scheme for this block (compared unsigned, so
// the scheme's -1 keeps the option); the per-socket budgets on the sequencer path.
// Where the block uses the device's on-chip ECC on some socket, only the main area is
// compared (the device writes its own spare bytes).
void StdNand::SetBlockVerifyLimits(u32 block, bool withBudgets) {
    const u32 schemePage =
        static_cast<u32>(m_bb_mgr_p->ErrorBitsAllowedPerSector(static_cast<int>(block)));
    m_ErrBitsPerPage = std::min(m_ErrBitsPerPageOption, schemePage);
    const u32 budget =
        static_cast<u32>(m_bb_mgr_p->TotallyErrorBitsAllowedInBlock(static_cast<int>(block)));
    if (withBudgets) {
        for (u32& left : m_BlockErrBitsLeft) {
            left = budget;
        }
    } else if (budget < kStdPathBudgetLimit) {
        Fail(ERR_CONFIG, __LINE__, "TotallyErrorBitsAllowedInBlock not supported on GXI");
    }
    m_bVerifyMainOnly = QueryExpOnChipECCState(static_cast<int>(block)) != 0;
}

u32 StdNand::VerifyWordsOf(u32 block, u32 page) {
    const u32 words = m_bb_mgr_p->NumWordsProgPerPageGet(block, page);
    return m_bVerifyMainOnly ? std::min(words, m_MainWords) : words;
}

// Asks the scheme for page p to verify. false = no socket gets data (the page is left
// out); else the sockets without data are suspended for it.
bool StdNand::VerifyPageGet(ImagePageInfo& window, u32 b, u32 p, PageData& page) {
    page.words = VerifyWordsOf(b, p);
    page.mode = BadBlockMgr::DATA_MODE_SHARED;
    for (u8*& d : page.data) {
        d = nullptr;
    }
    m_bb_mgr_p->PageDataGet(b, p, page.mode, page.data, window);
    page.sockets = CheckDutlife(page.mode, page.data);
    return page.sockets != 0;
}

// ---- processor-driven verify -------------------------------------------------------

int StdNand::VerifyBlock_Std(ImagePageInfo& window, u32 block, const u32* dieBlocks) {
    SetBlockVerifyLimits(block, false);
    const u16 blockSockets = ActiveMask();
    int result = 0;
    for (u32 p = 0; p < m_PagesPerBlock && result == 0; ++p) {
        PageData page;
        if (!VerifyPageGet(window, block, p, page)) {
            continue;
        }
        PageSocketsSelect(page);
        if (ScanReadPage(block, dieBlocks, p) != 0) {
            result = ALG_FAIL;
        } else if (page.mode == BadBlockMgr::DATA_MODE_SHARED) {
            result = PageVerifyGang(block, p, page.data[0], page.words);
        } else {
            result = PageVerifySet(block, p, page.data, page.words);
        }
        PageSocketsRestore(page, blockSockets);
    }
    if (result == 0 && (Parms().ResetFlags & DEVPARMS_RESET_DIE_IN_VERIFY) && ResetDie()) {
        result = ALG_VERIFY_FAIL;
    }
    return result;
}

// The page read has started; its words go against data on every selected socket.
int StdNand::PageVerifyGang(u32 block, u32 page, const u8* data, u32 words) {
    SetCompare(0xFFFF, m_DefaultBBMarkMask);
    u32 counts[MAX_SOCKET_NUM] = {};
    u16 fail = 0;
    if (m_ErrBitsPerPage == 0) {
        fail = CompareGang(data, words, nullptr);
    } else {
        fail = CompareGang(data, words, counts);
        fail = static_cast<u16>(fail | ProcessVerifyBitFail(block, page, 0, counts));
    }
    return VerifyPageFailed(block, page, SocketBits(fail), counts);
}

// Reports the sockets that failed a page after the allowances; 11 when the host has no
// socket left. counts (index | bits << 24 per socket) name where the allowance ran out;
// the line of a page with per-socket data has its own spacing.
int StdNand::VerifyPageFailed(u32 block, u32 page, u8 fail, const u32* counts, bool perSocket) {
    if (fail == 0) {
        return 0;
    }
    if (m_ErrBitsPerPage != 0 && counts != nullptr) {
        for (u32 i = 0; i < MAX_SOCKET_NUM; ++i) {
            if (fail & (1u << i)) {
                PostLog(perSocket ? "Dut#%u found ErrorBits#%u till byte#%u (in one page), "
                                    "block=#%u, page =#%u\n"
                                  : "Dut#%u found ErrorBits#%u till byte#%u (in one page), "
                                    "block=#%u, page=#%u\n",
                        BadBlockMgr::SocketNumChange(i + 1), counts[i] >> 24,
                        counts[i] & 0x00FFFFFF, block, page);
            }
        }
    }
    return MisCompare(DEV_OP_VERIFY, fail, DeviceAddrCompute(block, page), 0) == 0
               ? static_cast<int>(ALG_VERIFY_FAIL)
               : 0;
}

// Hardware compare of one page on every selected socket; with counts, bit errors are
// counted up to the per-page allowance.
u16 StdNand::CompareGang(const u8* data, u32 words, u32* counts) {
    NANDHardwareAPI& api = *m_nand_api_p;
    const int allowed = static_cast<int>(m_ErrBitsPerPage);
    if (m_DataWidth == 8) {
        return counts == nullptr ? api.DataCompareBuff8(data, words)
                                 : api.DataCompareBuff8(data, words, allowed, counts);
    }
    std::vector<u16> expected(words);
    for (u32 w = 0; w < words; ++w) {
        expected[w] = BusWordAt(data, w, 2);
    }
    return counts == nullptr ? api.DataCompareBuff16(expected.data(), words)
                             : api.DataCompareBuff16(expected.data(), words, allowed, counts);
}

// Per-socket expected data: each bus word is compared on every socket against its
// own value, and the differing bits of each mismatching socket are counted from what
// it put on the bus.
int StdNand::PageVerifySet(u32 block, u32 page, u8* const* data, u32 words) {
    NANDHardwareAPI& api = *m_nand_api_p;
    const u32 bytesPerWord = m_DataWidth / 8u;
    const u16 wordMask = m_DataWidth == 8 ? 0x00FF : 0xFFFF;
    SetCompare(0xFFFF, m_DefaultBBMarkMask);
    u32 bits[MAX_SOCKET_NUM] = {};
    u32 where[MAX_SOCKET_NUM] = {};
    for (u32 w = 0; w < words; ++w) {
        u16 expected[MAX_SOCKET_NUM];
        for (u32 i = 0; i < MAX_SOCKET_NUM; ++i) {
            expected[i] = data[i] == nullptr ? wordMask : BusWordAt(data[i], w, bytesPerWord);
        }
        const u16 differ = api.DataCompareSet(expected);
        for (u32 i = 0; i < MAX_SOCKET_NUM; ++i) {
            if ((differ & (1u << i)) && bits[i] <= m_ErrBitsPerPage) {
                const u16 read = api.ReadBack(i);
                bits[i] += static_cast<u32>(__builtin_popcount((read ^ expected[i]) & wordMask));
                where[i] = w;
            }
        }
    }
    u32 counts[MAX_SOCKET_NUM] = {};
    for (u32 i = 0; i < MAX_SOCKET_NUM; ++i) {
        counts[i] = bits[i] == 0 ? 0 : (where[i] & 0x00FFFFFF) | bits[i] << 24;
    }
    return VerifyPageFailed(block, page, SocketBits(ProcessVerifyBitFail(block, page, 0, counts)),
                            counts, true);
}

// ---- sequencer verify ----------------------------------------------------------------

int StdNand::VerifyBlock_SM(ImagePageInfo& window, u32 block, const u32* dieBlocks) {
    NANDHardwareAPI& api = *m_nand_api_p;
    SetBlockVerifyLimits(block, true);
    // "Verify Level" verifies pages 0 to count - 1 of each block, not every n-th page.
    const u32 pages = m_PagesPerBlock / m_VerifyStep;
    if (pages < m_PagesPerBlock) {
        gx_printf("StdNand::Verify_SM() - Verifying %u device pages per device block\n", pages);
    }
    const u16 blockSockets = ActiveMask();
    bool bank = false;
    bool pending = false;  // a sequencer compare of pendingPage is still to be read
    u32 pendingPage = 0;
    int result = 0;
    for (u32 p = 0; p < pages && result == 0; ++p) {
        PageData page;
        if (!VerifyPageGet(window, block, p, page)) {
            continue;
        }
        u32 address[kAddrWords];
        GenerateDevAddr(dieBlocks, p, address);
        api.SM_SetNandAddr(address, bank);
        const bool shared = page.mode == BadBlockMgr::DATA_MODE_SHARED;
        if (shared) {
            api.CopyData2BRAM(page.data[0], bank, page.words * (m_DataWidth / 8u));
        }
        if (pending) {
            pending = false;
            result = SequencerVerifyResult(block, pendingPage);
            if (result != 0) {
                break;
            }
        }
        PageSocketsSelect(page);
        if (shared) {
            api.SM_DataCompareBuff8(page.words, bank, false);
            pending = true;
            pendingPage = p;
            if (page.sockets != 0xFF) {
                pending = false;
                result = SequencerVerifyResult(block, p);
            }
        } else {
            api.SM_ResetSwitchMask();
            result = ScanReadPage(block, dieBlocks, p) != 0
                         ? static_cast<int>(ALG_FAIL)
                         : PageVerifySet(block, p, page.data, page.words);
            api.SM_SetSwitchMask(2, 1);
        }
        PageSocketsRestore(page, blockSockets);
        bank = !bank;
    }
    if (result == 0 && pending) {
        result = SequencerVerifyResult(block, pendingPage);
    }
    return result;
}

// The sequencer's compare of (block, page): its mismatches after the allowances.
int StdNand::SequencerVerifyResult(u32 block, u32 page) {
    const u8 result = m_nand_api_p->SM_VerData_GetResult();
    if (result == 0) {
        return 0;
    }
    const u8 fail = SocketBits(ProcessVerifyBitFail(block, page, result, nullptr));
    if (fail != 0) {
        gx_printf("Verify fail, blk %u, page %u\n", block, page);
    }
    return VerifyPageFailed(block, page, fail, nullptr);
}

// The sockets of failMask (or, with counts, those with counted bits) that fail after
// the allowances: per page, per socket and block, and per 512-byte sector. A socket
// whose page mismatched while the engine counted no bit error fails: a mismatch the
// counters did not see is still a mismatch.
u16 StdNand::ProcessVerifyBitFail(u32 block, u32 page, u16 failMask, const u32* counts) {
    u8 perSector[NANDHardwareAPI::kMaxBitErrSectors][MAX_SOCKET_NUM] = {};
    u32 status = 0;
    const bool ext = m_nand_api_p->IsExtBitErrCounters();
    if (counts == nullptr) {
        status = m_nand_api_p->GetBitErrStatus(perSector,
                                               static_cast<u16>(m_MainWords * (m_DataWidth / 8u)));
        if (status == 0) {
            return failMask;
        }
    } else {
        failMask = 0;
    }
    for (u32 i = 0; i < MAX_SOCKET_NUM; ++i) {
        const u16 bit = static_cast<u16>(1u << i);
        u32 n = 0;
        if (counts != nullptr) {
            if (counts[i] == 0) {
                continue;
            }
            n = counts[i] >> 24;
        } else {
            if (!(failMask & bit) || (failMask & (bit << 4))) {
                continue;
            }
            n = ext ? (status >> (8 * i)) & 0xFF : (status >> (4 * i)) & 0x0F;
        }
        failMask = ChargeBitErrors(block, page, i, n, counts == nullptr, failMask);
        if (ext && counts == nullptr) {
            failMask = ChargeSectorErrors(block, page, i, perSector, failMask);
        }
    }
    return failMask;
}

// One socket's n bit errors in a page against the per-page allowance and its block
// budget. uncounted: the socket mismatched with n counted by the engine (0 = none seen).
u16 StdNand::ChargeBitErrors(u32 block, u32 page, u32 i, u32 n, bool uncounted, u16 mask) {
    const u16 bit = static_cast<u16>(1u << i);
    const u32 socket = BadBlockMgr::SocketNumChange(i + 1);
    u32& left = m_BlockErrBitsLeft[i];
    if ((uncounted && n == 0) || n > m_ErrBitsPerPage || n > left) {
        mask = static_cast<u16>(mask | bit);
        PostLog("Verify blk %u page %u - fail Skt%u (%u bit-errors)\n", block, page, socket, n);
    } else {
        mask = static_cast<u16>(mask & ~bit);
        gx_printf("Verify blk %u page %u - pass Skt%u (%u bit-errors)\n", block, page, socket, n);
    }
    if (left != kNoBudget) {
        if (n > left) {
            PostLog(
                "Verify blk %u page %u - fail Skt%u (%u bit-errors, only %u bit-errors left "
                "allowed in this block)\n",
                block, page, socket, n, left);
            left = 0;
        } else {
            left -= n;
        }
    }
    return mask;
}

u16 StdNand::ChargeSectorErrors(u32 block, u32 page, u32 i, const u8 (*perSector)[MAX_SOCKET_NUM],
                                u16 mask) {
    const u32 limit = m_nand_api_p->ErrBitsAllowedPerSector();
    if (limit == 0) {
        return mask;
    }
    const u32 sectors = std::min<u32>(m_MainWords * (m_DataWidth / 8u) / kSectorBytes,
                                      NANDHardwareAPI::kMaxBitErrSectors);
    for (u32 s = 0; s < sectors; ++s) {
        if (perSector[s][i] > limit) {
            PostLog("Verify blk %u page %u sector %u - fail Skt%u (%u bit-errors)\n", block, page,
                    s, BadBlockMgr::SocketNumChange(i + 1), static_cast<u32>(perSector[s][i]));
            return static_cast<u16>(mask | 1u << i);
        }
    }
    return mask;
}

// Address cycles of a page for the sequencer: cycle word c holds socket i's byte of
// cycle c in bits 8i..8i+7. The row of a socket without a block on the device is 0
// (that socket is suspended for the block).
void StdNand::GenerateDevAddr(const u32* dieBlocks, u32 page, u32* words) {
    const u32 firstRow = m_AleStyle <= 1 ? 1 : 2;
    for (u32 c = 0; c < kAddrWords; ++c) {
        words[c] = 0;
    }
    for (u32 i = 0; i < MAX_SOCKET_NUM; ++i) {
        const u32 row = dieBlocks[i] == kNoBlock ? 0 : page + dieBlocks[i] * m_PagesPerBlock;
        for (u32 k = 0; k < 3 && firstRow + k < kAddrWords; ++k) {
            words[firstRow + k] |= ((row >> (8 * k)) & 0xFF) << (8 * i);
        }
    }
}

// ---- read ---------------------------------------------------------------------------------

// Reads the selected socket's device back into the places the scheme names. Every
// place must lie inside the host's window (error 40 otherwise); a block that is not on
// this socket's device reads as erased (0xFF) without a command.
ALG_RESULT_E StdNand::Read(ImagePageInfo& window) {
    m_CurOp = DEV_OP_READ;
    const u32 end = WindowEnd(window, m_bb_mgr_p->NumBlocksReadGet());
    m_bReadHappened = true;
    SwitchToDie(0, nullptr);
    CePin(0);
    int result = 0;
    for (u32 b = window.FirstBlock; b < end && result == 0; ++b) {
        if (Host().SysEvtChk() != 0) {
            result = ALG_ABORTED;
            break;
        }
        result = ReadBlock(window, b);
    }
    if (result == 0 && m_pOTPInfo != nullptr) {
        result = ReadOTP(window);
    }
    Host().ReadPhaseSet(1);
    if (ResetDevice() && result == 0) {
        result = ALG_READ_FAIL;
    }
    Host().ReadPhaseSet(2);
    if (result == 0) {
        m_bb_mgr_p->NewImageDataNotify();
    }
    return static_cast<ALG_RESULT_E>(result);
}

int StdNand::ReadBlock(ImagePageInfo& window, u32 b) {
    u32 physical[MAX_SOCKET_NUM], dieBlocks[MAX_SOCKET_NUM], dieIndex[MAX_SOCKET_NUM];
    BlockNumTranslate(b, physical, dieBlocks, dieIndex);
    // The socket the host selected for the single-socket port (its DUT number is the
    // socket index + 1).
    u16 dut = 0;
    theLM_Phapi.ActiveReadDUTGet(&dut);
    const u32 selected = dut >= 1 && dut <= MAX_SOCKET_NUM ? dut - 1u : 0u;
    const bool onDevice = dieIndex[selected] != kNoDie;
    int result = 0;
    for (u32 die = 0; die < m_NumDies && result == 0; ++die) {
        if (onDevice && (dieIndex[selected] != die || SwitchToDie(die, dieIndex) != 1)) {
            continue;
        }
        for (u32 p = 0; p < m_PagesPerBlock && result == 0; ++p) {
            result = ReadPage(window, b, dieBlocks, p, onDevice);
        }
        if (!onDevice) {
            break;
        }
    }
    if (m_SuspendedSktMask != 0) {
        SetDutsState(0xFF);
    }
    return result;
}

int StdNand::ReadPage(ImagePageInfo& window, u32 b, const u32* dieBlocks, u32 p, bool onDevice) {
    const u32 words = m_bb_mgr_p->NumWordsReadPerPageGet(b, p);
    u8* dst = nullptr;
    m_bb_mgr_p->PageDataGetRead(b, p, dst, window);
    if (dst == nullptr) {
        return 0;
    }
    const u32 bytesPerWord = m_DataWidth / 8u;
    const u64 bytes = u64{words} * bytesPerWord;
    if (dst < window.pData || window.pDataLast == nullptr ||
        bytes > static_cast<u64>(window.pDataLast - dst) + 1) {
        Fail(ERR_ADDR_RANGE, __LINE__);
    }
    if (!onDevice) {
        std::memset(dst, 0xFF, static_cast<std::size_t>(bytes));
        return 0;
    }
    Host().ReadPhaseSet(1);
    if (ScanReadPage(b, dieBlocks, p) != 0) {
        return ALG_READ_FAIL;
    }
    Host().ReadPhaseSet(2);
    const u32 port = Host().SingleSktBaseAddr();
    for (u32 w = 0; w < words; ++w) {
        const u16 v = hw::Read16(port);
        if (bytesPerWord == 1) {
            dst[w] = static_cast<u8>(v);
        } else {
            bo::PutLE16(dst + 2 * w, v);
        }
    }
    return 0;
}
