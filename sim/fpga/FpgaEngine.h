// The FPGA NAND engine at register level. It serves the engine's bus range
// (0xFA800000 up, attached to the board) and drives one NandChip per socket, one bus
// cycle at a time, as the engine puts cycles on the socket's pins (the sequencer moves a
// page's data cycles as one run per socket).
//
// Register map (E = 0xFA800000; host ids in brackets):
//   E+0x00 u32  NAND control [4]: bit n drives pin 160 + n. The adapter wires the chips'
//               ALE and CLE to two of these pins (Wiring); on listed adapters bits 0-3
//               are the sockets' chip enables (high = deasserted).
//   E+0x10 u16  per-socket registers [0-3], 2 apart: an address byte (or data word) per
//               socket, and a per-socket compare value.
//   E+0x20 u16  read-back [13-16], 2 apart, read-only: what socket s put on the bus in
//               the last read cycle.
//   E+0x30 u16  address source [7]: bit s set makes socket s take its own per-socket
//               register instead of the value on the gang port, for writes (command,
//               address or data) and as the expected value of a gang read.
//   E+0x40 u16  gang port: a write reaches every active socket as a command (CLE high),
//               an address (ALE high) or data; a read strobes every active socket once
//               and returns bit s set where socket s differs from the compare data
//               outside the compare mask.
//   E+0x44 u16  single-socket port: the same cycles on the read DUT alone; a read
//               returns that socket's bus word.
//   E+0x48 u16  compare data;  E+0x4C u16 compare mask (set bits are left out).
// Accelerated engines (0xF110, 0xF111, 0xF116, 0xF112) only:
//   E+0x80 u32  sequencer control/status: status bits 0-7 (bit 0 busy, bits 4-7 failing
//               sockets), bit 8/9/10 start program/blank compare/data compare (strobes,
//               read back as 0), bit 16 reset (clears status, compare result, bit-error
//               summary and records), bit 17 data-input select.
//   E+0x84 u32  parameters: bits 0-2 address cycles, bit 4 two-byte read command,
//               bit 5 interleaved verify, bits 8-10 width (3 x8, 4 x16), bits 12-14 wait states.
//   E+0x88 u32  count: bits 0-15 bus words, bit 29 second page-RAM bank (second address set).
//   E+0x8C u32  compare result (SM_COMP_Q_REG): bit s = socket s differed.
//   E+0x90/94/98 u32 switch masks 1-3 (data bits, strobe pins, static pins).
//   E+0xA0 pin mode (on every engine kind: the pin set-up writes it), E+0xA4 bit-error summary
//   (read-only), E+0xA8 external pins, E+0xAC busy-wait delay (48 MHz clocks), E+0xB0 start address
//   (Super-Boost ring, bus words). E+0x10000 page RAM (2048 words; on revision <= 3 bank 1 is its
//   upper 4 KiB), E+0x12000 NAND address RAM (16 words: set 0 in words 0-4, set 1 in words 8-12),
//   E+0x14000 second page RAM (2048 words, revision > 3),
//   E+0x16000 bit-error records (255 words, 0xF116 only, read-only).
//   Super-Boost engine 0xF112: one 0x4800-byte page-RAM ring at E+0x18000 (its second
//   bank at E+0x1A400), also readable through the window E+0x24000.
//   E+0x218 mass-storage control/status, E+0x228/E+0x240 mass-storage lengths,
//   E+0x250 mass-storage page-RAM address (the ring offset x 2).
// RAM words hold their bytes most significant first: the byte at the lowest address of
// a page goes to the chip first.
//
// The sequencer runs a whole operation when its start bit is written; the status shows
// the result at once. For each active socket it sends the command and the address
// cycles of the selected set, moves `count` bus words, and polls the chip's status
// (command 0x70, one poll per simulated microsecond after the busy-wait delay) until
// ready or until the DUT time-out. A socket whose chip stays busy, or whose program
// status shows FAIL (bit 0), or whose interleaved verify differs, is reported as its
// bit in status bits 4-7: that is the only per-socket channel of a program result. A
// compare reports differing sockets in the compare result and counts differing bits:
// summary byte s (0xF116, saturating at 255) or nibble s (other engines, at 15), and on
// 0xF116 one record per differing bus word (bits 16-31 position, nibble s = socket s's
// bits, at most 255 records).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/hw/hw.h"
#include "sim/AddressMap.h"

