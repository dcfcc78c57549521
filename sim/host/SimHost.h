// The simulated host engine: the host interface object the module receives in the
// handshake. It serves every operation of FlashProgAPI, records what the module
// asked of it, and tells on misuse (leaked or doubly freed host memory, error
// reports, unknown register ids).
//
// Socket bookkeeping: the job's sockets (bit i = socket i) minus the failed ones
// are "in the job" (IsSocketActive). IsSocketActive and SocketStateSet name a
// socket by its user number, 4 - i (1 = internal socket 3, 4 = internal socket 0),
// as the event log shows it; every mask is by internal socket. Register A bits 12-15 of the board
// are the sockets that take part in the next bus cycles: the host clears a socket's bit when it
// suspends it (SocketStateSet 4) or when the socket fails, and sets it again on resume (1) while
// the socket is still in the job.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "FlashProgAPI.h"
#include "sim/board/Board.h"
#include "sim/host/MassStorageStream.h"

namespace sim::host {

// What HostErrorReport throws: the module's error report. The job runner catches
// it at the boundary of the operation it called.
struct HostError : std::runtime_error {
    HostError(u32 code, u32 line, std::string file, std::string text);
    u32 code;
    u32 line;
    std::string file;
    std::string text;
};

// The operation codes CurOperationGet answers. 0-7 and 23 are the module's
// DEV_OP_E values; the host adds two of its own:
enum CurOperation : int {
    CUR_OP_IDCHECK = 0,
    CUR_OP_BLANKCHECK = 1,
    CUR_OP_ERASE = 2,
    CUR_OP_PROGRAM = 3,
    CUR_OP_VERIFY = 5,
    CUR_OP_READ = 6,
    CUR_OP_BBSCAN = 7,
    // Program with the verify of the same pass (the user's "program and verify"):
    // a scheme treats it as program; a separate verify run under it is left out
    // when "Verify After Programming" already verified each page.
    CUR_OP_PROGRAM_VERIFY = 10,
    // Reading the devices into the host's data file (the read job): the block range
    // is the scheme's readable range rather than its programmed one.
    CUR_OP_READ_TO_FILE = 13,
    CUR_OP_NONE = 23,
};

// InfoStringGet ids the host answers.
constexpr u32 kInfoImageSize = 18;  // image size in bytes, decimal
constexpr u32 kInfoImageName = 19;  // name of the job's data file

// How the host answers SocketFailSet.
enum class SocketFailPolicy {
    Continue,  // drop the failing sockets, go on with the others (true while any is left)
    Stop,      // drop them and stop the job (false)
};

struct SocketFailure {
    AlgorithmTypes::DEV_OP_E op;
    u32 socketMask;
    u32 address;
    u32 expected;
    std::size_t eventLines;  // event-log lines posted before the report
};

struct BlockEnableEvent {
    u32 kind;  // 0 erase, 1 the other operations
    u32 block;
    bool enable;
    u32 commitsBefore;  // commits counted when the change was made
};

struct HostConfig {
    u32 jobSockets = 0xF;  // sockets in the job, bit i = socket i
    u32 workSpaceBytes = 0x40000;
    int jobType = 1;  // 1 = program job
    SocketFailPolicy failPolicy = SocketFailPolicy::Continue;
};

class SimHost : public FlashProgAPI {
  public:
    explicit SimHost(board::Board& board, const HostConfig& config = {});
    // Checks for leaked and doubly freed host memory and reports through the
    // failure handler; returns what is still allocated.
    ~SimHost() override;
    SimHost(const SimHost&) = delete;
    SimHost& operator=(const SimHost&) = delete;

