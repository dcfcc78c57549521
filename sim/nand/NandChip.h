// The simulated NAND chip of one socket: geometry from a record, ID bytes, the
// command set the algorithm uses, program physics (bits only clear), busy times,
// factory bad-block marks, nandsim-style faults, statistics that tell on misuse.
//
// The engine model (sim/fpga) drives it one bus cycle at a time, exactly as the
// engine puts cycles on the socket's pins: a command latch, an address latch, a data
// write (WE strobe) or a data read (RE strobe); consecutive data cycles may come as one
// run, which the chip takes as those cycles. Chip enables select dies.
//
// Reads of status and R/B# samples count as busy polls. Cycles reach only the dies whose
// chip enable is asserted, and only while the chip is powered; a new chip is unpowered
// with every chip enable deasserted. Undriven reads return 0xFF (0xFFFF on a 16-bit bus).
// On an 8-bit bus the high byte of DataOut is 0. Column addresses count bus words.
//
// This header is the contract between the chip and the engine model; members below
// the contract section belong to the chip alone.
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "sim/nand/NandFaults.h"

namespace sim::nand {

// How long an array operation keeps the chip busy: at least `polls` status reads (or R/B#
// samples) that show busy, and at least `us` microseconds of simulated time. Both 0: ready
// at once.
struct BusyTime {
    std::uint32_t polls = 0;
    std::uint64_t us = 0;
};

struct ChipGeometry {
    std::uint32_t blocks = 1024;  // blocks per die
    std::uint32_t pagesPerBlock = 64;
    std::uint32_t mainBytes = 2048;  // main-area bytes per page
    std::uint32_t spareBytes = 64;   // spare-area bytes per page
    std::uint32_t busWidth = 8;      // 8 or 16 (a 16-bit bus moves one word per cycle)
    std::uint32_t dies = 1;          // one chip enable per die
    std::uint32_t rowCycles = 2;     // address cycles for the row (large page: 2 column + row)
    std::uint32_t columnCycles = 2;  // 1 for the small-page geometries
    std::vector<std::uint8_t> id = {0xAD, 0xA1};  // bytes answered to 0x90
    std::uint32_t PageBytes() const { return mainBytes + spareBytes; }

    // ---- members of the chip alone ------------------------------------------
    // Per-die ID bytes where dies answer different device codes; empty: `id` for every die.
    std::vector<std::vector<std::uint8_t>> dieIds;
    std::uint8_t readyBit = 0x40;  // status bit that shows ready
    // Factory bad-block mark: `markValue` in each of `markSpareBytes` (offsets into the
    // spare area) of each of `markPages` of a factory-bad block. Marks survive erases.
    std::vector<std::uint32_t> markPages = {0, 1};
    std::vector<std::uint32_t> markSpareBytes = {0};
    std::uint8_t markValue = 0x00;
    // Typical times of a 2 Gbit SLC chip with 2 KiB pages: page read (tR) 25 us, page
    // program (tPROG) 250 us, block erase (tBERS) 2 ms, reset 5 us; `busCycleNs` is one
    // data cycle on the bus (tRC, tWC), which the engine's page transfers take per word.
    BusyTime readBusy{1, 25};
    BusyTime programBusy{2, 250};
    BusyTime eraseBusy{3, 2000};
    BusyTime resetBusy{1, 5};
    std::uint32_t busCycleNs = 25;
    // One-time-programmable area of `otpPages` pages per die, entered by the command bytes
    // `otpEntry` (each a CLE cycle, none of them a command of the regular set) and left by
    // `otpExit` or, when `otpExitOnReset`, by 0xFF. In the area the row selects the OTP
    // page; erases fail.
    std::uint32_t otpPages = 0;
    std::vector<std::uint8_t> otpEntry;
    std::vector<std::uint8_t> otpExit;
    bool otpExitOnReset = true;
    // On-die ECC: on program the chip replaces `eccBytesPerSector` spare bytes per
    // `eccSectorBytes` of main area, from spare offset `eccSpareOffset` on, by parity of
    // its own (parity byte k of a sector = XOR of the sector's bytes i with i mod
    // eccBytesPerSector == k). Reads are not corrected.
    bool onDieEcc = false;
    std::uint32_t eccSpareOffset = 32;
    std::uint32_t eccBytesPerSector = 4;
    std::uint32_t eccSectorBytes = 512;

