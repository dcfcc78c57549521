// A whole programming job as a production programmer runs it on up to four sockets:
// what the user chose (JobSpec) and what came back per socket (JobResult).
//
// Sockets are numbered as the module numbers them internally (index 0 to 3, bit i of
// every mask); the number a person sees, in the event log, file names and the
// report, is 4 - index (SocketNumber).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "AlgorithmTypes.h"
#include "sim/fpga/FpgaEngine.h"
#include "sim/host/MassStorageStream.h"
#include "sim/nand/NandChip.h"

namespace sim::programmer {

// The number the event log shows for internal socket `index`, and back.
constexpr unsigned SocketNumber(unsigned index) {
    return MAX_SOCKET_NUM - index;
}
constexpr unsigned SocketIndex(unsigned number) {
    return MAX_SOCKET_NUM - number;
}

// The user-selectable operations, declared in the order a production programmer runs
// them whatever order they were asked for in.
enum class JobOp : u8 { Erase, BlankCheck, Program, Verify, Read };
constexpr std::array<JobOp, 5> kProductionOrder = {JobOp::Erase, JobOp::BlankCheck, JobOp::Program,
                                                   JobOp::Verify, JobOp::Read};

// Steps of a job in the per-socket report: the chosen operations and the steps every
// job runs around them.
enum class JobStep : u8 {
    Initialize,
    PowerUp,
    IdCheck,
    Erase,
    BlankCheck,
    Program,
    Verify,
    Read,
    PowerDown
};
JobStep StepOf(JobOp op);
// Lower-case names used on the command line and in the report ("erase", "blank", ...).
const char* StepName(JobStep step);
// Name of a host operation code as the module reports it with a socket failure.
const char* DevOpName(u32 devOp);

// The host's answer to a socket failure: drop that socket and go on with the others,
// or drop it and stop the job.
enum class FailPolicy : u8 { Continue, Stop };

// The simulated FPGA NAND engine the job runs on (version and revision as its version
// register shows them), and the three a user picks by name.
using EngineVersion = fpga::EngineKind;
// Processor-driven engine only.
inline const EngineVersion kEngineStandard = fpga::EngineKind::Standard();
// Sequencer engine with bit-error records.
inline const EngineVersion kEngineAccelerated = fpga::EngineKind::Accel();
// Super-Boost engine; its revision byte is the Super-Boost revision.
inline const EngineVersion kEngineSuperBoost = fpga::EngineKind::SuperBoostEngine();

// Where program and verify take the image from. Window: the host's buffer alone.
// Stream: the host's mass storage serves the image as one stream as well, and the
// windows say so (source kind 4), which lets a Super-Boost engine program and verify
// straight from the stream. The buffer holds the window's bytes either way: the paths
// that do not stream (an engine without Super-Boost, a condition that switches it off,
// a read) take them from there.
enum class ImageSource : u8 { Window, Stream };
// "window", "stream": the names on the command line and in the report.
const char* SourceName(ImageSource source);

// Blocks a job hands to the module in one program, verify or read call. The host's
// buffer is far smaller than a device, so every job that spans more than this many
// blocks is fed in several windows.
constexpr u32 kDefaultWindowBlocks = 4;

struct JobSpec {
    // The image in device layout: pages of main + spare bytes from block 0 on, a whole
    // number of pages. Pages past its end up to the end of its last block are erased
    // (0xFF) in the host's buffer.
    std::vector<u8> image;
    // Value of the scheme option ("Bad block handling type").
    u32 scheme = 0;
    // Further host options by name, in the order given.
    std::vector<std::pair<std::string, u32>> options;
    // Sockets in the job (bit i = internal socket i).
    u8 socketMask = 0x0F;
    // The chips' record: this device's by default. A test changes what the module cannot
    // see (busy times, bus cycle, mark places); the layout must stay the device's, which
    // the module's own record describes.
    sim::nand::ChipGeometry chip;
    // Chip-model faults per internal socket, each in the chip model's fault text.
    std::array<std::vector<std::string>, MAX_SOCKET_NUM> faults;
    // Called for each socket's chip once it is built with its faults, before the
    // module is loaded: gives a chip the contents of a device from an earlier job.
    std::function<void(unsigned socket, sim::nand::NandChip& chip)> prepareChip;
    // Seed of the chip model's randomised fault mode.
    std::optional<u64> seed;
    // The chosen operations; run in kProductionOrder.
    std::vector<JobOp> ops = {JobOp::Erase, JobOp::BlankCheck, JobOp::Program, JobOp::Verify};
    FailPolicy onFail = FailPolicy::Continue;
    EngineVersion engine = kEngineAccelerated;
    u32 windowBlocks = kDefaultWindowBlocks;
    ImageSource source = ImageSource::Window;
    // Called while a whole-device operation runs: step, blocks done, blocks in all.
    std::function<void(JobStep, u32, u32)> progress;
};

// One socket failure as the module reported it to the host.
struct SocketFailure {
    u32 devOp = 0;        // AlgorithmTypes::DEV_OP_E
    u32 address = 0;      // logical block << 12 | page, as the host is told
    u32 deviceBlock = 0;  // the block on this socket's device (scheme translation)
    u32 expected = 0;
    // What the module said about this socket before reporting it (its event-log line), or
    // what the chip model shows (a device that stayed busy); empty when neither tells.
    std::string cause;
};

struct StepResult {
    JobStep step = JobStep::Initialize;
    u32 result = ALG_OK;  // ALG_RESULT_E as this socket saw it
    std::vector<SocketFailure> failures;
};

// How a socket came out of the job. Aborted: no step failed on it, but one was cut short
// because the host stopped the job (or refused it) for another reason.
enum class SocketOutcome : u8 { Passed, Failed, Aborted, NotInJob };
// "passed", "failed", "aborted", "not in job".
const char* OutcomeName(SocketOutcome outcome);
// The name of an ALG_RESULT_E value ("ALG_OK", "ALG_PROG_FAIL", ...), or "" for another.
const char* ResultName(u32 result);

struct SocketResult {
    unsigned index = 0;
    bool active = false;  // selected for the job
    std::vector<u32> badBlocks;
    std::vector<StepResult> steps;
    // The chip model's statistics by name, in the model's order.
    std::vector<std::pair<std::string, u64>> chip;
    // The socket's device as the job left it (its Dump writes the raw contents: every
    // page, main then spare, in page order). Null for a socket not in the job.
    std::shared_ptr<const sim::nand::NandChip> device;
    // The image as read back through the scheme (a Read step), image length.
    std::vector<u8> readback;
    SocketOutcome Outcome() const;
    bool Passed() const { return Outcome() == SocketOutcome::Passed; }
};

// The file name of the errors the job runner reports itself (a module that did not
// answer, an image the scheme cannot hold).
inline constexpr const char* kJobErrorFile = "nandprog";

// An error the module reported to the host's error report, or one of the job runner's.
struct ErrorRecord {
    u32 code = 0;
    u32 line = 0;
    std::string file;
    std::string text;
};

// What one program or verify pass of a stream job took from the mass-storage stream:
// the stream's running check from the pass's first window to its last (one run over
// the whole image when it went through once and in order).
struct StreamPass {
    JobStep step = JobStep::Program;
    host::StreamCheck check;
};

struct JobResult {
    u32 schemeId = 0;
    std::string schemeName;
    ImageSource source = ImageSource::Window;
    std::vector<StreamPass> stream;
    std::array<SocketResult, MAX_SOCKET_NUM> sockets;
    std::vector<ErrorRecord> errors;
    std::vector<std::string> eventLog;
    u64 simulatedTimeUs = 0;
    std::optional<u64> seed;
    // Host options the job was given that nothing asked for, in the order given.
    std::vector<std::string> unreadOptions;
    // Every selected socket passed every step and the module reported no error.
    bool Passed() const;
};

}  // namespace sim::programmer
