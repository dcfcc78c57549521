// Table-driven CRC engine for every CRC on the device's structures.
//
// One engine serves all widths from 1 to 32 bits, reflected or not. A CRC is
// described by the usual parameter set: width, polynomial (normal form, the x^width
// term left out), initial register value, input and output reflection, final XOR.
// A reflected polynomial such as 0xEDB88320 is the bit reversal of its normal form
// (0x04C11DB7); ReflectBits converts between the two.
//
// The tables depend only on width, polynomial and input reflection and are built when
// the engine is constructed; engines are constexpr, so a constant engine costs nothing
// at start-up. Input is taken eight bytes a step ("slicing by 8"): table k gives the
// register's change from a byte followed by k zero bytes, so the eight bytes' changes
// are independent lookups XORed together. Long inputs go in groups of four 32-byte
// lanes sliced side by side, each from a register of its own (the first lane's is the
// running register, the others start from 0). By linearity the group's register is the
// XOR of the lanes' registers, each moved on by the zero bytes of the lanes after it;
// moving a register on by a fixed number of zero bytes is a linear map that four byte
// tables give. Four independent chains of lookups keep the processor's loads busy
// where one register's chain would leave it waiting. Bytes left over go a byte a step.
#pragma once

#include <array>
#include <cstddef>

#include "AlgorithmTypes.h"
#include "ByteOrder.h"

// The low `width` bits of v in reverse order.
constexpr u32 ReflectBits(u32 v, unsigned width) {
    u32 r = 0;
    for (unsigned i = 0; i < width; ++i) {
        r = (r << 1) | ((v >> i) & 1u);
    }
    return r;
}

struct CrcParams {
    unsigned width;  // 1 to 32
    u32 poly;        // normal form, bit i = coefficient of x^i
    u32 init;        // register value before the first byte (unreflected)
    bool refin;      // each input byte taken least significant bit first
    bool refout;     // register reflected before the final XOR
    u32 xorout;
};

class CrcEngine {
  public:
    constexpr explicit CrcEngine(const CrcParams& p)
        : m_p(p),
          m_mask(p.width >= 32 ? 0xFFFFFFFFu : ((1u << p.width) - 1u)),
          m_tables(),
          m_skips() {
        for (u32 i = 0; i < 256; ++i) {
            m_tables[0][i] = p.refin ? ReflectedEntry(i) : NormalEntry(i);
        }
        for (unsigned k = 1; k < kSlices; ++k) {
            for (u32 i = 0; i < 256; ++i) {
                const u32 prev = m_tables[k - 1][i];
                m_tables[k][i] = p.refin ? m_tables[0][prev & 0xFFu] ^ (prev >> 8)
                                         : m_tables[0][prev >> 24] ^ (prev << 8);
            }
        }
        BuildSkips();
    }

    constexpr const CrcParams& Params() const { return m_p; }

    // CRC of len bytes at data.
    constexpr u32 Compute(const u8* data, std::size_t len) const {
        return Finish(Update(Start(), data, len));
    }

    // Incremental form: Finish(Update(Update(Start(), a, n), b, m)) equals the CRC
    // of a followed by b. The register value is internal to the engine.
    constexpr u32 Start() const {
        return m_p.refin ? ReflectBits(m_p.init & m_mask, m_p.width)
                         : (m_p.init & m_mask) << Shift();
    }

    constexpr u32 Update(u32 reg, const u8* data, std::size_t len) const {
        return m_p.refin ? UpdateAs<true>(reg, data, len) : UpdateAs<false>(reg, data, len);
    }

    constexpr u32 Finish(u32 reg) const {
        // The register holds the CRC reflected when refin is set; reflect again
        // only when the output order differs from the input order.
        u32 crc = m_p.refin ? reg : reg >> Shift();
        if (m_p.refin != m_p.refout) {
            crc = ReflectBits(crc, m_p.width);
        }
        return (crc ^ m_p.xorout) & m_mask;
    }

  private:
    static constexpr unsigned kSlices = 8;
    static constexpr std::size_t kLaneBytes = 32;  // a multiple of kSlices
    static constexpr unsigned kLanes = 4;
    static constexpr std::size_t kGroupBytes = kLanes * kLaneBytes;
    using Table = std::array<u32, 256>;
    using Skip = std::array<Table, 4>;  // a linear map of the register, a table per byte

    constexpr u32 T(unsigned k, u32 index) const { return m_tables[k][index & 0xFFu]; }

    // Reflected: the register holds the CRC reflected, the first byte meets its low byte.
    // Otherwise it holds the CRC left-aligned, the first byte meets its high byte.
    template <bool Reflected>
    constexpr u32 ByteStep(u32 reg, u8 byte) const {
        return Reflected ? T(0, reg ^ byte) ^ (reg >> 8) : T(0, (reg >> 24) ^ byte) ^ (reg << 8);
    }

    template <bool Reflected>
    constexpr u32 Slice(u32 reg, const u8* data) const {
        if (Reflected) {
            const u32 a = reg ^ bo::GetLE32(data);
            const u32 b = bo::GetLE32(data + 4);
            return T(7, a) ^ T(6, a >> 8) ^ T(5, a >> 16) ^ T(4, a >> 24) ^ T(3, b) ^ T(2, b >> 8) ^
                   T(1, b >> 16) ^ T(0, b >> 24);
        }
        const u32 a = reg ^ bo::GetBE32(data);
        const u32 b = bo::GetBE32(data + 4);
        return T(7, a >> 24) ^ T(6, a >> 16) ^ T(5, a >> 8) ^ T(4, a) ^ T(3, b >> 24) ^
               T(2, b >> 16) ^ T(1, b >> 8) ^ T(0, b);
    }

