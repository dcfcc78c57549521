// The XSR control-block layouts written down from their format, for the tests to
// compare with what the devices receive: the partition control page, the map page,
// the partition table page, the spare bytes and the pages assembled from 512-byte
// sectors; and the 512-byte Hamming code computed bit by bit from its definition.
#pragma once

#include <array>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "AlgorithmTypes.h"

namespace xsrref {

using Bytes = std::vector<u8>;
constexpr u32 kSector = 512;

// The 512-byte code: LPk1/LPk0 = parity of the data bits whose byte address has bit k
// set/clear (k = 0..8), CPj1/CPj0 likewise over the bit index (j = 0..2); byte 0 holds
// LP31 LP30 LP21 LP20 LP11 LP10 LP01 LP00 from bit 7 down, byte 1 LP71..LP40, byte 2
// CP21 CP20 CP11 CP10 CP01 CP00 LP81 LP80. Every bit complemented with invert.
inline std::array<u8, 3> Hamming(const u8* data, bool invert) {
    u32 lp[9][2] = {};
    u32 cp[3][2] = {};
    for (u32 a = 0; a < kSector; ++a)
        for (u32 b = 0; b < 8; ++b) {
            const u32 bit = (data[a] >> b) & 1;
            for (u32 k = 0; k < 9; ++k) lp[k][(a >> k) & 1] ^= bit;
            for (u32 j = 0; j < 3; ++j) cp[j][(b >> j) & 1] ^= bit;
        }
    std::array<u8, 3> c{};
    for (u32 k = 0; k < 4; ++k) {
        c[0] = static_cast<u8>(c[0] | lp[k][1] << (2 * k + 1) | lp[k][0] << (2 * k));
        c[1] = static_cast<u8>(c[1] | lp[k + 4][1] << (2 * k + 1) | lp[k + 4][0] << (2 * k));
    }
    c[2] = static_cast<u8>(lp[8][1] << 1 | lp[8][0]);
    for (u32 j = 0; j < 3; ++j)
        c[2] = static_cast<u8>(c[2] | cp[j][1] << (2 * j + 3) | cp[j][0] << (2 * j + 2));
    if (invert)
        for (u8& x : c) x = static_cast<u8>(~x);
    return c;
}

inline void Le16(u8* p, u32 v) {
    p[0] = static_cast<u8>(v);
    p[1] = static_cast<u8>(v >> 8);
}
inline void Le32(u8* p, u32 v) {
    Le16(p, v);
    Le16(p + 2, v >> 16);
}

// Main bytes of one page (0xFF-filled) and the spare bytes behind them.
struct Page {
    Bytes bytes;
    u32 main;
    Page(u32 mainBytes, u32 spareBytes) : bytes(mainBytes + spareBytes, 0xFF), main(mainBytes) {}
    u8* Spare() { return bytes.data() + main; }
};

// "ULOCKPCH"/"LOCKPCHD", version 1, the control block, eight zero bytes.
inline void PcbPage(Page& p, const char* sig, u32 block) {
    std::memcpy(p.bytes.data(), sig, 8);
    Le16(&p.bytes[8], 1);
    Le16(&p.bytes[10], block);
    std::memset(&p.bytes[12], 0, 8);
}

// Map entries {bad block, replacement - RBA start}; every sector of `sectors` starts
// with FE FC 01 00 and holds up to 127 entries.
inline void MapPage(Page& p, const std::vector<std::pair<u32, u32>>& entries, u32 sectors) {
    for (u32 k = 0; k < sectors; ++k) {
        const u8 h[] = {0xFE, 0xFC, 0x01, 0x00};
        std::memcpy(&p.bytes[k * kSector], h, 4);
    }
    for (std::size_t n = 0; n < entries.size(); ++n) {
        u8* at = &p.bytes[(n / 127) * kSector + 4 + (n % 127) * 4];
        Le16(at, entries[n].first);
        Le16(at + 2, entries[n].second);
    }
}

struct PartitionEntry {
    u32 id, attribute, start, length;
};

// An 8-byte signature, version 0x00011000, the count, the 16-byte records.
inline void PartitionPage(Page& p, const u8* sig8, const std::vector<PartitionEntry>& parts) {
    std::memcpy(p.bytes.data(), sig8, 8);
    Le32(&p.bytes[8], 0x00011000);
    Le32(&p.bytes[12], static_cast<u32>(parts.size()));
    for (std::size_t i = 0; i < parts.size(); ++i) {
        u8* r = &p.bytes[16 + 16 * i];
        Le32(r, parts[i].id);
        Le32(r + 4, parts[i].attribute);
        Le32(r + 8, parts[i].start);
        Le32(r + 12, parts[i].length);
    }
}

// Small-page spare (16 bytes): an optional 24-bit little-endian page address, then
// FE FF FF, the code of the first 512 bytes, 00 00.
inline void SmallSpare(Page& p, bool addressed, u32 address) {
    u8* s = p.Spare();
    if (addressed) {
        s[0] = static_cast<u8>(address);
        s[1] = static_cast<u8>(address >> 8);
        s[2] = static_cast<u8>(address >> 16);
        s += 3;
    }
    const auto e = Hamming(p.bytes.data(), false);
    const u8 seq[] = {0xFE, 0xFF, 0xFF, e[0], e[1], e[2], 0x00, 0x00};
    std::memcpy(s, seq, sizeof seq);
}

// Large-page spare: 0xFF but byte 5 = 0xFE; with the page code, bytes 8-10 the code of
// its first 512 bytes and byte 11 = 0.
inline void LargeSpare(Page& p, bool withCode) {
    p.Spare()[5] = 0xFE;
    if (!withCode) return;
    const auto e = Hamming(p.bytes.data(), false);
    std::memcpy(p.Spare() + 8, e.data(), 3);
    p.Spare()[11] = 0x00;
}

// A page of four 512-byte sectors: sectors 0 and 1 from `first`, 2 and 3 from
// `second` (each its first 512 bytes at the offset given); every 16-byte spare group
// the first source's first 16 spare bytes, with (ecc) bytes 8-10 the inverted code of
// the group's sector.
inline Bytes Assembled(const Page& first, u32 firstAt, const Page* second, u32 secondAt, bool ecc) {
    Bytes out(first.bytes.size(), 0xFF);
    const u32 main = first.main;
    for (u32 k = 0; k < 4 && (k + 1) * kSector <= main; ++k) {
        const u8* src = k < 2               ? &first.bytes[firstAt]
                        : second != nullptr ? &second->bytes[secondAt]
                                            : nullptr;
        if (src != nullptr) std::memcpy(&out[k * kSector], src, kSector);
    }
    for (u32 g = 0; g < 4 && main + (g + 1) * 16 <= out.size(); ++g) {
        std::memcpy(&out[main + 16 * g], &first.bytes[main], 16);
        if (ecc) {
            const auto e = Hamming(&out[g * kSector], true);
            std::memcpy(&out[main + 16 * g + 8], e.data(), 3);
        }
    }
    return out;
}

inline Bytes Blank(u32 bytes) {
    return Bytes(bytes, 0xFF);
}

// A page from four 512-byte main sources and four 16-byte spare sources (null = 0xFF);
// sectors and groups beyond the page are left out.
inline Bytes FromSectors(u32 mainBytes, u32 spareBytes, std::array<const u8*, 4> main,
                         std::array<const u8*, 4> spare) {
    Bytes out(mainBytes + spareBytes, 0xFF);
    for (u32 k = 0; k < 4 && (k + 1) * kSector <= mainBytes; ++k)
        if (main[k] != nullptr) std::memcpy(&out[k * kSector], main[k], kSector);
    for (u32 g = 0; g < 4 && (g + 1) * 16 <= spareBytes; ++g)
        if (spare[g] != nullptr) std::memcpy(&out[mainBytes + 16 * g], spare[g], 16);
    return out;
}

// The bytes of every 16-bit bus word exchanged.
inline void SwapPairs(Bytes& b) {
    for (std::size_t i = 0; i + 1 < b.size(); i += 2) std::swap(b[i], b[i + 1]);
}

}  // namespace xsrref
