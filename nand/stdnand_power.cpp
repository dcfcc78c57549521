// StdNand: power-up (supplies, reset, safety ID check, bad-block scan, the scheme's
// notifications in their order), the host's ID check, and power-down with the
// re-scan that catches marks changed during the job.
#include <cstring>

#include "framework/LM_Phapi.h"
#include "nand/NANDAPI.h"
#include "nand/stdnand.h"
#include "nand/stdnand_roads.h"
#include "platform/ose/ose.h"

namespace {

// Adapter Q520 has no programmer pin 179.
constexpr u32 kAdapterWithoutPin179 = 520;
constexpr u32 kPin12 = 12;
constexpr u32 kPin179 = 179;
constexpr u32 kPowerUpTicks = 10;
constexpr int kSafetyIDRounds = 256;

}  // namespace

void StdNand::SetUpEngine() {
    if (m_nand_api_p->SpeedUpInstalled()) {
        NAND_API_PARMS parms;
        InitAPIParams(&parms);
        m_nand_api_p->SetFPGADefaults();
        m_nand_api_p->SM_InitNandParameters(&parms);
    }
    m_nand_api_p->InitPins(m_CurPinCE, m_pinWE, m_pinOE, m_pinALE, m_pinCLE);
}

// Reads the maker byte and, when every socket matched it, the device byte.
u8 StdNand::ReadIDBytes(u16& expected) {
    const DEVPARMS& p = Parms();
    expected = p.MakerID;
    SetCompare(expected, m_DefaultBBMarkMask);
    u8 mask = GangRead();
    if (!mask) {
        expected = p.DeviceID;
        SetCompare(expected, m_DefaultBBMarkMask);
        mask = GangRead();
    }
    return mask;
}

void StdNand::InitAPIParams(NAND_API_PARMS* parms) {
    *parms = NAND_API_PARMS{};
    const int cycles = AleCycles();
    if (cycles < 0) Fail(ERR_CONFIG, __LINE__, "m_AleStyle invalid");
    parms->PageSize = m_MainWords + m_SpareWords;
    parms->NumAddrBytes = static_cast<u32>(cycles);
    parms->DataWidth = m_DataWidth;
    parms->WaitStates = m_WaitStates;
    parms->TwoByteReadCmd = IsLargePage() ? 1 : 0;
    parms->uSdelayBusyPoll = m_uSdelayBusyPoll;
}

// ---- power-up -------------------------------------------------------------------------

void StdNand::PowerUp() {
    if (!m_bSchemeReady) Fail(ERR_RUNTIME, __LINE__, "Initialization failed");
    m_CurOp = DEV_OP_BBSCAN;
    SetUpPrePowerUp();
    FlashProgAPI& host = Host();
    const DEVPARMS& p = Parms();
    if (p.OptionFlags & (1u << 31)) {
        host.Supply3Set(p.Supply3Value, 0);
        host.Supply1Set(p.Supply1Value, 0);
    } else {
        host.Supply1Set(p.Supply1Value, 0);
        host.Supply3Set(p.Supply3Value, 0);
    }
    host.Supply2Set(p.Supply2Value, 1);
    SetUpPostPowerUp();
    m_SBStreamPos = ~u64{0};
    m_CurOp = DEV_OP_NONE;
}

void StdNand::SetUpPrePowerUp() {
    m_SuspendedSktMask = 0;
    m_FirstCallFlags = 0xFF;
    m_OnChipECCMask = 0xF0;
    for (u32& left : m_BlockErrBitsLeft) left = ~0u;
    std::memset(m_PrimaryBadBlockInfo_p, 0, m_DevBlocks);
    std::memset(m_SecondaryBadBlockInfo_p, 0, m_DevBlocks);
    SetUpEngine();
    FlashProgAPI& host = Host();
    if (host.IsPinSupported(m_pinSE)) host.PinStateSet(m_pinSE, 0, 0, 0);
    host.PinStateSet(kPin12, 0, 0, 0);
    if (Parms().AdapterNumber != kAdapterWithoutPin179) host.PinStateSet(kPin179, 0, 0, 0);
    CePin(1);
}

