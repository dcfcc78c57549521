#include "framework/LM_Phapi.h"

#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/hw/hw.h"
#include "platform/ose/ose.h"

using ose::dbgprintf;

LM_Phapi theLM_Phapi;

FlashProgAPI* LM_Phapi::m_flashapi_p = nullptr;
bool LM_Phapi::m_initialized = false;
BadBlockMgr* LM_Phapi::m_BBMgr_p = nullptr;
KVAlgorithm* LM_Phapi::m_KVAlg_p = nullptr;

namespace {

constexpr const char* kFileName = "LM_Phapi.cpp";
constexpr const char* kDebugOptionName = "Debug Messages in Eventlog";

// Host register ids (HwAddrGet).
constexpr u32 kIdRegA = 6;
constexpr u32 kIdRegB = 5;
constexpr u32 kIdNandMode = 26;
constexpr u32 kIdFpgaVersion = 12;
constexpr u32 kIdOscCtrl = 8;
constexpr u32 kIdFreq = 21;

// Memory controller, relative to the internal memory map base (IMMR high half).
constexpr u32 kImmrBaseMask = 0xFFFF0000u;
constexpr u32 kOffBR0 = 0x100;
constexpr u32 kOffOR0 = 0x104;
constexpr u32 kOffBR3 = 0x118;
constexpr u32 kOffOR3 = 0x11C;
constexpr u32 kFpgaRangeFirst = 0xFA400000u;
constexpr u32 kFpgaRangeLast = 0xFA4FFFFFu;
constexpr u32 kScyShift = 4;  // wait-state field of an option register
constexpr u32 kScyMask = 0xFu << kScyShift;
constexpr u32 kOR3PatchBit = 0x8000;
constexpr int kMaxWaitState = 15;

// Register A: bits 12-15 active DUT mask, 8-9 read DUT - 1, 11 hardware byte swap.
constexpr unsigned kRegADutShift = 12;
constexpr u16 kRegADutMask = 0xF000;
constexpr unsigned kRegAReadDutShift = 8;
constexpr u16 kRegAReadDutMask = 0x0300;
constexpr u16 kRegAByteSwap = 1u << 11;
constexpr u16 kRegASingleKeep = 0x0CFF;
// Register B: bit 9 single-socket mode, 7 GNG wait-state bit, 12 oscillator enable.
constexpr u16 kRegBSingle = 1u << 9;
constexpr u16 kRegBGngWs = 1u << 7;
constexpr u16 kRegBOscEnable = 1u << 12;
// NAND mode: bit 4 legacy, 1 address shift, 10 32-bit address shift.
constexpr u16 kModeLegacy = 1u << 4;
constexpr u16 kModeAddrShift = 1u << 1;
constexpr u16 kModeAddrShift32 = 1u << 10;
constexpr u16 kScopePin = 1u << 7;
constexpr u32 kOscOff = 0x80000000u;
constexpr unsigned kFreqShift = 16;
constexpr u32 kFreqMask = 0xFFu << kFreqShift;
constexpr u32 kScopeLowHalf = 0x000C;

// Event-log lines are posted in pieces of at most this many characters.
constexpr std::size_t kEvtLogLineChars = 85;
constexpr std::size_t kPrintfBufferBytes = 1000;
constexpr std::size_t kTrackerFileChars = 100;
constexpr u32 kClockWrapMs = 4294967;  // 2^32 microseconds in milliseconds

void SetBits16(u32 addr, u16 bits, bool on) {
    const u16 v = hw::Read16(addr);
    hw::Write16(addr, on ? static_cast<u16>(v | bits) : static_cast<u16>(v & ~bits));
}

void SetBits32(u32 addr, u32 bits, bool on) {
    const u32 v = hw::Read32(addr);
    hw::Write32(addr, on ? (v | bits) : (v & ~bits));
}

void (*g_initCallbacks[LM_Phapi::kMaxInitCallbacks])() = {};
u32 g_initCallbackCount = 0;

void EnsureInitialized() {
    if (!LM_Phapi::m_initialized) theLM_Phapi.Initialize();
}

}  // namespace

// ---- initialisation and board detection -------------------------------------------

