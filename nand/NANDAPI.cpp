#include "nand/NANDAPI.h"

#include <algorithm>
#include <bitset>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <new>

#include "ByteOrder.h"
#include "framework/LM_Phapi.h"
#include "platform/hw/hw.h"
#include "platform/ose/ose.h"

namespace {

constexpr char kFile[] = "NANDAPI.cpp";

// Host register ids (HwAddrGet).
enum HOST_REG_ID_E : u32 {
    ID_SKT_ADDR0 = 0,
    ID_REG_B = 5,
    ID_NAND_CTRL = 4,
    ID_ADDR_SOURCE = 7,
    ID_OSC_CTRL = 8,
    ID_REG9 = 9,
    ID_FPGA_VERSION = 12,
    ID_READ_BACK0 = 13,
    ID_REG21 = 21,
    ID_NAND_MODE = 26,
};

// Engine registers and RAMs, offsets from the engine base E.
constexpr u32 SM_CTRL = 0x80;
constexpr u32 SM_PARAM = 0x84;
constexpr u32 SM_COUNT = 0x88;
constexpr u32 SM_COMP_Q = 0x8C;
constexpr u32 SM_SWITCH_MASK1 = 0x90;
constexpr u32 SM_PIN_MODE = 0xA0;
constexpr u32 SM_BITERR_SUM = 0xA4;
constexpr u32 SM_EXT_PIN = 0xA8;
constexpr u32 SM_BUSYWAIT = 0xAC;
constexpr u32 SM_START_ADDR = 0xB0;
constexpr u32 MS_BRAM_ADDR = 0x250;
constexpr u32 FPGA_BRAM = 0x10000;
constexpr u32 FPGA_ADDR_RAM = 0x12000;
constexpr u32 FPGA_BRAM3 = 0x14000;
constexpr u32 FPGA_BITERR = 0x16000;
constexpr u32 SB_FPGA_BRAM = 0x18000;
constexpr u32 SB_FPGA_BRAM3 = 0x1A400;
// Absolute addresses.
constexpr u32 MS_CTRL_REG = 0xFA800218;
constexpr u32 MS_LEN1_REG = 0xFA800228;
constexpr u32 MS_LEN2_REG = 0xFA800240;
constexpr u32 SB_PAGE_RAM_WINDOW = 0xFA824000;
constexpr u32 FREE_RUN_TIMER = 0xFA20099C;

// Sequencer control bits.
constexpr u32 SM_STATUS_MASK = 0xFF;
constexpr u32 SM_STATUS_BUSY = 0x01;
constexpr u32 SM_START_PROGRAM = 0x100;
constexpr u32 SM_START_BLANK = 0x200;
constexpr u32 SM_START_COMPARE = 0x400;
constexpr u32 SM_RESET = 1u << 16;
constexpr u32 SM_DATA_INPUT_SEL = 1u << 17;
constexpr u32 SM_PARAM_INTERLEAVED = 0x20;
constexpr u32 SM_COUNT_SPARE = 0x20000000;
constexpr u32 kProgResultPolls = 1000000;
constexpr u32 kVerResultPolls = 100000;
constexpr u32 kBusyWaitClocksPerUs = 48;

// Mass-storage control bits.
constexpr u32 MS_BUSY = 1u << 10;
constexpr u32 MS_ERR1 = 1u << 11;
constexpr u32 MS_ERR2 = 1u << 12;
constexpr u32 MS_ERR3 = 1u << 13;
constexpr u32 MS_HALF = 1u << 14;
constexpr u32 MS_START = 1u << 17;
constexpr u32 MS_WRAP = 1u << 23;
constexpr u32 MS_PAGES_SHIFT = 24;
constexpr u32 MS_PAGES_MASK = 0x3Fu << MS_PAGES_SHIFT;
constexpr u32 MS_MUX_MASK = 3u << 30;
constexpr u32 MS_MUX_2 = 1u << 31;
constexpr u32 kMsDonePolls = 750000;
constexpr u32 kMsAddrReadBacks = 10000;
constexpr u32 kMsAddrBusyChecks = 10;

// Self-tests.
constexpr u32 kRegTestRounds = 1000;
constexpr u32 kRegTestRegs = 7;
// Rows of test words for compare data, address registers 0-3, id 7 and id 9. Each row
// gives neighbouring registers different words so that aliased addresses show.
constexpr u16 kRegTestWords[4][kRegTestRegs] = {
    {0x0000, 0xFFFF, 0x5555, 0xAAAA, 0x0F0F, 0xF0F0, 0x00FF},
    {0xFFFF, 0x0000, 0xAAAA, 0x5555, 0xF0F0, 0x0F0F, 0x0000},
    {0x5555, 0xAAAA, 0x3333, 0xCCCC, 0x1248, 0x8421, 0x0055},
    {0xAAAA, 0x5555, 0xCCCC, 0x3333, 0x8421, 0x1248, 0x00AA},
};
constexpr u32 kBramTestBufBytes = 16384;
constexpr u32 kBramTestBufWords = kBramTestBufBytes / 4;
constexpr u32 kBramSeqPasses = 1000;
constexpr u32 kBramPatternPasses = 100;
constexpr u32 kBramWords = 2048;
constexpr u32 kSbBramWords = NANDHardwareAPI::SB_PAGE_RAM_SIZE / 4;
constexpr u32 kAddrRamTestWords = 16;
constexpr u32 kBramPattern[8] = {0x12345678, 0,          0xFFFFFFFF, 0x55555555,
                                 0xAAAAAAAA, 0x55AA55AA, 0x00FF00FF, 0xFF00FF00};

// Pins.
constexpr u32 PIN_CE_LISTED = 8;
constexpr u32 PIN_WE_LISTED = 166, PIN_OE_LISTED = 167, PIN_ALE_LISTED = 165, PIN_CLE_LISTED = 164;
constexpr u32 PIN_OE_STROBE = 187, PIN_WE_STROBE = 186;
constexpr u32 kListedCleMask = 0x10, kListedAleMask = 0x20;
constexpr u32 kCtrlDataPinDrive = 0x40;
constexpr u16 NAND_MODE_LISTED = 0x100;
constexpr u16 REGB_EXT_PIN_ENABLE = 0x4000;

struct LatchPin {
    u32 pin;
    u32 mask;
    u32 pinMode;
};
constexpr LatchPin kAcceleratedAle[] = {
    {178, 0x40000, 0}, {188, 0x10000000, 1u << 25}, {190, 0x40000000, 1u << 29}};
constexpr LatchPin kAcceleratedCle[] = {{177, 0x20000, 0}, {189, 0x20000000, 3u << 26}};

struct ExtPinShift {
    u32 pin;
    u32 shift;
};
constexpr ExtPinShift kExtPinShifts[] = {{225, 0}, {226, 4}, {227, 8}, {228, 12},
                                         {4, 16},  {8, 16},  {26, 20}};
// Socket register B bits that enable the external pins, and the field each enables.
constexpr u32 kExtPinEnableBits[][2] = {{1u << 2, 0xF0000}, {1u << 3, 0xF},
                                        {1u << 4, 0xF0},    {1u << 5, 0xF00},
                                        {1u << 6, 0xF000},  {1u << 15, 0xF00000}};

constexpr u32 kBitErrRecords = 255;
constexpr u32 kSectorBytes = 512;
constexpr u32 kSectorBytesContinuous = 528;
constexpr u32 kSpareBytesPerSector = 16;

// Read-modify-write of a 32-bit register: `bits` set (on) or cleared.
void SetBits32(u32 reg, u32 bits, bool on) {
    const u32 value = hw::Read32(reg);
    hw::Write32(reg, on ? value | bits : value & ~bits);
}

unsigned Popcount(u32 v) {
    return static_cast<unsigned>(std::bitset<32>(v).count());
}

}  // namespace

