// The simulated controller board as the module's register bus: the PowerPC memory
// controller (BR0-7/OR0-7 under IMMR), the socket registers A and B, oscillator
// control, frequency, NAND mode, FPGA version, scope pin, the id-9 register (low byte)
// and the controller's free-running 16-bit timer (1 MHz of simulated time), at
// the addresses of sim/AddressMap.h. Accesses from the engine base (0xFA800000) up
// go to the attached engine device. Anything else is counted as a stray access.
#pragma once

#include <cstdint>
#include <string>

#include "platform/hw/hw.h"
#include "sim/AddressMap.h"

namespace sim::board {

// How the FPGA is wired to the memory controller: the module detects it from BR3
// and BR0.
enum class BoardType {
    Unknown,  // neither BR3 nor BR0 in the FPGA range
    CS3,      // FPGA on chip select 3 (BR3/OR3)
    CS0,      // FPGA on chip select 0 (BR0/OR0)
};

struct BoardConfig {
    BoardType type = BoardType::CS3;
    std::uint32_t immr = 0xFF000000u | 0x0050u;  // low half: part and mask numbers
    std::uint32_t fpgaVersion = 0x0000F116u;     // accelerated engine
    std::uint32_t waitStates = 3;                // SCY field of the FPGA's option register
    std::uint16_t regA = 0xF000;                 // four sockets present
};

class Board : public hw::Bus {
  public:
    explicit Board(const BoardConfig& config = {});

    // The engine device behind the engine range; null leaves the range unmapped.
    void AttachEngine(hw::Bus* engine) { m_engine = engine; }
    hw::Bus* Engine() const { return m_engine; }

    std::uint8_t Read8(std::uint32_t addr) override;
    std::uint16_t Read16(std::uint32_t addr) override;
    std::uint32_t Read32(std::uint32_t addr) override;
    void Write8(std::uint32_t addr, std::uint8_t value) override;
    void Write16(std::uint32_t addr, std::uint16_t value) override;
    void Write32(std::uint32_t addr, std::uint32_t value) override;
    std::uint32_t ReadIMMR() override { return m_immr; }

    // Direct access for the host and the engine model (no bus cycle counted).
    std::uint16_t RegA() const { return m_regA; }
    void SetRegA(std::uint16_t v) { m_regA = v; }
    std::uint16_t RegB() const { return m_regB; }
    void SetRegB(std::uint16_t v) { m_regB = v; }
    // Bits 12-15 of register A: bit i = socket i takes part in the next bus cycles.
    std::uint16_t ActiveSocketBits() const { return static_cast<std::uint16_t>(m_regA >> 12); }
    std::uint32_t BR(unsigned n) const { return m_br[n]; }
    std::uint32_t OR(unsigned n) const { return m_or[n]; }
    void SetBR(unsigned n, std::uint32_t v) { m_br[n] = v; }
    void SetOR(unsigned n, std::uint32_t v) { m_or[n] = v; }
    std::uint32_t OscCtrl() const { return m_oscCtrl; }
    std::uint32_t FreqReg() const { return m_freq; }
    std::uint16_t NandMode() const { return m_nandMode; }
    std::uint16_t ScopeReg() const { return m_scope; }
    std::uint16_t Reg9() const { return m_reg9; }
    void SetFpgaVersion(std::uint32_t v) { m_fpgaVersion = v; }
    std::uint32_t FpgaVersion() const { return m_fpgaVersion; }

    // Accesses that hit no register (or a register at the wrong width).
    std::uint32_t StrayAccesses() const { return m_stray; }
    const std::string& LastStray() const { return m_lastStray; }

  private:
    enum class Width { W8 = 1, W16 = 2, W32 = 4 };
    static constexpr std::uint32_t kImmrBaseMask = 0xFFFF0000u;  // IMMR: map base
    // The engine range runs from the engine base up to the internal memory map. Inline:
    // every engine access crosses it.
    bool InEngine(std::uint32_t addr) const {
        return addr >= addr::kEngineBase && addr < (m_immr & kImmrBaseMask);
    }
    std::uint32_t* MemCtrl(std::uint32_t addr);
    // Out of line, so that the engine's accesses pay no stack frame for them.
    [[gnu::noinline]] std::uint32_t ReadSlow(std::uint32_t addr, Width w);
    [[gnu::noinline]] void WriteSlow(std::uint32_t addr, Width w, std::uint32_t v);
    std::uint32_t ReadReg(std::uint32_t addr, Width w);
    void WriteReg(std::uint32_t addr, Width w, std::uint32_t v);
    std::uint32_t Stray(const char* what, std::uint32_t addr, Width w);

    hw::Bus* m_engine = nullptr;
    std::uint32_t m_immr;
    std::uint32_t m_br[8] = {};
    std::uint32_t m_or[8] = {};
    std::uint16_t m_regA;
    std::uint16_t m_regB = 0;
    std::uint16_t m_scope = 0;
    std::uint32_t m_oscCtrl = 0x80000000u;  // oscillator off
    std::uint32_t m_freq = 0;
    std::uint16_t m_nandMode = 0;
    std::uint32_t m_fpgaVersion;
    std::uint16_t m_reg9 = 0;
    std::uint32_t m_stray = 0;
    std::string m_lastStray;
};

}  // namespace sim::board
