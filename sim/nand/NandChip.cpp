/*
 * Simulates a raw NAND flash chip at the level of bus cycles, with one or more dies, injected
 * faults and usage statistics. Each command, address or data cycle goes to the powered dies whose
 * chip enable is asserted, and each such die runs its own state machine: a setup command opens a
 * phase, address cycles fill a latch, and a confirm command or the last address cycle starts the
 * array operation. The array and page register change at once, while a busy state that depends on
 * polls and on the simulated clock hides the result until it ends. Protocol errors are counted in
 * the statistics instead of thrown. The loading, reading and dumping functions at the end go
 * straight to the stored cells, past the bus, the busy state and the read faults.
 */
#include "sim/nand/NandChip.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <random>
#include <stdexcept>

#include "sim/SimClock.h"
#include "sim/nand/NandStore.h"
#include "sim/nand/NandTrace.h"

namespace sim::nand {

namespace {

using u8 = std::uint8_t;
using u16 = std::uint16_t;
using u32 = std::uint32_t;
using u64 = std::uint64_t;

constexpr u8 CMD_READ = 0x00;          // read setup; area A on small-page chips
constexpr u8 CMD_READ_AREA_B = 0x01;   // small-page x8: second half of the main area, once
constexpr u8 CMD_READ_AREA_C = 0x50;   // small-page: spare area
// Valid on large-page chips alone; on a small-page chip it ends as an unknown command, because
// there the last address cycle already starts the read.
constexpr u8 CMD_READ_CONFIRM = 0x30;  // large-page: start the array read
constexpr u8 CMD_PROGRAM = 0x80;
constexpr u8 CMD_PROGRAM_CONFIRM = 0x10;
constexpr u8 CMD_ERASE = 0x60;
constexpr u8 CMD_ERASE_CONFIRM = 0xD0;
constexpr u8 CMD_STATUS = 0x70;
constexpr u8 CMD_READ_ID = 0x90;
constexpr u8 CMD_RESET = 0xFF;

constexpr u8 STATUS_FAIL = 0x01;
// Reported in addition to the ready bit, and only on chips whose ready bit is 0x40.
constexpr u8 STATUS_ARRAY_READY = 0x20;
constexpr u8 STATUS_NOT_PROTECTED = 0x80;

// Column base after command 0x01: a column cycle of 0x10 then addresses byte 256 + 16 = 272.
constexpr u32 SMALL_PAGE_AREA_B_BYTES = 256;

// What the next address or data cycle means to a die. ProgAddr turns into ProgData by itself when
// the last address cycle arrives; the read, erase and ID phases fall back to Idle once their
// operation starts.
enum class Phase : u8 { Idle, ReadAddr, ProgAddr, ProgData, EraseAddr, IdAddr };
// What a read cycle returns. It is kept apart from Phase because a status read may interrupt data
// output, and command 0x00 then switches back to the data.
enum class Output : u8 { None, Data, Status, Id };
enum class Area : u8 { A, B, C };

}  // namespace

// All state sits behind the pointer in NandChip, so const public methods such as IsReady can still
// count polls and end a busy state.
struct NandChip::Impl {
    // A fault that lets the first `after` operations on its target through and hits every later
    // one. With after = 2 the third operation is the first to fail; with after = 0 the first one
    // does.
    struct Counted {
        CountedFault fault;
        u32 passed = 0;
    };

    // One die with its own latches, page register and cells. Deselecting a die changes nothing
    // here, so it stays busy or keeps an open setup while another die is being addressed.
    struct Die {
        Die(u32 index, const ChipGeometry& g)
            : index(index),
              store(g.blocks, g.pagesPerBlock, g.PageBytes()),
              otp(1, g.otpPages ? g.otpPages : 1, g.PageBytes()),
              reg(g.PageBytes(), 0xFF),
              factoryBad(g.blocks, 0) {}
        u32 index;
        // Level of the chip enable input, kept even without power; SelectionChanged combines it
        // with m_powered.
        bool ce = false;
        Phase phase = Phase::Idle;
        Output out = Output::None;
        u32 addrCount = 0;
        // Raw address cycles in the order received, column cycles first for reads and programs.
        // AddressCycles() must not exceed the eight entries.
        u8 addr[8] = {};
        // Limits wrong address counts to one per setup, however many surplus cycles follow;
        // BeginSetup clears it.
        bool addrErrorCounted = false;
        // Limits dataPastPage to one count per page access; it is cleared when a new column is
        // decoded for a read or a program.
        bool pastPageCounted = false;
        // True while the register holds a page that was read, so command 0x00 can resume its
        // output. A program setup, a reset or a power change clears it.
        bool regValid = false;
        u32 column = 0;  // byte offset into the page register
        // Small-page column pointer. C stays in force until command 0x00, a reset or a power
        // change, while B is used up by one column decode.
        Area area = Area::A;
        bool busy = false;
        // Status polls that still have to answer busy. Both this and readyAtUs must be met before
        // the die becomes ready.
        u32 pollsLeft = 0;
        u64 readyAtUs = 0;
        // Result of the last program or erase, shown in the status byte; the next read, program,
        // erase or reset overwrites it.
        bool fail = false;
        bool otpMode = false;
        u32 otpEntryMatched = 0;
        u32 otpExitMatched = 0;
        u8 idAddress = 0;
        u32 idIndex = 0;
        NandStore store;
        // The constructor gives it at least one page even when the chip has no OTP area; such a
        // chip never enters OTP mode.
        NandStore otp;  // one block of otpPages pages
        std::vector<u8> reg;
        // One flag per block. It outlives erases, which is how Erase knows that it has to put the
        // marks back.
        std::vector<u8> factoryBad;
    };

    Impl(const ChipGeometry& geometry, const FaultConfig& faults);