    bool SmallPage() const { return columnCycles == 1; }
    std::uint32_t AddressCycles() const { return columnCycles + rowCycles; }
    // Empty when the record describes a chip the model can build; else what is wrong.
    std::string Check() const;
};

// Counters of cycles a real chip would reject or that corrupt data: every test that does
// not provoke one expects Total() == 0.
struct MisuseCounters {
    std::uint64_t unknownCommand = 0;      // a command byte the chip does not know
    std::uint64_t wrongAddressCycles = 0;  // a sequence with too few or too many address cycles
    std::uint64_t commandWhileBusy = 0;    // a command or address other than 0x70/0xFF while busy
    std::uint64_t dataPastPage = 0;        // a sequence whose data ran past the end of the page
    std::uint64_t doubleWrites = 0;        // a page programmed twice without an erase
    std::uint64_t programIntoFactoryBad = 0;
    std::uint64_t outOfSequence = 0;      // a confirm without setup, a setup left unconfirmed,
                                          // an address or data cycle no command asked for
    std::uint64_t dataWhileBusy = 0;      // a data cycle while the array is busy
    std::uint64_t addressOutOfRange = 0;  // a row or column beyond the chip
    std::uint64_t busContention = 0;      // a read with several dies enabled
    std::uint64_t Total() const;
    std::string Describe() const;  // the non-zero counters by name, for test messages
};

struct ChipStats {
    std::uint64_t pagesProgrammed = 0;
    std::uint64_t pagesRead = 0;
    std::uint64_t blocksErased = 0;
    std::uint64_t statusPolls = 0;                // status reads and R/B# samples
    std::uint64_t ignoredCycles = 0;              // cycles while unpowered or with no die enabled
    std::uint64_t faultsInjected = 0;             // fault entries in force
    std::uint64_t faultsFired = 0;                // operations whose outcome a fault changed
    std::vector<std::uint32_t> erasesPerBlock;    // by chip block (die x blocks + block)
    std::vector<std::uint32_t> accessesPerBlock;  // reads, programs and erases addressed to it
    MisuseCounters misuse;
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
    void DataIn(std::uint16_t word);  // 8-bit bus: low byte
    std::uint16_t DataOut();          // 8-bit bus: low byte; reads of status count as polls
    // Runs of `cycles` data cycles, each exactly what as many DataIn or DataOut calls in a
    // row do (register, counters, trace), at the cost of one call. The bytes are bus words
    // in the order the page register holds them: one a cycle on an 8-bit bus, two on a
    // 16-bit bus (the low byte first).
    void DataInRun(const std::uint8_t* bytes, std::uint32_t cycles);
    void DataOutRun(std::uint8_t* bytes, std::uint32_t cycles);
    bool IsReady() const;  // R/B# of the selected dies
    void ChipEnable(std::uint32_t die, bool asserted);
    void Power(bool on);

    const ChipGeometry& Geometry() const;

    // ---- the chip alone ------------------------------------------------------
    // Throws std::invalid_argument when the geometry or a fault does not fit.
    NandChip(const ChipGeometry& geometry, const FaultConfig& faults);

    const ChipStats& Stats() const;
    void ClearStats();
    // The simulated time at which the selected dies that have shown busy for their polls
    // become ready (0 when none waits on time alone, or the chip is stuck busy). A poller
    // waits that time out: nothing in the simulation sleeps, so it moves the clock there.
    std::uint64_t PolledReadyAtUs() const;
    // Whether an array operation still keeps a die busy (or the chip is stuck busy); asks
    // without a poll, so no statistic changes.
    bool Busy() const;
    // Seed of the random bit flips (0 when the mode is off); printed when chosen by the chip.
    std::uint64_t BitflipSeed() const;

    // Raw page access outside the bus, for preloading and checking contents: no fault,
    // no statistic, no program physics. `bytes` up to PageBytes(); the rest reads 0xFF.
    // A loaded page that holds any byte other than 0xFF counts as programmed.
    void LoadPage(std::uint32_t die, std::uint32_t block, std::uint32_t page,
                  const std::uint8_t* data, std::uint32_t bytes);
    void ReadPage(std::uint32_t die, std::uint32_t block, std::uint32_t page,
                  std::uint8_t* out) const;  // PageBytes() bytes
    void LoadOtpPage(std::uint32_t die, std::uint32_t page, const std::uint8_t* data,
                     std::uint32_t bytes);
    void ReadOtpPage(std::uint32_t die, std::uint32_t page, std::uint8_t* out) const;
    bool PageProgrammed(std::uint32_t die, std::uint32_t block, std::uint32_t page) const;
    // Bytes of page storage the chip holds: one allocation per block written since its
    // last erase, none for blocks that read all 0xFF.
    std::uint64_t StoreBytes() const;
    void MarkFactoryBad(std::uint32_t die, std::uint32_t block);
    bool IsFactoryBad(std::uint32_t die, std::uint32_t block) const;
    void SetOnDieEcc(bool on);

    // Every page of every die, main area then spare, page after page (as nanddump writes).
    void Dump(std::ostream& out) const;

    // Instruction trace, one line per command, address run or data run, in the words of
    // the Linux MTD layer: "CMD [0x00]", "ADDR [4 cyc: 0x00 0x00 0x40 0x00]", and, from the
    // controller's side as there, "DATA_OUT [2112 B]" for data written to the chip and
    // "DATA_IN [2 B: 0xad 0xa1]" for data read from it. An empty sink switches it off.
    void SetTrace(std::function<void(const std::string&)> sink);
    void FlushTrace();

  private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace sim::nand
