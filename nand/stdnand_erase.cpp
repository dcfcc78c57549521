// StdNand: erase (whole device or through the scheme) and blank check (processor
// driven or on the sequencer), with the scheme's per-block say in the blank check.
#include <cstring>

#include "nand/NANDAPI.h"
#include "nand/stdnand_roads.h"

using namespace stdnand_roads;

namespace {

// Sockets whose data pointer is given, for a page the scheme handed out.
constexpr u8 kAllSocketsGetData = 0xFF;

}  // namespace

ALG_RESULT_E StdNand::Erase() {
    m_CurOp = DEV_OP_ERASE;
    SwitchToDie(0, nullptr);
    const bool viaScheme = m_bEraseViaScheme || m_bb_mgr_p->NeedBBMStyleErase() != 0;
    return static_cast<ALG_RESULT_E>(viaScheme ? EraseUsingBBM() : EraseFullDevice());
}

// Under a real scheme a block that is bad on a socket is left alone there: that socket
// is suspended for the block. Under "None" (ID 0) bad blocks are erased too.
int StdNand::EraseFullDevice() {
    const u32 progBlocks = m_bb_mgr_p->NumBlocksProgGet();
    CePin(0);
    int result = 0;
    for (u32 die = 0; die < m_NumDies && result == 0; ++die) {
        const NandDieInfo& info = m_pDieInfo[die];
        for (u32 b = info.FirstBlock; b <= info.LastBlock && result == 0; ++b) {
            if (b < progBlocks &&
                !Host().BlockEnableGet(0, static_cast<u32>(b + m_HostBlockBase))) {
                continue;
            }
            if (Host().SysEvtChk() != 0) {
                result = ALG_ABORTED;
                break;
            }
            result = EraseDeviceBlock(b);
        }
    }
    if (result == 0 && (Parms().ResetFlags & DEVPARMS_RESET_AFTER_ERASE) && ResetDevice()) {
        result = ALG_ERASE_FAIL;
    }
    SwitchToDie(0, nullptr);
    return result;
}

// One device block of the full-device erase, with the sockets on which it is bad
// (under a real scheme) suspended for it. A failure that leaves the host no socket
// is not final while sockets sit suspended: they come back for the next block.
int StdNand::EraseDeviceBlock(u32 block) {
    bool suspended[MAX_SOCKET_NUM] = {};
    bool anySuspended = false;
    if (m_BBSchemeID != 0) {
        for (u32 i = 0; i < MAX_SOCKET_NUM; ++i) {
            const u32 number = BadBlockMgr::SocketNumChange(i + 1);
            if (IsBlockBad(block, i) && Host().IsSocketActive(number) == 1) {
                Host().SocketStateSet(4, GetSocketEnumFromWord(number));
                suspended[i] = anySuspended = true;
            }
        }
    }
    u32 dieBlocks[MAX_SOCKET_NUM];
    BlockNumTranslate(block, nullptr, dieBlocks, nullptr);
    const u32 deviceBlocks[MAX_SOCKET_NUM] = {block, block, block, block};
    const int erased = EraseBlock(block, dieBlocks, deviceBlocks);
    for (u32 i = 0; i < MAX_SOCKET_NUM; ++i) {
        if (suspended[i]) {
            Host().SocketStateSet(1, GetSocketEnumFromWord(BadBlockMgr::SocketNumChange(i + 1)));
        }
    }
    return (erased != 0 && !anySuspended) ? static_cast<int>(ALG_ERASE_FAIL) : 0;
}

int StdNand::EraseUsingBBM() {
    const u32 progBlocks = m_bb_mgr_p->NumBlocksProgGet();
    CePin(0);
    int result =
        ForEachSelectedBlock(0, progBlocks, 0, static_cast<u32>(m_HostBlockBase), false,
                             ALG_ERASE_FAIL, [&](u32 b, const u32* physical, const u32* dieBlocks) {
                                 return EraseBlock(b, dieBlocks, physical);
                             });
    if (result == 0 && (Parms().ResetFlags & DEVPARMS_RESET_AFTER_ERASE) && ResetDevice()) {
        result = ALG_ERASE_FAIL;
    }
    return result;
}

int StdNand::EraseBlock(u32 logicalBlock, const u32* dieBlocks, const u32* deviceBlocks) {
    CeToggle();
    if (BlkAddSet(CMD_ERASE, false, logicalBlock, dieBlocks, 0, m_read_timeout, true) != 0) {
        return ALG_ERASE_FAIL;
    }
    SendCmd(CMD_ERASE_START);
    Spin(kPollSpin);
    SendCmd(CMD_STATUS);
    const u8 fail = PollStatusPass(Parms().EraseBusyCount, kErasePollSpin);
    if (fail != 0) {
        gx_printf(
            "StdNand::EraseBlock(): Erase fail on logblock = #%u, die blocks num: "
            "DUT1=#%u, DUT2=#%u, DUT3=#%u, DUT4=#%u\n",
            logicalBlock, deviceBlocks[3], deviceBlocks[2], deviceBlocks[1], deviceBlocks[0]);
        if (MisCompare(DEV_OP_ERASE, fail, DeviceAddrCompute(logicalBlock, 0), StatusPassData()) ==
            0) {
            return ALG_ERASE_FAIL;
        }
    }
    if (!(Parms().ResetFlags & DEVPARMS_RESET_AFTER_ERASE) && ResetDie()) {
        return ALG_ERASE_FAIL;
    }
    return 0;
}