// ---- object ---------------------------------------------------------------------------

NANDHardwareAPI* NANDHardwareAPI::CreateObj() {
    void* block = LM_Phapi::AlignedBufGet(sizeof(NANDHardwareAPI));
    return new (block) NANDHardwareAPI();
}

void NANDHardwareAPI::DeleteObj(NANDHardwareAPI* api) {
    if (api == nullptr) return;
    api->~NANDHardwareAPI();
    LM_Phapi::AlignedBufFree(api);
}

NANDHardwareAPI::NANDHardwareAPI() = default;

NANDHardwareAPI::~NANDHardwareAPI() {
    if (m_pProgAPI == nullptr) return;
    // A destructor must not end in the host's error report: a failing reset of the
    // engine at teardown is left to the next Initialize.
    try {
        RestoreHWDefaults();
    } catch (...) {
    }
}

void NANDHardwareAPI::Fail(u32 code, u32 line, const char* text) {
    m_pProgAPI->HostErrorReport(code, line, kFile, text);
    std::abort();  // the host's report does not return; nothing may run past a failed check
}

// ---- initialisation -----------------------------------------------------------------

int NANDHardwareAPI::Initialize(FlashProgAPI* api, bool listedAdapter) {
    if (api == nullptr) return 1;
    m_bListedAdapter = listedAdapter;
    m_pProgAPI = api;
    TakeHostRegisters();
    IdentifyEngine();
    theLM_Phapi.SetFPGAAccessWS(-1);
    if (m_bSpeedUp) {
        FPGARegisterTest();
        FPGATest_BRAM();
    }
    ReadErrorBitOptions();
    return 0;
}

void NANDHardwareAPI::TakeHostRegisters() {
    FlashProgAPI& host = *m_pProgAPI;
    m_SingleSktBaseAddr = host.SingleSktBaseAddr();
    m_GangSktBaseAddr = host.GangSktBaseAddr();
    m_CompareDataAddr = host.CompareDataAddr();
    m_NandCtrlReg = host.HwAddrGet(ID_NAND_CTRL);
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        m_SktAddrReg[s] = host.HwAddrGet(ID_SKT_ADDR0 + s);
        m_ReadBackReg[s] = host.HwAddrGet(ID_READ_BACK0 + s);
    }
    m_AddrSourceReg = host.HwAddrGet(ID_ADDR_SOURCE);
    m_NandModeReg = host.HwAddrGet(ID_NAND_MODE);
    m_Reg21 = host.HwAddrGet(ID_REG21);
    m_OscCtrlReg = host.HwAddrGet(ID_OSC_CTRL);
    m_Reg9 = host.HwAddrGet(ID_REG9);
    m_RegB = host.HwAddrGet(ID_REG_B);
    m_E = m_NandCtrlReg & 0xFFFF0000u;
    m_SM_CTRL_REG = m_E + SM_CTRL;
    m_SM_PARAM_REG = m_E + SM_PARAM;
    m_SM_COUNT_REG = m_E + SM_COUNT;
    m_SM_COMP_Q_REG = m_E + SM_COMP_Q;
    for (u32 i = 0; i < 3; ++i) m_SM_SWITCH_MASK_REG[i] = m_E + SM_SWITCH_MASK1 + 4 * i;
    m_SM_PIN_MODE_REG = m_E + SM_PIN_MODE;
    m_SM_BITERR_SUM_REG = m_E + SM_BITERR_SUM;
    m_SM_EXT_PIN_REG = m_E + SM_EXT_PIN;
    m_SM_BUSYWAIT_REG = m_E + SM_BUSYWAIT;
    m_SM_START_ADDR_REG = m_E + SM_START_ADDR;
    m_MS_BRAM_ADDR_REG = m_E + MS_BRAM_ADDR;
    m_FPGA_ADDR_RAM_p = m_E + FPGA_ADDR_RAM;
    SetEngineAddresses(FPGA_BRAM, FPGA_BRAM3);
    m_FPGA_BITERR_p = 0;
}

void NANDHardwareAPI::SetEngineAddresses(u32 bramOffset, u32 bram3Offset) {
    m_FPGA_BRAM_p = m_E + bramOffset;
    m_FPGA_BRAM3_p = m_E + bram3Offset;
}

void NANDHardwareAPI::IdentifyEngine() {
    const u32 word = hw::Read32(m_pProgAPI->HwAddrGet(ID_FPGA_VERSION));
    m_FPGAVersion = static_cast<u16>(word);
    m_FPGARevision = static_cast<u8>(word >> 24);
    m_SBRevision = 0;
    m_bSpeedUp = false;
    char line[128];
    std::snprintf(line, sizeof line, "FPGA version (0x%X; revision %d)\n", m_FPGAVersion,
                  m_FPGARevision);
    ose::dbgprintf("%s", line);
    Post2EvtLog(line);
    if ((m_FPGAVersion & 0xF000) == 0) {
        if (m_FPGAVersion < 8) {
            std::snprintf(line, sizeof line,
                          "I expect to see a standard FPGA version 8 or higher, but this is "
                          "version 0x%X\n",
                          m_FPGAVersion);
            Post2EvtLog(line);
            Fail(ERR_RUNTIME, 218, "wrong FPGA version");
        }
        std::snprintf(line, sizeof line, "Using standard FPGA (0x%X)\n", m_FPGAVersion);
        Post2EvtLog(line);
        return;
    }
    switch (m_FPGAVersion) {
        case 0xF019:
            std::snprintf(line, sizeof line, "Using Nandx16 TSOP FPGA (0x%X)\n", m_FPGAVersion);
            Post2EvtLog(line);
            break;
        case 0xF110:
        case 0xF111:
        case 0xF116:
            IdentifyAccelerated();
            break;
        case 0xF112:
            IdentifySuperBoost();
            break;
        default:
            break;  // another engine: processor-driven, no message
    }
}

void NANDHardwareAPI::IdentifyAccelerated() {
    char line[128];
    std::snprintf(line, sizeof line, "Using Nand accelerated FPGA (0x%X; revision %d)\n",
                  m_FPGAVersion, m_FPGARevision);
    Post2EvtLog(line);
    m_bSpeedUp = true;
    if (m_FPGARevision < 3 && m_FPGAVersion != 0xF116) {
        std::snprintf(line, sizeof line, "obsolete FPGA revision 0x%X", m_FPGARevision);
        ose::dbgprintf("%s\n", line);
        m_bSpeedUp = false;
        Fail(ERR_ASSERT, 247, line);
    }
    if (m_FPGAVersion == 0xF116) m_FPGA_BITERR_p = m_E + FPGA_BITERR;
}