void StdNand::SetUpPostPowerUp() {
    FlashProgAPI& host = Host();
    Spin(10000);
    SwitchToDie(0, nullptr);
    host.PinStateSet(kPin12, 1, 0, 0);
    if (Parms().AdapterNumber != kAdapterWithoutPin179) host.PinStateSet(kPin179, 0, 0, 0);
    CePin(1);
    host.PowerPhaseSet(1);
    ose::delay(kPowerUpTicks);
    if (ResetDevice()) Fail(ERR_RUNTIME, __LINE__, "Unknown error calling ResetDie");
    // Sockets failing the stress ID check were reported and taken out by the host.
    if (!m_bNoSafetyIDCheck) IDCheckLoop(kSafetyIDRounds);
    if (BadBlockMemUpdate(m_PrimaryBadBlockInfo_p) != 0)
        Fail(ERR_RUNTIME, __LINE__, "Unknown error calling BadBlockMemUpdate");
    m_MarkBadResult = m_bb_mgr_p->GetBlocksToMarkBad(m_MarkBadCounts, m_MarkBadLists, m_pBlankPage,
                                                     &m_MarkBadPages);
    if (m_MarkBadResult != 2) {
        if (m_pSavedBadBlockInfo) Fail(ERR_RUNTIME, __LINE__, "Memory Leak Detected");
        m_pSavedBadBlockInfo = new u8[m_DevBlocks];
        std::memcpy(m_pSavedBadBlockInfo, m_PrimaryBadBlockInfo_p, m_DevBlocks);
        AddNewBadBlocksToTable(m_PrimaryBadBlockInfo_p);
    }
    ReportScanToScheme();
    if (ResetDevice()) Fail(ERR_RUNTIME, __LINE__, "Unknown error calling ResetDie");
    PreProgVeriBlocksFlagRestore();
}

void StdNand::ReportScanToScheme() {
    m_bb_mgr_p->NewDevicesNotify();
    ReportBadBlocksToScheme();
    m_bb_mgr_p->ReportBackBadBlock(m_PrimaryBadBlockInfo_p);
    m_bb_mgr_p->PostBadBlockInfo();
    if (m_bb_mgr_p->BadBlocksReadNotify() != 0)
        Fail(ERR_RUNTIME, __LINE__, "unexpected number or position of bad blocks see eventlog");
}

void StdNand::ReportBadBlocksToScheme() {
    for (u32 b = 0; b < m_DevBlocks; ++b) {
        const u8 sockets = m_PrimaryBadBlockInfo_p[b];
        if (sockets && m_bb_mgr_p->ReportBadBlock(sockets, b) != 0)
            Fail(ERR_RUNTIME, __LINE__, "Unknown error calling ReportBadBlock");
    }
}

void StdNand::SetBadBlockMarks() {
    m_CurOp = DEV_OP_BBSCAN;
    if (BadBlockMemUpdate(m_PrimaryBadBlockInfo_p) != 0)
        Fail(ERR_RUNTIME, __LINE__, "Unknown error calling BadBlockMemUpdate");
    m_bb_mgr_p->NewDevicesNotify();
    ReportBadBlocksToScheme();
    m_bb_mgr_p->PostBadBlockInfo();
    if (m_bb_mgr_p->BadBlocksReadNotify() != 0)
        Fail(ERR_RUNTIME, __LINE__, "unexpected number or position of bad blocks see eventlog");
    m_CurOp = DEV_OP_NONE;
    // Socket failures of the erase reach the host through the erase itself.
    Erase();
    if (ResetDevice()) Fail(ERR_RUNTIME, __LINE__, "Unknown error calling ResetDie");
    m_CurOp = DEV_OP_NONE;
}

void StdNand::PreProgVeriBlocksFlagRestore() {
    const int n = m_bb_mgr_p->GetNumBlocksPreProg();
    for (int k = 0; k < n; ++k) {
        u32 device[MAX_SOCKET_NUM];
        const u32 lb = m_bb_mgr_p->GetPreProgBlock(static_cast<u32>(k), device);
        if (lb < m_DataBlocks && m_pPreProgFlags[k]) {
            Host().BlockEnableSet(1, lb, true);
            m_pPreProgFlags[k] = 0;
        }
    }
}

// ---- ID check -------------------------------------------------------------------------

bool StdNand::IDCheck() {
    m_CurOp = DEV_OP_IDCHECK;
    const DEVPARMS& p = Parms();
    SwitchToDie(0, nullptr);
    bool pass = true;
    for (u32 die = 0; die < m_NumDies && pass; ++die) {
        SwitchToDie(die, nullptr);
        CePin(0);
        SendReadID();
        SetCompare(p.MakerID, m_DefaultBBMarkMask);
        u8 mask = GangRead();
        if (mask && MisCompare(DEV_OP_IDCHECK, mask, 0, p.MakerID) == 0) pass = false;
        if (!pass) break;
        SetCompare(p.DeviceID, m_DefaultBBMarkMask);
        mask = GangRead();
        if (mask && MisCompare(DEV_OP_IDCHECK, mask, 0, p.DeviceID) == 0) return false;
        for (u32 j = 0; j < m_ExtraIDCount; ++j) {
            SetCompare(m_ExtraIDs[j], m_DefaultBBMarkMask);
            mask = GangRead();
            if (mask && MisCompare(DEV_OP_IDCHECK, mask, 0xED00 + j, m_ExtraIDs[j]) == 0)
                return false;
        }
    }
    if (ResetDevice()) pass = false;
    m_CurOp = DEV_OP_NONE;
    return pass;
}