void LM_Phapi::Initialize() {
    FlashProgAPI* api = m_flashapi_p;
    if (api == nullptr) return;
    m_RegA = api->HwAddrGet(kIdRegA);
    m_RegB = api->HwAddrGet(kIdRegB);
    m_NandModeReg = api->HwAddrGet(kIdNandMode);
    m_FpgaVersionReg = api->HwAddrGet(kIdFpgaVersion);
    m_ScopeReg = (m_RegA & 0xFFFF0000u) | kScopeLowHalf;
    m_SingleSktBaseAddr = api->SingleSktBaseAddr();
    m_GangSktBaseAddr = api->GangSktBaseAddr();
    m_CompareDataAddr = api->CompareDataAddr();
    m_CompareMaskAddr = api->CompareMaskAddr();
    m_OscCtrl = api->HwAddrGet(kIdOscCtrl);
    m_FreqReg = api->HwAddrGet(kIdFreq);
    DetectBoard();
    u32 value = 0;
    if (api->SFValueGet(kDebugOptionName, &value)) m_DebugToEventLog = value != 0;
    SocketFailStatusClear();
    m_initialized = true;
    for (u32 i = 0; i < g_initCallbackCount; ++i) {
        dbgprintf("LM_Phapi: InitializeCallBack_%i\n", static_cast<int>(i));
        g_initCallbacks[i]();
    }
}

void LM_Phapi::DetectBoard() {
    const u32 base = hw::ReadIMMR() & kImmrBaseMask;
    auto inFpgaRange = [](u32 br) { return br >= kFpgaRangeFirst && br <= kFpgaRangeLast; };
    if (inFpgaRange(hw::Read32(base + kOffBR3))) {
        m_BoardType = 1;
        m_DefaultWS = static_cast<int>((hw::Read32(base + kOffOR3) & kScyMask) >> kScyShift);
    } else if (inFpgaRange(hw::Read32(base + kOffBR0))) {
        m_BoardType = 2;
        m_DefaultWS = static_cast<int>((hw::Read32(base + kOffOR0) & kScyMask) >> kScyShift);
    } else {
        m_BoardType = 0;
        ExceptionThrow(ERR_BOARD_TYPE, __LINE__, kFileName,
                       "unable to determine Controller Board type");
    }
}

void LM_Phapi::LMRegisterAPI(FlashProgAPI* api) {
    if (api == nullptr) return;
    m_flashapi_p = api;
    if (!m_initialized) theLM_Phapi.Initialize();
}

void LM_Phapi::ResetForLoad() {
    m_flashapi_p = nullptr;
    m_initialized = false;
    m_BBMgr_p = nullptr;
    m_KVAlg_p = nullptr;
    theLM_Phapi = LM_Phapi();
}

void LM_Phapi::InitCallbackSet(void (*fn)()) {
    if (g_initCallbackCount >= kMaxInitCallbacks) {
        dbgprintf("LM_Phapi::InitCallbackSet: Max exceeded\n");
        return;
    }
    g_initCallbacks[g_initCallbackCount++] = fn;
}

// ---- FPGA timing --------------------------------------------------------------------

void LM_Phapi::SetFPGAAccessWS(int ws) {
    if (m_BoardType == 0) {
        ExceptionThrow(ERR_BOARD_TYPE, __LINE__, kFileName, "unknown Controller Board type");
        return;
    }
    if (ws == -1) ws = m_DefaultWS;
    if (ws < 0 || ws > kMaxWaitState) {
        ExceptionThrow(ERR_PARAM_RANGE, __LINE__, kFileName, nullptr);
        return;
    }
    const u32 base = hw::ReadIMMR() & kImmrBaseMask;
    const u32 orAddr = base + (m_BoardType == 1 ? kOffOR3 : kOffOR0);
    const u32 orValue = (hw::Read32(orAddr) & ~kScyMask) | (static_cast<u32>(ws) << kScyShift);
    hw::Write32(orAddr, orValue);
    if (m_BoardType == 1 && (hw::Read32(orAddr) & kOR3PatchBit) != 0) {
        dbgprintf("LM_Phapi::SetFPGAAccessWS: patching mem controller setup\n");
        hw::Write32(orAddr, hw::Read32(orAddr) & ~kOR3PatchBit);
    }
}

// ---- socket masks and modes ---------------------------------------------------------------

u16 LM_Phapi::ActiveDUTMaskGet() {
    return static_cast<u16>((hw::Read16(m_RegA) & kRegADutMask) >> kRegADutShift);
}

u16 LM_Phapi::ActiveSocketMaskGet() {
    const u16 dut = ActiveDUTMaskGet();
    u16 socket = 0;
    for (unsigned i = 0; i < MAX_SOCKET_NUM; ++i)
        if (dut & (1u << i)) socket |= static_cast<u16>(1u << (MAX_SOCKET_NUM - 1 - i));
    return socket;
}

