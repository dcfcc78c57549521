/*
 * Answers a module's host calls from state that the surrounding program sets, and records what the
 * module did in logs and counters. Supply and pin changes go on to registered listeners, and
 * delays advance the simulated clock. The job, failed and suspended socket masks together decide
 * bits 12-15 of the board's register A, so the code that changes one of them also updates that
 * register. Bad ids and bad frees are counted while the call still returns, whereas
 * HostErrorReport throws. Leaked or wrongly freed memory is reported when the host is destroyed.
 */
#include "sim/host/SimHost.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "sim/AddressMap.h"
#include "sim/SimClock.h"

namespace sim::host {

namespace {

constexpr u8 kFreshMemoryFill = 0xA5;  // never zero: code that assumes cleared memory shows
constexpr u32 kSuspend = 4;
constexpr u32 kResume = 1;
constexpr unsigned kRegASocketShift = 12;

// The handler is a function-local static, so it exists on first use and is shared by every SimHost
// in the process. Unless replaced, it prints the text and aborts.
std::function<void(const std::string&)>& ProblemHandler() {
    static std::function<void(const std::string&)> handler = [](const std::string& text) {
        std::fprintf(stderr, "simulated host: %s\n", text.c_str());
        std::abort();
    };
    return handler;
}

std::string ErrorWhat(u32 code, u32 line, const std::string& file, const std::string& text) {
    return "host error report " + std::to_string(code) + " at " + file + " line " +
           std::to_string(line) + (text.empty() ? "" : ": " + text);
}

}  // namespace

// The base class is initialised before the members, so ErrorWhat reads f and t while they still
// hold their text; the moves come after.
HostError::HostError(u32 c, u32 l, std::string f, std::string t)
    : std::runtime_error(ErrorWhat(c, l, f, t)),
      code(c),
      line(l),
      file(std::move(f)),
      text(std::move(t)) {}

SimHost::SimHost(board::Board& board, const HostConfig& config)
    : m_board(board), m_config(config), m_workSpace(config.workSpaceBytes, kFreshMemoryFill) {
    // Puts the job's sockets into register A at once, so the board is right before the first host
    // call.
    ApplySocketMask();
}

SimHost::~SimHost() {
    // Taken before the blocks are deleted, while m_allocs still lists the leaks. The handler runs
    // last because the default one does not return.
    const std::string problems = MemoryProblems();
    for (auto& [p, bytes] : m_allocs) delete[] static_cast<u8*>(p);
    if (!problems.empty()) ProblemHandler()(problems);
}

// Returns the previous handler, so a caller can put it back afterwards.
std::function<void(const std::string&)> SimHost::SetProblemHandler(
    std::function<void(const std::string&)> handler) {
    return std::exchange(ProblemHandler(), std::move(handler));
}

// ---- supplies, pins, delays -----------------------------------------------------

void SimHost::SupplySet(unsigned n, u16 value, u32 apply) {
    m_supplyPending[n] = value;
    // A value set without apply only waits. Supply1Set(3300, 0) followed by Supply2Set(1800, 1)
    // switches both supplies in the second call.
    if (apply != 1) return;
    for (unsigned i = 0; i < 3; ++i) {
        // Listeners hear of real changes only. They are called in supply order, so during the call
        // for supply 0 a change to supply 1 or 2 is not yet applied.
        if (m_supplyApplied[i] == m_supplyPending[i]) continue;
        m_supplyApplied[i] = m_supplyPending[i];
        for (auto& fn : m_supplyListeners) fn(i, m_supplyApplied[i]);
    }
}

void SimHost::Supply1Set(u16 value, u32 apply) {
    SupplySet(0, value, apply);
}
void SimHost::Supply2Set(u16 value, u32 apply) {
    SupplySet(1, value, apply);
}
void SimHost::Supply3Set(u16 value, u32 apply) {
    SupplySet(2, value, apply);
}

bool SimHost::Powered() const {
    return m_supplyApplied[0] != 0 || m_supplyApplied[1] != 0 || m_supplyApplied[2] != 0;
}

void SimHost::PinStateSet(u32 pin, u32 level, u32, u32) {
    m_pins[pin] = level;
    m_pinLog.push_back({pin, level});
    for (auto& fn : m_pinListeners) fn(pin, level);
}

int SimHost::PinLevel(u32 pin) const {
    auto it = m_pins.find(pin);
    // -1 means the pin was never driven, which differs from a driven low level of 0.
    return it == m_pins.end() ? -1 : static_cast<int>(it->second);
}

// A configured pin rests at its idle level.
void SimHost::PinConfigure(u32 pin, u32 mode, u32 idleLevel) {
    m_pinModes[pin] = mode;
    // Goes through PinStateSet so that the pin log and the listeners see the idle level like any
    // other drive.
    PinStateSet(pin, idleLevel, 0, 0);
}

int SimHost::PinMode(u32 pin) const {
    auto it = m_pinModes.find(pin);
    return it == m_pinModes.end() ? -1 : static_cast<int>(it->second);
}

void SimHost::DelayUs(u32 time) {
    SimClock::AdvanceUs(time);
}
void SimHost::DelayMs(u32 time) {
    // Widened before multiplying: from 4294968 ms on, the product no longer fits in 32 bits.
    SimClock::AdvanceUs(static_cast<u64>(time) * 1000);
}

int SimHost::SysEvtChk() {
    ++m_sysEvtCalls;
    // Stays 1 on every later call until the stop is cancelled or rescheduled; a negative
    // m_stopAfter means no stop is planned.
    return (m_stopAfter >= 0 && m_sysEvtCalls > static_cast<u32>(m_stopAfter)) ? 1 : 0;
}

void SimHost::ScheduleStop(u32 after) {
    // Counted from the calls made so far. After 5 calls, ScheduleStop(2) stores 7: calls 6 and 7
    // answer 0 and call 8 answers 1. With 0 the very next call stops.
    m_stopAfter = static_cast<long>(m_sysEvtCalls) + after;
}
void SimHost::CancelStop() {
    m_stopAfter = -1;
}

// ---- addresses ------------------------------------------------------------------

u32 SimHost::BaseAddrA() {
    return addr::kBoardBase;
}
u32 SimHost::GangSktBaseAddr() {
    return addr::kGangPort;
}
u32 SimHost::CompareDataAddr() {
    return addr::kCompareData;
}
u32 SimHost::CompareMaskAddr() {
    return addr::kCompareMask;
}
u32 SimHost::SingleSktBaseAddr() {
    return addr::kSinglePort;
}

u32 SimHost::HwAddrGet(u32 id) {
    switch (id) {
        case 0:
        case 1:
        case 2:
        case 3:
            // The per-socket registers are 16 bits wide and 2 apart, so id 3 gives kSktAddr0 + 6.
            return addr::kSktAddr0 + 2 * id;
        case 4:
            return addr::kNandCtrl;
        case 5:
            return addr::kRegB;
        case 6:
            return addr::kRegA;
        case 7:
            return addr::kAddrSource;
        case 8:
            return addr::kOscCtrl;
        case 9:
            return addr::kReg9;
        case 12:
            return addr::kFpgaVersion;
        case 13:
        case 14:
        case 15:
        case 16:
            return addr::kReadBack0 + 2 * (id - 13);
        case 21:
            return addr::kFreqReg;
        case 26:
            return addr::kNandMode;
        default:
            // An unknown id answers address 0 and is counted, so the caller can find out about it
            // later.
            ++m_unknownHwIds;
            return 0;
    }
}

// ---- info, flags, modes --------------------------------------------------------------

const char* SimHost::InfoStringGet(u32 id) {
    auto it = m_info.find(id);
    if (it == m_info.end()) {
        // The answer is stored on first request because the caller gets a pointer into the string,
        // which must outlive this call. Setting the same id again can invalidate that pointer.
        it = m_info.emplace(id, id == kInfoImageSize ? std::to_string(m_image->size()) : "").first;
    }
    return it->second.c_str();
}

void SimHost::SetInfoString(u32 id, const std::string& text) {
    m_info[id] = text;
}

void SimHost::SetImage(std::vector<u8> image) {
    m_ownImage = std::move(image);
    m_image = &m_ownImage;
    // The size string may already be stored from an earlier request, so it is rewritten with each
    // new image.
    m_info[kInfoImageSize] = std::to_string(m_image->size());
}

void SimHost::ShareImage(const std::vector<u8>& image) {
    m_ownImage.clear();
    // Only the address is kept: the caller's image must outlive its use here and must not move.
    m_image = &image;
    m_info[kInfoImageSize] = std::to_string(m_image->size());
}

int SimHost::HwFlagGet(u32 id) {
    auto it = m_hwFlags.find(id);
    return it == m_hwFlags.end() ? 0 : it->second;
}

void SimHost::CtrlPinsSet(u32 count, u32 pinWE, u32 pinOE, u32 pinALE, u32 pinCLE) {
    m_ctrlPins = {count, pinWE, pinOE, pinALE, pinCLE};
}

void SimHost::HwModeSet(u32 mode) {
    m_hwMode = mode;
}
void SimHost::ReadPhaseSet(u32 phase) {
    m_readPhase = phase;
}
void SimHost::BBScanModeSet(u32 mode) {
    m_bbScanMode = mode;
}
void SimHost::PowerPhaseSet(u32 phase) {
    m_powerPhase = phase;
}
int SimHost::JobTypeGet() {
    return m_config.jobType;
}
int* SimHost::CurOperationGet() {
    return &m_curOp;
}

bool SimHost::IsPinSupported(u32 pin) {
    // Pins count as supported unless they were explicitly excluded.
    return m_unsupportedPins.count(pin) == 0;
}
void SimHost::SetPinSupported(u32 pin, bool supported) {
    if (supported)
        m_unsupportedPins.erase(pin);
    else
        m_unsupportedPins.insert(pin);
}

// ---- sockets ---------------------------------------------------------------------

void SimHost::SetRegABit(u32 socket, bool on) {
    const auto bit = static_cast<u16>(1u << (kRegASocketShift + socket));
    const u16 a = m_board.RegA();
    m_board.SetRegA(on ? static_cast<u16>(a | bit) : static_cast<u16>(a & ~bit));
}

void SimHost::ApplySocketMask() {
    // Keeps the low 12 bits of register A, which hold other settings, and rebuilds the socket
    // bits. Job mask 0xF with socket 1 failed gives 0xD, hence 0xD000.
    const u16 a = m_board.RegA() & 0x0FFF;
    const u32 active = m_config.jobSockets & ~m_failed & ~m_suspended & 0xF;
    m_board.SetRegA(static_cast<u16>(a | (active << kRegASocketShift)));
}

bool SimHost::SocketFailSet(AlgorithmTypes::DEV_OP_E op, u32 socketMask, u32 address,
                            u32 expected) {
    // The event log's size is stored with the failure, so it can be placed between the lines
    // posted before and after it.
    m_failures.push_back({op, socketMask, address, expected, m_eventLog.size()});
    // Sockets outside the job are still logged as reported, but they do not enter the failed mask.
    const u32 dropped = socketMask & m_config.jobSockets & 0xF;
    m_failed |= dropped;
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s)
        if (dropped & (1u << s)) SetRegABit(s, false);
    if (m_config.failPolicy == SocketFailPolicy::Stop) return false;
    // True while a job socket is left that has not failed. Suspended sockets count as left, since
    // they can be resumed.
    return (m_config.jobSockets & ~m_failed & 0xF) != 0;
}