    // ---- bus cycles ---------------------------------------------------------
    bool Ignored();
    // A bus nobody drives reads as all ones, limited to the width of the bus.
    u16 Undriven() const { return m_wide ? 0xFFFF : 0x00FF; }
    void DieCommand(Die& d, u8 cmd);
    void DieAddress(Die& d, u8 cycle);
    void DieDataIn(Die& d, u16 word);
    u16 DieDataOut(Die& d);
    void DieDataInRun(Die& d, const u8* bytes, u32 cycles);
    void DieDataOutRun(Die& d, u8* bytes, u32 cycles);
    // Whole bus cycles left before the end of the page register: on a 16-bit chip with 2112 bytes
    // per page, column 2110 leaves one. A column at or beyond the end gives 0, which also keeps
    // the subtraction from wrapping.
    u32 CyclesLeftInPage(const Die& d) const {
        return d.column < d.reg.size() ? static_cast<u32>(d.reg.size() - d.column) / m_busBytes : 0;
    }
    void PastPage(Die& d) {
        if (!d.pastPageCounted) ++m_stats.misuse.dataPastPage;
        d.pastPageCounted = true;
    }
    // 16-bit runs are stored low byte first: bytes 0x34, 0x12 make the word 0x1234.
    u16 RunWord(const u8* bytes, u32 i) const {
        return m_wide ? static_cast<u16>(bytes[2 * i] | bytes[2 * i + 1] << 8) : bytes[i];
    }
    void PutRunWord(u8* bytes, u32 i, u16 v) const {
        if (m_wide) {
            bytes[2 * i] = static_cast<u8>(v);
            bytes[2 * i + 1] = static_cast<u8>(v >> 8);
        } else {
            bytes[i] = static_cast<u8>(v);
        }
    }
    void SelectionChanged();

    // ---- state machine ------------------------------------------------------
    bool Ready(Die& d);
    u8 StatusByte(Die& d);
    void StartBusy(Die& d, const BusyTime& t);
    bool OtpSequence(Die& d, u8 cmd);
    void CloseSetup(Die& d);
    void CountWrongCycles(Die& d);
    void BeginSetup(Die& d, Phase phase);
    u32 ExpectedCycles(Phase phase) const;
    void AddressComplete(Die& d);
    u32 DecodeColumn(Die& d);
    u32 DecodeRow(Die& d, u32 firstCycle, u32 cycles, bool otpArea);
    void Reset(Die& d);
    void StartRead(Die& d);
    void Program(Die& d);
    void Erase(Die& d);

    // ---- faults and physics -------------------------------------------------
    void ApplyReadFaults(u32 chipPage, u8* reg);
    // Bit 0 is the lowest bit of byte 0, so bit 17 is mask 0x02 in byte 2.
    void FlipBit(u8* reg, u64 bit) { reg[bit / 8] ^= static_cast<u8>(1u << (bit % 8)); }
    bool CountedFires(std::vector<Counted>& list, u32 target);
    void ApplyMarks(Die& d, u32 block);
    bool IsMarkPage(u32 page) const;
    void InsertOnDieParity(u8* reg) const;
    void Fired(u32 n = 1) { m_stats.faultsFired += n; }
    // Faults and per-block statistics number blocks across the whole chip: with 1024 blocks per
    // die, block 6 of die 1 is 1030. ChipPage continues the scheme, so page 5 of that block at 64
    // pages per block is 1030 * 64 + 5 = 65925.
    u32 ChipBlock(const Die& d, u32 block) const { return d.index * m_g.blocks + block; }
    u32 ChipPage(const Die& d, u32 block, u32 page) const {
        return ChipBlock(d, block) * m_g.pagesPerBlock + page;
    }
    void CheckLocation(u32 die, u32 block, u32 page) const;

    ChipGeometry m_g;
    bool m_wide;
    u32 m_busBytes;
    bool m_powered = false;
    // Must not grow after construction, because m_selected holds pointers into it.
    std::vector<Die> m_dies;
    // Powered dies with chip enable asserted, in die order. It is a cache that is only right if
    // every change of ce or m_powered is followed by SelectionChanged.
    std::vector<Die*> m_selected;
    ChipStats m_stats;

    std::vector<Counted> m_weakBlocks;
    std::vector<Counted> m_weakPages;
    std::vector<Counted> m_gravePages;
    std::vector<FlipFault> m_flipBits;
    std::optional<std::vector<u8>> m_idBytes;
    bool m_stuckBusy = false;
    // Makes the stuck-busy fault count as fired once rather than at every check.
    bool m_stuckFired = false;
    u32 m_bitflips = 0;
    u64 m_seed = 0;
    // Drawn from at each array read while random flips are on, so a seed repeats the same flips
    // only if the same reads come in the same order.
    std::mt19937_64 m_rng;