    // ---- ProgAPI -----------------------------------------------------------
    void Supply1Set(u16 value, u32 apply) override;
    void Supply2Set(u16 value, u32 apply) override;
    void Supply3Set(u16 value, u32 apply) override;
    void PinStateSet(u32 pin, u32 level, u32 arg3, u32 arg4) override;
    int SysEvtChk() override;
    void PinConfigure(u32 pin, u32 mode, u32 idleLevel) override;
    void DelayUs(u32 time) override;
    void DelayMs(u32 time) override;
    u32 BaseAddrA() override;
    u32 GangSktBaseAddr() override;
    u32 CompareDataAddr() override;
    u32 CompareMaskAddr() override;
    // ---- FlashProgAPI --------------------------------------------------------
    const char* InfoStringGet(u32 id) override;
    int HwFlagGet(u32 id) override;
    u32 SingleSktBaseAddr() override;
    void CtrlPinsSet(u32 count, u32 pinWE, u32 pinOE, u32 pinALE, u32 pinCLE) override;
    bool SocketFailSet(AlgorithmTypes::DEV_OP_E op, u32 socketMask, u32 address,
                       u32 expected) override;
    bool BlockEnableGet(u32 kind, u32 block) override;
    void BlockEnableSet(u32 kind, u32 block, bool enable) override;
    void HwModeSet(u32 mode) override;
    void* HostMalloc(u32 bytes) override;
    void HostFree(void* memory) override;
    bool SFValueGet(const char* name, u32* value) override;
    bool SFStringGet(const char* name, const char** text) override;
    void EventLogPost(const char* line) override;
    bool IsPinSupported(u32 pin) override;
    [[noreturn]] void HostErrorReport(u32 code, u32 line, const char* file,
                                      const char* text) override;
    void SocketStateSet(u32 state, u32 userSocket) override;
    int* CurOperationGet() override;
    int IsSocketActive(u32 userSocket) override;
    u32 WorkSpaceGet(void** area) override;
    u32 ImageBufGet(u64 imageOffset, void* buffer, u32 bytes) override;
    void ReadPhaseSet(u32 phase) override;
    u32 HwAddrGet(u32 id) override;
    void BBScanModeSet(u32 mode) override;
    void PowerPhaseSet(u32 phase) override;
    bool BlockEnableCommit() override;
    int JobTypeGet() override;
    bool MassStorageSeek(u32 cmd, u64* state, u64* position, u64* extra) override;

    // ---- options -------------------------------------------------------------
    void SetOption(const std::string& name, u32 value);
    void SetStringOption(const std::string& name, const std::string& text);
    void RemoveOption(const std::string& name);
    // Every option name asked for, in order (values and strings).
    const std::vector<std::string>& OptionQueries() const { return m_optionQueries; }

    // ---- event log and error reports -------------------------------------------
    const std::vector<std::string>& EventLog() const { return m_eventLog; }
    const std::vector<HostError>& ErrorReports() const { return m_errors; }

    // ---- sockets -----------------------------------------------------------------
    u32 JobSockets() const { return m_config.jobSockets; }
    // User socket number (1-4) of internal socket i (0-3), and back.
    static u32 UserSocket(u32 i) { return MAX_SOCKET_NUM - i; }
    u32 FailedSockets() const { return m_failed; }
    u32 SuspendedSockets() const { return m_suspended; }
    void SetFailPolicy(SocketFailPolicy p) { m_config.failPolicy = p; }
    const std::vector<SocketFailure>& SocketFailures() const { return m_failures; }
    // Sets register A bits 12-15 to the sockets in the job (job start).
    void ApplySocketMask();

    // ---- block selection ---------------------------------------------------------
    // The user's selection before the job: every block of both kinds is enabled.
    void SetBlockEnable(u32 kind, u32 block, bool enable);
    u32 BlockEnableCommits() const { return m_commits; }
    // Blocks of `kind` in [from, to) that the module itself selected (BlockEnableSet with
    // enable, not withdrawn since), ascending. The user's selection does not count.
    std::vector<u32> ModuleSelectedBlocks(u32 kind, u32 from, u32 to) const;
    const std::vector<BlockEnableEvent>& BlockEnableLog() const { return m_blockLog; }

    // ---- host memory ---------------------------------------------------------------
    // The next HostMalloc calls after `skip` successful ones answers null (once).
    void FailMallocAfter(u32 skip);
    std::size_t OutstandingAllocations() const { return m_allocs.size(); }
    u32 BadFrees() const { return m_badFrees; }
    // Leaks and bad frees so far, as text; empty when clean.
    std::string MemoryProblems() const;

    // ---- image, info strings, work space, job ----------------------------------------
    // The host's own copy of the image.
    void SetImage(std::vector<u8> image);
    // The image the caller keeps alive as long as the host serves it, taken without a
    // copy (a whole device's image is 138 MB). Call before OpenMassStorage.
    void ShareImage(const std::vector<u8>& image);
    const std::vector<u8>& Image() const { return *m_image; }
    void SetInfoString(u32 id, const std::string& text);
    void SetCurOperation(int op) { m_curOp = op; }
    void SetJobType(int type) { m_config.jobType = type; }
    void SetHwFlag(u32 id, int value) { m_hwFlags[id] = value; }
    void SetPinSupported(u32 pin, bool supported);

