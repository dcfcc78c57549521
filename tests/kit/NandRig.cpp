/*
 * Wires a simulated programmer, FPGA engine and one chip per socket together, then drives a
 * StdNand through them. The constructor connects everything and sets the host options; after that
 * either Load or Build must supply the algorithm before Alg or InitAndPowerUp is used. Both paths
 * end in Destroy, which picks the matching teardown.
 */
#include "kit/NandRig.h"

#include "KVAlgorithm.h"
#include "kit/TestDevices.h"
#include "nand/stdnand.h"
#include "sim/nand/NandFaults.h"

namespace kit {

namespace {

sim::programmer::ProgrammerConfig ConfigOf(const RigOptions& o) {
    sim::programmer::ProgrammerConfig c;
    c.board.fpgaVersion = o.engine.VersionWord();
    c.host.jobSockets = o.jobSockets;
    c.host.jobType = o.jobType;
    c.host.failPolicy = o.failPolicy;
    c.host.workSpaceBytes = o.workSpaceBytes;
    return c;
}

}  // namespace

NandRig::NandRig(RigOptions o) : m_programmer(ConfigOf(o)) {
    m_engine = std::make_unique<sim::fpga::FpgaEngine>(o.engine, m_programmer.Board(), o.wiring);
    m_programmer.Board().AttachEngine(m_engine.get());
    for (unsigned s = 0; s < MAX_SOCKET_NUM; ++s) {
        m_chips[s] =
            std::make_unique<sim::nand::NandChip>(o.geometry, sim::nand::ParseFaults(o.faults[s]));
        m_engine->AttachChip(s, m_chips[s].get());
    }
    m_engine->SetMassStorageSource(Host().MassStorage().Source());
    Host().OnPin([this](u32 pin, u32 level) { m_engine->PinLevel(pin, level); });
    // The callback ignores which supply changed and passes on the host's overall powered state.
    Host().OnSupply([this](unsigned, u16) { m_engine->Power(Host().Powered()); });
    for (const auto& [name, value] : o.options) Host().SetOption(name, value);
    Host().ApplySocketMask();
}

NandRig::~NandRig() {
    // The algorithm goes first, while engine and chips still exist. The board is then detached
    // because m_engine, declared after m_programmer, is destroyed before it and would leave a
    // dangling pointer.
    Destroy();
    m_programmer.Board().AttachEngine(nullptr);
}

StdNand& NandRig::Load() {
    m_programmer.Load();
    m_programmer.Handshake();
    // Set only once the handshake has returned, so that Destroy goes through the programmer.
    m_loaded = true;
    m_alg = static_cast<StdNand*>(m_programmer.Algorithm());
    return *m_alg;
}

StdNand& NandRig::Build(TestDevice& device) {
    m_alg = device.Create();
    m_alg->ProgApiPtrSet(&Host());
    return *m_alg;
}

bool NandRig::InitAndPowerUp() {
    // The && skips PowerUp when Initialize ended with an error report.
    return Try([&] { m_alg->Initialize(); }) && Try([&] { m_alg->PowerUp(); });
}

std::vector<std::string> NandRig::LogLines(const std::string& prefix) {
    std::vector<std::string> out;
    for (const std::string& line : Host().EventLog())
        if (line.compare(0, prefix.size(), prefix) == 0) out.push_back(line);
    return out;
}

void NandRig::Trace(bool on) {
    if (!on) {
        // An empty callback stops collection; lines already gathered stay, and later tracing
        // appends to them.
        m_engine->SetTrace({});
        return;
    }
    // Lines arrive as "skt<s>: <chip line>".
    m_engine->SetTrace([this](const std::string& line) {
        if (line.size() > 5 && line.compare(0, 3, "skt") == 0) {
            // One digit is read as the socket: "skt2: abc" adds "abc" to m_trace[2]. A character
            // below '0' wraps to a large value and fails the range check.
            const unsigned s = static_cast<unsigned>(line[3] - '0');
            if (s < MAX_SOCKET_NUM) m_trace[s].push_back(line.substr(line.find(": ") + 2));
        }
    });
}

void NandRig::Destroy() {
    // Makes a repeated call harmless, as when a test destroys the algorithm and the destructor
    // follows.
    if (!m_alg) return;
    if (m_loaded) {
        m_programmer.Destroy();
    } else {
        KVAlgorithm::AlgorithmDestruct(static_cast<FlashAlg*>(m_alg));
    }
    m_alg = nullptr;
}

}  // namespace kit
