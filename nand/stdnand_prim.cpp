// StdNand: the command primitives every device road rests on: command bytes and
// address cycles to the whole gang, counted ready polls, resets, die selection,
// suspending and resuming sockets through the host, failure reports and the logical
// to device block translation.
#include <cstring>

#include "framework/LM_Phapi.h"
#include "nand/NANDAPI.h"
#include "nand/stdnand.h"
#include "platform/hw/hw.h"

namespace {

const char* const kFile = "stdnand";

// The host's socket identifier for socket number n (n = 4 - index).
constexpr u32 kSocketEnum[5] = {0, 1, 2, 3, 4};

constexpr u32 kSuspend = 4;
constexpr u32 kResume = 1;
constexpr u8 kAllSockets = 0x0F;

u32 SocketId(u32 index) {
    return StdNand::GetSocketEnumFromWord(MAX_SOCKET_NUM - index);
}

void EnsurePhapi() {
    if (!LM_Phapi::m_initialized) theLM_Phapi.Initialize();
}

}  // namespace

u32 StdNand::GetSocketEnumFromWord(u32 socketNumber) {
    return socketNumber < 5 ? kSocketEnum[socketNumber] : 0;
}

// ---- bus helpers ----------------------------------------------------------------------

void StdNand::SendCmd(u8 cmd) {
    m_nand_api_p->CommandWrite(cmd);
}

void StdNand::CePin(u32 level) {
    m_nand_api_p->PinSet(m_CurPinCE, level);
}

void StdNand::CeToggle() {
    CePin(1);
    CePin(0);
}

void StdNand::SetCompare(u16 data, u16 mask) {
    hw::Write16(CompareDataReg(), data);
    hw::Write16(CompareMaskReg(), mask);
}

u8 StdNand::GangRead() {
    return static_cast<u8>(hw::Read16(GangPort()) & kAllSockets);
}

u16 StdNand::ActiveMask() const {
    return static_cast<u16>(::ActiveDUTMaskGet() & kAllSockets);
}

bool StdNand::IsLargePage() const {
    return (Parms().BusFlags & 0x11u) != 0;
}

void StdNand::Spin(u32 rounds) {
    for (volatile u32 i = 0; i < rounds; i = i + 1) {
    }
}

int StdNand::AleCycles() const {
    // Address cycles sent per address style: 0 -> 3; 1, 2, 4 -> 4; 3, 5, 6, 7 -> 5.
    static constexpr int kCycles[8] = {3, 4, 4, 5, 4, 5, 5, 5};
    return m_AleStyle < 8 ? kCycles[m_AleStyle] : -1;
}

bool StdNand::SendAddress(u32 column, const u32* rows, bool rowOnly) {
    const int cycles = AleCycles();
    if (cycles < 0) return false;
    // Styles 0 and 1 have one column byte, the others two; the row follows lowest
    // byte first.
    const int columnBytes = m_AleStyle <= 1 ? 1 : 2;
    for (int c = rowOnly ? columnBytes : 0; c < cycles; ++c) {
        u16 bytes[MAX_SOCKET_NUM];
        for (u32 i = 0; i < MAX_SOCKET_NUM; ++i) {
            const u32 value = c < columnBytes ? column : rows[i];
            const int shift = 8 * (c < columnBytes ? c : c - columnBytes);
            bytes[i] = static_cast<u16>((value >> shift) & 0xFFu);
        }
        // BusFlags bit 8 asks for the same cycle written directly with external
        // interrupts masked; the bus sees the same per-socket latch either way.
        m_nand_api_p->AddrWriteSet(bytes);
    }
    return true;
}

void StdNand::SendReadID() {
    static constexpr u16 kZero[MAX_SOCKET_NUM] = {0, 0, 0, 0};
    const int rounds = (Parms().OptionFlags & 0x2u) ? 2 : 1;
    for (int r = 0; r < rounds; ++r) {
        SendCmd(CMD_READ_ID);
        m_nand_api_p->AddrWriteSet(kZero);
    }
}

// ---- BusyWait, BlkAddSet, resets -----------------------------------------------------

int StdNand::BusyWait(int pollCount, DEV_OP_E op, u32 addr, bool report) {
    SetCompare(m_ReadyBitMask, static_cast<u16>(~m_ReadyBitMask));
    SendCmd(CMD_STATUS);
    const bool resend = (Parms().OptionFlags & 0x2u) != 0;
    u8 last = 0;
    for (int n = 0; n < pollCount; ++n) {
        last = GangRead();
        if (last == 0) return 0;
        if (resend) SendCmd(CMD_STATUS);
        Spin(10);
    }
    if (last != 0 && report && MisCompare(op, last, addr, 0) == 0) return 1;
    return 0;
}

int StdNand::BlkAddSet(u8 cmd, bool waitAndRepeat, u32 logicalBlock, u32 page, u32 pollCount,
                       bool rowOnly) {
    u32 physical[MAX_SOCKET_NUM];
    u32 dieBlocks[MAX_SOCKET_NUM];
    u32 dieIndex[MAX_SOCKET_NUM];
    if (BlockNumTranslate(logicalBlock, physical, dieBlocks, dieIndex) == 0) return 1;
    return BlkAddSet(cmd, waitAndRepeat, logicalBlock, dieBlocks, page, pollCount, rowOnly);
}

