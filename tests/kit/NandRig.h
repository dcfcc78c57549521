// The simulated programmer with the NAND algorithm for tests that drive StdNand
// operation by operation: board, host, FPGA engine and four chips, the module loaded
// through the handshake (this device's factory) or an algorithm built from test
// records and handed the host directly. Chips stay reachable between operations (a
// test can change a mark between power-up and power-down).
#pragma once

#include <array>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "sim/fpga/FpgaEngine.h"
#include "sim/host/SimHost.h"
#include "sim/nand/NandChip.h"
#include "sim/programmer/Programmer.h"

class StdNand;

namespace kit {

struct TestDevice;

struct RigOptions {
    sim::fpga::EngineKind engine = sim::fpga::EngineKind::Accel();
    sim::nand::ChipGeometry geometry;                // this device by default
    sim::fpga::Wiring wiring;                        // one chip-enable pin (8) by default
    std::array<std::string, MAX_SOCKET_NUM> faults;  // chip fault text per socket index
    u32 jobSockets = 0xF;
    sim::host::SocketFailPolicy failPolicy = sim::host::SocketFailPolicy::Continue;
    int jobType = 1;
    u32 workSpaceBytes = 0x40000;  // the host's work space
    // Host options; the scheme "None" unless the test says otherwise.
    std::vector<std::pair<std::string, u32>> options = {{"Bad block handling type", 0}};
};

class NandRig {
  public:
    explicit NandRig(RigOptions options = {});
    ~NandRig();
    NandRig(const NandRig&) = delete;
    NandRig& operator=(const NandRig&) = delete;

    // The module through the handshake; the algorithm is this device's factory's.
    StdNand& Load();
    // An algorithm from test records, built in the pool and given the host.
    StdNand& Build(TestDevice& device);
    StdNand& Alg() const { return *m_alg; }

    // Initialize, then PowerUp; false when either ended with an error report (kept in
    // Host().ErrorReports()).
    bool InitAndPowerUp();
    // Runs fn, turning an error report into false.
    template <class Fn>
    bool Try(Fn&& fn) {
        try {
            fn();
            return true;
        } catch (const sim::host::HostError&) {
            return false;
        }
    }

    sim::host::SimHost& Host() { return m_programmer.Host(); }
    sim::programmer::Programmer& Programmer() { return m_programmer; }
    sim::fpga::FpgaEngine& Engine() { return *m_engine; }
    sim::nand::NandChip& Chip(unsigned socket) { return *m_chips[socket]; }
    // The event-log lines that start with prefix.
    std::vector<std::string> LogLines(const std::string& prefix);
    // Chip traces, one vector of lines per socket, collected while tracing is on.
    void Trace(bool on);
    const std::vector<std::string>& TraceOf(unsigned socket) const { return m_trace[socket]; }

    // Destroys the algorithm (signal 4 when loaded, else in place) and returns its
    // pool block.
    void Destroy();

  private:
    sim::programmer::Programmer m_programmer;
    std::unique_ptr<sim::fpga::FpgaEngine> m_engine;
    std::array<std::unique_ptr<sim::nand::NandChip>, MAX_SOCKET_NUM> m_chips;
    std::array<std::vector<std::string>, MAX_SOCKET_NUM> m_trace;
    StdNand* m_alg = nullptr;
    bool m_loaded = false;
};

}  // namespace kit
