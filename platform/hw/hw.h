// The register bus. Module code reaches every register by its 32-bit bus address
// through these functions, never through a pointer cast. On the target they are plain
// volatile accesses; here one indirect call into the bus the stand-ins install.
#pragma once

#include <cstdint>

namespace hw {

class Bus {
public:
    virtual ~Bus() = default;
    virtual std::uint8_t Read8(std::uint32_t addr) = 0;
    virtual std::uint16_t Read16(std::uint32_t addr) = 0;
    virtual std::uint32_t Read32(std::uint32_t addr) = 0;
    virtual void Write8(std::uint32_t addr, std::uint8_t value) = 0;
    virtual void Write16(std::uint32_t addr, std::uint16_t value) = 0;
    virtual void Write32(std::uint32_t addr, std::uint32_t value) = 0;
    // Special-purpose register 638 (IMMR): internal memory map base in the high 16 bits.
    virtual std::uint32_t ReadIMMR() = 0;
};

// The bus in force; installed by the platform (here: sim/board). Never null while the
// module runs.
extern Bus* g_bus;
void SetBus(Bus* bus);

inline std::uint8_t Read8(std::uint32_t a) { return g_bus->Read8(a); }
inline std::uint16_t Read16(std::uint32_t a) { return g_bus->Read16(a); }
inline std::uint32_t Read32(std::uint32_t a) { return g_bus->Read32(a); }
inline void Write8(std::uint32_t a, std::uint8_t v) { g_bus->Write8(a, v); }
inline void Write16(std::uint32_t a, std::uint16_t v) { g_bus->Write16(a, v); }
inline void Write32(std::uint32_t a, std::uint32_t v) { g_bus->Write32(a, v); }
inline std::uint32_t ReadIMMR() { return g_bus->ReadIMMR(); }

}  // namespace hw