// The accelerated engine's sequencer serves the roads unless the device forces the
// processor-driven path.
bool StdNand::SequencerPresent() const {
    return !m_bForceStdMode && m_nand_api_p != nullptr && m_nand_api_p->SpeedUpInstalled();
}

int StdNand::SequencerRoadStart(int resetFail) {
    if (ResetDevice()) {
        return resetFail;
    }
    if (Host().SysEvtChk() != 0) {
        return ALG_ABORTED;
    }
    CePin(0);
    m_nand_api_p->SM_Clear();
    return 0;
}

// ---- status of a program or erase -------------------------------------------

u16 StdNand::StatusPassData() const {
    return static_cast<u16>(m_ReadyBitMask | kStatusNotProtected);
}

u16 StdNand::StatusPassMask() const {
    return static_cast<u16>(~(m_ReadyBitMask | kStatusNotProtected | kStatusFail));
}

// The status command has been sent. Polls the gang port against "ready, not
// protected, passed" up to `polls` times; returns the sockets that still differ.
u8 StdNand::PollStatusPass(u32 polls, u32 spinRounds) {
    SetCompare(StatusPassData(), StatusPassMask());
    u8 fail = 0;
    for (u32 n = 0; n < polls; ++n) {
        fail = GangRead();
        if (fail == 0) {
            break;
        }
        if (Parms().OptionFlags & DEVPARMS_OPT_STATUS_RESEND) {
            SendCmd(CMD_STATUS);
        }
        Spin(spinRounds);
    }
    SetCompare(0xFFFF, m_DefaultBBMarkMask);
    return fail;
}

// ---- blank check ----------------------------------------------------------------

ALG_RESULT_E StdNand::BlankCheck() {
    m_CurOp = DEV_OP_BLANKCHECK;
    SwitchToDie(0, nullptr);
    int result = SequencerPresent() ? BlankCheck_SM() : BlankCheck_Std();
    if (result == 0 && m_pOTPInfo != nullptr) {
        result = BlankCheckOTP();
    }
    if (result == 0 && ResetDevice()) {
        result = ALG_BLANK_FAIL;
    }
    return static_cast<ALG_RESULT_E>(result);
}

u8 StdNand::CheckDutlife(BadBlockMgr::DATA_MODE_E mode, u8* const* data) {
    if (mode == BadBlockMgr::DATA_MODE_SHARED) {
        return data[0] != nullptr ? kAllSocketsGetData : 0;
    }
    const u16 active = ActiveMask();
    u8 given = 0;
    for (u32 i = 0; i < MAX_SOCKET_NUM; ++i) {
        if ((active & (1u << i)) && data[i] != nullptr) {
            given = static_cast<u8>(given | 1u << i);
        }
    }
    return given == active ? kAllSocketsGetData : given;
}

// The scheme's say on one block of the blank check (BBMDisturbBlankCheck): it names
// through its page data of page 0 the sockets whose block is to be checked. Returns
// false when no socket is to be checked; else the sockets are selected (*partial set
// when some were suspended, to be brought back with SetDutsState(0xFF)).
bool StdNand::BlankCheckSockets(u8* buffer, u32 block, bool* partial) {
    *partial = false;
    if (buffer == nullptr) {
        return true;
    }
    ImagePageInfo window;
    window.pData = buffer;
    window.pDataLast = buffer + 2 * m_PageBytes - 1;
    const u64 offset = u64{block} * m_PagesPerBlock * m_PageBytes;
    window.ImageOffsetLo = static_cast<u32>(offset);
    window.ImageOffsetHi = static_cast<u32>(offset >> 32);
    window.FirstBlock = block;
    window.NumBlocks = 1;
    BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_SHARED;
    u8* data[MAX_SOCKET_NUM] = {};
    m_bb_mgr_p->PageDataGet(block, 0, mode, data, window);
    const u8 mask = CheckDutlife(mode, data) & 0x0F;
    if (mask == 0x0F) {
        return true;
    }
    if (mask == 0) {
        return false;
    }
    *partial = true;
    return SetDutsState(mask);
}

// Page buffer of the scheme consultation, or null when the scheme does not ask for it.
HostBuffer StdNand::BlankCheckBufferGet() {
    if (m_bb_mgr_p->BBMDisturbBlankCheck() == 0) {
        return HostBuffer(Host());
    }
    return RoadBufferGet(2 * m_PageBytes, 0xFF);
}

HostBuffer StdNand::RoadBufferGet(u32 bytes, u8 fill) {
    HostBuffer buffer(Host(), bytes, fill);
    if (buffer.get() == nullptr) {
        Fail(ERR_RUNTIME, __LINE__, "No Enough Memory!");
    }
    return buffer;
}