void SimHost::SocketStateSet(u32 state, u32 userSocket) {
    if (userSocket < 1 || userSocket > MAX_SOCKET_NUM) {
        ++m_badSocketIds;
        return;
    }
    // User sockets count from 1 in the opposite direction to the register bits: the highest user
    // number is bit 0, and user socket 1 is the top bit.
    const u32 socket = MAX_SOCKET_NUM - userSocket;
    const u32 bit = 1u << socket;
    if (state == kSuspend) {
        m_suspended |= bit;
        SetRegABit(socket, false);
    } else if (state == kResume) {
        m_suspended &= ~bit;
        // A failed socket, or one outside the job, stays off even when it is resumed.
        if ((m_config.jobSockets & ~m_failed) & bit) SetRegABit(socket, true);
    } else {
        ++m_badSocketIds;
    }
}

int SimHost::IsSocketActive(u32 userSocket) {
    if (userSocket < 1 || userSocket > MAX_SOCKET_NUM) {
        ++m_badSocketIds;
        return 0;
    }
    // Suspension is not considered here: a suspended socket still answers 1 although its bit in
    // register A is off.
    return ((m_config.jobSockets & ~m_failed) >> (MAX_SOCKET_NUM - userSocket)) & 1;
}

// ---- block selection ------------------------------------------------------------

