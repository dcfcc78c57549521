/*
 * Models an FPGA that drives up to four NAND sockets, either one port cycle at a time or through a
 * sequencer that runs whole page operations. Bus accesses are turned into offsets, tried against
 * the RAMs first and the registers last, and some register writes start work at once. Port cycles
 * go to the chips as command, address or data, depending on the latch bits of the control
 * register. A sequencer start decodes its parameters, sends command and address, moves the page
 * between RAM and chips, and leaves its results in status, compare and bit-error registers.
 * Parameters, address RAM and page data must therefore be in place before the start bit is
 * written. Time passes only on the simulated clock, and wrong use by the host is counted rather
 * than thrown.
 */
#include "sim/fpga/FpgaEngine.h"

#include <algorithm>
#include <bitset>
#include <cstring>
#include <sstream>
#include <stdexcept>

#include "sim/SimClock.h"
#include "sim/nand/NandChip.h"

namespace sim::fpga {
namespace {

using u8 = std::uint8_t;
using u16 = std::uint16_t;
using u32 = std::uint32_t;
using u64 = std::uint64_t;

// Decoding works on unsigned offsets from this base, so a range can be tested with one subtraction
// and one compare: an offset below the range wraps to a huge number and fails the test.
constexpr u32 kE = addr::kEngineBase;
// Host-handed registers, E-relative.
constexpr u32 kCtrl = addr::kNandCtrl - kE;
constexpr u32 kSktAddr = addr::kSktAddr0 - kE;
constexpr u32 kReadBack = addr::kReadBack0 - kE;
constexpr u32 kAddrSource = addr::kAddrSource - kE;
constexpr u32 kGang = addr::kGangPort - kE;
constexpr u32 kSingle = addr::kSinglePort - kE;
constexpr u32 kCompareData = addr::kCompareData - kE;
constexpr u32 kCompareMask = addr::kCompareMask - kE;
// Sequencer registers.
constexpr u32 kSeqCtrl = 0x80;
constexpr u32 kParam = 0x84;
constexpr u32 kCount = 0x88;
constexpr u32 kCompQ = 0x8C;
constexpr u32 kSwitchMask1 = 0x90;
constexpr u32 kSwitchMask3 = 0x98;
constexpr u32 kPinMode = 0xA0;
constexpr u32 kBitErrSum = 0xA4;
constexpr u32 kExtPin = 0xA8;
constexpr u32 kBusyWait = 0xAC;
constexpr u32 kStartAddr = 0xB0;
// Mass storage.
constexpr u32 kMsCtrl = 0x218;
constexpr u32 kMsLen1 = 0x228;
constexpr u32 kMsLen2 = 0x240;
constexpr u32 kMsAddr = 0x250;
// RAMs.
constexpr u32 kBramOffset = 0x10000;
constexpr u32 kAddrRamOffset = 0x12000;
constexpr u32 kBram3Offset = 0x14000;
constexpr u32 kRecordsOffset = 0x16000;
constexpr u32 kSbRingOffset = 0x18000;
constexpr u32 kSbWindowOffset = 0x24000;
// The ring holds 18432 bytes, which is 36 sectors of 512. The window at kSbWindowOffset shows the
// same words for reading.
constexpr u32 kSbRingBytes = 0x4800;
constexpr u32 kBramWords = 2048;
// Two address sets of eight words each. PrepareOp picks the second set for bank 1.
constexpr u32 kAddrRamWords = 16;
constexpr u32 kRecordWords = 255;
constexpr u32 kBank1Offset = 4096;  // bank 1 inside the page RAM (revision <= 3)

// Sequencer control bits.
constexpr u32 kStatusBusy = 0x01;
constexpr u32 kStartProgram = 0x100;
constexpr u32 kStartBlank = 0x200;
constexpr u32 kStartCompare = 0x400;
constexpr u32 kStartBits = kStartProgram | kStartBlank | kStartCompare;
constexpr u32 kSeqReset = 1u << 16;
// Parameter bits.
constexpr u32 kParamTwoByteRead = 0x10;
constexpr u32 kParamInterleaved = 0x20;
// Width codes of parameter bits 8-10.
constexpr u32 kWidthCodeX8 = 3;
constexpr u32 kWidthCodeX16 = 4;
// Count bits.
constexpr u32 kCountBank1 = 1u << 29;
// Mass-storage control bits.
constexpr u32 kMsBusy = 1u << 10;
constexpr u32 kMsErrors = 7u << 11;
constexpr u32 kMsStart = 1u << 17;
constexpr u32 kMsWrap = 1u << 23;
// The bits that survive a control write. The start bit is left out, so reading the register back
// never shows it, and the busy and error bits are added by MassStorageStatus.
constexpr u32 kMsStored = (1u << 14) | kMsWrap | (0x3Fu << 24) | (3u << 30);

constexpr u8 kCmdRead = 0x00, kCmdReadConfirm = 0x30, kCmdProgram = 0x80, kCmdProgramConfirm = 0x10,
             kCmdStatus = 0x70;
constexpr u16 kStatusReady = 0x40, kStatusFail = 0x01;

// Simulated cost of one port cycle: a read waits for the chip's access time.
constexpr u64 kPortReadNs = 500;
constexpr u64 kPortWriteNs = 100;

// A page run of `words` bus words takes one bus cycle a word, on every socket at once.
void RunTime(const std::array<nand::NandChip*, 4>& chips, u8 sockets, u32 words) {
    // The first selected socket that holds a chip sets the time for all, and the clock moves once.
    // Adding up the sockets would make a gang operation look up to four times slower.
    for (unsigned s = 0; s < 4; ++s) {
        if ((sockets >> s & 1) == 0 || chips[s] == nullptr) continue;
        SimClock::AdvanceNs(u64{words} * chips[s]->Geometry().busCycleNs);
        return;
    }
}

// A read of a chip that has shown busy for its polls waits until it is ready, as the
// processor's (or the sequencer's) polling loop spends that time on the line.
void WaitOutBusy(const nand::NandChip* chip) {
    // An empty socket costs no time. The clock only moves forward, by the time still missing.
    if (chip == nullptr) return;
    const u64 at = chip->PolledReadyAtUs();
    const u64 now = SimClock::NowUs();
    if (at > now) SimClock::AdvanceUs(at - now);
}

// Maps a latch pin to its control register bit: pins 160 to 191 are bits 0 to 31, so pin 165 gives
// 0x20. Any other pin gives 0, and that latch then never counts as raised.
u32 LatchMask(u32 pin) {
    return pin >= 160 && pin < 192 ? 1u << (pin - 160) : 0;
}

// A RAM word's bytes, most significant first, in one store where the host allows.
inline void PutStreamWord(u8* out, u32 v) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    // The swap puts the top byte of the word at the lowest address, so 0x11223344 is stored as 11
    // 22 33 44, as in the bytewise branch.
    v = __builtin_bswap32(v);
    std::memcpy(out, &v, 4);
#else
    out[0] = static_cast<u8>(v >> 24);
    out[1] = static_cast<u8>(v >> 16);
    out[2] = static_cast<u8>(v >> 8);
    out[3] = static_cast<u8>(v);
#endif
}

// `bytes` bytes of the RAM's byte stream (each word most significant byte first) from
// byte `from`, wrapping at the RAM's end; whole words at a time where the stream is
// word-aligned.
void StreamBytes(const std::vector<u32>& words, u32 from, u32 bytes, u8* out) {
    const u32 ramBytes = static_cast<u32>(words.size()) * 4;
    // The RAM must not be empty, since its size is the divisor here. With from = 6 and bytes = 7,
    // bytes 6 and 7 are taken singly, word 2 is copied whole, and the last byte is the top byte of
    // word 3.
    u32 at = from % ramBytes;
    while (bytes != 0) {
        if (at % 4 == 0 && bytes >= 4) {
            // Stopping at the RAM's end keeps the index in range. The count is at least one here,
            // because the position is aligned and below the end, so the loop always advances.
            const u32 whole = std::min(bytes, ramBytes - at) / 4;
            const u32* w = words.data() + at / 4;
            for (u32 i = 0; i < whole; ++i, out += 4) PutStreamWord(out, w[i]);
            at += 4 * whole;
            bytes -= 4 * whole;
        } else {
            *out++ = static_cast<u8>(words[at / 4] >> (24 - 8 * (at % 4)));
            ++at;
            --bytes;
        }
        if (at == ramBytes) at = 0;
    }
}

}  // namespace

