#include "sim/board/Board.h"

#include <cstdio>

#include "sim/AddressMap.h"
#include "sim/SimClock.h"

namespace sim::board {

namespace {
// Memory controller: BRn at IMMR + 0x100 + 8n, ORn 4 bytes after it.
constexpr std::uint32_t kMemCtrlOffset = 0x100;
constexpr std::uint32_t kMemCtrlBytes = 8 * 8;
constexpr std::uint32_t kBrValid = 0x00000001u;
constexpr std::uint32_t kOrFpgaMask = 0xFFFF0000u;  // a 64 KiB window
constexpr std::uint32_t kScyShift = 4;
// Where a chip select points that is not the FPGA's (boot flash).
constexpr std::uint32_t kBootFlashBase = 0xFE000000u;
// One read of the free-running timer takes this long, so that a wait for its next
// tick ends without anything else advancing the clock.
constexpr std::uint64_t kTimerReadNs = 250;
// The id-9 register implements its low byte.
constexpr std::uint16_t kReg9Bits = 0x00FF;
}  // namespace

Board::Board(const BoardConfig& c) : m_immr(c.immr), m_regA(c.regA), m_fpgaVersion(c.fpgaVersion) {
    const std::uint32_t fpgaBr = addr::kBoardBase | kBrValid;
    const std::uint32_t fpgaOr = kOrFpgaMask | ((c.waitStates & 0xF) << kScyShift);
    const std::uint32_t otherBr = kBootFlashBase | kBrValid;
    const std::uint32_t otherOr = 0xFE000000u | (15u << kScyShift);
    switch (c.type) {
        case BoardType::CS3:
            m_br[0] = otherBr, m_or[0] = otherOr;
            m_br[3] = fpgaBr, m_or[3] = fpgaOr;
            break;
        case BoardType::CS0:
            m_br[0] = fpgaBr, m_or[0] = fpgaOr;
            m_br[3] = otherBr, m_or[3] = otherOr;
            break;
        case BoardType::Unknown:
            m_br[0] = otherBr, m_or[0] = otherOr;
            break;
    }
}

std::uint32_t* Board::MemCtrl(std::uint32_t a) {
    const std::uint32_t base = (m_immr & kImmrBaseMask) + kMemCtrlOffset;
    if (a < base || a >= base + kMemCtrlBytes || (a & 3) != 0) return nullptr;
    const std::uint32_t n = (a - base) / 8;
    return ((a - base) & 4) ? &m_or[n] : &m_br[n];
}

std::uint32_t Board::Stray(const char* what, std::uint32_t a, Width w) {
    ++m_stray;
    char text[80];
    std::snprintf(text, sizeof text, "%s%u at 0x%08X", what, 8u * static_cast<unsigned>(w), a);
    m_lastStray = text;
    return 0;
}

std::uint32_t Board::ReadReg(std::uint32_t a, Width w) {
    if (std::uint32_t* r = MemCtrl(a)) {
        if (w == Width::W32) return *r;
        return Stray("read", a, w);
    }
    switch (a) {
        case addr::kRegA:
            if (w == Width::W16) return m_regA;
            break;
        case addr::kRegB:
            if (w == Width::W16) return m_regB;
            break;
        case addr::kScopeReg:
            if (w == Width::W16) return m_scope;
            break;
        case addr::kOscCtrl:
            if (w == Width::W32) return m_oscCtrl;
            break;
        case addr::kFreqReg:
            if (w == Width::W32) return m_freq;
            if (w == Width::W16) return m_freq & 0xFFFF;
            break;
        case addr::kNandMode:
            if (w == Width::W16) return m_nandMode;
            break;
        case addr::kFpgaVersion:
            if (w == Width::W32) return m_fpgaVersion;
            break;
        case addr::kReg9:
            if (w == Width::W16) return m_reg9;
            if (w == Width::W8) return m_reg9 & 0xFF;
            break;
        case addr::kFreeRunTimer:
            if (w != Width::W16) break;
            SimClock::AdvanceNs(kTimerReadNs);
            return static_cast<std::uint16_t>(SimClock::NowUs());  // 1 MHz
        default:
            break;
    }
    return Stray("read", a, w);
}

void Board::WriteReg(std::uint32_t a, Width w, std::uint32_t v) {
    const auto v16 = static_cast<std::uint16_t>(v);
    if (std::uint32_t* r = MemCtrl(a)) {
        if (w == Width::W32)
            *r = v;
        else
            Stray("write", a, w);
        return;
    }
    switch (a) {
        case addr::kRegA:
            if (w == Width::W16) {
                m_regA = v16;
                return;
            }
            break;
        case addr::kRegB:
            if (w == Width::W16) {
                m_regB = v16;
                return;
            }
            break;
        case addr::kScopeReg:
            if (w == Width::W16) {
                m_scope = v16;
                return;
            }
            break;
        case addr::kOscCtrl:
            if (w == Width::W32) {
                m_oscCtrl = v;
                return;
            }
            break;
        case addr::kFreqReg:
            if (w == Width::W32) {
                m_freq = v;
                return;
            }
            if (w == Width::W16) {
                m_freq = (m_freq & 0xFFFF0000u) | v16;
                return;
            }
            break;
        case addr::kNandMode:
            if (w == Width::W16) {
                m_nandMode = v16;
                return;
            }
            break;
        case addr::kFpgaVersion:
            break;  // read-only
        case addr::kReg9:
            if (w == Width::W16) {
                m_reg9 = v16 & kReg9Bits;
                return;
            }
            if (w == Width::W8) {
                m_reg9 = static_cast<std::uint8_t>(v);
                return;
            }
            break;
        default:
            break;
    }
    Stray("write", a, w);
}

// The engine's accesses take the short way: one test and a jump into the engine; what
// the board serves itself, and strays, go out of line.
std::uint8_t Board::Read8(std::uint32_t a) {
    if (InEngine(a) && m_engine) return m_engine->Read8(a);
    return static_cast<std::uint8_t>(ReadSlow(a, Width::W8));
}
std::uint16_t Board::Read16(std::uint32_t a) {
    if (InEngine(a) && m_engine) return m_engine->Read16(a);
    return static_cast<std::uint16_t>(ReadSlow(a, Width::W16));
}
std::uint32_t Board::Read32(std::uint32_t a) {
    if (InEngine(a) && m_engine) return m_engine->Read32(a);
    return ReadSlow(a, Width::W32);
}
void Board::Write8(std::uint32_t a, std::uint8_t v) {
    if (InEngine(a) && m_engine) return m_engine->Write8(a, v);
    WriteSlow(a, Width::W8, v);
}
void Board::Write16(std::uint32_t a, std::uint16_t v) {
    if (InEngine(a) && m_engine) return m_engine->Write16(a, v);
    WriteSlow(a, Width::W16, v);
}
void Board::Write32(std::uint32_t a, std::uint32_t v) {
    if (InEngine(a) && m_engine) return m_engine->Write32(a, v);
    WriteSlow(a, Width::W32, v);
}

std::uint32_t Board::ReadSlow(std::uint32_t a, Width w) {
    if (InEngine(a)) return Stray("read", a, w);
    return ReadReg(a, w);
}
void Board::WriteSlow(std::uint32_t a, Width w, std::uint32_t v) {
    if (InEngine(a)) {
        Stray("write", a, w);
        return;
    }
    WriteReg(a, w, v);
}

}  // namespace sim::board
