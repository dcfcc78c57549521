// The simulated NAND chip of one socket: geometry from a record, ID bytes, the
// command set the algorithm uses, program physics (bits only clear), busy times,
// factory bad-block marks, nandsim-style faults, statistics that tell on misuse.
//
// The engine model (sim/fpga) drives it one bus cycle at a time, exactly as the
// engine puts cycles on the socket's pins: a command latch, an address latch, a data
// write (WE strobe) or a data read (RE strobe). Chip enables select dies.
//
// This header is the contract between the chip and the engine model; members below
// the contract section belong to the chip alone.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace sim::nand {

struct ChipGeometry {
    std::uint32_t blocks = 1024;        // blocks per die
    std::uint32_t pagesPerBlock = 64;
    std::uint32_t mainBytes = 2048;     // main-area bytes per page
    std::uint32_t spareBytes = 64;      // spare-area bytes per page
    std::uint32_t busWidth = 8;         // 8 or 16 (a 16-bit bus moves one word per cycle)
    std::uint32_t dies = 1;             // one chip enable per die
    std::uint32_t rowCycles = 2;        // address cycles for the row (large page: 2 column + row)
    std::uint32_t columnCycles = 2;     // 1 for the small-page geometries
    std::vector<std::uint8_t> id = {0xAD, 0xA1};  // bytes answered to 0x90
    std::uint32_t PageBytes() const { return mainBytes + spareBytes; }
};

class NandChip {
public:
    explicit NandChip(const ChipGeometry& geometry);
    ~NandChip();
    NandChip(const NandChip&) = delete;
    NandChip& operator=(const NandChip&) = delete;

    // ---- contract with the engine model -------------------------------------
    // One bus cycle each; only dies whose chip enable is asserted see them.
    void Command(std::uint8_t cmd);
    void Address(std::uint8_t cycle);
    void DataIn(std::uint16_t word);   // 8-bit bus: low byte
    std::uint16_t DataOut();           // 8-bit bus: low byte; reads of status count as polls
    bool IsReady() const;              // R/B# of the selected dies
    void ChipEnable(std::uint32_t die, bool asserted);
    void Power(bool on);

    const ChipGeometry& Geometry() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace sim::nand