bool LM_Phapi::ActiveReadDUTGet(u16* dut) {
    *dut = static_cast<u16>(((hw::Read16(m_RegA) & kRegAReadDutMask) >> kRegAReadDutShift) + 1);
    return (hw::Read16(m_RegB) & kRegBSingle) != 0;
}

bool LM_Phapi::ActiveReadSocketGet(u16* socket) {
    u16 dut = 0;
    const bool single = ActiveReadDUTGet(&dut);
    *socket = static_cast<u16>(5 - dut);
    return single;
}

void LM_Phapi::SetGangSktMode(u16 mask) {
    if (mask > 15) {
        ExceptionThrow(ERR_PARAM_RANGE, __LINE__, kFileName, nullptr);
        return;
    }
    SetBits16(m_RegB, kRegBSingle, false);
    const u16 a = hw::Read16(m_RegA) & static_cast<u16>(~kRegADutMask);
    hw::Write16(m_RegA, static_cast<u16>(a | (mask << kRegADutShift)));
}

void LM_Phapi::SetSingleSktMode(u16 n) {
    if (n > MAX_SOCKET_NUM) {
        ExceptionThrow(ERR_PARAM_RANGE, __LINE__, kFileName, nullptr);
        return;
    }
    SetBits16(m_RegB, kRegBSingle, true);
    u16 a = hw::Read16(m_RegA) & kRegASingleKeep;
    if (n >= 1) {
        a = static_cast<u16>(a | ((n - 1) << kRegAReadDutShift) | (1u << (kRegADutShift + n - 1)));
    }
    hw::Write16(m_RegA, a);
}

void LM_Phapi::SetGNGWSBit(bool on) {
    SetBits16(m_RegB, kRegBGngWs, on);
}
void LM_Phapi::EnableHWByteSwap(bool on) {
    SetBits16(m_RegA, kRegAByteSwap, on);
}
void LM_Phapi::SetNandLegacyMode(bool on) {
    SetBits16(m_NandModeReg, kModeLegacy, on);
}
void LM_Phapi::ScopePinSet(bool on) {
    SetBits16(m_ScopeReg, kScopePin, on);
}

void LM_Phapi::EnableAddressShift(bool on) {
    const bool swapped = (hw::Read16(m_RegA) & kRegAByteSwap) != 0;
    SetBits16(m_NandModeReg, kModeAddrShift, swapped ? on : !on);
}

void LM_Phapi::Set32BitAddressShift(int mode) {
    SetBits16(m_NandModeReg, kModeAddrShift | kModeAddrShift32, false);
    if (mode == 1)
        SetBits16(m_NandModeReg, kModeAddrShift32, true);
    else if (mode == 0)
        SetBits16(m_NandModeReg, kModeAddrShift, true);
}

void LM_Phapi::OSC_Control_A31(bool on, OSC_FREQ_E freq) {
    if (on) {
        SetBits32(m_OscCtrl, kOscOff, false);
        const u32 f = (hw::Read32(m_FreqReg) & ~kFreqMask) |
                      ((static_cast<u32>(freq) << kFreqShift) & kFreqMask);
        hw::Write32(m_FreqReg, f);
        SetBits16(m_RegB, kRegBOscEnable, true);
    } else {
        SetBits16(m_RegB, kRegBOscEnable, false);
        SetBits32(m_OscCtrl, kOscOff, true);
    }
}

u16 LM_Phapi::FPGAVerGet() {
    return static_cast<u16>(hw::Read32(m_FpgaVersionReg));
}

// ---- socket fail status -----------------------------------------------------------------

void LM_Phapi::SocketFailStatusSet(DEV_OP_E op, u8 socketMask, u64 detail) {
    for (unsigned i = 0; i < MAX_SOCKET_NUM; ++i)
        if (socketMask & (1u << i)) m_SocketFail[i] = {op, detail};
}

void LM_Phapi::SocketFailStatusGet(int socket, DEV_OP_E& op, u64& detail) {
    if (socket < 0) {
        ExcErrorMsg(ERR_ASSERT, __LINE__, kFileName, "assert failed: nDUT>=0");
    }
    if (socket > static_cast<int>(MAX_SOCKET_NUM) - 1) {
        ExcErrorMsg(ERR_ASSERT, __LINE__, kFileName, "assert failed: nDUT<MAX_SOCKET_NUM");
    }
    op = m_SocketFail[socket].op;
    detail = m_SocketFail[socket].detail;
}