struct FpgaEngine::SocketLines {
    u8 active;      // bit s = socket s in the job
    unsigned read;  // the socket of the single-socket port
};

// One sequencer start in decoded form, filled by PrepareOp and read by the later steps. The count
// is in bus words and the width in bits, so a run is count * width / 8 bytes.
struct FpgaEngine::SeqOp {
    u8 sockets = 0;
    u32 count = 0;
    u32 width = 8;
    u32 addrCycles = 0;
    u32 addrSet = 0;  // first word of the address set
    bool twoByteRead = false;
    const Ram* ram = nullptr;
    u32 start = 0;      // byte offset of the first word in the RAM
    bool ring = false;  // the Super-Boost ring wraps
};

// Decides whether the sequencer registers and the RAMs exist. Other versions have just the host
// registers and the two ports.
bool EngineKind::Accelerated() const {
    return version == 0xF110 || version == 0xF111 || version == 0xF116 || version == 0xF112;
}

u64 EngineMisuse::Total() const {
    return unmappedAccess + readOnlyWrite + bothLatches + readWithLatch + startWhileBusy +
           startWithoutSwitchMask + badParameters + pageRamOverrun + massStorageOverrun;
}

std::string EngineMisuse::Describe() const {
    std::ostringstream out;
    // Counters at zero are left out, so a run without misuse gives an empty string.
    auto put = [&out](const char* name, u64 n) {
        if (n != 0) out << name << '=' << n << ' ';
    };
    put("unmappedAccess", unmappedAccess);
    put("readOnlyWrite", readOnlyWrite);
    put("bothLatches", bothLatches);
    put("readWithLatch", readWithLatch);
    put("startWhileBusy", startWhileBusy);
    put("startWithoutSwitchMask", startWithoutSwitchMask);
    put("badParameters", badParameters);
    put("pageRamOverrun", pageRamOverrun);
    put("massStorageOverrun", massStorageOverrun);
    return out.str();
}