int StdNand::BlkAddSet(u8 cmd, bool waitAndRepeat, u32 logicalBlock, const u32* dieBlocks, u32 page,
                       u32 pollCount, bool rowOnly) {
    const u32 addr = DeviceAddrCompute(logicalBlock, page);
    const int polls = static_cast<int>(pollCount);
    if (BusyWait(polls, DEV_OP_READ, addr, true) == 1) return 1;
    if ((m_bResetBeforeProg && cmd == CMD_PROGRAM) ||
        (m_bResetBeforeRead && (cmd == CMD_READ || cmd == CMD_READ_START))) {
        CeToggle();
        SendCmd(CMD_RESET);
        if (BusyWait(static_cast<int>(m_ResetTimeout), DEV_OP_READ, 0, true) == 1) return 1;
    }
    // A socket whose block is not on the device never sees this command: it sits the
    // command out, suspended like a socket without data (its caller resumes it).
    u32 rows[MAX_SOCKET_NUM];
    u16 onDevice = 0;
    for (u32 i = 0; i < MAX_SOCKET_NUM; ++i) {
        const bool valid = dieBlocks[i] < m_DevBlocks;
        if (valid) onDevice |= static_cast<u16>(1u << i);
        rows[i] = valid ? dieBlocks[i] * m_PagesPerBlock + (page & 0xFFFFu) : 0;
    }
    const u16 active = ActiveMask();
    if (active & ~onDevice) SetDutsState(active & onDevice);
    if (AleCycles() >= 0) {
        SendCmd(cmd);
        if (Parms().BusFlags & (1u << 16)) CeToggle();
        SendAddress(0, rows, rowOnly);
    }
    if (waitAndRepeat) {
        if (BusyWait(polls, DEV_OP_READ, addr, true) == 1) return 1;
        SendCmd(cmd);
    }
    return 0;
}

bool StdNand::ResetDie() {
    static constexpr u32 kBlockZero[MAX_SOCKET_NUM] = {0, 0, 0, 0};
    CeToggle();
    SendCmd(CMD_RESET);
    if (BusyWait(static_cast<int>(m_ResetTimeout), DEV_OP_READ, 0, true) == 1) return true;
    // Reading page 0 of block 0 leaves the devices in read mode.
    const int failed = BlkAddSet(CMD_READ, true, 0, kBlockZero, 0, m_read_timeout, false);
    CePin(1);
    return failed != 0;
}

bool StdNand::ResetDevice() {
    bool failed = false;
    for (u32 die = 0; die < m_NumDies && !failed; ++die) {
        SwitchToDie(die, nullptr);
        failed = ResetDie();
    }
    SwitchToDie(0, nullptr);
    CePin(1);
    return failed;
}

// ---- sockets and dies -----------------------------------------------------------------

int StdNand::SwitchToDie(u32 die, const u32* dieIndex) {
    u32 mask = 0xFF;
    if (dieIndex) {
        mask = 0;
        for (u32 i = 0; i < MAX_SOCKET_NUM; ++i)
            if (dieIndex[i] == die) mask |= 1u << i;
    }
    if (m_NumDies == 1) {
        // One die: nothing to select, except sockets whose block lies on no die sit
        // out, and come back at the next block that has one for them.
        if ((mask & kAllSockets) == kAllSockets && m_SuspendedSktMask == 0) return 1;
        return SetDutsState(mask) ? 1 : 0;
    }
    if (die >= m_NumDies) return 0;
    CePin(1);
    if (!SetDutsState(mask)) return 0;
    m_CurPinCE = m_pDieInfo[die].PinCE;
    CePin(0);
    Parms().DeviceID = static_cast<u16>(m_pDieInfo[die].DevCode);
    return 1;
}

bool StdNand::SetDutsState(u32 socketMask) {
    if (Parms().ResetFlags & (1u << 5)) hw::Write16(GangPort(), 0xFF);
    const u16 active = ActiveMask();
    FlashProgAPI& host = Host();
    for (u32 i = 0; i < MAX_SOCKET_NUM; ++i) {
        const u32 bit = 1u << i;
        if ((socketMask & bit) && !(active & bit) && (m_SuspendedSktMask & bit)) {
            host.SocketStateSet(kResume, SocketId(i));
            m_SuspendedSktMask &= ~bit;
            if (m_bListedAdapter) CePin(0);
        } else if (!(socketMask & bit) && (active & bit)) {
            host.SocketStateSet(kSuspend, SocketId(i));
            m_SuspendedSktMask |= bit;
            if (m_bListedAdapter) CeToggle();
        }
    }
    return ActiveMask() != 0;
}

void StdNand::DisableAllDutsExcept(int socket, bool* suspended) {
    FlashProgAPI& host = Host();
    for (u32 i = 0; i < MAX_SOCKET_NUM; ++i) {
        suspended[i] = false;
        if (static_cast<int>(i) != socket && host.IsSocketActive(MAX_SOCKET_NUM - i) == 1) {
            host.SocketStateSet(kSuspend, SocketId(i));
            suspended[i] = true;
        }
    }
}

