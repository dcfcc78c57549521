// The simulated programmer's bus address map. The module never sees these
// constants: it gets every address from the host (HwAddrGet, the port getters) or,
// for the memory controller, from IMMR, and the few absolute engine addresses it
// knows itself. sim/board, sim/fpga and sim/host share this one map.
#pragma once

#include <cstdint>

namespace sim::addr {

// PowerPC MPC8xx internal memory map (IMMR) and its memory-controller registers.
constexpr std::uint32_t kImmrBase = 0xFF000000u;
constexpr std::uint32_t kBR0 = kImmrBase + 0x100;
constexpr std::uint32_t kOR0 = kImmrBase + 0x104;
constexpr std::uint32_t kBR3 = kImmrBase + 0x118;
constexpr std::uint32_t kOR3 = kImmrBase + 0x11C;

// Controller-board registers (FPGA on chip select 3 at 0xFA400000).
constexpr std::uint32_t kBoardBase = 0xFA400000u;
constexpr std::uint32_t kRegA = kBoardBase + 0x00;        // host id 6, u16
constexpr std::uint32_t kRegB = kBoardBase + 0x02;        // host id 5, u16
constexpr std::uint32_t kScopeReg = kBoardBase + 0x0C;    // reg A with low half 0x000C, u16
// Oscillator control, host id 8, u32: bit 31 set = oscillator off (LM_Phapi); bits 0-7
// adapter set-up of the listed adapters (bits 0-5 set, 6-7 cleared by the driver's pin
// set-up, bit 6 the data-pin drive strobe of SetDataPins).
constexpr std::uint32_t kOscCtrl = kBoardBase + 0x10;
// Frequency register, host id 21, u32: bits 16-23 frequency code (LM_Phapi, u32 access).
// A u16 access reaches bits 0-15, the OE/WE strobe set-up of the driver's InitPins
// (0x0800 OE on pin 187, 0x0100 WE on pin 186), so the pin set-up never touches the
// frequency code.
constexpr std::uint32_t kFreqReg = kBoardBase + 0x14;
constexpr std::uint32_t kNandMode = kBoardBase + 0x18;    // host id 26, u16
constexpr std::uint32_t kFpgaVersion = kBoardBase + 0x1C; // host id 12, u32
// Host id 9, u16 access with 8 bits implemented (bits 8-15 read 0): bits 0-1 select the
// listed adapters' strobe routing (cleared by their pin set-up). The driver's register
// self-test writes and reads it back as a byte.
constexpr std::uint32_t kReg9 = kBoardBase + 0x20;
// The controller's 16-bit free-running timer (1 MHz), read by the engine driver's waits.
constexpr std::uint32_t kFreeRunTimer = 0xFA20099Cu;

// NAND engine. E = NAND control register address with its low 16 bits cleared.
constexpr std::uint32_t kEngineBase = 0xFA800000u;
constexpr std::uint32_t kNandCtrl = kEngineBase + 0x00;      // host id 4, u32
constexpr std::uint32_t kSktAddr0 = kEngineBase + 0x10;      // host ids 0-3, u16, 2 apart
constexpr std::uint32_t kReadBack0 = kEngineBase + 0x20;     // host ids 13-16, u16, 2 apart
constexpr std::uint32_t kAddrSource = kEngineBase + 0x30;    // host id 7, u16
constexpr std::uint32_t kGangPort = kEngineBase + 0x40;      // GangSktBaseAddr, u16
constexpr std::uint32_t kSinglePort = kEngineBase + 0x44;    // SingleSktBaseAddr, u16
constexpr std::uint32_t kCompareData = kEngineBase + 0x48;   // CompareDataAddr, u16
constexpr std::uint32_t kCompareMask = kEngineBase + 0x4C;   // CompareMaskAddr, u16
// Engine registers at fixed offsets from E (sequencer, page RAMs, bit-error records,
// mass storage) are laid out by the engine model itself (sim/fpga/FpgaEngine.h), as the
// driver expects them.

}  // namespace sim::addr