// Die levels start at 0, which ApplyChipEnables takes as selected, until PinLevel reports
// otherwise. RAMs are allocated by engine kind: a Super-Boost engine gets the ring in place of the
// page RAMs and the bit-error records.
FpgaEngine::FpgaEngine(const EngineKind& kind, hw::Bus& sockets, const Wiring& wiring)
    : m_kind(kind),
      m_sockets(sockets),
      m_wiring(wiring),
      m_dieLevel(wiring.diePins.size(), 0),
      m_aleMask(LatchMask(wiring.alePin)),
      m_cleMask(LatchMask(wiring.clePin)) {
    if (!m_kind.Accelerated()) return;
    m_addrRam.Allocate(kAddrRamOffset, kAddrRamWords);
    if (m_kind.SuperBoost()) {
        m_bram.Allocate(kSbRingOffset, kSbRingBytes / 4);
        return;
    }
    m_bram.Allocate(kBramOffset, kBramWords);
    if (m_kind.SecondPageRam()) m_bram3.Allocate(kBram3Offset, kBramWords);
    if (m_kind.BitErrRecords()) m_records.Allocate(kRecordsOffset, kRecordWords);
}

FpgaEngine::~FpgaEngine() = default;

void FpgaEngine::AttachChip(unsigned socket, nand::NandChip* chip) {
    // A socket number out of range throws here. A null chip empties the socket, and the engine
    // keeps a plain pointer without deleting the chip.
    m_chips.at(socket) = chip;
    if (chip == nullptr) return;
    // A chip may arrive after power and pin levels were set, so it is brought to the present state
    // at once.
    chip->Power(m_powered);
    ApplyChipEnables();
}

void FpgaEngine::PinLevel(u32 pin, u32 level) {
    // The search goes through the whole list, because several dies may be wired to the same pin.
    for (std::size_t d = 0; d < m_wiring.diePins.size(); ++d) {
        if (m_wiring.diePins[d] == pin) m_dieLevel[d] = level != 0;
    }
    ApplyChipEnables();
}

void FpgaEngine::Power(bool on) {
    m_powered = on;
    for (nand::NandChip* chip : m_chips) {
        if (chip != nullptr) chip->Power(on);
    }
    ApplyChipEnables();
}

// Works out each chip enable afresh from the stored pin levels and control bits, so it can be
// called after any change to either.
void FpgaEngine::ApplyChipEnables() {
    for (unsigned s = 0; s < m_chips.size(); ++s) {
        nand::NandChip* chip = m_chips[s];
        if (chip == nullptr) continue;
        for (u32 d = 0; d < chip->Geometry().dies; ++d) {
            // Chip enable is active low, and a die with no wired pin is never selected.
            bool asserted = d < m_dieLevel.size() && m_dieLevel[d] == 0;
            // In this wiring die 0 ignores its pin and follows control bits 0 to 3, one per
            // socket. A control value of 0xE selects die 0 of socket 0 alone.
            if (d == 0 && m_wiring.ceFromControl) asserted = (m_ctrl >> s & 1) == 0;
            chip->ChipEnable(d, asserted);
        }
    }
}

// Reaches the chips attached at the time of the call, so it belongs after AttachChip. An empty
// sink turns tracing off.
void FpgaEngine::SetTrace(std::function<void(const std::string&)> sink) {
    for (unsigned s = 0; s < m_chips.size(); ++s) {
        if (m_chips[s] == nullptr) continue;
        if (!sink) {
            m_chips[s]->SetTrace({});
            continue;
        }
        std::string prefix = "skt" + std::to_string(s) + ": ";
        m_chips[s]->SetTrace([sink, prefix](const std::string& line) { sink(prefix + line); });
    }
}

void FpgaEngine::InjectStuckBits(u32 addr, u16 mask, bool high) {
    Reg16* reg = HostReg16(addr - kE);
    if (reg == nullptr) throw std::invalid_argument("no 16-bit engine register there");
    if (high) {
        // Masks add up over calls, so several bits can be stuck by separate injections.
        reg->stuckSet |= mask;
    } else {
        reg->stuckClear |= mask;
    }
    // Writing the register's own value back passes it through Write again with the new masks in
    // place.
    reg->Write(reg->value);
}

void FpgaEngine::InjectRamFault(u32 addr, u32 mask, bool high) {
    // One RAM fault exists at a time, and a new call replaces it. The word keeps its content until
    // the next bus write: with mask 0x10 stuck high, writing 0 then stores 0x10.
    m_ramFault = {addr - kE, high ? mask : 0, high ? 0 : mask};
}

// Presets results for the host to read. They last until the next sequencer reset or accepted
// start, which clears them. Records beyond the size of the record RAM are dropped.
void FpgaEngine::SetBitErrRecords(u32 summary, const std::vector<u32>& records) {
    m_bitErrSum = summary;
    std::fill(m_records.words.begin(), m_records.words.end(), 0);
    m_recordCount = 0;
    for (u32 r : records) {
        if (m_recordCount < m_records.words.size()) m_records.words[m_recordCount++] = r;
    }
}

FpgaEngine::SocketLines FpgaEngine::Lines() {
    // The register is read through the socket bus on each call, so a change by the host counts
    // from the next cycle. A value of 0x5200 means sockets 0 and 2 are active and socket 2 is on
    // the single port.
    const u16 regA = m_sockets.Read16(addr::kRegA);
    return {static_cast<u8>(regA >> 12 & 0xF), static_cast<unsigned>(regA >> 8 & 3)};
}

// ---- bus ----------------------------------------------------------------------------

u8 FpgaEngine::Read8(u32 addr) {
    ++m_stats.misuse.unmappedAccess;  // the engine has no byte-wide registers
    (void)addr;
    return 0xFF;
}

void FpgaEngine::Write8(u32 addr, u8 value) {
    ++m_stats.misuse.unmappedAccess;
    (void)addr;
    (void)value;
}