void StdNand::EnableDutsExcept(int socket, const bool* suspended) {
    for (u32 i = 0; i < MAX_SOCKET_NUM; ++i)
        if (static_cast<int>(i) != socket && suspended[i])
            Host().SocketStateSet(kResume, SocketId(i));
}

u8 StdNand::MisCompare(DEV_OP_E op, u8 failMask, u32 addr, u16 expected) {
    // The engine reports some masks as a nibble in both halves; only bits 0-3 name
    // sockets.
    failMask &= kAllSockets;
    u8 result = 0;
    if (failMask) {
        EnsurePhapi();
        theLM_Phapi.SocketFailStatusSet(op, failMask, addr);
        result = Host().SocketFailSet(op, failMask, addr, expected) ? 1 : 0;
    }
    // Sockets taken out for the moment will come back: the operation goes on.
    if (m_SuspendedSktMask) result = 1;
    return result;
}

// ---- block translation ---------------------------------------------------------------

int StdNand::BlockNumTranslate(u32 logical, u32* physical, u32* dieBlocks, u32* dieIndex) {
    const bool inRange =
        logical < m_bb_mgr_p->NumBlocksProgGet() || logical < m_bb_mgr_p->NumBlocksReadGet();
    u32 work[MAX_SOCKET_NUM];
    for (u32 i = 0; i < MAX_SOCKET_NUM; ++i)
        work[i] = (!physical || inRange) ? logical : physical[i];
    if (physical && inRange) m_bb_mgr_p->BlockNumTranslate(logical, work);

    const bool relative = (Parms().OptionFlags & (1u << 12)) != 0;
    u8 offDevice = 0;
    for (u32 i = 0; i < MAX_SOCKET_NUM; ++i) {
        if (physical) physical[i] = work[i];
        u32 die = kNoDie;
        if (work[i] < m_DevBlocks)
            for (u32 j = 0; j < m_NumDies && die == kNoDie; ++j)
                if (m_pDieInfo[j].FirstBlock <= work[i] && work[i] <= m_pDieInfo[j].LastBlock)
                    die = j;
        if (dieIndex) dieIndex[i] = die;
        if (die == kNoDie) {
            // Never a row address: the socket takes no part in this block.
            dieBlocks[i] = kNoBlock;
            if (work[i] != kNoBlock) offDevice |= static_cast<u8>(1u << i);
        } else {
            dieBlocks[i] = relative ? work[i] - m_pDieInfo[die].FirstBlock : work[i];
        }
    }
    // A device block past the end is a scheme's error on that socket alone.
    offDevice &= static_cast<u8>(ActiveMask());
    if (offDevice && MisCompare(m_CurOp, offDevice, DeviceAddrCompute(logical, 0), 0) == 0)
        return 0;
    return 1;
}

u32 StdNand::CheckDieExist(u32 die, const u32* dieIndex) {
    if (m_NumDies == 1 || !dieIndex) return 1;
    for (u32 i = 0; i < MAX_SOCKET_NUM; ++i)
        if (dieIndex[i] == die) return 1;
    return 0;
}

bool StdNand::IsBlockBad(u32 deviceBlock, u32 socket) {
    if (deviceBlock >= m_DevBlocks)
        Fail(ERR_ASSERT, __LINE__, "assert failed: nBlockNum<m_DevBlocks");
    return (m_PrimaryBadBlockInfo_p[deviceBlock] >> socket) & 1u;
}

u8 StdNand::QueryExpOnChipECCState(int logicalBlock) {
    u32 mask = m_bb_mgr_p->QueryExpOnChipECCState(logicalBlock);
    if (m_bHardwareECC) mask |= 0xFu;
    return static_cast<u8>(mask);
}

// ---- one page on one socket -----------------------------------------------------------

void StdNand::PageProgramGang(const u8* data, u32 words) {
    if (m_DataWidth == 16)
        m_nand_api_p->DataWriteBuff16(reinterpret_cast<const u16*>(data), words);
    else
        m_nand_api_p->DataWriteBuff8(data, words);
}

int StdNand::PageProgramDut(int socket, u32 block, const u32* dieBlocks, int page, const u8* data,
                            u32 words) {
    bool suspended[MAX_SOCKET_NUM];
    CePin(0);
    DisableAllDutsExcept(socket, suspended);
    CeToggle();
    int result = 0;
    const u32 p = static_cast<u32>(page);
    if (BlkAddSet(CMD_PROGRAM, false, block, dieBlocks, p, Parms().ProgBusyCount, false) != 0) {
        result = 2;
    } else if (SysEvtChk() != 0) {
        result = 1;
    } else {
        PageProgramGang(data, words);
        SendCmd(CMD_PROGRAM_START);
        Spin(10);
        BusyWait(static_cast<int>(Parms().ProgBusyCount), DEV_OP_PROGRAM,
                 DeviceAddrCompute(block, p), false);
    }
    EnableDutsExcept(socket, suspended);
    return result;
}