    static constexpr u32 Apply(const Skip& m, u32 x) {
        return m[0][x & 0xFFu] ^ m[1][(x >> 8) & 0xFFu] ^ m[2][(x >> 16) & 0xFFu] ^ m[3][x >> 24];
    }

    template <bool Reflected>
    constexpr u32 Group(u32 reg, const u8* data) const {
        u32 lane[kLanes] = {reg};
        for (std::size_t i = 0; i < kLaneBytes; i += kSlices) {
            for (unsigned n = 0; n < kLanes; ++n) {
                lane[n] = Slice<Reflected>(lane[n], data + n * kLaneBytes + i);
            }
        }
        u32 out = lane[kLanes - 1];
        for (unsigned n = 0; n + 1 < kLanes; ++n) out ^= Apply(m_skips[kLanes - 2 - n], lane[n]);
        return out;
    }

    template <bool Reflected>
    constexpr u32 UpdateAs(u32 reg, const u8* data, std::size_t len) const {
        for (; len >= kGroupBytes; len -= kGroupBytes, data += kGroupBytes) {
            reg = Group<Reflected>(reg, data);
        }
        for (; len >= kSlices; len -= kSlices, data += kSlices) {
            reg = Slice<Reflected>(reg, data);
        }
        for (; len != 0; --len) {
            reg = ByteStep<Reflected>(reg, *data++);
        }
        return reg;
    }

    // The registers after 1 .. kLanes - 1 lanes of zero bytes, from each single bit; a
    // table entry is the XOR of its bits' images.
    constexpr void BuildSkips() {
        for (unsigned bit = 0; bit < 32; ++bit) {
            u32 reg = 1u << bit;
            for (unsigned n = 0; n + 1 < kLanes; ++n) {
                for (std::size_t i = 0; i < kLaneBytes; ++i) {
                    reg = m_p.refin ? ByteStep<true>(reg, 0) : ByteStep<false>(reg, 0);
                }
                for (u32 v = 0; v < 256; ++v) {
                    if ((v >> (bit % 8)) & 1u) m_skips[n][bit / 8][v] ^= reg;
                }
            }
        }
    }

    // Non-reflected register is kept left-aligned in 32 bits so that any width
    // shares the one byte step.
    constexpr unsigned Shift() const { return 32u - m_p.width; }

    constexpr u32 NormalEntry(u32 byte) const {
        const u32 poly = (m_p.poly & m_mask) << Shift();
        u32 r = byte << 24;
        for (int k = 0; k < 8; ++k) {
            r = (r & 0x80000000u) ? (r << 1) ^ poly : r << 1;
        }
        return r;
    }

    constexpr u32 ReflectedEntry(u32 byte) const {
        const u32 poly = ReflectBits(m_p.poly & m_mask, m_p.width);
        u32 r = byte;
        for (int k = 0; k < 8; ++k) {
            r = (r & 1u) ? (r >> 1) ^ poly : r >> 1;
        }
        return r;
    }

    CrcParams m_p;
    u32 m_mask;
    std::array<Table, kSlices> m_tables;
    std::array<Skip, kLanes - 1> m_skips;  // [n]: the register moved on by n + 1 lanes of zeros
};

// The two polynomial families that the on-flash formats name: the standard
// reflected CRC-32 (reflected polynomial 0xEDB88320) and the reflected CRC-16/CCITT
// (reflected polynomial 0x8408). Each format picks its own initial value and final
// XOR; these are the common ones.
inline constexpr u32 kCrc32Poly = 0x04C11DB7u;
inline constexpr u32 kCrc16CcittPoly = 0x1021u;

// Standard CRC-32: init and final XOR all ones.
inline constexpr CrcParams kCrc32Params{32, kCrc32Poly, 0xFFFFFFFFu, true, true, 0xFFFFFFFFu};
inline constexpr CrcEngine kCrc32{kCrc32Params};

// Reflected CRC-32 with an all-ones start and no final XOR (headers that store the
// raw register).
inline constexpr CrcEngine kCrc32NoFinalXor{CrcParams{32, kCrc32Poly, 0xFFFFFFFFu, true, true, 0}};

// Reflected CRC-16/CCITT, start 0xFFFF, no final XOR.
inline constexpr CrcEngine kCrc16CcittReflected{
    CrcParams{16, kCrc16CcittPoly, 0xFFFFu, true, true, 0}};

// MSB-first CRC-32, start all ones, no final XOR.
inline constexpr CrcEngine kCrc32MsbFirstNoFinalXor{
    CrcParams{32, kCrc32Poly, 0xFFFFFFFFu, false, false, 0}};

// The "shift-in" CRC-32 that some boot codes check over a page: the first four bytes,
// read big-endian and complemented, load the register, every further byte is shifted
// in behind them through the MSB-first table with no zero bytes appended, and the
// result is the complemented register. That is the MSB-first CRC-32 above of all but
// the last four bytes XORed with those four read big-endian, complemented; so the CRC
// of exactly four bytes is those bytes. Requires len >= 4.
constexpr u32 Crc32ShiftIn(const u8* data, std::size_t len) {
    return ~(kCrc32MsbFirstNoFinalXor.Compute(data, len - 4) ^ bo::GetBE32(data + len - 4));
}