namespace sim::nand {
class NandChip;
}

namespace sim::fpga {

// The engine kind, as its version register (host id 12) shows it: version in bits
// 0-15, revision (Super-Boost revision on 0xF112) in bits 24-31.
struct EngineKind {
    std::uint16_t version = 0x0008;
    std::uint8_t revision = 0;

    std::uint32_t VersionWord() const {
        return version | static_cast<std::uint32_t>(revision) << 24;
    }
    bool Accelerated() const;
    bool SuperBoost() const { return version == 0xF112; }
    bool BitErrRecords() const { return version == 0xF116; }
    bool SecondPageRam() const { return !SuperBoost() && revision > 3; }

    static EngineKind Standard(std::uint16_t version = 0x0008) { return {version, 0}; }
    static EngineKind Nandx16() { return {0xF019, 0}; }
    static EngineKind Accel(std::uint16_t version = 0xF116, std::uint8_t revision = 5) {
        return {version, revision};
    }
    static EngineKind SuperBoostEngine(std::uint8_t sbRevision = 2) { return {0xF112, sbRevision}; }
};

// How the socket adapter wires the chips to the engine's pins.
struct Wiring {
    std::uint32_t alePin = 188;
    std::uint32_t clePin = 189;
    // Chip-enable pin of each die (host pins, driven by PinLevel).
    std::vector<std::uint32_t> diePins = {8};
    // Listed adapters: NAND control bits 0-3 are the sockets' chip enables.
    bool ceFromControl = false;

    static Wiring Listed() { return {165, 164, {8}, true}; }
};

// Protocol misuse the engine sees; every test that provokes none expects Total() == 0.
struct EngineMisuse {
    std::uint64_t unmappedAccess = 0;  // an address the engine kind does not have
    std::uint64_t readOnlyWrite = 0;   // a write to read-back, summary, records, window
    std::uint64_t bothLatches = 0;     // a port cycle with CLE and ALE high
    std::uint64_t readWithLatch = 0;   // a port read with CLE or ALE high
    std::uint64_t startWhileBusy = 0;  // a sequencer start while busy or with two start bits
    std::uint64_t startWithoutSwitchMask = 0;  // a sequencer start with switch mask 1 zero
    std::uint64_t badParameters = 0;           // a start with an unknown width code or count 0
    std::uint64_t pageRamOverrun = 0;          // a transfer running past its page RAM
    std::uint64_t massStorageOverrun = 0;      // a load past the ring end without wrap mode
    std::uint64_t Total() const;
    std::string Describe() const;
};

struct EngineStats {
    std::uint64_t portWrites = 0;  // gang and single-port writes
    std::uint64_t portReads = 0;
    std::uint64_t seqPrograms = 0;
    std::uint64_t seqCompares = 0;
    std::uint64_t dutTimeouts = 0;  // socket time-outs of sequencer operations
    std::uint64_t massStorageBytes = 0;
    EngineMisuse misuse;
};

class FpgaEngine : public hw::Bus {
  public:
    // Bytes for the mass-storage stream: fill `bytes` bytes at dst in stream order.
    using ByteSource = std::function<void(std::uint8_t* dst, std::uint32_t bytes)>;

    // `sockets` serves socket registers A and B (the board): active DUT mask in A bits
    // 12-15, read DUT in A bits 8-9, single-socket mode in B bit 9.
    FpgaEngine(const EngineKind& kind, hw::Bus& sockets, const Wiring& wiring = {});
    ~FpgaEngine() override;
    FpgaEngine(const FpgaEngine&) = delete;
    FpgaEngine& operator=(const FpgaEngine&) = delete;

