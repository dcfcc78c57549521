// Byte-order helpers: every multi-byte field of a record, signal or on-flash
// structure is written and read through these, one byte at a time, never by
// copying a struct or casting a pointer. They are constexpr, so constant blocks
// can be laid out with them at compile time.
#pragma once

#include <cstdint>

namespace bo {

constexpr void PutBE16(std::uint8_t* p, std::uint16_t v) {
    p[0] = static_cast<std::uint8_t>(v >> 8);
    p[1] = static_cast<std::uint8_t>(v);
}
constexpr void PutBE32(std::uint8_t* p, std::uint32_t v) {
    PutBE16(p, static_cast<std::uint16_t>(v >> 16));
    PutBE16(p + 2, static_cast<std::uint16_t>(v));
}
constexpr void PutBE64(std::uint8_t* p, std::uint64_t v) {
    PutBE32(p, static_cast<std::uint32_t>(v >> 32));
    PutBE32(p + 4, static_cast<std::uint32_t>(v));
}
constexpr std::uint16_t GetBE16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>((p[0] << 8) | p[1]);
}
constexpr std::uint32_t GetBE32(const std::uint8_t* p) {
    return (static_cast<std::uint32_t>(GetBE16(p)) << 16) | GetBE16(p + 2);
}
constexpr std::uint64_t GetBE64(const std::uint8_t* p) {
    return (static_cast<std::uint64_t>(GetBE32(p)) << 32) | GetBE32(p + 4);
}

constexpr void PutLE16(std::uint8_t* p, std::uint16_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}
constexpr void PutLE32(std::uint8_t* p, std::uint32_t v) {
    PutLE16(p, static_cast<std::uint16_t>(v));
    PutLE16(p + 2, static_cast<std::uint16_t>(v >> 16));
}
constexpr void PutLE64(std::uint8_t* p, std::uint64_t v) {
    PutLE32(p, static_cast<std::uint32_t>(v));
    PutLE32(p + 4, static_cast<std::uint32_t>(v >> 32));
}
constexpr std::uint16_t GetLE16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
constexpr std::uint32_t GetLE32(const std::uint8_t* p) {
    return GetLE16(p) | (static_cast<std::uint32_t>(GetLE16(p + 2)) << 16);
}
constexpr std::uint64_t GetLE64(const std::uint8_t* p) {
    return GetLE32(p) | (static_cast<std::uint64_t>(GetLE32(p + 4)) << 32);
}

// A 16-bit bus word with its two bytes exchanged.
constexpr std::uint16_t Swap16(std::uint16_t v) {
    return static_cast<std::uint16_t>((v << 8) | (v >> 8));
}

}  // namespace bo