u16 FpgaEngine::Read16(u32 addr) {
    const u32 off = addr - kE;
    // The ports run a chip cycle for 16-bit accesses only. A 32-bit access to the same offsets
    // goes through the RAM and register decoding and never touches a chip.
    if (off == kGang) return GangRead();
    if (off == kSingle) return SingleRead();
    return static_cast<u16>(Read32(addr));
}

void FpgaEngine::Write16(u32 addr, u16 value) {
    const u32 off = addr - kE;
    if (off == kGang || off == kSingle) {
        PortWrite(value, off == kGang);
        return;
    }
    Write32(addr, value);
}

u32 FpgaEngine::Read32(u32 addr) {
    const u32 off = addr - kE;
    if (u32* word = PageRamWord(off)) return *word;
    u32 value;
    if (ReadRam(off, value)) return value;
    return ReadReg(off);
}

void FpgaEngine::Write32(u32 addr, u32 value) {
    const u32 off = addr - kE;
    // The faulted word must not take the direct store below, because WriteRam is where the stuck
    // bits are applied.
    if (off != m_ramFault.addr) {
        if (u32* word = PageRamWord(off)) {
            *word = value;
            return;
        }
    }
    if (WriteRam(off, value)) return;
    WriteReg(off, value);
}

bool FpgaEngine::ReadRam(u32 off, u32& value) {
    if (m_bram.Contains(off)) {
        value = m_bram.At(off);
    } else if (m_bram3.Contains(off)) {
        value = m_bram3.At(off);
    } else if (m_kind.SuperBoost() && off - kSbWindowOffset < kSbRingBytes) {
        // The window is a second view of the ring, so its byte offset is turned into a word index
        // of the same storage.
        value = m_bram.words[(off - kSbWindowOffset) >> 2];
    } else if (m_addrRam.Contains(off)) {
        value = m_addrRam.At(off);
    } else if (m_records.Contains(off)) {
        value = m_records.At(off);
    } else {
        return false;
    }
    return true;
}

bool FpgaEngine::WriteRam(u32 off, u32 value) {
    if (off == m_ramFault.addr) value = (value | m_ramFault.set) & ~m_ramFault.clear;
    if (m_bram.Contains(off)) {
        m_bram.At(off) = value;
    } else if (m_bram3.Contains(off)) {
        m_bram3.At(off) = value;
    } else if (m_addrRam.Contains(off)) {
        m_addrRam.At(off) = value;
    } else if (m_records.Contains(off) ||
               (m_kind.SuperBoost() && off - kSbWindowOffset < kSbRingBytes)) {
        // Counted as misuse but still reported as handled. Returning false would send the offset
        // on to the register decoder.
        ++m_stats.misuse.readOnlyWrite;
    } else {
        return false;
    }
    return true;
}

// Finds the 16-bit registers that exist on every engine kind. The four socket registers lie two
// bytes apart, so offset 6 from the first gives index 3, and an odd offset gives null.
FpgaEngine::Reg16* FpgaEngine::HostReg16(u32 off) {
    if (off - kSktAddr < 8 && off % 2 == 0) return &m_sktReg[(off - kSktAddr) / 2];
    if (off == kAddrSource) return &m_addrSource;
    if (off == kCompareData) return &m_compareData;
    if (off == kCompareMask) return &m_compareMask;
    return nullptr;
}

u32 FpgaEngine::ReadReg(u32 off) {
    if (off == kCtrl) return m_ctrl;
    if (Reg16* reg = HostReg16(off)) return reg->value;
    if (off - kReadBack < 8 && off % 2 == 0) return m_readBack[(off - kReadBack) / 2];
    if (off == kPinMode) return m_pinMode;
    // Host registers are tried first, so that engines without a sequencer still answer them. Here
    // everything else is an unmapped access that reads as 0.
    if (m_kind.Accelerated()) return ReadSequencerReg(off);
    ++m_stats.misuse.unmappedAccess;
    return 0;
}

void FpgaEngine::WriteReg(u32 off, u32 value) {
    if (off == kCtrl) {
        WriteControl(value);
    } else if (Reg16* reg = HostReg16(off)) {
        reg->Write(static_cast<u16>(value));
    } else if (off - kReadBack < 8) {
        ++m_stats.misuse.readOnlyWrite;
    } else if (off == kPinMode) {
        m_pinMode = value;
    } else if (m_kind.Accelerated()) {
        WriteSequencerReg(off, value);
    } else {
        ++m_stats.misuse.unmappedAccess;
    }
}

void FpgaEngine::WriteControl(u32 value) {
    const u32 changed = m_ctrl ^ value;
    // Stored before the chip enables are worked out, since ApplyChipEnables reads the new value
    // from here.
    m_ctrl = value;
    if (m_wiring.ceFromControl && (changed & 0xF) != 0) ApplyChipEnables();
}