    const EngineKind& Kind() const { return m_kind; }
    // Plugs a chip into a socket (null unplugs); the chip is powered and its chip
    // enables follow the pins. The engine does not own it.
    void AttachChip(unsigned socket, nand::NandChip* chip);
    nand::NandChip* Chip(unsigned socket) const { return m_chips[socket]; }
    // The host's pin drive (PinStateSet): chip-enable pins of the wiring select dies
    // (level 0 = asserted). Every die pin starts low, so one-die rigs need no pin traffic.
    void PinLevel(std::uint32_t pin, std::uint32_t level);
    // Supplies on or off for every plugged chip.
    void Power(bool on);
    void SetMassStorageSource(ByteSource source) { m_source = std::move(source); }
    // Per-socket chip trace ("skt<s>: " before each chip line); empty switches it off.
    void SetTrace(std::function<void(const std::string&)> sink);

    // ---- faults -------------------------------------------------------------------
    // A register bit stuck at `high`: writes to the 16-bit register at addr keep it.
    void InjectStuckBits(std::uint32_t addr, std::uint16_t mask, bool high);
    // A page-RAM (or address-RAM) word at addr whose `mask` bits read stuck at `high`.
    void InjectRamFault(std::uint32_t addr, std::uint32_t mask, bool high);
    // The sequencer never finishes (status bit 0 stays set).
    void InjectSequencerHang(bool on) { m_hang = on; }
    // Mass-storage error flags (bits 11-13) shown after the next load.
    void InjectMassStorageError(std::uint32_t bits) { m_msErrorInject = bits; }
    // Replace the bit-error summary and records, as if a compare had left them.
    void SetBitErrRecords(std::uint32_t summary, const std::vector<std::uint32_t>& records);
    // The compare result register reads `value` until the next sequencer start or reset.
    void InjectCompareResult(std::uint32_t value) { m_compQ = value; }
    // Sequencer DUT time-out in polls (one per simulated microsecond).
    void SetDutTimeoutPolls(std::uint32_t polls) { m_dutTimeoutPolls = polls; }
    // Reads of the mass-storage status that show busy after a load starts.
    void SetMassStorageBusyReads(std::uint32_t reads) { m_msBusyReads = reads; }

    const EngineStats& Stats() const { return m_stats; }
    void ClearStats() { m_stats = {}; }

    // ---- hw::Bus ----------------------------------------------------------------
    std::uint8_t Read8(std::uint32_t addr) override;
    std::uint16_t Read16(std::uint32_t addr) override;
    std::uint32_t Read32(std::uint32_t addr) override;
    void Write8(std::uint32_t addr, std::uint8_t value) override;
    void Write16(std::uint32_t addr, std::uint16_t value) override;
    void Write32(std::uint32_t addr, std::uint32_t value) override;
    std::uint32_t ReadIMMR() override { return m_sockets.ReadIMMR(); }

  private:
    // A RAM of the engine. The bus path tests `off - offset < bytes` and indexes `data`
    // directly (PageRamWord).
    struct Ram {
        std::uint32_t offset = 0;  // E-relative
        std::uint32_t bytes = 0;
        std::vector<std::uint32_t> words;
        std::uint32_t* data = nullptr;
        void Allocate(std::uint32_t at, std::uint32_t wordCount) {
            offset = at;
            bytes = wordCount * 4;
            words.assign(wordCount, 0);
            data = words.data();
        }
        bool Contains(std::uint32_t off) const { return off - offset < bytes; }
        std::uint32_t& At(std::uint32_t off) { return data[(off - offset) >> 2]; }
    };
    struct Reg16 {
        std::uint16_t value = 0;
        std::uint16_t stuckSet = 0;
        std::uint16_t stuckClear = 0;
        void Write(std::uint16_t v) {
            value = static_cast<std::uint16_t>((v | stuckSet) & ~stuckClear);
        }
    };
    struct RamFault {
        std::uint32_t addr = 0xFFFFFFFFu;
        std::uint32_t set = 0;
        std::uint32_t clear = 0;
    };
    struct SeqOp;
    struct SocketLines;