void NANDHardwareAPI::IdentifySuperBoost() {
    m_SBRevision = m_FPGARevision;
    m_FPGARevision = 0;
    char line[128];
    std::snprintf(line, sizeof line, "Using Nand-SB FPGA (0x%X; revision %d)\n", m_FPGAVersion,
                  m_SBRevision);
    Post2EvtLog(line);
    m_bSpeedUp = true;
    if (m_SBRevision < 2) {
        std::snprintf(line, sizeof line, "obsolete FPGA revision 0x%X", m_SBRevision);
        ose::dbgprintf("%s\n", line);
        m_bSpeedUp = false;
        Fail(ERR_ASSERT, 268, line);
    }
    SetEngineAddresses(SB_FPGA_BRAM, SB_FPGA_BRAM3);
    if (m_FPGA_BRAM3_p - m_FPGA_BRAM_p != SB_PAGE_RAM_SIZE / 2) {
        Fail(ERR_ASSERT, 274,
             "assert failed: (DWORD)m_FPGA_BRAM3_p - (DWORD)m_FPGA_BRAM_p == SB_PAGE_RAM_SIZE/2");
    }
}

void NANDHardwareAPI::ReadErrorBitOptions() {
    u32 value = 0;
    m_pProgAPI->SFValueGet("Error bits allowed per sector", &value);
    m_ErrBitsAllowedPerSector = static_cast<u8>(value);
    if (m_ErrBitsAllowedPerSector != 0 && m_FPGA_BITERR_p == 0) {
        m_ErrBitsAllowedPerSector = 0;
        Fail(ERR_RUNTIME, 298,
             "!!!!!System or FPGA or 16bits can't support Error Bits for Sector, DISABLED "
             "IT!!!!!\n");
    }
    if (m_ErrBitsAllowedPerSector != 0) {
        ose::dbgprintf("ErrBitsAllowedPerSector = #%d \n", m_ErrBitsAllowedPerSector);
    } else {
        ose::dbgprintf("Error Bits Checking for Sector Disabled\n");
    }
    value = 0;
    m_pProgAPI->SFValueGet("sector structure for error bits", &value);
    m_SectorStructure = static_cast<u8>(value);
    if (m_ErrBitsAllowedPerSector == 0) return;
    if (m_SectorStructure == 0) {
        ose::dbgprintf(
            "Sector Structre for Error Bits: 528B (continuous from main area to spare area)\n");
    } else if (m_SectorStructure == 1) {
        ose::dbgprintf(
            "Sector Structre for Error Bits:  528B (512B of main area + 16 of spare area)\n");
    }
}

// ---- self-tests -----------------------------------------------------------------------

void NANDHardwareAPI::FPGARegisterTest() {
    ose::dbgprintf("FPGARegisterTest\n");
    const u32 regs[kRegTestRegs] = {
        m_CompareDataAddr, m_SktAddrReg[0], m_SktAddrReg[1], m_SktAddrReg[2],
        m_SktAddrReg[3],   m_AddrSourceReg, m_Reg9};
    u16 saved[kRegTestRegs];
    for (u32 r = 0; r < kRegTestRegs; ++r) saved[r] = hw::Read16(regs[r]);
    u32 code = 0;
    for (u32 round = 0; round < kRegTestRounds && code == 0; ++round) {
        for (const auto& row : kRegTestWords) {
            for (u32 r = 0; r < kRegTestRegs; ++r) hw::Write16(regs[r], row[r]);
            for (u32 r = 0; r < kRegTestRegs && code == 0; ++r) {
                const u16 got = hw::Read16(regs[r]);
                const bool byteWide = regs[r] == m_Reg9;
                const bool same =
                    byteWide ? static_cast<u8>(got) == static_cast<u8>(row[r]) : got == row[r];
                if (!same) code = r + 1;
            }
            if (code != 0) break;
        }
    }
    for (u32 r = 0; r < kRegTestRegs; ++r) hw::Write16(regs[r], saved[r]);
    if (code != 0) {
        char text[64];
        std::snprintf(text, sizeof text, "FPGARegisterTest failed - code %u\n", code);
        Fail(ERR_ASSERT, 2235, text);
    }
}

// Writes 0, step, 2 step, ... into `words` words at ram and reads them back.
static bool BramSequenceOk(u32 ram, u32 words, u32 step) {
    for (u32 j = 0; j < words; ++j) hw::Write32(ram + 4 * j, j * step);
    for (u32 j = 0; j < words; ++j) {
        if (hw::Read32(ram + 4 * j) != j * step) return false;
    }
    return true;
}

// Copies the pattern (repeated as needed) into `words` words at ram and compares.
static bool BramPatternOk(u32 ram, u32 words, const u32* pattern) {
    for (u32 j = 0; j < words; ++j) hw::Write32(ram + 4 * j, pattern[j % kBramTestBufWords]);
    for (u32 j = 0; j < words; ++j) {
        if (hw::Read32(ram + 4 * j) != pattern[j % kBramTestBufWords]) return false;
    }
    return true;
}

static void BramClear(u32 ram, u32 words) {
    for (u32 j = 0; j < words; ++j) hw::Write32(ram + 4 * j, 0);
}

u32 NANDHardwareAPI::BramSequenceTest() {
    const bool sb = m_FPGAVersion == 0xF112;
    for (u32 i = 0; i < kBramSeqPasses; ++i) {
        if (sb) {
            if (!BramSequenceOk(m_FPGA_BRAM_p, kSbBramWords, i)) return 2;
            continue;
        }
        if (!BramSequenceOk(m_FPGA_BRAM_p, kBramWords, i)) return 1;
        if (m_FPGARevision > 3 && !BramSequenceOk(m_FPGA_BRAM3_p, kBramWords, i + 1)) return 2;
    }
    return 0;
}

u32 NANDHardwareAPI::BramPatternTest(u32* pattern, u32 words) {
    const bool sb = m_FPGAVersion == 0xF112;
    u32 random = 0x2545F491u;  // xorshift state: a fixed, reproducible sequence
    for (u32 pass = 0; pass < kBramPatternPasses; ++pass) {
        if (!BramPatternOk(m_FPGA_BRAM_p, sb ? kSbBramWords : kBramWords, pattern))
            return sb ? 3 : 50;
        if (!BramPatternOk(m_FPGA_ADDR_RAM_p, kAddrRamTestWords, pattern)) return 51;
        if (!sb && m_FPGARevision > 3 &&
            !BramPatternOk(m_FPGA_BRAM3_p, kBramWords, pattern + kBramWords)) {
            return 52;
        }
        for (u32 k = 0; k < words; ++k) {
            random ^= random << 13;
            random ^= random >> 17;
            random ^= random << 5;
            pattern[k] += random;
        }
    }
    return 0;
}

