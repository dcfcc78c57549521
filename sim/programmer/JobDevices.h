// The simulated programmer one job runs on: the controller board, the FPGA NAND engine
// of the chosen version, four chips (with each socket's faults) and the host, with the
// module loaded and handed the host interface. The job runner drives the module through
// it and reads the devices back afterwards.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "sim/programmer/Job.h"

class FlashAlg;
class AlgImagePaging;

namespace sim::host {
class SimHost;
}
namespace sim::nand {
struct ChipGeometry;
}

namespace sim::programmer {

class JobDevices {
  public:
    explicit JobDevices(const JobSpec& jobSpec);
    ~JobDevices();
    JobDevices(const JobDevices&) = delete;
    JobDevices& operator=(const JobDevices&) = delete;

    // Starts the module and does the handshake; false (with the report in `errors`)
    // when no algorithm came back.
    bool Load(std::vector<ErrorRecord>& errors);
    // Destroys the algorithm (signal 4) and ends the module.
    void Unload(std::vector<ErrorRecord>& errors);

    FlashAlg& Algorithm();
    AlgImagePaging& Paging();
    host::SimHost& Host();
    const host::SimHost& Host() const;
    const nand::ChipGeometry& Geometry() const;

    // Single-socket mode on `socket` (the data port reads that socket alone), and back
    // to gang mode over the job's sockets.
    void SelectReadSocket(unsigned socket);
    void SelectGang();

    // What the module found bad on the socket at power-up, ascending.
    std::vector<u32> BadBlocks(unsigned socket) const;
    // Whether the module erases through the scheme's translation.
    bool EraseThroughScheme() const;
    // Display name of the scheme the job's ID selects.
    std::string SchemeName() const;

    std::shared_ptr<const nand::NandChip> Chip(unsigned socket) const;
    std::vector<std::pair<std::string, u64>> ChipStatistics(unsigned socket) const;

  private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace sim::programmer
