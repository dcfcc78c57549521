/*
 * Builds the simulated programmer for one job, wires its parts together and gives the job runner
 * access to them. The constructor sets up board, engine, chips and host from the JobSpec; Load
 * then starts the module, after which the algorithm can be driven, and Unload destroys it. Pin and
 * supply changes reach the engine through host callbacks, and the engine is handed the chips as
 * raw pointers. Socket selection works on the board registers, with the gang values kept in
 * between.
 */
#include "sim/programmer/JobDevices.h"

#include <algorithm>

#include "FlashAlg64.h"
#include "sim/fpga/FpgaEngine.h"
#include "sim/host/SimHost.h"
#include "sim/nand/NandChip.h"
#include "sim/nand/NandFaults.h"
#include "sim/programmer/ModuleView.h"
#include "sim/programmer/Programmer.h"

namespace sim::programmer {
namespace {

// Register A bits 8-9: the socket the single-socket port reads; bits 12-15: the sockets
// that take part in bus cycles. Register B bit 9: single-socket mode.
constexpr u16 kRegAReadSocketShift = 8;
constexpr u16 kRegAReadSocketMask = 0x0300;
constexpr u16 kRegAActiveShift = 12;
constexpr u16 kRegAActiveMask = 0xF000;
constexpr u16 kRegBSingleSocket = 0x0200;

ProgrammerConfig ConfigFor(const JobSpec& jobSpec) {
    ProgrammerConfig config;
    config.board.fpgaVersion = jobSpec.engine.VersionWord();
    config.host.jobSockets = jobSpec.socketMask & 0xF;
    config.host.failPolicy = jobSpec.onFail == FailPolicy::Stop ? host::SocketFailPolicy::Stop
                                                             : host::SocketFailPolicy::Continue;
    // The job type is 1 when programming is among the chosen operations and 0 for a job without
    // it, such as erase and verify.
    config.host.jobType =
        std::find(jobSpec.ops.begin(), jobSpec.ops.end(), JobOp::Program) != jobSpec.ops.end() ? 1 : 0;
    return config;
}

// A seed in the socket's own texts wins over the job's. With job seed 100 and none in the texts,
// sockets 0 to 3 get 100 to 103.
nand::FaultConfig FaultsFor(const JobSpec& jobSpec, unsigned socket) {
    nand::FaultConfig faults;
    for (const std::string& text : jobSpec.faults[socket]) nand::ParseFaults(text, faults);
    // One seed replays the whole job; each socket draws its own sequence from it.
    if (!faults.seed && jobSpec.seed) faults.seed = *jobSpec.seed + socket;
    return faults;
}

}  // namespace

// Members are initialised in declaration order: engine takes programmer.Board(), so programmer has
// to stay declared before it.
struct JobDevices::Impl {
    explicit Impl(const JobSpec& jobSpec)
        : jobSpec(jobSpec),
          geometry(jobSpec.chip),
          programmer(ConfigFor(jobSpec)),
          engine(jobSpec.engine, programmer.Board()) {
        for (unsigned i = 0; i < MAX_SOCKET_NUM; ++i) {
            chips[i] = std::make_shared<nand::NandChip>(geometry, FaultsFor(jobSpec, i));
            if (jobSpec.prepareChip) jobSpec.prepareChip(i, *chips[i]);
            engine.AttachChip(i, chips[i].get());
        }
        programmer.Board().AttachEngine(&engine);
        host::SimHost& host = programmer.Host();
        // The callbacks capture this, so an Impl must stay at one address; JobDevices holds it by
        // unique_ptr and cannot be copied.
        host.OnPin([this](u32 pin, u32 level) { engine.PinLevel(pin, level); });
        host.OnSupply([this](unsigned, u16) { engine.Power(programmer.Host().Powered()); });
        host.SetOption(SchemeOptionName(), jobSpec.scheme);
        for (const auto& [name, value] : jobSpec.options) host.SetOption(name, value);
        host.ShareImage(jobSpec.image);
        // The engine's mass-storage loads read the host's stream, which serves the
        // image only in a stream job (closed, it serves nothing a job should see).
        engine.SetMassStorageSource(host.MassStorage().Source());
        if (jobSpec.source == ImageSource::Stream) host.OpenMassStorage();
        host.ApplySocketMask();
    }

