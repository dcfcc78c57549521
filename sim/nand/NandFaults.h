// Faults injected into one simulated chip, in the keys NAND users know from the Linux
// nandsim module, but deterministic: every fault fires at a stated operation, so a test
// (or a command line such as `--sim 2:weakpages=130:1`) can say exactly what happens.
//
// Page numbers count over the whole chip: (die x blocks + block) x pages per block + page;
// block numbers likewise: die x blocks + block. A failing erase or program sets the
// status FAIL bit and leaves the cells as they were. Flipped bits of `flipbits` lie
// evenly over the page from bit 0 of byte 0 (bit k x page bits / BITS), so that a test
// knows where they are; the array itself keeps the good data.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace sim::nand {

struct ChipGeometry;

// A fault on one block or page that lets `after` operations pass and fails every later one.
struct CountedFault {
    std::uint32_t target = 0;
    std::uint32_t after = 0;
};

struct FlipFault {
    std::uint32_t page = 0;
    std::uint32_t bits = 0;
};

struct FaultConfig {
    std::vector<std::uint32_t> badBlocks;  // badblocks=3,77: factory bad-block marks
    std::vector<CountedFault> weakBlocks;  // weakblocks=EB[:N]: erases fail after N good ones
    std::vector<CountedFault> weakPages;   // weakpages=PG[:N]: programs fail after N good ones
    std::vector<CountedFault> gravePages;  // gravepages=PG[:N]: reads give the complement after N
    std::vector<FlipFault> flipBits;       // flipbits=PG:BITS: every read flips BITS bits
    std::optional<std::vector<std::uint8_t>> idBytes;  // id_bytes=AD,A1,...: answer to 0x90
    bool stuckBusy = false;                            // stuckbusy: never ready
    std::uint32_t bitflips = 0;         // bitflips=N: 0..N random flipped bits per read
    // Where factory-bad blocks carry their mark, instead of the chip record's places:
    // markbytes=0,53 (spare-area offsets) or markbytes=all (every spare byte, as many
    // makers mark), markpages=0,1,63 (pages of the block).
    std::optional<std::vector<std::uint32_t>> markBytes;
    bool markAllSpare = false;
    std::optional<std::vector<std::uint32_t>> markPages;
    std::optional<std::uint64_t> seed;  // seed=S: seed of the random mode (else chosen, printed)

    bool Empty() const;
};

class FaultParseError : public std::invalid_argument {
  public:
    using std::invalid_argument::invalid_argument;
};

// Adds the faults of `text` to `into`. `text` is a list of KEY or KEY=VALUE items separated
// by ';' or white space; list values are separated by ','; numbers are decimal or 0x hex,
// ID bytes are hex with or without 0x. Throws FaultParseError naming the item at fault;
// `into` is left unchanged then.
void ParseFaults(std::string_view text, FaultConfig& into);
FaultConfig ParseFaults(std::string_view text);

// Empty when every fault addresses a block, page or ID length that `geometry` has; else
// a message naming the first fault that does not fit.
std::string CheckFaults(const FaultConfig& faults, const ChipGeometry& geometry);

}  // namespace sim::nand