bool SimHost::BlockEnableGet(u32 kind, u32 block) {
    auto it = m_blockEnable.find({kind, block});
    // A block nobody has set counts as enabled.
    return it == m_blockEnable.end() ? true : it->second;
}

void SimHost::BlockEnableSet(u32 kind, u32 block, bool enable) {
    m_blockEnable[{kind, block}] = enable;
    if (enable)
        m_moduleSelected.insert({kind, block});
    else
        m_moduleSelected.erase({kind, block});
    // The commit count shows which BlockEnableCommit calls came before this change.
    m_blockLog.push_back({kind, block, enable, m_commits});
}

void SimHost::SetBlockEnable(u32 kind, u32 block, bool enable) {
    // Presets what BlockEnableGet answers without touching the log or the module's selection, so
    // those two hold only changes made through BlockEnableSet.
    m_blockEnable[{kind, block}] = enable;
}

std::vector<u32> SimHost::ModuleSelectedBlocks(u32 kind, u32 from, u32 to) const {
    std::vector<u32> blocks;
    // The set is ordered by kind and then block, so the walk starts at the first block not below
    // from, stops before to, and yields ascending numbers.
    for (auto it = m_moduleSelected.lower_bound({kind, from});
         it != m_moduleSelected.end() && it->first == kind && it->second < to; ++it)
        blocks.push_back(it->second);
    return blocks;
}