void NANDHardwareAPI::FPGATest_BRAM() {
    ose::dbgprintf("FPGATest_BRAM\n");
    u32* pattern = static_cast<u32*>(m_pProgAPI->HostMalloc(kBramTestBufBytes));
    if (pattern == nullptr)
        Fail(ERR_RUNTIME, __LINE__, "FPGATest_BRAM: no memory for the test buffer");
    for (u32 k = 0; k < kBramTestBufWords; ++k) pattern[k] = kBramPattern[k % 8];
    u32 code = BramSequenceTest();
    if (code == 0) code = BramPatternTest(pattern, kBramTestBufWords);
    const bool sb = m_FPGAVersion == 0xF112;
    BramClear(m_FPGA_BRAM_p, sb ? kSbBramWords : kBramWords);
    BramClear(m_FPGA_ADDR_RAM_p, kAddrRamTestWords);
    if (!sb && m_FPGARevision > 3) BramClear(m_FPGA_BRAM3_p, kBramWords);
    m_pProgAPI->HostFree(pattern);
    if (code != 0) {
        char text[64];
        std::snprintf(text, sizeof text, "Reset to solve: BRAM failed - code %u", code);
        Fail(ERR_ASSERT, 2414, text);
    }
}

// ---- pins -----------------------------------------------------------------------------

void NANDHardwareAPI::InitPins(u32 pinCE, u32 pinWE, u32 pinOE, u32 pinALE, u32 pinCLE) {
    m_pinCE = pinCE;
    m_pinWE = pinWE;
    m_pinOE = pinOE;
    m_pinALE = pinALE;
    m_pinCLE = pinCLE;
    m_SwitchMaskStrobe = 0;
    m_SwitchMaskStatic = 0;
    hw::Write32(m_SM_PIN_MODE_REG, 0);
    m_pProgAPI->CtrlPinsSet(16, pinWE, pinOE, pinALE, pinCLE);
    if (m_bListedAdapter) {
        InitPinsListed(pinWE, pinOE, pinALE, pinCLE);
    } else {
        InitPinsUnlisted(pinWE, pinOE, pinALE, pinCLE);
    }
    ControlSet(m_AleMask | m_CleMask, false);
}

void NANDHardwareAPI::InitPinsListed(u32 pinWE, u32 pinOE, u32 pinALE, u32 pinCLE) {
    if (pinWE != PIN_WE_LISTED || pinOE != PIN_OE_LISTED || pinALE != PIN_ALE_LISTED ||
        pinCLE != PIN_CLE_LISTED) {
        Fail(ERR_ASSERT, 610,
             "assert failed: listed adapter pins WE 166, OE 167, ALE 165, CLE 164");
    }
    theLM_Phapi.SetNandLegacyMode(true);
    hw::Write32(m_OscCtrlReg, (hw::Read32(m_OscCtrlReg) | 0x3F) & ~0xC0u);
    hw::Write16(m_Reg9, static_cast<u16>(hw::Read16(m_Reg9) & ~0x3u));
    m_CleMask = kListedCleMask;
    m_AleMask = kListedAleMask;
    hw::Write16(m_NandModeReg, static_cast<u16>(hw::Read16(m_NandModeReg) | NAND_MODE_LISTED));
    m_SwitchMaskStrobe = 0xF0;
    m_SwitchMaskStatic = 0;
}

void NANDHardwareAPI::InitOEPin(u32 pinOE) {
    if (pinOE == 5 || pinOE == 9) {
        m_SwitchMaskStatic |= 1;
    } else if (pinOE == PIN_OE_STROBE) {
        hw::Write16(m_Reg21, static_cast<u16>((hw::Read16(m_Reg21) & 0xF000) | 0x0800));
        m_SwitchMaskStrobe |= 1u << 27;
        hw::Write32(m_SM_PIN_MODE_REG, hw::Read32(m_SM_PIN_MODE_REG) | 1u << 22);
    } else {
        Fail(ERR_NOT_SUPPORTED, 635, "unsupported setting for OE pin");
    }
}

void NANDHardwareAPI::InitWEPin(u32 pinWE) {
    if (pinWE == 6 || pinWE == 10) {
        m_SwitchMaskStatic |= 2;
    } else if (pinWE == PIN_WE_STROBE) {
        hw::Write16(m_Reg21, static_cast<u16>((hw::Read16(m_Reg21) & 0xFC00) | 0x0100));
        m_SwitchMaskStrobe |= 1u << 26;
    } else {
        Fail(ERR_NOT_SUPPORTED, 655, "unsupported setting for WE pin");
    }
}

u32 NANDHardwareAPI::LatchMaskAccelerated(u32 pin, bool ale) {
    const LatchPin* begin = ale ? std::begin(kAcceleratedAle) : std::begin(kAcceleratedCle);
    const LatchPin* end = ale ? std::end(kAcceleratedAle) : std::end(kAcceleratedCle);
    for (const LatchPin* p = begin; p != end; ++p) {
        if (p->pin != pin) continue;
        if (p->pinMode != 0)
            hw::Write32(m_SM_PIN_MODE_REG, hw::Read32(m_SM_PIN_MODE_REG) | p->pinMode);
        m_SwitchMaskStrobe |= p->mask;
        return p->mask;
    }
    Fail(ERR_NOT_SUPPORTED, ale ? 697 : 715,
         ale ? "unsupported setting for ALE pin" : "unsupported setting for CLE pin");
}

u32 NANDHardwareAPI::LatchMaskStandard(u32 pin, bool ale) {
    const u32 mask = pin >= 160 && pin < 192 ? 1u << (pin - 160) : 0;
    if (mask == 0) {
        Fail(ERR_NOT_SUPPORTED, ale ? 665 : 671,
             ale ? "unsupported setting for ALE pin" : "unsupported setting for CLE pin");
    }
    return mask;
}

void NANDHardwareAPI::InitPinsUnlisted(u32 pinWE, u32 pinOE, u32 pinALE, u32 pinCLE) {
    InitOEPin(pinOE);
    InitWEPin(pinWE);
    if (m_bSpeedUp) {
        m_AleMask = LatchMaskAccelerated(pinALE, true);
        m_CleMask = LatchMaskAccelerated(pinCLE, false);
    } else {
        m_AleMask = LatchMaskStandard(pinALE, true);
        m_CleMask = LatchMaskStandard(pinCLE, false);
    }
    FlashProgAPI& host = *m_pProgAPI;
    host.PinConfigure(pinALE, 1, 0);
    host.PinConfigure(pinCLE, 1, 0);
    host.PinConfigure(m_pinCE, 1, 1);
    host.PinConfigure(pinWE, 4, 1);
    host.PinConfigure(pinOE, 4, 1);
}

void NANDHardwareAPI::PinSet(u32 pin, u32 level) {
    if (!m_bListedAdapter || pin != PIN_CE_LISTED) {
        m_pProgAPI->PinStateSet(pin, level, 0, 0);
        return;
    }
    if (level == 0) {
        hw::Write32(m_NandCtrlReg, hw::Read32(m_NandCtrlReg) & ~(ActiveDUTMaskGet() & 0xFu));
    } else if (level == 1) {
        hw::Write32(m_NandCtrlReg, hw::Read32(m_NandCtrlReg) | 0xF);
    } else {
        Fail(ERR_RUNTIME, 469, "PinSet: unsupported level for the chip-enable pin");
    }
}