int StdNand::IDCheckLoop(int count) {
    PostLog("StdNand::IDCheckLoop: count = %d", count);
    SwitchToDie(0, nullptr);
    SetCompare(Parms().MakerID, m_DefaultBBMarkMask);
    bool pass = true;
    for (u32 die = 0; die < m_NumDies && pass; ++die) {
        SwitchToDie(die, nullptr);
        for (int k = 0; k < count && pass; ++k) {
            CePin(0);
            SendReadID();
            // Each round reads the ID against the opposite level on the data pins.
            m_nand_api_p->SetDataPins(k % 2 ? 0x0000 : 0xFFFF, true);
            u16 expected = 0;
            const u8 mask = ReadIDBytes(expected);
            if (mask) {
                if (MisCompare(DEV_OP_IDCHECK, mask, 0, expected) == 0) pass = false;
                PostSocketList("StdNand::IDCheckLoop(): failed on socket(s): ", mask);
            }
            if (pass && (Parms().ResetFlags & 0x2u) && ResetDie()) pass = false;
            if (pass) CePin(1);
        }
    }
    CePin(1);
    if (ResetDevice()) pass = false;
    return pass ? 1 : 0;
}

// ---- power-down -----------------------------------------------------------------------

void StdNand::PowerDown() {
    m_CurOp = DEV_OP_READ;
    FlashProgAPI& host = Host();
    SwitchToDie(0, nullptr);
    ResetDevice();
    if (m_bCheckBBMarkInDataFile && host.SysEvtChk() == 0 &&
        BadBlockMemUpdate(m_SecondaryBadBlockInfo_p) == 0)
        CompareRescan();
    std::memset(m_PrimaryBadBlockInfo_p, 0, m_DevBlocks);
    std::memset(m_SecondaryBadBlockInfo_p, 0, m_DevBlocks);
    FreeMarkBadState();
    CePin(1);
    host.PinStateSet(kPin12, 0, 0, 0);
    Spin(1000);
    host.PowerPhaseSet(0);
    host.Supply1Set(0, 0);
    host.Supply2Set(0, 0);
    host.Supply3Set(0, 1);
    if (m_nand_api_p->SpeedUpInstalled()) m_nand_api_p->SB_Reset();
    m_CurOp = DEV_OP_NONE;
}

void StdNand::CompareRescan() {
    // The blocks the scheme declared bad count as bad in the re-scan too when their
    // marks were never to be written (answer 1), a read job left them unwritten, or no
    // program call ran to write them. Once a program call has written them, the
    // re-scan must find those marks itself: a mark that did not land fails its socket.
    const bool marksNotWritten = m_MarkBadResult == 1 || m_bReadHappened ||
                                 (m_FirstCallFlags & stdnand_roads::kFirstProgramDue) != 0;
    if (m_MarkBadResult != 2 && marksNotWritten) AddNewBadBlocksToTable(m_SecondaryBadBlockInfo_p);
    m_bReadHappened = false;
    u8 changed = 0;
    const u8 active = static_cast<u8>(ActiveMask());
    for (u32 b = 0; b < m_DevBlocks; ++b) {
        const u8 was = m_PrimaryBadBlockInfo_p[b];
        const u8 now = m_SecondaryBadBlockInfo_p[b];
        if ((was ^ now) & active) {
            PostLog("Inconsistent Bad Block Info: Block %d was 0x%X, now it's 0x%X\n",
                    static_cast<int>(b), was, now);
            changed |= (was ^ now) & active;
        }
    }
    if (changed) MisCompare(DEV_OP_READ, changed, 0, 0);
}

void StdNand::FreeMarkBadState() {
    delete[] m_pSavedBadBlockInfo;
    m_pSavedBadBlockInfo = nullptr;
    std::memset(m_pBlankPage, 0xFF, m_PageBytes);
    m_bb_mgr_p->CleanUpGetBlocksToMarkBad(m_MarkBadCounts, m_MarkBadLists);
}