u32 FpgaEngine::ReadSequencerReg(u32 off) {
    switch (off) {
        case kSeqCtrl:
            // SequencerControl keeps the low byte of the stored value clear, so the status can be
            // merged in without mixing.
            return m_seqCtrl | m_status;
        case kParam:
            return m_param;
        case kCount:
            return m_count;
        case kCompQ:
            return m_compQ;
        case kSwitchMask1:
            return m_switchMask[0];
        case kSwitchMask1 + 4:
            return m_switchMask[1];
        case kSwitchMask3:
            return m_switchMask[2];
        case kBitErrSum:
            return m_bitErrSum;
        case kExtPin:
            return m_extPin;
        case kBusyWait:
            return m_busyWait;
        case kStartAddr:
            return m_startAddr;
        case kMsCtrl:
            // This read has a side effect: each one brings a running load closer to its end.
            return MassStorageStatus();
        case kMsLen1:
            return m_msLen[0];
        case kMsLen2:
            return m_msLen[1];
        case kMsAddr:
            // The register counts twice the ring's byte position, and the write side halves it.
            // Writing 0x2000 stores position 0x1000 and reads back as 0x2000, while 0x9000 comes
            // to the ring's end and wraps to 0.
            return m_msAddr * 2;
        default:
            ++m_stats.misuse.unmappedAccess;
            return 0;
    }
}

void FpgaEngine::WriteSequencerReg(u32 off, u32 value) {
    switch (off) {
        case kSeqCtrl:
            SequencerControl(value);
            break;
        case kParam:
            m_param = value;
            break;
        case kCount:
            m_count = value;
            break;
        case kCompQ:
            ++m_stats.misuse.readOnlyWrite;
            break;
        case kSwitchMask1:
            m_switchMask[0] = value;
            break;
        case kSwitchMask1 + 4:
            m_switchMask[1] = value;
            break;
        case kSwitchMask3:
            m_switchMask[2] = value;
            break;
        case kBitErrSum:
            ++m_stats.misuse.readOnlyWrite;
            break;
        case kExtPin:
            m_extPin = value;
            break;
        case kBusyWait:
            m_busyWait = value;
            break;
        case kStartAddr:
            m_startAddr = value;
            break;
        case kMsCtrl:
            MassStorageControl(value);
            break;
        case kMsLen1:
            m_msLen[0] = value;
            break;
        case kMsLen2:
            m_msLen[1] = value;
            break;
        case kMsAddr:
            m_msAddr = (value / 2) % kSbRingBytes;
            break;
        default:
            ++m_stats.misuse.unmappedAccess;
            break;
    }
}

// ---- ports --------------------------------------------------------------------------

void FpgaEngine::PortWrite(u16 value, bool gang) {
    ++m_stats.portWrites;
    // Time and count are charged before the latch check, so a dropped cycle still costs its time.
    SimClock::AdvanceNs(kPortWriteNs);
    if ((m_ctrl & m_cleMask) != 0 && (m_ctrl & m_aleMask) != 0) {
        ++m_stats.misuse.bothLatches;
        return;
    }
    const SocketLines lines = Lines();
    const u8 targets = gang ? lines.active : static_cast<u8>(1u << lines.read);
    for (unsigned s = 0; s < 4; ++s) {
        if ((targets >> s & 1) == 0 || m_chips[s] == nullptr) continue;
        // Each socket can take its own value in the same cycle. With an address source of 0x2,
        // socket 1 gets its socket register and the others get the value written to the port,
        // which lets a gang send different addresses.
        Cycle(s, (m_addrSource.value >> s & 1) != 0 ? m_sktReg[s].value : value);
    }
}

void FpgaEngine::Cycle(unsigned socket, u16 value) {
    nand::NandChip& chip = *m_chips[socket];
    if ((m_ctrl & m_cleMask) != 0) {
        // Commands and addresses use the low eight bits even on a 16-bit bus, while data passes
        // whole.
        chip.Command(static_cast<u8>(value));
    } else if ((m_ctrl & m_aleMask) != 0) {
        chip.Address(static_cast<u8>(value));
    } else {
        chip.DataIn(value);
    }
}

u16 FpgaEngine::GangRead() {
    ++m_stats.portReads;
    SimClock::AdvanceNs(kPortReadNs);
    if ((m_ctrl & (m_cleMask | m_aleMask)) != 0) ++m_stats.misuse.readWithLatch;
    const u8 active = Lines().active;
    // A set bit in the mask register means the data bit is ignored. With mask 0xFFBF and compare
    // data 0x0040, just bit 6 counts, and a word of 0x0000 fails.
    const u16 care = static_cast<u16>(~m_compareMask.value);
    u16 fail = 0;
    for (unsigned s = 0; s < 4; ++s) {
        if ((active >> s & 1) == 0) continue;
        WaitOutBusy(m_chips[s]);
        // An active socket without a chip reads as all ones and still takes part in the compare,
        // unlike in the sequencer, which leaves empty sockets out.
        const u16 word = m_chips[s] != nullptr ? m_chips[s]->DataOut() : 0xFFFF;
        m_readBack[s] = word;
        const u16 expected =
            (m_addrSource.value >> s & 1) != 0 ? m_sktReg[s].value : m_compareData.value;
        if (((word ^ expected) & care) != 0) fail |= static_cast<u16>(1u << s);
    }
    return fail;
}

u16 FpgaEngine::SingleRead() {
    ++m_stats.portReads;
    SimClock::AdvanceNs(kPortReadNs);
    if ((m_ctrl & (m_cleMask | m_aleMask)) != 0) ++m_stats.misuse.readWithLatch;
    const unsigned s = Lines().read;
    WaitOutBusy(m_chips[s]);
    const u16 word = m_chips[s] != nullptr ? m_chips[s]->DataOut() : 0xFFFF;
    m_readBack[s] = word;
    return word;
}

// ---- sequencer ----------------------------------------------------------------------

void FpgaEngine::SequencerReset() {
    m_status = 0;
    m_compQ = 0;
    m_bitErrSum = 0;
    std::fill(m_records.words.begin(), m_records.words.end(), 0);
    m_recordCount = 0;
}