    // Held by reference: the caller's JobSpec has to outlive this object, since SchemeName reads
    // it later.
    const JobSpec& jobSpec;
    nand::ChipGeometry geometry;
    Programmer programmer;
    fpga::FpgaEngine engine;
    std::array<std::shared_ptr<nand::NandChip>, MAX_SOCKET_NUM> chips;
    u16 savedRegA = 0;
    u16 savedRegB = 0;
};

JobDevices::JobDevices(const JobSpec& jobSpec) : m_impl(std::make_unique<Impl>(jobSpec)) {}

JobDevices::~JobDevices() = default;

bool JobDevices::Load(std::vector<ErrorRecord>& errors) {
    Programmer& programmer = m_impl->programmer;
    programmer.Load();
    if (programmer.Handshake()) return true;
    if (std::exception_ptr error = programmer.ModuleError()) {
        try {
            // Rethrowing is the way to look inside an exception_ptr. A HostError keeps its own
            // code and place; another exception type falls through to the general handshake
            // message.
            std::rethrow_exception(error);
        } catch (const host::HostError& e) {
            errors.push_back({e.code, e.line, e.file, e.text});
            return false;
        } catch (...) {
        }
    }
    errors.push_back({ERR_RUNTIME, 0, kJobErrorFile, "the module did not answer the handshake"});
    return false;
}

void JobDevices::Unload(std::vector<ErrorRecord>& errors) {
    if (!m_impl->programmer.Destroy())
        errors.push_back(
            {ERR_RUNTIME, 0, kJobErrorFile, "the module did not acknowledge its destruction"});
}

// Dereferences the module's pointer, so call it only after Load has returned true.
FlashAlg& JobDevices::Algorithm() {
    return *m_impl->programmer.Algorithm();
}

AlgImagePaging& JobDevices::Paging() {
    // The downcast is unchecked: it relies on the algorithm being a FlashAlg64, whose
    // AlgImagePaging side is returned.
    return *static_cast<FlashAlg64*>(m_impl->programmer.Algorithm());
}

host::SimHost& JobDevices::Host() {
    return m_impl->programmer.Host();
}
const host::SimHost& JobDevices::Host() const {
    return m_impl->programmer.Host();
}
const nand::ChipGeometry& JobDevices::Geometry() const {
    return m_impl->geometry;
}

// Saves both registers, then clears the read-socket and active fields and fills them for one
// socket. With register A at 0xF000 and socket 2, the result is 0x0200 | 0x4000 = 0x4200. There is
// one saved pair, so a second call before SelectGang would overwrite the gang values.
void JobDevices::SelectReadSocket(unsigned socket) {
    board::Board& board = m_impl->programmer.Board();
    m_impl->savedRegA = board.RegA();
    m_impl->savedRegB = board.RegB();
    const auto regA =
        static_cast<u16>((m_impl->savedRegA & ~(kRegAReadSocketMask | kRegAActiveMask)) |
                         (socket << kRegAReadSocketShift) | (1u << (kRegAActiveShift + socket)));
    board.SetRegA(regA);
    board.SetRegB(static_cast<u16>(m_impl->savedRegB | kRegBSingleSocket));
}

void JobDevices::SelectGang() {
    board::Board& board = m_impl->programmer.Board();
    board.SetRegA(m_impl->savedRegA);
    board.SetRegB(m_impl->savedRegB);
}

std::vector<u32> JobDevices::BadBlocks(unsigned socket) const {
    return module::BadBlocks(m_impl->programmer.Algorithm(), socket,
                             m_impl->geometry.blocks * m_impl->geometry.dies);
}

bool JobDevices::EraseThroughScheme() const {
    return module::EraseThroughScheme(m_impl->programmer.Algorithm());
}

std::string JobDevices::SchemeName() const {
    const std::optional<SchemeEntry> scheme = FindScheme(m_impl->jobSpec.scheme);
    return scheme ? scheme->name : std::string();
}

// Shares ownership, so the job's result can keep the chip after this object is gone.
std::shared_ptr<const nand::NandChip> JobDevices::Chip(unsigned socket) const {
    return m_impl->chips[socket];
}

std::vector<std::pair<std::string, u64>> JobDevices::ChipStatistics(unsigned socket) const {
    const nand::ChipStats& stats = m_impl->chips[socket]->Stats();
    return {
        {"pages_programmed", stats.pagesProgrammed},
        {"pages_read", stats.pagesRead},
        {"erases", stats.blocksErased},
        {"double_writes", stats.misuse.doubleWrites},
        {"protocol_misuse", stats.misuse.Total()},
        {"faults_injected", stats.faultsInjected},
        {"faults_fired", stats.faultsFired},
        {"status_polls", stats.statusPolls},
    };
}

}  // namespace sim::programmer