void NANDHardwareAPI::SetDataPins(u16 value, bool write) {
    if (!m_bListedAdapter) return;
    ControlSet(kCtrlDataPinDrive, true);
    hw::Write32(m_OscCtrlReg, hw::Read32(m_OscCtrlReg) | kCtrlDataPinDrive);
    if (write) {
        hw::Write16(m_GangSktBaseAddr, value);
    } else {
        (void)hw::Read16(m_GangSktBaseAddr);
    }
    hw::Write32(m_OscCtrlReg, hw::Read32(m_OscCtrlReg) & ~kCtrlDataPinDrive);
}

void NANDHardwareAPI::ExtPinSet(u32 pin, u32 level, u8 value) {
    if (!IsDUTSpecificCESupported())
        Fail(ERR_ASSERT, 383, "assert failed: IsDUTSpecificCESupported()==true");
    const ExtPinShift* entry = nullptr;
    for (const ExtPinShift& e : kExtPinShifts) {
        if (e.pin == pin) entry = &e;
    }
    if (entry == nullptr) Fail(ERR_PARAM_RANGE, 394, nullptr);
    const u32 bits = static_cast<u32>(value) << entry->shift;
    const u32 reg = hw::Read32(m_SM_EXT_PIN_REG);
    if (level == 1) {
        hw::Write32(m_SM_EXT_PIN_REG, reg | bits);
    } else if (level == 0) {
        hw::Write32(m_SM_EXT_PIN_REG, reg & ~bits);
    } else {
        Fail(ERR_PARAM_RANGE, 409, nullptr);
    }
}

void NANDHardwareAPI::ExtPinEnable(bool on) {
    if (!IsDUTSpecificCESupported())
        Fail(ERR_ASSERT, 421, "assert failed: IsDUTSpecificCESupported()==true");
    const u16 regB = hw::Read16(m_RegB);
    if (!on) {
        hw::Write16(m_RegB, static_cast<u16>(regB & ~REGB_EXT_PIN_ENABLE));
        return;
    }
    u32 value = 0;
    for (const auto& bit : kExtPinEnableBits) {
        if ((regB & bit[0]) != 0) value |= bit[1];
    }
    hw::Write32(m_SM_EXT_PIN_REG, value);
    hw::Write16(m_RegB, static_cast<u16>(regB | REGB_EXT_PIN_ENABLE));
}

// ---- processor-driven cycles -------------------------------------------------------------

void NANDHardwareAPI::ControlSet(u32 bits, bool on) {
    SetBits32(m_NandCtrlReg, bits, on);
}

void NANDHardwareAPI::SetCLE(bool on) {
    ControlSet(m_CleMask, on);
}
void NANDHardwareAPI::SetALE(bool on) {
    ControlSet(m_AleMask, on);
}

void NANDHardwareAPI::CommandWrite(u8 cmd) {
    SetCLE(true);
    hw::Write16(m_GangSktBaseAddr, cmd);
    SetCLE(false);
}

template <class Cycle>
static auto PerSocketCycle(u32 addrSourceReg, const u32* sktRegs, const u16* values, Cycle cycle) {
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) hw::Write16(sktRegs[s], values[s]);
    const u16 source = hw::Read16(addrSourceReg);
    hw::Write16(addrSourceReg, 0xFFFF);
    auto result = cycle();
    hw::Write16(addrSourceReg, source);
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) hw::Write16(sktRegs[s], 0);
    return result;
}

void NANDHardwareAPI::AddrWriteSet(const u16 addr[MAX_SOCKET_NUM]) {
    PerSocketCycle(m_AddrSourceReg, m_SktAddrReg, addr, [this] {
        SetALE(true);
        hw::Write16(m_GangSktBaseAddr, 0);
        SetALE(false);
        return 0;
    });
}

void NANDHardwareAPI::DataWriteSet(const u16 values[MAX_SOCKET_NUM]) {
    PerSocketCycle(m_AddrSourceReg, m_SktAddrReg, values, [this] {
        hw::Write16(m_GangSktBaseAddr, 0);
        return 0;
    });
}

u16 NANDHardwareAPI::DataCompareSet(const u16 expected[MAX_SOCKET_NUM]) {
    return PerSocketCycle(m_AddrSourceReg, m_SktAddrReg, expected,
                          [this] { return hw::Read16(m_GangSktBaseAddr); });
}

u16 NANDHardwareAPI::ReadBack(u32 socket) const {
    return hw::Read16(m_ReadBackReg[socket]);
}

void NANDHardwareAPI::DataWriteBuff8(const u8* buf, u32 bytes) {
    const u32 port = m_GangSktBaseAddr;
    if ((reinterpret_cast<std::uintptr_t>(buf) | bytes) % 4 == 0) {
        for (u32 i = 0; i < bytes; i += 4) {
            const u32 word = bo::GetBE32(buf + i);
            hw::Write16(port, static_cast<u16>(word >> 24));
            hw::Write16(port, static_cast<u16>(word >> 16 & 0xFF));
            hw::Write16(port, static_cast<u16>(word >> 8 & 0xFF));
            hw::Write16(port, static_cast<u16>(word & 0xFF));
        }
        return;
    }
    for (u32 i = 0; i < bytes; ++i) hw::Write16(port, buf[i]);
}

void NANDHardwareAPI::DataWriteBuff16(const u16* buf, u32 words) {
    const u32 port = m_GangSktBaseAddr;
    if ((reinterpret_cast<std::uintptr_t>(buf) | words) % 4 == 0) {
        for (u32 i = 0; i < words; i += 2) {
            const u32 pair = static_cast<u32>(buf[i]) << 16 | buf[i + 1];
            hw::Write16(port, static_cast<u16>(pair >> 16));
            hw::Write16(port, static_cast<u16>(pair));
        }
        return;
    }
    for (u32 i = 0; i < words; ++i) hw::Write16(port, buf[i]);
}

template <class Word>
static u16 CompareWords(u32 compareData, u32 port, const Word* buf, u32 n) {
    u16 fail = 0;
    for (u32 i = 0; i < n; ++i) {
        hw::Write16(compareData, buf[i]);
        fail |= hw::Read16(port);
    }
    return fail;
}

template <class Word>
static u16 CompareWordsCounting(u32 compareData, u32 port, const u32* readBack, const Word* buf,
                                u32 n, int allowed, u32 out[MAX_SOCKET_NUM]) {
    constexpr u32 busMask = sizeof(Word) == 1 ? 0xFF : 0xFFFF;
    int counter[MAX_SOCKET_NUM] = {};
    u16 fail = 0;
    for (u32 i = 0; i < n; ++i) {
        hw::Write16(compareData, buf[i]);
        const u16 differ = hw::Read16(port);
        for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
            if ((differ >> s & 1) == 0 || counter[s] > allowed) continue;
            counter[s] += static_cast<int>(Popcount((hw::Read16(readBack[s]) ^ buf[i]) & busMask));
            if (counter[s] <= allowed) continue;
            fail |= static_cast<u16>(1u << s);
            if (out != nullptr) out[s] = i | static_cast<u32>(counter[s]) << 24;
        }
    }
    return fail;
}