void FpgaEngine::SequencerControl(u32 value) {
    const u32 starts = value & kStartBits;
    // Start bits act once and are not kept. The low byte is left out because status is read there.
    m_seqCtrl = value & ~(kStartBits | 0xFFu);
    // Reset wins over a start bit in the same write, and it is also what clears a busy state left
    // by a simulated hang.
    if ((value & kSeqReset) != 0) {
        SequencerReset();
        return;
    }
    if (starts == 0) return;
    if ((m_status & kStatusBusy) != 0 || std::bitset<32>(starts).count() > 1) {
        ++m_stats.misuse.startWhileBusy;
        return;
    }
    // Results of the previous operation go first, so that the error sums and records belong to
    // this start alone.
    SequencerReset();
    if (m_switchMask[0] == 0) ++m_stats.misuse.startWithoutSwitchMask;
    // The whole operation runs inside this register write, so the next status read already shows
    // it finished. Blank and compare starts share one path, and both compare against what the page
    // RAM holds.
    if (starts == kStartProgram) {
        RunProgram();
    } else {
        RunCompare();
    }
    if (m_hang) m_status |= kStatusBusy;
}

// Decodes the registers into an operation and returns false when there is nothing to run. On
// success the count is at least one and each selected socket has a chip, which the later steps
// rely on when they use chip pointers without a check.
bool FpgaEngine::PrepareOp(SeqOp& op) {
    const u32 widthCode = m_param >> 8 & 7;
    op.count = m_count & 0xFFFF;
    if ((widthCode != kWidthCodeX8 && widthCode != kWidthCodeX16) || op.count == 0) {
        ++m_stats.misuse.badParameters;
        return false;
    }
    op.width = widthCode == kWidthCodeX8 ? 8 : 16;
    op.addrCycles = m_param & 7;
    op.twoByteRead = (m_param & kParamTwoByteRead) != 0;
    const bool bank1 = (m_count & kCountBank1) != 0;
    op.addrSet = bank1 ? 8 : 0;
    const u32 wordBytes = op.width / 8;
    if (m_kind.SuperBoost()) {
        op.ram = &m_bram;
        op.ring = true;
        // The start address counts bus words, so it is scaled to bytes first. At 16 bits, 0x2400
        // words are 0x4800 bytes, which wraps to the ring's start.
        op.start = (m_startAddr * wordBytes) % kSbRingBytes;
    } else {
        op.ram = bank1 && m_kind.SecondPageRam() ? &m_bram3 : &m_bram;
        op.start = bank1 && !m_kind.SecondPageRam() ? kBank1Offset : 0;
        // Space from the start offset to the RAM's end, in bus words. Bank 1 inside a shared page
        // RAM of 8192 bytes leaves 4096 bytes, so 2048 words at 16 bits, and a longer count is cut
        // to that. The ring needs no such limit because StreamBytes wraps.
        const u32 room = (static_cast<u32>(op.ram->words.size()) * 4 - op.start) / wordBytes;
        if (op.count > room) {
            ++m_stats.misuse.pageRamOverrun;
            op.count = room;
        }
    }
    u8 sockets = Lines().active;
    for (unsigned s = 0; s < 4; ++s) {
        if (m_chips[s] == nullptr) sockets = static_cast<u8>(sockets & ~(1u << s));
    }
    op.sockets = sockets;
    return sockets != 0;
}

// The op's run of page-RAM data, in the order the chips' page registers take it: the
// stream's bytes on an 8-bit bus; on a 16-bit bus each bus word is two stream bytes, the
// first the upper half, which the chip stores low byte first.
const u8* FpgaEngine::RamRun(const SeqOp& op) {
    const u32 wordBytes = op.width / 8;
    const u32 runBytes = op.count * wordBytes;
    // The result lives in a shared buffer that the next call overwrites, so the returned pointer
    // must not be kept across another RamRun.
    m_ramRun.resize(runBytes);
    u8* out = m_ramRun.data();
    StreamBytes(op.ram->words, op.start, runBytes, out);
    if (wordBytes == 2) {  // runBytes is even
        // RAM word 0x11223344 streams as 11 22 33 44 and leaves here as 22 11 44 33, which is bus
        // word 0x1122 and then 0x3344.
        for (u32 i = 0; i < runBytes; i += 2) std::swap(out[i], out[i + 1]);
    }
    return out;
}

void FpgaEngine::SendCommandAndAddress(const SeqOp& op, u8 cmd) {
    for (unsigned s = 0; s < 4; ++s) {
        if ((op.sockets >> s & 1) == 0) continue;
        nand::NandChip& chip = *m_chips[s];
        chip.Command(cmd);
        for (u32 c = 0; c < op.addrCycles; ++c) {
            // Each address RAM word is one address cycle with a byte for each socket. From
            // 0x04030201, socket 0 gets 0x01 and socket 3 gets 0x04.
            chip.Address(static_cast<u8>(m_addrRam.words[op.addrSet + c] >> (8 * s)));
        }
    }
}