    NandTrace m_trace;
};

// ---- construction -----------------------------------------------------------

namespace {

// The record with the factory-mark places the faults choose instead of its own.
ChipGeometry WithMarks(ChipGeometry g, const FaultConfig& faults) {
    // markAllSpare takes precedence over markBytes. The page choice below is independent of both.
    if (faults.markAllSpare) {
        g.markSpareBytes.clear();
        for (u32 b = 0; b < g.spareBytes; ++b) g.markSpareBytes.push_back(b);
    } else if (faults.markBytes) {
        g.markSpareBytes = *faults.markBytes;
    }
    if (faults.markPages) g.markPages = *faults.markPages;
    return g;
}

}  // namespace

NandChip::Impl::Impl(const ChipGeometry& geometry, const FaultConfig& faults)
    : m_g(WithMarks(geometry, faults)),
      m_wide(geometry.busWidth == 16),
      m_busBytes(geometry.busWidth / 8) {
    // The faults are checked against the geometry as passed in, then the geometry is checked with
    // the changed mark places. Both come before any die is built or any bad block is used as an
    // index.
    const std::string faultError = CheckFaults(faults, geometry);
    if (!faultError.empty()) throw std::invalid_argument(faultError);
    const std::string geometryError = m_g.Check();
    if (!geometryError.empty()) throw std::invalid_argument("chip geometry: " + geometryError);

    // Room for all dies up front means that no Die is moved while the vector is being filled.
    m_dies.reserve(m_g.dies);
    for (u32 i = 0; i < m_g.dies; ++i) m_dies.emplace_back(i, m_g);
    m_stats.erasesPerBlock.assign(m_g.dies * m_g.blocks, 0);
    m_stats.accessesPerBlock.assign(m_g.dies * m_g.blocks, 0);

    for (u32 b : faults.badBlocks) {
        // Splits the chip-wide block number: with 1024 blocks per die, 1030 becomes die 1, block
        // 6.
        Die& d = m_dies[b / m_g.blocks];
        d.factoryBad[b % m_g.blocks] = 1;
        ApplyMarks(d, b % m_g.blocks);
    }
    for (const CountedFault& f : faults.weakBlocks) m_weakBlocks.push_back({f});
    for (const CountedFault& f : faults.weakPages) m_weakPages.push_back({f});
    for (const CountedFault& f : faults.gravePages) m_gravePages.push_back({f});
    m_flipBits = faults.flipBits;
    m_idBytes = faults.idBytes;
    m_stuckBusy = faults.stuckBusy;
    m_bitflips = faults.bitflips;
    if (m_bitflips) {
        // Without a given seed a random one is drawn and printed, so that a failing run can be
        // repeated.
        if (faults.seed) {
            m_seed = *faults.seed;
        } else {
            m_seed = (static_cast<u64>(std::random_device{}()) << 32) ^ std::random_device{}();
            std::fprintf(stderr,
                         "nand sim: random bit flips with seed %" PRIu64
                         " (replay with seed=%" PRIu64 ")\n",
                         m_seed, m_seed);
        }
        m_rng.seed(m_seed);
    }
    // Counts configured faults, not their effects; those are counted by Fired. Each list entry
    // counts one, and each single setting counts one when present.
    m_stats.faultsInjected = faults.badBlocks.size() + faults.weakBlocks.size() +
                             faults.weakPages.size() + faults.gravePages.size() +
                             faults.flipBits.size() + (faults.idBytes ? 1 : 0) +
                             (faults.stuckBusy ? 1 : 0) + (faults.bitflips ? 1 : 0);
}

// ---- bus cycles -------------------------------------------------------------

bool NandChip::Impl::Ignored() {
    // Every single bus cycle calls this first: with no selected die the cycle is counted and has
    // no other effect.
    if (!m_selected.empty()) return false;
    ++m_stats.ignoredCycles;
    return true;
}

void NandChip::Impl::SelectionChanged() {
    // Flush before the selection changes, so that cycles still held by the trace are written under
    // the dies that saw them.
    m_trace.Flush();
    m_selected.clear();
    u32 mask = 0;
    if (m_powered) {
        for (Die& d : m_dies) {
            if (d.ce) {
                m_selected.push_back(&d);
                mask |= 1u << d.index;
            }
        }
    }
    // A single-die chip passes 0, so its trace gets no die selection.
    m_trace.SetDies(m_g.dies > 1 ? mask : 0);
}

void NandChip::Impl::DieCommand(Die& d, u8 cmd) {
    // A busy die accepts only status and reset. Other commands are counted and dropped, and they
    // neither close a setup nor advance an OTP sequence.
    if (!Ready(d)) {
        if (cmd == CMD_STATUS) {
            d.out = Output::Status;
        } else if (cmd == CMD_RESET) {
            Reset(d);
        } else {
            ++m_stats.misuse.commandWhileBusy;
        }
        return;
    }
    // Comes before normal decoding because a byte of the entry or exit sequence may also be an
    // ordinary command code.
    if (OtpSequence(d, cmd)) return;
    const bool small = m_g.SmallPage();
    // Confirm commands are handled before the general CloseSetup below, since they complete the
    // open setup instead of abandoning it.
    switch (cmd) {
        case CMD_READ_CONFIRM:
            if (small) break;
            if (d.phase == Phase::ReadAddr && d.addrCount == m_g.AddressCycles()) {
                // The phase goes back to Idle first, so that the next command does not find a
                // setup to complain about.
                d.phase = Phase::Idle;
                StartRead(d);
            } else if (d.phase == Phase::ReadAddr && d.addrCount > 0) {
                // Some but not all address cycles arrived: CloseSetup counts this as a wrong
                // number of cycles. A confirm without any address counts as out of sequence
                // instead.
                CloseSetup(d);
            } else {
                CloseSetup(d);
                ++m_stats.misuse.outOfSequence;
            }
            return;
        case CMD_PROGRAM_CONFIRM:
            if (d.phase == Phase::ProgData) {
                d.phase = Phase::Idle;
                Program(d);
            } else if (d.phase == Phase::ProgAddr) {
                // The page address never became complete, so nothing is programmed and the wrong
                // cycle count is recorded.
                CloseSetup(d);
            } else {
                CloseSetup(d);
                ++m_stats.misuse.outOfSequence;
            }
            return;
        case CMD_ERASE_CONFIRM:
            if (d.phase == Phase::EraseAddr && d.addrCount == m_g.rowCycles) {
                d.phase = Phase::Idle;
                Erase(d);
            } else if (d.phase == Phase::EraseAddr) {
                CloseSetup(d);
            } else {
                CloseSetup(d);
                ++m_stats.misuse.outOfSequence;
            }
            return;
        default:
            break;
    }
    // Any other command abandons the open setup. A status command in the middle of loading program
    // data therefore counts as misuse and loses the page.
    CloseSetup(d);
    switch (cmd) {
        case CMD_RESET:
            Reset(d);
            return;
        case CMD_STATUS:
            d.out = Output::Status;
            return;
        case CMD_READ_ID:
            BeginSetup(d, Phase::IdAddr);
            d.out = Output::None;
            return;
        case CMD_READ:
            // On small-page chips 0x00 also moves the column pointer back to the first area, which
            // ends an earlier 0x50.
            if (small) d.area = Area::A;
            BeginSetup(d, Phase::ReadAddr);
            // Without address cycles the command returns a chip that showed its status
            // to the data of the last read, from where the output stopped.
            d.out = d.regValid ? Output::Data : Output::None;
            return;
        case CMD_READ_AREA_B:
        case CMD_READ_AREA_C:
            // The second-half pointer exists because one column cycle reaches just 256 bytes. A
            // 16-bit chip covers its 512 main bytes with 256 words, so there the command is
            // unknown.
            if (!small || (cmd == CMD_READ_AREA_B && m_wide)) break;
            d.area = cmd == CMD_READ_AREA_B ? Area::B : Area::C;
            BeginSetup(d, Phase::ReadAddr);
            d.out = d.regValid ? Output::Data : Output::None;
            return;
        case CMD_PROGRAM:
            // The area pointer is left alone: on a small-page chip 0x50 followed by 0x80 programs
            // the spare area.
            BeginSetup(d, Phase::ProgAddr);
            d.out = Output::None;
            d.regValid = false;
            // Bytes the host does not send stay 0xFF. Because this overwrites the last page read,
            // regValid has to drop as well.
            std::memset(d.reg.data(), 0xFF, d.reg.size());
            return;
        case CMD_ERASE:
            BeginSetup(d, Phase::EraseAddr);
            d.out = Output::None;
            return;
        default:
            break;
    }
    ++m_stats.misuse.unknownCommand;
}

void NandChip::Impl::DieAddress(Die& d, u8 cycle) {
    if (!Ready(d)) {
        ++m_stats.misuse.commandWhileBusy;
        return;
    }
    const u32 expected = ExpectedCycles(d.phase);
    // No phase is open that takes an address.
    if (expected == 0) {
        ++m_stats.misuse.outOfSequence;
        return;
    }
    // Also reached in ProgData, where the address is already complete: a surplus cycle is then a
    // wrong cycle count and does not disturb the loaded data.
    if (d.addrCount >= expected) {
        CountWrongCycles(d);
        return;
    }
    // The first address cycle gives up the output that command 0x00 had restored; until then the
    // old page can still be read on.
    if (d.addrCount == 0 && d.phase == Phase::ReadAddr) d.out = Output::None;
    d.addr[d.addrCount++] = cycle;
    if (d.addrCount == expected) AddressComplete(d);
}

void NandChip::Impl::DieDataIn(Die& d, u16 word) {
    if (!Ready(d)) {
        ++m_stats.misuse.dataWhileBusy;
        return;
    }
    // Data arrived before the address was complete. The word is dropped and the setup stays open,
    // so the missing address cycles may still follow.
    if (d.phase == Phase::ProgAddr) {
        CountWrongCycles(d);
        return;
    }
    if (d.phase != Phase::ProgData) {
        ++m_stats.misuse.outOfSequence;
        return;
    }
    // Words beyond the register are dropped. The column does not wrap to the start of the page.
    if (d.column + m_busBytes > d.reg.size()) {
        PastPage(d);
        return;
    }
    d.reg[d.column] = static_cast<u8>(word);
    if (m_wide) d.reg[d.column + 1] = static_cast<u8>(word >> 8);
    d.column += m_busBytes;
}

u16 NandChip::Impl::DieDataOut(Die& d) {
    switch (d.out) {
        case Output::Status:
            return StatusByte(d);
        case Output::Id: {
            // An ID given by the faults replaces the ID of every die. Otherwise a list of per-die
            // IDs, if there is one, goes before the common ID.
            const std::vector<u8>& id =
                m_idBytes ? *m_idBytes : (m_g.dieIds.empty() ? m_g.id : m_g.dieIds[d.index]);
            // Only ID address 0 is modelled; other addresses read as zero.
            if (d.idAddress != 0 || id.empty()) return 0;
            // Real chips repeat their ID sequence when read on; so does the model.
            return id[d.idIndex++ % id.size()];
        }
        case Output::Data: {
            if (!Ready(d)) {
                ++m_stats.misuse.dataWhileBusy;
                return Undriven();
            }
            if (d.column + m_busBytes > d.reg.size()) {
                PastPage(d);
                return Undriven();
            }
            u16 v = d.reg[d.column];
            if (m_wide) v = static_cast<u16>(v | d.reg[d.column + 1] << 8);
            d.column += m_busBytes;
            return v;
        }
        case Output::None:
            break;
    }
    ++m_stats.misuse.outOfSequence;
    return Undriven();
}

// A run changes nothing between its cycles that a cycle looks at (the clock stands
// still), so each check holds for the whole run and each counter grows by the cycles it
// would have counted one by one.
void NandChip::Impl::DieDataInRun(Die& d, const u8* bytes, u32 cycles) {
    // Must give the same register, column and counters as calling DieDataIn once per cycle. One
    // call of CountWrongCycles is enough for a run, because it counts once per setup anyway.
    if (!Ready(d)) {
        m_stats.misuse.dataWhileBusy += cycles;
        return;
    }
    if (d.phase == Phase::ProgAddr) {
        CountWrongCycles(d);
        return;
    }
    if (d.phase != Phase::ProgData) {
        m_stats.misuse.outOfSequence += cycles;
        return;
    }
    const u32 room = CyclesLeftInPage(d);
    const u32 taken = cycles < room ? cycles : room;
    // The guard matters when the column lies beyond the page: the room is then 0 and no pointer
    // past the register may be formed.
    if (taken != 0) std::memcpy(d.reg.data() + d.column, bytes, taken * m_busBytes);
    d.column += taken * m_busBytes;
    if (taken < cycles) PastPage(d);
}

void NandChip::Impl::DieDataOutRun(Die& d, u8* bytes, u32 cycles) {
    if (d.out != Output::Data) {  // status and ID reads change state cycle by cycle
        for (u32 i = 0; i < cycles; ++i) PutRunWord(bytes, i, DieDataOut(d));
        return;
    }
    const u32 runBytes = cycles * m_busBytes;
    if (!Ready(d)) {
        m_stats.misuse.dataWhileBusy += cycles;
        // 0xFF in every byte is what Undriven gives for either bus width.
        std::memset(bytes, 0xFF, runBytes);
        return;
    }
    const u32 room = CyclesLeftInPage(d);
    const u32 given = (cycles < room ? cycles : room) * m_busBytes;
    if (given != 0) std::memcpy(bytes, d.reg.data() + d.column, given);
    d.column += given;
    // The run crossed the end of the page: the part inside is real data, the rest reads as an
    // undriven bus.
    if (given < runBytes) {
        PastPage(d);
        std::memset(bytes + given, 0xFF, runBytes - given);
    }
}

// ---- state machine ----------------------------------------------------------

bool NandChip::Impl::Ready(Die& d) {
    // With the stuck-busy fault no die ever becomes ready, not even after a reset.
    if (m_stuckBusy) {
        if (!m_stuckFired) Fired();
        m_stuckFired = true;
        return false;
    }
    if (!d.busy) return true;
    // Busy ends lazily, at the first check after both conditions are met. With 3 polls configured,
    // three polls answer busy and the fourth answers ready if the time has passed as well. Waiting
    // alone does not use up polls.
    if (d.pollsLeft == 0 && SimClock::NowUs() >= d.readyAtUs) d.busy = false;
    return !d.busy;
}

u8 NandChip::Impl::StatusByte(Die& d) {
    ++m_stats.statusPolls;
    if (!Ready(d)) {
        if (d.pollsLeft) --d.pollsLeft;
        // While busy, neither the ready bits nor the fail bit is shown, so a host cannot take the
        // result of an unfinished operation.
        return STATUS_NOT_PROTECTED;
    }
    // With ready bit 0x40 a good result reads 0x80 | 0x40 | 0x20 = 0xE0 and a failed one 0xE1;
    // with ready bit 0x20 they are 0xA0 and 0xA1.
    u8 s = STATUS_NOT_PROTECTED | m_g.readyBit;
    if (m_g.readyBit == 0x40) s |= STATUS_ARRAY_READY;
    if (d.fail) s |= STATUS_FAIL;
    return s;
}

void NandChip::Impl::StartBusy(Die& d, const BusyTime& t) {
    // Replaces any busy state still running, which is what a reset during an operation relies on.
    d.busy = true;
    d.pollsLeft = t.polls;
    d.readyAtUs = SimClock::NowUs() + t.us;
}

// Entry and exit sequences are matched byte by byte across consecutive commands.
bool NandChip::Impl::OtpSequence(Die& d, u8 cmd) {
    // Returns true when the byte was taken as part of the sequence, so the caller must not decode
    // it again. This early return also keeps otpMode false on chips without OTP pages, and so
    // protects DecodeRow from dividing by zero.
    if (m_g.otpPages == 0) return false;
    const std::vector<u8>& seq = d.otpMode ? m_g.otpExit : m_g.otpEntry;
    u32& matched = d.otpMode ? d.otpExitMatched : d.otpEntryMatched;
    // A byte that does not fit starts the match over and is then handled as an ordinary command.
    // Address and data cycles in between do not disturb the match.
    if (seq.empty() || cmd != seq[matched]) {
        matched = 0;
        return false;
    }
    CloseSetup(d);
    if (++matched == seq.size()) {
        // `matched` still refers to the counter of the sequence just completed, although otpMode
        // changes on the next line.
        matched = 0;
        d.otpMode = !d.otpMode;
    }
    return true;
}

void NandChip::Impl::CountWrongCycles(Die& d) {
    if (!d.addrErrorCounted) ++m_stats.misuse.wrongAddressCycles;
    d.addrErrorCounted = true;
}

// A new command ends whatever setup was open. A complete read address left without 0x30
// is dropped silently: the chip only latched it, and drivers do this to park a chip.
void NandChip::Impl::CloseSetup(Die& d) {
    switch (d.phase) {
        case Phase::ReadAddr:
            // A read setup with no address cycles at all is legal: it is how a host returns from
            // status to data output.
            if (d.addrCount > 0 && d.addrCount < m_g.AddressCycles()) CountWrongCycles(d);
            break;
        case Phase::ProgAddr:
        case Phase::IdAddr:
            CountWrongCycles(d);
            break;
        case Phase::EraseAddr:
            // A complete erase address without its confirm is an ordering error; an incomplete one
            // is a wrong cycle count.
            if (d.addrCount < m_g.rowCycles) {
                CountWrongCycles(d);
            } else {
                ++m_stats.misuse.outOfSequence;
            }
            break;
        case Phase::ProgData:
            ++m_stats.misuse.outOfSequence;
            break;
        case Phase::Idle:
            break;
    }
    d.phase = Phase::Idle;
}

void NandChip::Impl::BeginSetup(Die& d, Phase phase) {
    d.phase = phase;
    d.addrCount = 0;
    d.addrErrorCounted = false;
}

u32 NandChip::Impl::ExpectedCycles(Phase phase) const {
    switch (phase) {
        case Phase::ReadAddr:
        case Phase::ProgAddr:
        // Stays non-zero during data loading so that DieAddress reports surplus cycles there as a
        // wrong count.
        case Phase::ProgData:
            return m_g.AddressCycles();
        case Phase::EraseAddr:
            return m_g.rowCycles;
        case Phase::IdAddr:
            return 1;
        case Phase::Idle:
            break;
    }
    return 0;
}

void NandChip::Impl::AddressComplete(Die& d) {
    switch (d.phase) {
        case Phase::ReadAddr:
            // Large-page chips stay in ReadAddr here and wait for 0x30.
            if (m_g.SmallPage()) {  // small-page chips start the read at the last cycle
                d.phase = Phase::Idle;
                StartRead(d);
            }
            break;
        case Phase::ProgAddr:
            d.column = DecodeColumn(d);
            d.pastPageCounted = false;
            d.phase = Phase::ProgData;
            break;
        case Phase::IdAddr:
            d.idAddress = d.addr[0];
            d.idIndex = 0;
            d.out = Output::Id;
            d.phase = Phase::Idle;
            if (m_idBytes && d.idAddress == 0) Fired();
            break;
        default:
            break;
    }
}

u32 NandChip::Impl::DecodeColumn(Die& d) {
    u32 bytes;
    if (m_g.SmallPage()) {
        const u32 base = d.area == Area::A   ? 0
                         : d.area == Area::B ? SMALL_PAGE_AREA_B_BYTES
                                             : m_g.mainBytes;
        // Columns count bus words. In the spare area of a page with 512 main bytes, column 5 is
        // byte 517 on an 8-bit chip and byte 522 on a 16-bit one.
        bytes = base + d.addr[0] * m_busBytes;
        if (d.area == Area::B) d.area = Area::A;  // the second-half pointer holds once
    } else {
        // Low byte first: cycles 0x00, 0x08 give byte 2048 on an 8-bit chip, while a 16-bit chip
        // reaches the same byte with 0x00, 0x04.
        bytes = (d.addr[0] | d.addr[1] << 8) * m_busBytes;
    }
    // The column is returned unchanged even when out of range; the data cycles that follow then
    // find no room in the page.
    if (bytes >= m_g.PageBytes()) ++m_stats.misuse.addressOutOfRange;
    return bytes;
}

// Row bits beyond the chip are ignored, as a real chip ignores address lines it lacks;
// the misuse is counted.
u32 NandChip::Impl::DecodeRow(Die& d, u32 firstCycle, u32 cycles, bool otpArea) {
    u32 row = 0;
    // The lowest row byte comes first: cycles 0x45, 0x01 give row 325, which is page 5 of block 5
    // at 64 pages per block. Erase passes firstCycle 0, since its address has no column part.
    for (u32 i = 0; i < cycles; ++i) row |= static_cast<u32>(d.addr[firstCycle + i]) << (8 * i);
    const u64 rows = otpArea ? m_g.otpPages : static_cast<u64>(m_g.blocks) * m_g.pagesPerBlock;
    if (row >= rows) {
        ++m_stats.misuse.addressOutOfRange;
        row = static_cast<u32>(row % rows);
    }
    return row;
}

void NandChip::Impl::Reset(Die& d) {
    // A reset does not undo an operation in progress: Program and Erase change the cells when they
    // are confirmed, and only the busy time is replaced here.
    d.phase = Phase::Idle;
    d.out = Output::None;
    d.fail = false;
    d.area = Area::A;
    d.regValid = false;
    d.otpEntryMatched = d.otpExitMatched = 0;
    // Unless the chip leaves OTP mode on reset, it takes the exit sequence or a power change to
    // get back to the main array.
    if (m_g.otpExitOnReset) d.otpMode = false;
    StartBusy(d, m_g.resetBusy);
}

void NandChip::Impl::StartRead(Die& d) {
    d.column = DecodeColumn(d);
    const u32 row = DecodeRow(d, m_g.columnCycles, m_g.rowCycles, d.otpMode);
    d.pastPageCounted = false;
    d.regValid = true;
    d.out = Output::Data;
    d.fail = false;
    ++m_stats.pagesRead;
    if (d.otpMode) {
        // OTP reads get neither the read faults nor a per-block access count.
        d.otp.Read(0, row, d.reg.data());
    } else {
        const u32 block = row / m_g.pagesPerBlock;
        const u32 page = row % m_g.pagesPerBlock;
        ++m_stats.accessesPerBlock[ChipBlock(d, block)];
        d.store.Read(block, page, d.reg.data());
        // Reading a mark page of a factory-bad block is what counts the bad-block fault as fired.
        if (d.factoryBad[block] && IsMarkPage(page)) Fired();
        // Works on the register copy only, so the stored cells stay intact and ReadPage shows them
        // without the faults.
        ApplyReadFaults(ChipPage(d, block, page), d.reg.data());
    }
    StartBusy(d, m_g.readBusy);
}

void NandChip::Impl::Program(Die& d) {
    const u32 row = DecodeRow(d, m_g.columnCycles, m_g.rowCycles, d.otpMode);
    // Has to run before the register reaches the store. It overwrites whatever the host sent for
    // the parity bytes.
    if (m_g.onDieEcc) InsertOnDieParity(d.reg.data());
    StartBusy(d, m_g.programBusy);
    d.fail = false;
    NandStore& store = d.otpMode ? d.otp : d.store;
    const u32 block = d.otpMode ? 0 : row / m_g.pagesPerBlock;
    const u32 page = d.otpMode ? row : row % m_g.pagesPerBlock;
    if (!d.otpMode) {
        ++m_stats.accessesPerBlock[ChipBlock(d, block)];
        if (d.factoryBad[block]) ++m_stats.misuse.programIntoFactoryBad;
        // Tested before the store is touched: a failing page keeps its old contents and programmed
        // state, and is not counted as programmed.
        if (CountedFires(m_weakPages, ChipPage(d, block, page))) {
            d.fail = true;  // the cells were not written
            return;
        }
    }
    // Programming a page again without an erase is counted but still carried out.
    if (store.Programmed(block, page)) ++m_stats.misuse.doubleWrites;
    store.ClearBits(block, page, d.reg.data());
    store.SetProgrammed(block, page);
    ++m_stats.pagesProgrammed;
}

void NandChip::Impl::Erase(Die& d) {
    StartBusy(d, m_g.eraseBusy);
    d.fail = false;
    if (d.otpMode) {  // one-time programmable: the area cannot be erased
        // Called just for its range check, so that a bad row address is counted here too.
        DecodeRow(d, 0, m_g.rowCycles, true);
        d.fail = true;
        return;
    }
    // The page part of the row address is dropped by the division, so any page of a block selects
    // it for erasing.
    const u32 block = DecodeRow(d, 0, m_g.rowCycles, false) / m_g.pagesPerBlock;
    ++m_stats.accessesPerBlock[ChipBlock(d, block)];
    if (CountedFires(m_weakBlocks, ChipBlock(d, block))) {
        d.fail = true;  // the block keeps its contents
        return;
    }
    d.store.Erase(block);
    // The erase has just wiped the marks; they are put back so that the block keeps reading as
    // factory bad.
    if (d.factoryBad[block]) ApplyMarks(d, block);
    ++m_stats.erasesPerBlock[ChipBlock(d, block)];
    ++m_stats.blocksErased;
}

// ---- faults and physics -----------------------------------------------------

bool NandChip::Impl::CountedFires(std::vector<Counted>& list, u32 target) {
    bool fires = false;
    // Runs through the whole list without stopping early, because several entries may name the
    // same target and each keeps its own count. However many of them fire, one fault is recorded.
    for (Counted& c : list) {
        if (c.fault.target != target) continue;
        if (c.passed >= c.fault.after) {
            fires = true;
        } else {
            ++c.passed;
        }
    }
    if (fires) Fired();
    return fires;
}

void NandChip::Impl::ApplyReadFaults(u32 chipPage, u8* reg) {
    if (CountedFires(m_gravePages, chipPage)) {
        // Inverts every byte of the page, spare area included, which is far beyond what error
        // correction could repair.
        for (u32 i = 0; i < m_g.PageBytes(); ++i) reg[i] = static_cast<u8>(~reg[i]);
    }
    const u64 pageBits = static_cast<u64>(m_g.PageBytes()) * 8;
    for (const FlipFault& f : m_flipBits) {
        if (f.page != chipPage) continue;
        // Evenly spread from bit 0 of byte 0: four flips on a 2112-byte page land in the
        // first byte of each 528-byte sector.
        for (u64 k = 0; k < f.bits; ++k) FlipBit(reg, k * pageBits / f.bits);
        Fired();
    }
    if (m_bitflips) {
        // Between 0 and m_bitflips flips, both included. The same bit may be drawn twice and then
        // returns to its old value. The 64-bit sum keeps the + 1 from wrapping.
        const u64 n = m_rng() % (u64{m_bitflips} + 1);
        for (u64 k = 0; k < n; ++k) FlipBit(reg, m_rng() % pageBits);
        if (n) Fired();
    }
}

bool NandChip::Impl::IsMarkPage(u32 page) const {
    for (u32 p : m_g.markPages) {
        if (p == page) return true;
    }
    return false;
}

void NandChip::Impl::ApplyMarks(Die& d, u32 block) {
    for (u32 page : m_g.markPages) {
        // Writes the cells directly, without a program operation. Mark offsets count from the
        // start of the spare area, so offset 0 is byte 2048 on a page with 2048 main bytes.
        u8* cells = d.store.Writable(block, page);
        for (u32 off : m_g.markSpareBytes) cells[m_g.mainBytes + off] = m_g.markValue;
    }
}

void NandChip::Impl::InsertOnDieParity(u8* reg) const {
    // The parity is a plain XOR fold rather than a correcting code: with n = 16, parity byte 3 is
    // the XOR of sector bytes 3, 19, 35 and so on. Reads return it like any other spare bytes.
    const u32 n = m_g.eccBytesPerSector;
    for (u32 s = 0; s < m_g.mainBytes / m_g.eccSectorBytes; ++s) {
        u8* parity = reg + m_g.mainBytes + m_g.eccSpareOffset + s * n;
        std::memset(parity, 0, n);
        const u8* sector = reg + s * m_g.eccSectorBytes;
        for (u32 i = 0; i < m_g.eccSectorBytes; ++i) parity[i % n] ^= sector[i];
    }
}

void NandChip::Impl::CheckLocation(u32 die, u32 block, u32 page) const {
    if (die >= m_g.dies || block >= m_g.blocks || page >= m_g.pagesPerBlock) {
        throw std::out_of_range("nand sim: no page " + std::to_string(page) + " of block " +
                                std::to_string(block) + " on die " + std::to_string(die));
    }
}

// ---- the public face --------------------------------------------------------

NandChip::NandChip(const ChipGeometry& geometry)
    : m_impl(std::make_unique<Impl>(geometry, FaultConfig{})) {}

NandChip::NandChip(const ChipGeometry& geometry, const FaultConfig& faults)
    : m_impl(std::make_unique<Impl>(geometry, faults)) {}

NandChip::~NandChip() {
    // Writes out the cycles the trace still holds; the sink must therefore still be usable when
    // the chip is destroyed.
    m_impl->m_trace.Flush();
}

void NandChip::Command(std::uint8_t cmd) {
    Impl& c = *m_impl;
    if (c.Ignored()) return;
    if (c.m_trace.On()) c.m_trace.Command(cmd);
    // With several dies enabled each of them gets the cycle, so a host can for example reset them
    // all at once.
    for (Impl::Die* d : c.m_selected) c.DieCommand(*d, cmd);
}

void NandChip::Address(std::uint8_t cycle) {
    Impl& c = *m_impl;
    if (c.Ignored()) return;
    if (c.m_trace.On()) c.m_trace.Cycle(NandTrace::Run_E::ADDR, cycle);
    for (Impl::Die* d : c.m_selected) c.DieAddress(*d, cycle);
}

void NandChip::DataIn(std::uint16_t word) {
    Impl& c = *m_impl;
    if (c.Ignored()) return;
    // An 8-bit chip has no upper data lines; masking here keeps the trace in line with what the
    // dies take in.
    if (!c.m_wide) word &= 0xFF;
    if (c.m_trace.On()) c.m_trace.Cycle(NandTrace::Run_E::TO_CHIP, word);
    for (Impl::Die* d : c.m_selected) c.DieDataIn(*d, word);
}

std::uint16_t NandChip::DataOut() {
    Impl& c = *m_impl;
    if (c.Ignored()) return c.Undriven();
    u16 v;
    if (c.m_selected.size() == 1) {
        v = c.DieDataOut(*c.m_selected[0]);
    } else {
        // Several dies drive the bus at once: the low level wins, the result is garbage.
        ++c.m_stats.misuse.busContention;
        v = 0xFFFF;
        // Every selected die is read, so each one advances its own column even though the combined
        // value is of no use.
        for (Impl::Die* d : c.m_selected) v &= c.DieDataOut(*d);
    }
    if (c.m_trace.On()) c.m_trace.Cycle(NandTrace::Run_E::FROM_CHIP, v);
    return v;
}

void NandChip::DataInRun(const std::uint8_t* bytes, std::uint32_t cycles) {
    Impl& c = *m_impl;
    // An empty run must change no counter, not even the misuse ones.
    if (cycles == 0) return;
    if (c.m_selected.empty()) {
        c.m_stats.ignoredCycles += cycles;
        return;
    }
    if (c.m_trace.On()) {
        // Traced word by word, so that a run leaves the same trace as the single cycles it stands
        // for.
        for (u32 i = 0; i < cycles; ++i)
            c.m_trace.Cycle(NandTrace::Run_E::TO_CHIP, c.RunWord(bytes, i));
    }
    for (Impl::Die* d : c.m_selected) c.DieDataInRun(*d, bytes, cycles);
}

void NandChip::DataOutRun(std::uint8_t* bytes, std::uint32_t cycles) {
    Impl& c = *m_impl;
    if (cycles == 0) return;
    if (c.m_selected.empty()) {
        c.m_stats.ignoredCycles += cycles;
        // The caller's buffer must hold cycles times the bus width in bytes, and it is always
        // filled completely.
        std::memset(bytes, 0xFF, static_cast<std::size_t>(cycles) * c.m_busBytes);
        return;
    }
    if (c.m_selected.size() == 1) {
        c.DieDataOutRun(*c.m_selected[0], bytes, cycles);
    } else {
        // Dies driving together have to be combined word by word, so the block copy cannot be
        // used.
        for (u32 i = 0; i < cycles; ++i) {
            ++c.m_stats.misuse.busContention;
            u16 v = 0xFFFF;
            for (Impl::Die* d : c.m_selected) v &= c.DieDataOut(*d);
            c.PutRunWord(bytes, i, v);
        }
    }
    if (c.m_trace.On()) {
        for (u32 i = 0; i < cycles; ++i)
            c.m_trace.Cycle(NandTrace::Run_E::FROM_CHIP, c.RunWord(bytes, i));
    }
}

// R/B# is open drain: an unpowered chip or one with no die enabled leaves it pulled high.
bool NandChip::IsReady() const {
    // Counts as a status poll and uses up one busy poll in each selected die. The loop does not
    // stop at the first busy die, so that all of them count down together.
    Impl& c = *m_impl;
    bool ready = true;
    for (Impl::Die* d : c.m_selected) {
        ++c.m_stats.statusPolls;
        if (!c.Ready(*d)) {
            if (d->pollsLeft) --d->pollsLeft;
            ready = false;
        }
    }
    return ready;
}

void NandChip::ChipEnable(std::uint32_t die, bool asserted) {
    Impl& c = *m_impl;
    if (die >= c.m_dies.size()) {
        throw std::out_of_range("nand sim: chip enable of die " + std::to_string(die) +
                                " on a chip of " + std::to_string(c.m_dies.size()) + " dies");
    }
    // Repeating the current level is not a change and must not break up the trace.
    if (c.m_dies[die].ce == asserted) return;
    c.m_dies[die].ce = asserted;
    c.SelectionChanged();
}

// Power loss forgets every latch; the array keeps its contents.
void NandChip::Power(bool on) {
    Impl& c = *m_impl;
    // The chip starts without power, so bus cycles are ignored until the first Power(true). Chip
    // enables set before that take effect through SelectionChanged below.
    if (c.m_powered == on) return;
    c.m_powered = on;
    for (Impl::Die& d : c.m_dies) {
        d.phase = Phase::Idle;
        d.out = Output::None;
        d.busy = false;
        d.fail = false;
        d.area = Area::A;
        d.regValid = false;
        d.otpMode = false;
        d.otpEntryMatched = d.otpExitMatched = 0;
    }
    c.SelectionChanged();
}

const ChipGeometry& NandChip::Geometry() const {
    return m_impl->m_g;
}
const ChipStats& NandChip::Stats() const {
    return m_impl->m_stats;
}

void NandChip::ClearStats() {
    ChipStats& s = m_impl->m_stats;
    // The injected faults belong to the configuration and survive the clearing. The per-block
    // vectors must get their size back, because the operations index them without a check.
    const std::uint64_t injected = s.faultsInjected;
    const std::size_t blocks = s.erasesPerBlock.size();
    s = ChipStats{};
    s.faultsInjected = injected;
    s.erasesPerBlock.assign(blocks, 0);
    s.accessesPerBlock.assign(blocks, 0);
}

std::uint64_t NandChip::PolledReadyAtUs() const {
    const Impl& c = *m_impl;
    // 0 means there is no moment worth waiting for: the chip is stuck, or no selected die is
    // waiting on time alone. Dies that still owe busy polls are left out, since moving the clock
    // would not make them ready.
    if (c.m_stuckBusy) return 0;
    u64 at = 0;
    for (const Impl::Die* d : c.m_selected)
        if (d->busy && d->pollsLeft == 0 && d->readyAtUs > at) at = d->readyAtUs;
    // The latest time among the selected dies, when all that wait on time alone are done. It may
    // already lie in the past, as busy ends only when it is checked.
    return at;
}

bool NandChip::Busy() const {
    const Impl& c = *m_impl;
    if (c.m_stuckBusy) return true;
    // Looks at all dies, deselected ones included, and unlike IsReady it uses up no polls and
    // changes no state.
    for (const Impl::Die& d : c.m_dies)
        if (d.busy && (d.pollsLeft != 0 || SimClock::NowUs() < d.readyAtUs)) return true;
    return false;
}

std::uint64_t NandChip::BitflipSeed() const {
    return m_impl->m_bitflips ? m_impl->m_seed : 0;
}

void NandChip::LoadPage(std::uint32_t die, std::uint32_t block, std::uint32_t page,
                        const std::uint8_t* data, std::uint32_t bytes) {
    Impl& c = *m_impl;
    c.CheckLocation(die, block, page);
    // Longer data is cut at the page size; shorter data leaves the rest of the page at 0xFF.
    const u32 n = bytes < c.m_g.PageBytes() ? bytes : c.m_g.PageBytes();
    NandStore& store = c.m_dies[die].store;
    u8* cells = store.Writable(block, page);
    std::memset(cells, 0xFF, c.m_g.PageBytes());
    std::memcpy(cells, data, n);
    // A page that holds data was programmed by the earlier job: programming it again
    // without an erase is a double write.
    bool programmed = false;
    // A page given as all 0xFF counts as erased and may be programmed once without a double write.
    for (u32 i = 0; i < n && !programmed; ++i) programmed = data[i] != 0xFF;
    store.SetProgrammed(block, page, programmed);
}

void NandChip::ReadPage(std::uint32_t die, std::uint32_t block, std::uint32_t page,
                        std::uint8_t* out) const {
    m_impl->CheckLocation(die, block, page);
    m_impl->m_dies[die].store.Read(block, page, out);
}

void NandChip::LoadOtpPage(std::uint32_t die, std::uint32_t page, const std::uint8_t* data,
                           std::uint32_t bytes) {
    Impl& c = *m_impl;
    // Tested against otpPages and not the size of the store, which holds one page even on a chip
    // without OTP.
    if (die >= c.m_g.dies || page >= c.m_g.otpPages) {
        throw std::out_of_range("nand sim: no OTP page " + std::to_string(page));
    }
    const u32 n = bytes < c.m_g.PageBytes() ? bytes : c.m_g.PageBytes();
    u8* cells = c.m_dies[die].otp.Writable(0, page);
    std::memset(cells, 0xFF, c.m_g.PageBytes());
    std::memcpy(cells, data, n);
}

void NandChip::ReadOtpPage(std::uint32_t die, std::uint32_t page, std::uint8_t* out) const {
    const Impl& c = *m_impl;
    if (die >= c.m_g.dies || page >= c.m_g.otpPages) {
        throw std::out_of_range("nand sim: no OTP page " + std::to_string(page));
    }
    c.m_dies[die].otp.Read(0, page, out);
}

bool NandChip::PageProgrammed(std::uint32_t die, std::uint32_t block, std::uint32_t page) const {
    m_impl->CheckLocation(die, block, page);
    return m_impl->m_dies[die].store.Programmed(block, page);
}

std::uint64_t NandChip::StoreBytes() const {
    std::uint64_t bytes = 0;
    for (const Impl::Die& d : m_impl->m_dies) bytes += d.store.BytesHeld() + d.otp.BytesHeld();
    return bytes;
}

void NandChip::MarkFactoryBad(std::uint32_t die, std::uint32_t block) {
    Impl& c = *m_impl;
    c.CheckLocation(die, block, 0);
    c.m_dies[die].factoryBad[block] = 1;
    // Sets just the mark bytes and leaves the other contents alone. A later LoadPage on a mark
    // page replaces them until the block is erased again.
    c.ApplyMarks(c.m_dies[die], block);
}

bool NandChip::IsFactoryBad(std::uint32_t die, std::uint32_t block) const {
    m_impl->CheckLocation(die, block, 0);
    return m_impl->m_dies[die].factoryBad[block] != 0;
}

void NandChip::SetOnDieEcc(bool on) {
    // The change is tried on a copy, so a geometry that cannot take on-die ECC throws and leaves
    // the chip as it was. Pages already stored are not given parity afterwards.
    ChipGeometry g = m_impl->m_g;
    g.onDieEcc = on;
    const std::string error = g.Check();
    if (!error.empty()) throw std::invalid_argument("chip geometry: " + error);
    m_impl->m_g.onDieEcc = on;
}

void NandChip::Dump(std::ostream& out) const {
    const Impl& c = *m_impl;
    // Writes main and spare bytes page by page in die, block and page order. The OTP area is not
    // included, and no statistics or faults are touched.
    std::vector<u8> page(c.m_g.PageBytes());
    for (const Impl::Die& d : c.m_dies) {
        for (u32 b = 0; b < c.m_g.blocks; ++b) {
            for (u32 p = 0; p < c.m_g.pagesPerBlock; ++p) {
                d.store.Read(b, p, page.data());
                out.write(reinterpret_cast<const char*>(page.data()),
                          static_cast<std::streamsize>(page.size()));
            }
        }
    }
}

void NandChip::SetTrace(std::function<void(const std::string&)> sink) {
    m_impl->m_trace.SetSink(std::move(sink), m_impl->m_wide);
}

void NandChip::FlushTrace() {
    m_impl->m_trace.Flush();
}

}  // namespace sim::nand