// One selected block of the blank check on either path: the scheme's say, the
// translation, then checkPage(dieBlocks, page) for the first `pages` pages on each die.
template <class CheckPageFn>
int StdNand::BlankCheckBlock(u8* buffer, u32 block, u32 pages, CheckPageFn&& checkPage) {
    bool partial = false;
    int result = 0;
    if (BlankCheckSockets(buffer, block, &partial)) {
        u32 physical[MAX_SOCKET_NUM], dieBlocks[MAX_SOCKET_NUM], dieIndex[MAX_SOCKET_NUM];
        if (BlockNumTranslate(block, physical, dieBlocks, dieIndex) == 0) {
            result = ALG_BLANK_FAIL;
        } else {
            // The sockets the scheme left out sit out on every die too: selecting a die
            // would otherwise bring them back for a check of a block they do not use.
            const u16 checked = ActiveMask();
            for (u32 i = 0; i < MAX_SOCKET_NUM; ++i) {
                if (partial && (checked & (1u << i)) == 0) {
                    dieIndex[i] = kNoDie;
                }
            }
            result = ForEachBlockDie(*this, dieIndex, [&](u32) {
                int r = 0;
                for (u32 p = 0; p < pages && r == 0; ++p) {
                    r = checkPage(dieBlocks, p);
                }
                return r;
            });
        }
    }
    if (partial) {
        SetDutsState(0xFF);
    }
    return result;
}

int StdNand::BlankCheck_Std() {
    const HostBuffer consult = BlankCheckBufferGet();
    u8* const buffer = consult.get();
    const u32 blocks = m_bb_mgr_p->NumBlocksProgGet();
    int result = 0;
    for (u32 b = 0; b < blocks && result == 0; ++b) {
        if (!Host().BlockEnableGet(1, static_cast<u32>(b + m_HostBlockBase))) {
            continue;
        }
        if (Host().SysEvtChk() != 0) {
            result = ALG_ABORTED;
            break;
        }
        result = BlankCheckBlock(buffer, b, m_PagesPerBlock, [&](const u32* dieBlocks, u32 p) {
            if (ScanReadPage(b, dieBlocks, p) != 0) {
                return static_cast<int>(ALG_BLANK_FAIL);
            }
            SetCompare(0xFFFF, m_DefaultBBMarkMask);
            u8 fail = 0;
            for (u32 w = 0; w < m_WordsPerPage; ++w) {
                fail = static_cast<u8>(fail | GangRead());
            }
            if (fail != 0 &&
                MisCompare(DEV_OP_BLANKCHECK, fail, DeviceAddrCompute(b, p), 0xFFFF) == 0) {
                return static_cast<int>(ALG_BLANK_FAIL);
            }
            return 0;
        });
    }
    if (ResetDevice() && result == 0) {
        result = ALG_READ_FAIL;
    }
    return result;
}

int StdNand::BlankCheck_SM() {
    // "Verify Level" reads pages 0 to count - 1 of each block, not every n-th page.
    const u32 pages = m_PagesPerBlock / m_VerifyStep;
    const int start = SequencerRoadStart(ALG_BLANK_FAIL);
    if (start != 0) {
        return start;
    }
    NANDHardwareAPI& api = *m_nand_api_p;
    api.SM_SetSwitchMask(2, 1);
    SetCompare(0xFFFF, m_DefaultBBMarkMask);
    {
        const HostBuffer blank = RoadBufferGet(m_PageBytes + 10, 0xFF);
        api.CopyData2BRAM(blank.get(), false, m_PageBytes);
    }
    const HostBuffer consult = BlankCheckBufferGet();
    u8* const buffer = consult.get();
    const u32 blocks = m_bb_mgr_p->NumBlocksProgGet();
    int result = 0;
    for (u32 b = 0; b < blocks && result == 0; ++b) {
        if (!Host().BlockEnableGet(1, b)) {
            continue;
        }
        if (Host().SysEvtChk() != 0) {
            result = ALG_ABORTED;
            break;
        }
        result = BlankCheckBlock(buffer, b, pages, [&](const u32* dieBlocks, u32 p) {
            u32 address[kAddrWords];
            GenerateDevAddr(dieBlocks, p, address);
            api.SM_SetNandAddr(address, false);
            api.SM_DataCompareBuff8(m_WordsPerPage, false, true);
            const u8 fail = SocketBits(api.SM_VerData_GetResult());
            if (fail != 0) {
                gx_printf("BlankCheck fail, blk %u, page %u\n", b, p);
                if (MisCompare(DEV_OP_BLANKCHECK, fail, DeviceAddrCompute(b, p), 0xFFFF) == 0) {
                    return static_cast<int>(ALG_BLANK_FAIL);
                }
            }
            return 0;
        });
    }
    api.SM_ResetSwitchMask();
    if (ResetDevice() && result == 0) {
        result = ALG_BLANK_FAIL;
    }
    return result;
}