// Polls the status of `sockets` once per simulated microsecond after the busy-wait
// delay; returns the sockets that stayed busy, and with checkFail those whose status
// shows FAIL.
u8 FpgaEngine::WaitReady(const SeqOp& op, u8 sockets, bool checkFail) {
    // The delay counts steps of 1/48 microsecond, so 480 waits 10 microseconds.
    SimClock::AdvanceNs(static_cast<u64>(m_busyWait) * 1000 / 48);
    for (unsigned s = 0; s < 4; ++s) {
        // This leaves the chips putting out status instead of data. A caller that wants page data
        // must send the read command again afterwards.
        if ((sockets >> s & 1) != 0) m_chips[s]->Command(kCmdStatus);
    }
    u8 pending = sockets & op.sockets;
    u8 failed = 0;
    for (u32 poll = 0; pending != 0 && poll < m_dutTimeoutPolls; ++poll) {
        for (unsigned s = 0; s < 4; ++s) {
            if ((pending >> s & 1) == 0) continue;
            WaitOutBusy(m_chips[s]);
            const u16 status = m_chips[s]->DataOut();
            if ((status & kStatusReady) == 0) continue;
            pending = static_cast<u8>(pending & ~(1u << s));
            // Status 0x41 is ready with a failure and 0x40 is ready without one. The failure bit
            // is looked at only once the chip is ready.
            if (checkFail && (status & kStatusFail) != 0) failed |= static_cast<u8>(1u << s);
        }
        if (pending != 0) SimClock::AdvanceUs(1);
    }
    m_stats.dutTimeouts += std::bitset<8>(pending).count();
    // Sockets still pending when the polls run out count as failed too, whatever checkFail says.
    return failed | pending;
}

// Reads the page of `sockets` (already in data output) against the page RAM; returns
// the sockets that differed and, with `count`, counts the differing bits.
u8 FpgaEngine::CompareFromChips(const SeqOp& op, u8 sockets, bool count) {
    const u32 runBytes = op.count * (op.width / 8);
    const u8* expected = RamRun(op);
    RunTime(m_chips, sockets, op.count);
    u8 differ = 0;
    for (unsigned s = 0; s < 4; ++s) {
        if ((sockets >> s & 1) == 0) continue;
        std::vector<u8>& got = m_chipRun[s];
        got.resize(runBytes);
        m_chips[s]->DataOutRun(got.data(), op.count);
        // The last bus word becomes the socket's read-back value, low byte first. PrepareOp's
        // refusal of a zero count keeps this pointer inside the buffer.
        const u8* last = got.data() + runBytes - op.width / 8;
        m_readBack[s] = op.width == 8 ? last[0] : static_cast<u16>(last[0] | last[1] << 8);
        if (std::memcmp(got.data(), expected, runBytes) != 0) differ |= static_cast<u8>(1u << s);
    }
    // The bitwise count is slow, so it runs just for sockets whose block compare found a
    // difference.
    if (count && differ != 0) CountRunBitErrors(op, expected, differ);
    return differ;
}

// Bit errors of the differing sockets, bus word by bus word, as the compare counts them.
void FpgaEngine::CountRunBitErrors(const SeqOp& op, const u8* expected, u8 sockets) {
    const u32 wordBytes = op.width / 8;
    for (u32 i = 0; i < op.count; ++i) {
        std::array<u32, 4> errors = {};
        bool any = false;
        for (unsigned s = 0; s < 4; ++s) {
            if ((sockets >> s & 1) == 0) continue;
            u32 bits = 0;
            for (u32 b = 0; b < wordBytes; ++b) {
                const u8 diff =
                    static_cast<u8>(m_chipRun[s][i * wordBytes + b] ^ expected[i * wordBytes + b]);
                bits += static_cast<u32>(std::bitset<8>(diff).count());
            }
            errors[s] = bits;
            any = any || bits != 0;
        }
        // Words without errors are skipped, so the limited record space goes to failing positions.
        if (any) CountBitErrors(i, errors);
    }
}

void FpgaEngine::CountBitErrors(u32 position, const std::array<u32, 4>& errors) {
    const bool wide = m_kind.BitErrRecords();
    const u32 fieldBits = wide ? 8 : 4;
    const u32 fieldMax = wide ? 0xFF : 0xF;
    u32 record = position << 16;
    for (unsigned s = 0; s < 4; ++s) {
        const u32 shift = fieldBits * s;
        // Each socket's sum stops at its field's maximum so that it can't carry into the next
        // socket's field. In a 4-bit field, 14 plus 3 stays at 15.
        const u32 sum = std::min(fieldMax, (m_bitErrSum >> shift & fieldMax) + errors[s]);
        m_bitErrSum = (m_bitErrSum & ~(fieldMax << shift)) | sum << shift;
        // A record has the position in its upper half and four bits per socket below, capped at
        // 15. Position 5 with two errors on socket 0 and one on socket 3 gives 0x00051002.
        record |= std::min<u32>(errors[s], 0xF) << (4 * s);
    }
    // Once the record RAM is full, further records are dropped while the sums go on counting.
    if (wide && m_recordCount < m_records.words.size()) m_records.words[m_recordCount++] = record;
}