    // The word of either page RAM at `off`, else null: the fast path of the bus, which
    // the self-tests cross millions of times at every Initialize.
    std::uint32_t* PageRamWord(std::uint32_t off) {
        const std::uint32_t inBram = off - m_bram.offset;
        if (inBram < m_bram.bytes) return m_bram.data + (inBram >> 2);
        const std::uint32_t inBram3 = off - m_bram3.offset;
        if (inBram3 < m_bram3.bytes) return m_bram3.data + (inBram3 >> 2);
        return nullptr;
    }
    std::uint32_t ReadReg(std::uint32_t off);
    void WriteReg(std::uint32_t off, std::uint32_t value);
    bool ReadRam(std::uint32_t off, std::uint32_t& value);
    bool WriteRam(std::uint32_t off, std::uint32_t value);
    Reg16* HostReg16(std::uint32_t off);
    std::uint32_t ReadSequencerReg(std::uint32_t off);
    void WriteSequencerReg(std::uint32_t off, std::uint32_t value);
    void WriteControl(std::uint32_t value);
    void ApplyChipEnables();
    SocketLines Lines();

    void PortWrite(std::uint16_t value, bool gang);
    std::uint16_t GangRead();
    std::uint16_t SingleRead();
    void Cycle(unsigned socket, std::uint16_t value);

    void SequencerControl(std::uint32_t value);
    void SequencerReset();
    bool PrepareOp(SeqOp& op);
    void RunProgram();
    void RunCompare();
    void SendCommandAndAddress(const SeqOp& op, std::uint8_t cmd);
    std::uint8_t WaitReady(const SeqOp& op, std::uint8_t sockets, bool checkFail);
    std::uint8_t CompareFromChips(const SeqOp& op, std::uint8_t sockets, bool count);
    const std::uint8_t* RamRun(const SeqOp& op);
    void CountRunBitErrors(const SeqOp& op, const std::uint8_t* expected, std::uint8_t sockets);
    void CountBitErrors(std::uint32_t position, const std::array<std::uint32_t, 4>& errors);

    void MassStorageControl(std::uint32_t value);
    std::uint32_t MassStorageStatus();
    void MassStorageLoad();

    EngineKind m_kind;
    hw::Bus& m_sockets;
    Wiring m_wiring;
    std::array<nand::NandChip*, 4> m_chips = {};
    std::vector<std::uint8_t> m_dieLevel;  // pin level per die (0 = asserted)
    bool m_powered = true;

    // Host-handed registers.
    std::uint32_t m_ctrl = 0;
    std::array<Reg16, 4> m_sktReg = {};
    std::array<std::uint16_t, 4> m_readBack = {};
    Reg16 m_addrSource;
    Reg16 m_compareData;
    Reg16 m_compareMask;
    std::uint32_t m_aleMask = 0;
    std::uint32_t m_cleMask = 0;

    // Sequencer.
    std::uint32_t m_seqCtrl = 0;  // bits 8 and up as written, start strobes removed
    std::uint8_t m_status = 0;
    std::uint32_t m_param = 0;
    std::uint32_t m_count = 0;
    std::uint32_t m_compQ = 0;
    std::array<std::uint32_t, 3> m_switchMask = {};
    std::uint32_t m_pinMode = 0;
    std::uint32_t m_bitErrSum = 0;
    std::uint32_t m_extPin = 0;
    std::uint32_t m_busyWait = 0;
    std::uint32_t m_startAddr = 0;
    bool m_hang = false;
    std::uint32_t m_dutTimeoutPolls = 20000;
    // The sequencer's data runs: the page RAM's words as the chips take them, and what
    // each socket answered.
    std::vector<std::uint8_t> m_ramRun;
    std::array<std::vector<std::uint8_t>, 4> m_chipRun;
    Ram m_bram;
    Ram m_bram3;
    Ram m_addrRam;
    Ram m_records;
    std::uint32_t m_recordCount = 0;
    RamFault m_ramFault;

    // Mass storage.
    std::uint32_t m_msCtrl = 0;  // bits 14, 23, 24-29, 30-31 as written
    std::uint32_t m_msLen[2] = {};
    std::uint32_t m_msAddr = 0;  // ring byte offset of the next load
    std::uint32_t m_msBusyLeft = 0;
    std::uint32_t m_msBusyReads = 2;
    std::uint32_t m_msError = 0;
    std::uint32_t m_msErrorInject = 0;
    ByteSource m_source;

    EngineStats m_stats;
};

}  // namespace sim::fpga