bool SimHost::BlockEnableCommit() {
    ++m_commits;
    return true;
}

// ---- host memory ---------------------------------------------------------------------

void* SimHost::HostMalloc(u32 bytes) {
    // One-shot failure: FailMallocAfter(2) lets two allocations through, the third returns null,
    // and -1 then disarms it.
    if (m_mallocFailIn == 0) {
        m_mallocFailIn = -1;
        return nullptr;
    }
    if (m_mallocFailIn > 0) --m_mallocFailIn;
    // A request for 0 bytes still gets a block of its own, so null means only the injected
    // failure.
    auto* p = new u8[bytes == 0 ? 1 : bytes];
    std::memset(p, kFreshMemoryFill, bytes == 0 ? 1 : bytes);
    m_allocs[p] = bytes;
    // The allocator may hand out an address that was freed before; it is live again and must leave
    // the freed set.
    m_freed.erase(p);
    return p;
}

void SimHost::HostFree(void* memory) {
    if (memory == nullptr) return;
    auto it = m_allocs.find(memory);
    if (it == m_allocs.end()) {
        // Not ours, or freed already: never touch it.
        ++m_badFrees;
        return;
    }
    m_allocs.erase(it);
    m_freed.insert(memory);
    delete[] static_cast<u8*>(memory);
}

void SimHost::FailMallocAfter(u32 skip) {
    m_mallocFailIn = skip;
}

std::string SimHost::MemoryProblems() const {
    std::string text;
    if (!m_allocs.empty()) {
        u64 bytes = 0;
        for (auto& [p, n] : m_allocs) bytes += n;
        text += std::to_string(m_allocs.size()) + " host allocation(s) not freed (" +
                std::to_string(bytes) + " bytes)";
    }
    if (m_badFrees != 0) {
        if (!text.empty()) text += "; ";
        text += std::to_string(m_badFrees) + " HostFree of memory not allocated or freed twice";
    }
    return text;
}

u32 SimHost::WorkSpaceGet(void** area) {
    if (area) *area = m_workSpace.data();
    return static_cast<u32>(m_workSpace.size());
}

// ---- options, event log, error reports ---------------------------------------------

void SimHost::SetOption(const std::string& name, u32 value) {
    m_options[name] = value;
}
void SimHost::SetStringOption(const std::string& name, const std::string& text) {
    m_stringOptions[name] = text;
}
void SimHost::RemoveOption(const std::string& name) {
    m_options.erase(name);
    m_stringOptions.erase(name);
}

bool SimHost::SFValueGet(const char* name, u32* value) {
    // Each query is logged before the lookup, so options that were asked for but never set show up
    // too. A null name is looked up as an empty one.
    m_optionQueries.emplace_back(name ? name : "");
    auto it = m_options.find(m_optionQueries.back());
    if (it == m_options.end()) return false;
    if (value) *value = it->second;
    return true;
}

bool SimHost::SFStringGet(const char* name, const char** text) {
    m_optionQueries.emplace_back(name ? name : "");
    auto it = m_stringOptions.find(m_optionQueries.back());
    if (it == m_stringOptions.end()) return false;
    if (text) *text = it->second.c_str();
    return true;
}

void SimHost::EventLogPost(const char* line) {
    m_eventLog.emplace_back(line ? line : "");
}

void SimHost::HostErrorReport(u32 code, u32 line, const char* file, const char* text) {
    // Stored before throwing, so the report remains even if the module's code catches the
    // exception. The call never returns normally.
    m_errors.emplace_back(code, line, file ? file : "", text ? text : "");
    throw m_errors.back();
}

// ---- image and mass storage -------------------------------------------------------------
// Image windows and the mass-storage stream of the job runner build on these.

u32 SimHost::ImageBufGet(u64 imageOffset, void* buffer, u32 bytes) {
    if (buffer == nullptr || imageOffset >= m_image->size()) return 0;
    // Clipped at the image's end: 512 bytes from offset 900 of a 1000-byte image copy 100 and
    // return 100. The rest of the buffer is left as it was.
    const u64 n = std::min<u64>(bytes, m_image->size() - imageOffset);
    std::memcpy(buffer, m_image->data() + imageOffset, static_cast<std::size_t>(n));
    return static_cast<u32>(n);
}

bool SimHost::MassStorageSeek(u32 cmd, u64* state, u64* position, u64* extra) {
    return m_stream.Seek(cmd, state, position, extra);
}

}  // namespace sim::host