void LM_Phapi::SocketFailStatusClear() {
    for (auto& s : m_SocketFail) s = {DEV_OP_NONE, 0};
}

// ---- errors, clock ------------------------------------------------------------------------

void LM_Phapi::ExceptionThrow(u32 code, u16 line, const char* file, const char* text) {
    if (m_flashapi_p != nullptr) m_flashapi_p->HostErrorReport(code, line, file, text);
    if (text != nullptr)
        dbgprintf("Error at %s line %d: %s\n", file, line, text);
    else
        dbgprintf("Error at %s line %d\n", file, line);
}

u32 LM_Phapi::ClockMS() {
    static u32 previous = 0;
    static u32 wrapMs = 0;
    const u32 now = ose::clock();
    if (now < previous) wrapMs += kClockWrapMs;
    previous = now;
    return now / 1000 + wrapMs;
}

void ExcErrorMsg(u32 code, u16 line, const char* file, const char* text) {
    EnsureInitialized();
    LM_Phapi::ExceptionThrow(code, line, file, text);
    // Without a host nothing can take the report, and the caller relies on it not
    // returning: stop here rather than run on past a failed check.
    std::abort();
}

// ---- free functions ---------------------------------------------------------------------------

u16 ActiveDUTMaskGet() {
    EnsureInitialized();
    return theLM_Phapi.ActiveDUTMaskGet();
}

u16 ActiveSocketMaskGet() {
    EnsureInitialized();
    return theLM_Phapi.ActiveSocketMaskGet();
}

void ScopePinSet(bool on) {
    EnsureInitialized();
    theLM_Phapi.ScopePinSet(on);
}

int SysEvtChk() {
    EnsureInitialized();
    return LM_Phapi::m_flashapi_p ? LM_Phapi::m_flashapi_p->SysEvtChk() : 0;
}

u32 SingleSktBaseAddrGet() {
    EnsureInitialized();
    return theLM_Phapi.SingleSktBaseAddrGet();
}

u32 GangSktBaseAddrGet() {
    EnsureInitialized();
    return theLM_Phapi.GangSktBaseAddrGet();
}

// ---- event log and debug print ------------------------------------------------------------------

void Post2EvtLog(const char* text) {
    EnsureInitialized();
    FlashProgAPI* api = LM_Phapi::m_flashapi_p;
    if (api == nullptr || text == nullptr) return;
    const std::string copy(text);
    std::size_t pos = 0;
    while (pos < copy.size()) {
        std::size_t end = copy.find_first_of("\r\n", pos);
        if (end == std::string::npos) end = copy.size();
        for (std::size_t at = pos; at < end; at += kEvtLogLineChars) {
            api->EventLogPost(copy.substr(at, std::min(kEvtLogLineChars, end - at)).c_str());
        }
        pos = copy.find_first_not_of("\r\n", end);
        if (pos == std::string::npos) break;
    }
}

int gx_printf(const char* format, ...) {
    char buffer[kPrintfBufferBytes];
    va_list args;
    va_start(args, format);
    const int wanted = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (wanted < 0) return wanted;
    if (LM_Phapi::m_initialized && theLM_Phapi.m_DebugToEventLog)
        Post2EvtLog(buffer);
    else
        dbgprintf("%s", buffer);
    return static_cast<int>(std::strlen(buffer));
}

// ---- allocation tracker ----------------------------------------------------------------------

namespace {
struct MallocInfo {
    void* p;
    int line;
    char file[kTrackerFileChars + 1];
};
std::vector<MallocInfo>& Tracker() {
    static std::vector<MallocInfo> records;
    return records;
}
}  // namespace

void LM_Phapi::AddMallocInfo(void* p, int line, const char* file) {
    MallocInfo info{p, line, {}};
    std::snprintf(info.file, sizeof info.file, "%s", file ? file : "");
    Tracker().push_back(info);
}

void LM_Phapi::RemoveMallocInfo(void* p) {
    auto& records = Tracker();
    for (auto it = records.begin(); it != records.end(); ++it) {
        if (it->p == p) {
            records.erase(it);
            return;
        }
    }
    dbgprintf("DynPtrArray::Remove: element not in list\n");
}

void LM_Phapi::DumpMallocInfo() {
    dbgprintf("DumpMallocInfo:\n");
    for (const auto& r : Tracker())
        dbgprintf("MALLOC: p=0x%" PRIXPTR ", %s line %d\n", reinterpret_cast<std::uintptr_t>(r.p),
                  r.file, r.line);
}