// Loads the page into all selected chips, confirms, waits for the result, and in interleaved mode
// reads the page back for a compare in the same operation.
void FpgaEngine::RunProgram() {
    SeqOp op;
    if (!PrepareOp(op)) return;
    ++m_stats.seqPrograms;
    SendCommandAndAddress(op, kCmdProgram);
    const u8* run = RamRun(op);
    RunTime(m_chips, op.sockets, op.count);
    for (unsigned s = 0; s < 4; ++s) {
        if ((op.sockets >> s & 1) == 0) continue;
        m_chips[s]->DataInRun(run, op.count);
        m_chips[s]->Command(kCmdProgramConfirm);
    }
    u8 failed = WaitReady(op, op.sockets, true);
    if ((m_param & kParamInterleaved) != 0) {
        SeqOp verify = op;
        // Sockets that failed or timed out are left out of the read-back but keep their failure in
        // the result.
        verify.sockets = static_cast<u8>(op.sockets & ~failed);
        SendCommandAndAddress(verify, kCmdRead);
        for (unsigned s = 0; s < 4; ++s) {
            if ((verify.sockets >> s & 1) != 0 && op.twoByteRead)
                m_chips[s]->Command(kCmdReadConfirm);
        }
        const u8 late = WaitReady(verify, verify.sockets, false);
        verify.sockets = static_cast<u8>(verify.sockets & ~late);
        for (unsigned s = 0; s < 4; ++s) {
            // Polling left the chips in status output. The read command without an address returns
            // them to data output for the page just loaded.
            if ((verify.sockets >> s & 1) != 0) m_chips[s]->Command(kCmdRead);
        }
        failed |= late | CompareFromChips(verify, verify.sockets, false);
    }
    // Failing sockets go to status bits 4 to 7, so failures on sockets 0 and 2 read as 0x50.
    // Program failures, timeouts and verify differences share these bits.
    m_status = static_cast<u8>(failed << 4);
}

void FpgaEngine::RunCompare() {
    SeqOp op;
    if (!PrepareOp(op)) return;
    ++m_stats.seqCompares;
    SendCommandAndAddress(op, kCmdRead);
    for (unsigned s = 0; s < 4; ++s) {
        if ((op.sockets >> s & 1) != 0 && op.twoByteRead) m_chips[s]->Command(kCmdReadConfirm);
    }
    const u8 timedOut = WaitReady(op, op.sockets, false);
    const u8 ready = static_cast<u8>(op.sockets & ~timedOut);
    for (unsigned s = 0; s < 4; ++s) {
        if ((ready >> s & 1) != 0) m_chips[s]->Command(kCmdRead);  // back to data output
    }
    // Sockets that timed out are not compared, so they show in the status alone and differing ones
    // show here. A host must look at both to judge a socket.
    m_compQ = CompareFromChips(op, ready, true);
    m_status = static_cast<u8>(timedOut << 4);
}

// ---- mass storage -------------------------------------------------------------------

u32 FpgaEngine::MassStorageStatus() {
    // Busy time is counted in status reads, not in simulated time. With two busy reads set, the
    // first two polls show busy and the third shows the final state with its error bits.
    if (m_msBusyLeft > 0) {
        --m_msBusyLeft;
        return m_msCtrl | kMsBusy;
    }
    return m_msCtrl | m_msError;
}

void FpgaEngine::MassStorageControl(u32 value) {
    m_msCtrl = value & kMsStored;
    if ((value & kMsStart) == 0) return;
    if (m_msBusyLeft > 0) {
        ++m_stats.misuse.startWhileBusy;
        return;
    }
    MassStorageLoad();
}

void FpgaEngine::MassStorageLoad() {
    if (!m_kind.SuperBoost()) {
        ++m_stats.misuse.unmappedAccess;
        return;
    }
    // The field holds the sector count minus one: 0 loads 512 bytes, 7 loads 4096, and 35 fills
    // the ring exactly.
    const u32 bytes = ((m_msCtrl >> 24 & 0x3F) + 1) * 512;
    // Filled with 0xFF, so without a data source the load looks like erased flash.
    std::vector<u8> data(bytes, 0xFF);
    if (m_source) m_source(data.data(), bytes);
    // The sequencer sends a ring word's upper half first. On an 8-bit bus each byte is
    // one bus word, so stream bytes go in most significant first. On a 16-bit bus each
    // pair of stream bytes is one bus word with its first byte on D0-D7, as the
    // processor path and the page RAM (CopyData2BRAM) carry the image's words and as
    // the chip stores them: a page reaches the devices alike whichever way it comes.
    const u32 laneFlip = (m_param >> 8 & 7) == kWidthCodeX16 ? 1 : 0;
    for (u32 i = 0; i < bytes; ++i) {
        // The check comes before the store, so a load may end exactly at the ring's end without an
        // overrun. Only a further byte without wrap stops it.
        if (m_msAddr >= kSbRingBytes) {
            if ((m_msCtrl & kMsWrap) == 0) {
                ++m_stats.misuse.massStorageOverrun;
                break;
            }
            m_msAddr = 0;
        }
        u32& word = m_bram.words[m_msAddr >> 2];
        // From position 0, stream bytes 11 22 33 44 become word 0x11223344 on an 8-bit bus and
        // 0x22114433 on a 16-bit bus.
        const u32 shift = 24 - 8 * ((m_msAddr & 3) ^ laneFlip);
        word = (word & ~(0xFFu << shift)) | static_cast<u32>(data[i]) << shift;
        ++m_msAddr;
    }
    // A load that ends exactly at the ring's end never reaches the wrap inside the loop, so the
    // position is brought back to 0 here before the host reads it.
    if (m_msAddr >= kSbRingBytes && (m_msCtrl & kMsWrap) != 0) m_msAddr = 0;
    m_stats.massStorageBytes += bytes;
    m_msBusyLeft = m_msBusyReads;
    m_msError = m_msErrorInject & kMsErrors;
    // An injected error belongs to one load. Clearing it lets a retry by the host succeed.
    m_msErrorInject = 0;
}

}  // namespace sim::fpga