u16 NANDHardwareAPI::DataCompareBuff8(const u8* buf, u32 bytes) {
    return CompareWords(m_CompareDataAddr, m_GangSktBaseAddr, buf, bytes);
}

u16 NANDHardwareAPI::DataCompareBuff16(const u16* buf, u32 words) {
    return CompareWords(m_CompareDataAddr, m_GangSktBaseAddr, buf, words);
}

u16 NANDHardwareAPI::DataCompareBuff8(const u8* buf, u32 bytes, int allowed,
                                      u32 out[MAX_SOCKET_NUM]) {
    return CompareWordsCounting(m_CompareDataAddr, m_GangSktBaseAddr, m_ReadBackReg, buf, bytes,
                                allowed, out);
}

u16 NANDHardwareAPI::DataCompareBuff16(const u16* buf, u32 words, int allowed,
                                       u32 out[MAX_SOCKET_NUM]) {
    return CompareWordsCounting(m_CompareDataAddr, m_GangSktBaseAddr, m_ReadBackReg, buf, words,
                                allowed, out);
}

// ---- defaults -----------------------------------------------------------------------------

void NANDHardwareAPI::SetFPGADefaults() {
    const u32 regs[] = {m_SM_PARAM_REG,          m_SM_COUNT_REG,          m_SM_SWITCH_MASK_REG[0],
                        m_SM_SWITCH_MASK_REG[1], m_SM_SWITCH_MASK_REG[2], m_SM_PIN_MODE_REG};
    for (u32 reg : regs) hw::Write32(reg, 0);
    SM_Clear();
    if (IsDUTSpecificCESupported()) ExtPinEnable(false);
    for (u32 reg : regs) {
        if (hw::Read32(reg) != 0) Fail(ERR_ASSERT, 1762, "SetFPGADefaults: Register reset fail");
    }
}

void NANDHardwareAPI::RestoreHWDefaults() {
    theLM_Phapi.SetNandLegacyMode(false);
    theLM_Phapi.SetFPGAAccessWS(-1);
    m_pProgAPI->HwModeSet(0);
    hw::Write16(m_NandModeReg, static_cast<u16>(hw::Read16(m_NandModeReg) & ~NAND_MODE_LISTED));
    if (m_bSpeedUp) {
        SM_ResetSwitchMask();
        SM_Clear();
    }
}

// ---- sequencer ------------------------------------------------------------------------------

void NANDHardwareAPI::SM_InitNandParameters(const NAND_API_PARMS* parms) {
    u32 widthCode = 0;
    if (parms->DataWidth == 8) {
        widthCode = 0x300;
    } else if (parms->DataWidth == 16) {
        widthCode = 0x400;
    } else {
        Fail(ERR_ASSERT, 1508, "unsupported data width");
    }
    const u32 param = (parms->NumAddrBytes & 7) | (parms->TwoByteReadCmd ? 16 : 0) | widthCode |
                      (parms->WaitStates << 12 & 0x7000);
    hw::Write32(m_SM_PARAM_REG, param);
    hw::Write32(m_FPGA_BRAM_p, 0);  // a dummy access between write and read-back
    if (hw::Read32(m_SM_PARAM_REG) != param) Fail(ERR_ASSERT, 1516, "SM_COUNT_REG verify fail");
    const u32 count = parms->PageSize & 0xFFFF;
    hw::Write32(m_SM_COUNT_REG, count);
    hw::Write32(m_FPGA_BRAM_p, 0);
    if (hw::Read32(m_SM_COUNT_REG) != count)
        Fail(ERR_ASSERT, 1522, "m_SM_START_ADDR_REG verify fail");

    const bool x8 = parms->DataWidth == 8;
    m_DataWidth = static_cast<u8>(parms->DataWidth);
    m_SwitchMaskData = x8 ? 0xFF : 0xFFFF;
    m_SpareOffset = x8 ? SB_PAGE_RAM_SIZE / 2 : SB_PAGE_RAM_SIZE / 4;
    if (x8) {
        m_SpareCountField = m_FPGARevision > 3 ? 0x4000 : 4096;
    } else {
        m_SpareCountField = m_FPGARevision > 3 ? 4096 : 2048;
    }
    const u32 readParam = hw::Read32(m_SM_PARAM_REG);
    ose::dbgprintf(
        "NandAPI params: PageSize=%d\tNumAddrBytes=%d\tTwoByteReadCmd=%d\tWaitStates=%d\n",
        static_cast<int>(hw::Read32(m_SM_COUNT_REG) & 0xFFFF), static_cast<int>(readParam & 7),
        static_cast<int>(readParam >> 4 & 1), static_cast<int>(readParam >> 12 & 7));
    const bool busyWait =
        ((m_FPGAVersion == 0xF110 || m_FPGAVersion == 0xF111) && m_FPGARevision > 5) ||
        m_FPGAVersion == 0xF116;
    if (busyWait) {
        hw::Write32(m_SM_BUSYWAIT_REG, parms->uSdelayBusyPoll * kBusyWaitClocksPerUs);
        ose::dbgprintf("*m_SM_BUSYWAIT_REG = #%d(clks at 48Mhz)\n",
                       static_cast<int>(hw::Read32(m_SM_BUSYWAIT_REG)));
    } else if (parms->uSdelayBusyPoll != 0) {
        ose::dbgprintf(
            "*WARNNING, Delay before busy poll NOT supportted while uSdelayBusyPoll = #%d!!!!!\n",
            static_cast<int>(parms->uSdelayBusyPoll));
    }
}

void NANDHardwareAPI::SM_WaitTimerTick() {
    const u16 start = hw::Read16(FREE_RUN_TIMER);
    while (hw::Read16(FREE_RUN_TIMER) == start) {
    }
}

void NANDHardwareAPI::SM_Clear() {
    SetBits32(m_SM_CTRL_REG, SM_RESET, true);
    SM_WaitTimerTick();
    hw::Write32(m_SM_CTRL_REG, 0);
    hw::Write32(m_SM_COUNT_REG, 0);
    const u32 ctrl = hw::Read32(m_SM_CTRL_REG);
    if ((ctrl & SM_STATUS_BUSY) != 0) Fail(ERR_ASSERT, 1702, "Clear: SM busy fail");
    if (ctrl != 0) Fail(ERR_ASSERT, 1705, "Clear: SM reset failed");
    if (hw::Read32(m_SM_COMP_Q_REG) != 0)
        Fail(ERR_ASSERT, 1708, "Clear: Compare result reset failed");
    if (hw::Read32(m_SM_BITERR_SUM_REG) != 0)
        Fail(ERR_ASSERT, 1711, "Clear: BitError result reset failed");
}

void NANDHardwareAPI::SM_SetInterleavedVerify(bool on) {
    SetBits32(m_SM_PARAM_REG, SM_PARAM_INTERLEAVED, on);
}