    // ---- mass-storage stream ------------------------------------------------------
    // Opens the stream over the host's image (MassStorageSeek's query then answers
    // ready, position 0); the image may still be replaced with SetImage afterwards.
    void OpenMassStorage() { m_stream.Open(m_image); }
    MassStorageStream& MassStorage() { return m_stream; }
    const MassStorageStream& MassStorage() const { return m_stream; }

    // ---- stop requests ----------------------------------------------------------------
    // SysEvtChk answers 1 from its (after + 1)-th call on.
    void ScheduleStop(u32 after);
    void CancelStop();
    u32 SysEvtChkCalls() const { return m_sysEvtCalls; }

    // ---- pins, supplies, phases -----------------------------------------------------
    struct PinEvent {
        u32 pin;
        u32 level;
    };
    const std::vector<PinEvent>& PinLog() const { return m_pinLog; }
    // Last level of a pin, or -1 when never set.
    int PinLevel(u32 pin) const;
    // Mode given by PinConfigure (1 level, 4 strobe), or -1.
    int PinMode(u32 pin) const;
    // Applied values of the three supplies (index 0-2).
    u16 SupplyValue(unsigned n) const { return m_supplyApplied[n]; }
    bool Powered() const;
    // Hooks for the chip model: called after each pin change and each applied supply.
    void OnPin(std::function<void(u32 pin, u32 level)> fn) {
        m_pinListeners.push_back(std::move(fn));
    }
    void OnSupply(std::function<void(unsigned n, u16 value)> fn) {
        m_supplyListeners.push_back(std::move(fn));
    }
    u32 ReadPhase() const { return m_readPhase; }
    u32 BBScanMode() const { return m_bbScanMode; }
    u32 PowerPhase() const { return m_powerPhase; }
    u32 HwMode() const { return m_hwMode; }
    const std::vector<u32>& CtrlPins() const { return m_ctrlPins; }
    // HwAddrGet ids the host does not know, asked for anyway; socket numbers out of
    // 1-4 and unknown socket states.
    u32 UnknownHwIds() const { return m_unknownHwIds; }
    u32 BadSocketIds() const { return m_badSocketIds; }

    // Handler for problems found when the host ends (leaks, bad frees). Default:
    // print and abort. The test kit installs one that fails the running test.
    // Returns the handler it replaces.
    static std::function<void(const std::string&)> SetProblemHandler(
        std::function<void(const std::string&)> handler);

  private:
    void SupplySet(unsigned n, u16 value, u32 apply);
    void SetRegABit(u32 socket, bool on);

    board::Board& m_board;
    HostConfig m_config;
    std::map<std::string, u32> m_options;
    std::map<std::string, std::string> m_stringOptions;
    std::vector<std::string> m_optionQueries;
    std::vector<std::string> m_eventLog;
    std::vector<HostError> m_errors;
    u32 m_failed = 0;
    u32 m_suspended = 0;
    std::vector<SocketFailure> m_failures;
    std::map<std::pair<u32, u32>, bool> m_blockEnable;
    u32 m_commits = 0;
    std::vector<BlockEnableEvent> m_blockLog;
    std::set<std::pair<u32, u32>> m_moduleSelected;  // (kind, block)
    std::map<void*, u32> m_allocs;
    std::set<void*> m_freed;
    u32 m_badFrees = 0;
    long m_mallocFailIn = -1;
    std::vector<u8> m_workSpace;
    std::vector<u8> m_ownImage;
    const std::vector<u8>* m_image = &m_ownImage;
    std::map<u32, std::string> m_info;
    MassStorageStream m_stream;
    int m_curOp = CUR_OP_NONE;
    std::map<u32, int> m_hwFlags;
    std::set<u32> m_unsupportedPins;
    long m_stopAfter = -1;
    u32 m_sysEvtCalls = 0;
    std::vector<PinEvent> m_pinLog;
    std::map<u32, u32> m_pins;
    std::map<u32, u32> m_pinModes;
    u16 m_supplyPending[3] = {};
    u16 m_supplyApplied[3] = {};
    std::vector<std::function<void(u32, u32)>> m_pinListeners;
    std::vector<std::function<void(unsigned, u16)>> m_supplyListeners;
    u32 m_readPhase = 0;
    u32 m_bbScanMode = 1;
    u32 m_powerPhase = 0;
    u32 m_hwMode = 0;
    std::vector<u32> m_ctrlPins;
    u32 m_unknownHwIds = 0;
    u32 m_badSocketIds = 0;
};

}  // namespace sim::host