void NANDHardwareAPI::SM_SetNandAddr(const u32 addr[5], bool second) {
    const u32 base = m_FPGA_ADDR_RAM_p + (second ? 8 * 4 : 0);
    for (u32 c = 0; c < 5; ++c) hw::Write32(base + 4 * c, addr[c]);
}

// A page-RAM word sends its most significant byte (x8) or half (x16) first. The buffer
// holds bytes (x8) or the 16-bit words that DataWriteBuff16 sends (x16), so on x16 the
// word is made of the buffer's own 16-bit words, first in the upper half, whatever the
// processor's byte order.
static u32 PageRamWord(const u8* p, bool x16) {
    if (!x16) return bo::GetBE32(p);
    u16 first;
    u16 second;
    std::memcpy(&first, p, sizeof first);
    std::memcpy(&second, p + 2, sizeof second);
    return static_cast<u32>(first) << 16 | second;
}

void NANDHardwareAPI::CopyData2BRAM(const u8* src, bool second, u32 bytes) {
    u32 ram = m_FPGA_BRAM_p;
    if (second) ram = HasSecondBram() ? m_FPGA_BRAM3_p : m_FPGA_BRAM_p + 4096;
    const bool x16 = m_DataWidth == 16;
    const u32 whole = bytes / 4;
    for (u32 w = 0; w < whole; ++w) hw::Write32(ram + 4 * w, PageRamWord(src + 4 * w, x16));
    if (bytes % 4 == 0) return;
    // The last word takes only the bytes the caller has; the rest reads as erased.
    u8 tail[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    for (u32 b = 0; b < bytes % 4; ++b) tail[b] = src[4 * whole + b];
    hw::Write32(ram + 4 * whole, PageRamWord(tail, x16));
}

void NANDHardwareAPI::SetLengths(u32 bytes) {
    hw::Write32(MS_LEN1_REG, bytes);
    hw::Write32(MS_LEN2_REG, bytes);
}

void NANDHardwareAPI::SB_CopyBRAMBuffer(u8* dst, u32 bytes, u32 offset, bool setLengths) {
    if (bytes % 4 != 0) Fail(ERR_ASSERT, 1915, "assert failed: (nBytes%4)==0");
    if (offset % 4 != 0) Fail(ERR_ASSERT, 1916, "assert failed: (byte_addr%4)==0");
    if (setLengths) SetLengths(bytes);
    offset %= SB_PAGE_RAM_SIZE;
    for (u32 w = 0; w < bytes / 4; ++w) {
        bo::PutBE32(dst + 4 * w, hw::Read32(SB_PAGE_RAM_WINDOW + offset));
        offset = (offset + 4) % SB_PAGE_RAM_SIZE;
    }
}

void NANDHardwareAPI::SetCountReg(u32 count, bool spare) {
    u32 value = count & 0xFFFF;
    if (spare) value += SM_COUNT_SPARE | m_SpareCountField << 16;
    hw::Write32(m_SM_COUNT_REG, value);
}

void NANDHardwareAPI::SM_DataWriteBuff8(u32 count, bool spare) {
    SetCountReg(count, spare);
    if (m_FPGAVersion == 0xF112) hw::Write32(m_SM_START_ADDR_REG, spare ? m_SpareOffset : 0);
    SetBits32(m_SM_CTRL_REG, SM_START_PROGRAM, true);
}

void NANDHardwareAPI::SM_DataCompareBuff8(u32 count, bool spare, bool blank) {
    SetCountReg(count, spare);
    if (m_FPGAVersion == 0xF112) hw::Write32(m_SM_START_ADDR_REG, spare ? m_SpareOffset : 0);
    SetBits32(m_SM_CTRL_REG, blank ? SM_START_BLANK : SM_START_COMPARE, true);
}

void NANDHardwareAPI::SB_StartOp(AlgorithmTypes::DEV_OP_E op, u32 count, u32 offset, bool blank,
                                 bool setLengths, bool spare) {
    if ((hw::Read32(m_SM_CTRL_REG) & SM_STATUS_BUSY) != 0)
        Fail(ERR_ASSERT, 1847, "SB_StartOp: SM is busy!");
    const bool x16 = m_DataWidth == 16;
    if (setLengths) SetLengths(x16 ? count * 2 : count);
    hw::Write32(m_SM_COUNT_REG, (count & 0xFFFF) + (spare ? SM_COUNT_SPARE : 0));
    const u32 start = offset % SB_PAGE_RAM_SIZE;
    hw::Write32(m_SM_START_ADDR_REG, x16 ? start / 2 : start);
    if (op == AlgorithmTypes::DEV_OP_BLANKCHECK || op == AlgorithmTypes::DEV_OP_VERIFY) {
        SetBits32(m_SM_CTRL_REG, blank ? SM_START_BLANK : SM_START_COMPARE, true);
    } else if (op == AlgorithmTypes::DEV_OP_PROGRAM) {
        SetBits32(m_SM_CTRL_REG, SM_START_PROGRAM, true);
    }
}

u32 NANDHardwareAPI::WaitSequencerIdle(u32 limit) {
    u32 status = 0;
    for (u32 n = 0; n < limit; ++n) {
        status = hw::Read32(m_SM_CTRL_REG) & SM_STATUS_MASK;
        if (status == 0) return 0;
    }
    return status;
}

// Turns a status byte that never came to 0 into the result bits, and resets the sequencer.
u8 NANDHardwareAPI::SequencerFailure(u32 status, const char* who) {
    u8 result = 0xFF;
    if ((status & SM_STATUS_BUSY) != 0) {
        ose::dbgprintf("%s: SM timeout\n", who);
    } else if ((status & 0xF0) != 0) {
        const u32 mask = status >> 4 & 0xF;
        ose::dbgprintf("%s: DUT timeout, mask 0x%X\n", who, mask);
        result = static_cast<u8>(mask * 17);
    } else {
        ose::dbgprintf("%s: unexpected failure \n", who);
    }
    SetBits32(m_SM_CTRL_REG, SM_RESET, true);
    SetBits32(m_SM_CTRL_REG, SM_RESET, false);
    return result;
}

u8 NANDHardwareAPI::SM_ProgData_GetResult() {
    const u32 status = WaitSequencerIdle(kProgResultPolls);
    return status == 0 ? 0 : SequencerFailure(status, "ProgData_GetResult");
}

u8 NANDHardwareAPI::SM_VerData_GetResult() {
    const u32 status = WaitSequencerIdle(kVerResultPolls);
    // The compare result is taken before a failure resets the sequencer, so that sockets
    // that differed are not lost behind another socket's time-out.
    const u32 compare = hw::Read32(m_SM_COMP_Q_REG);
    const u32 result = (status == 0 ? 0u : SequencerFailure(status, "VerData_GetResult")) | compare;
    if (result >= 256) {
        ose::dbgprintf("VerData_GetResult: SM_COMP_Q_REG return 0x%X\n", result);
        Fail(ERR_ASSERT, 2075, "VerData_GetResult: invalid SM_COMP_Q_REG");
    }
    return static_cast<u8>(result);
}

void NANDHardwareAPI::SM_SetSwitchMask(int mux, int input) {
    hw::Write32(m_SM_SWITCH_MASK_REG[0], m_SwitchMaskData);
    hw::Write32(m_SM_SWITCH_MASK_REG[1], m_SwitchMaskStrobe);
    hw::Write32(m_SM_SWITCH_MASK_REG[2], m_SwitchMaskStatic);
    SB_DataInputSel(input);
    SB_SetBRAM_Mux(mux);
}

void NANDHardwareAPI::SM_ResetSwitchMask() {
    for (u32 reg : m_SM_SWITCH_MASK_REG) hw::Write32(reg, 0);
    SB_DataInputSel(0);
    SB_SetBRAM_Mux(0);
}

void NANDHardwareAPI::SB_DataInputSel(int input) {
    if (input != 0 && input != 1) Fail(ERR_ASSERT, 2706, "assert failed: false");
    SetBits32(m_SM_CTRL_REG, SM_DATA_INPUT_SEL, input == 1);
}

void NANDHardwareAPI::SB_SetBRAM_Mux(int mux) {
    if (mux != 0 && mux != 2) Fail(ERR_ASSERT, 2629, "assert failed: false");
    MassStorageSetBits(MS_MUX_MASK, mux == 2 ? MS_MUX_2 : 0);
}

// ---- bit errors ---------------------------------------------------------------------------

u32 NANDHardwareAPI::GetBitErrStatus(u8 out[][MAX_SOCKET_NUM], u16 mainBytes) {
    const u32 summary = hw::Read32(m_SM_BITERR_SUM_REG);
    if (m_FPGA_BITERR_p == 0 || summary == 0 || m_ErrBitsAllowedPerSector == 0 || out == nullptr) {
        return summary;
    }
    const u32 active = ActiveDUTMaskGet() & 0xF;
    u32 expected = 0;
    for (u32 j = 0; j < MAX_SOCKET_NUM; ++j) {
        if ((active >> j & 1) != 0) expected += summary >> (8 * j) & 0xFF;
    }
    if (expected == 0) return summary;
    ose::dbgprintf("dwErrBRegValue = 0x%X\n", summary);
    const u32 sectors = std::min<u32>(mainBytes / kSectorBytes, kMaxBitErrSectors);
    const u32 wordBytes = m_DataWidth / 8u;
    u32 counted = 0;
    for (u32 r = 0; r < kBitErrRecords && counted < expected; ++r) {
        const u32 record = hw::Read32(m_FPGA_BITERR_p + 4 * r);
        ose::dbgprintf("ErrBRecord = 0x%X\n", record);
        const u32 offset = (record >> 16) * wordBytes;
        u32 sector;
        if (m_SectorStructure == 0) {
            sector = offset / kSectorBytesContinuous;
        } else if (offset < mainBytes) {
            sector = offset / kSectorBytes;
        } else {
            sector = (offset - mainBytes) / kSpareBytesPerSector;
        }
        // A record outside the page's sectors is not the engine's count of this page.
        if (sector >= sectors) continue;
        for (u32 j = 0; j < MAX_SOCKET_NUM; ++j) {
            const u32 n = record >> (4 * j) & 0xF;
            if ((active >> j & 1) == 0 || n == 0) continue;
            out[sector][j] = static_cast<u8>(out[sector][j] + n);
            counted += n;
        }
    }
    return summary;
}

// ---- mass storage -------------------------------------------------------------------------

void NANDHardwareAPI::MassStorageSetBits(u32 clear, u32 set) {
    const u32 ctrl = hw::Read32(MS_CTRL_REG);
    hw::Write32(MS_CTRL_REG, (ctrl & ~clear) | set);
}

void NANDHardwareAPI::SD_MassStorageWaitDone() {
    u32 ctrl = hw::Read32(MS_CTRL_REG);
    for (u32 n = 1; n < kMsDonePolls && (ctrl & MS_BUSY) != 0; ++n) ctrl = hw::Read32(MS_CTRL_REG);
    if ((ctrl & MS_BUSY) != 0) Fail(ERR_RUNTIME, 2592, "MassStorage: load did not finish");
    if ((ctrl & MS_ERR1) != 0) Fail(ERR_RUNTIME, 2599, "MassStorage: error flag 1");
    if ((ctrl & MS_ERR2) != 0) Fail(ERR_RUNTIME, 2604, "MassStorage: error flag 2");
    if ((ctrl & MS_ERR3) != 0) Fail(ERR_RUNTIME, 2609, "MassStorage: error flag 3");
}

void NANDHardwareAPI::SD_MassStorageLoad(bool half) {
    MassStorageSetBits(MS_HALF, half ? MS_HALF : 0);
    MassStorageSetBits(0, MS_START);
}

void NANDHardwareAPI::SD_MassStorageLoad(int pages) {
    if ((hw::Read32(MS_CTRL_REG) & MS_BUSY) != 0) Fail(ERR_RUNTIME, 2555, "SM_BUSY\n");
    MassStorageSetBits(MS_PAGES_MASK,
                       (static_cast<u32>(pages - 1) << MS_PAGES_SHIFT & MS_PAGES_MASK) | MS_START);
}

void NANDHardwareAPI::SD_MassStorageSetNumPages(int pages) {
    MassStorageSetBits(MS_PAGES_MASK,
                       static_cast<u32>(pages - 1) << MS_PAGES_SHIFT & MS_PAGES_MASK);
}

void NANDHardwareAPI::SB_MassStorageSetBRAMAddr(u32 addr) {
    if ((hw::Read32(MS_CTRL_REG) & MS_BUSY) != 0) Fail(ERR_RUNTIME, 2664, "SM_BUSY\n");
    hw::Write32(m_MS_BRAM_ADDR_REG, addr * 2);
    char text[32];
    for (u32 i = 0; i < kMsAddrBusyChecks; ++i) {
        if ((hw::Read32(MS_CTRL_REG) & MS_BUSY) == 0) continue;
        std::snprintf(text, sizeof text, "SM_BUSY: i=%03u\n", i);
        Fail(ERR_RUNTIME, 2677, text);
    }
    for (u32 i = 0; i < kMsAddrReadBacks; ++i) {
        if ((hw::Read32(m_MS_BRAM_ADDR_REG) & ~7u) == (addr * 2 & ~7u)) continue;
        std::snprintf(text, sizeof text, "i=%03u\n", i);
        Fail(ERR_RUNTIME, 2687, text);
    }
}

void NANDHardwareAPI::SB_MassStorageSetAddrWrapMode(bool on) {
    MassStorageSetBits(MS_WRAP, on ? MS_WRAP : 0);
}

int NANDHardwareAPI::SB_MassStorageGetCurrentBRAMBuffer() {
    return (hw::Read32(MS_CTRL_REG) & MS_HALF) != 0 ? 1 : 0;
}

void NANDHardwareAPI::SB_Reset() {
    SB_MassStorageSetAddrWrapMode(false);
    SM_ResetSwitchMask();
    SD_MassStorageSetNumPages(16);
}
