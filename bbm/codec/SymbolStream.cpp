#include "bbm/codec/SymbolStream.h"

void UnpackSymbolsLsbFirst(const u8* bytes, std::size_t byteCount, unsigned width, u16* symbols,
                           std::size_t count) {
    const u32 mask = (1u << width) - 1u;
    u32 acc = 0;        // pending stream bits, oldest at bit 0
    unsigned have = 0;  // number of pending bits
    std::size_t next = 0;
    for (std::size_t j = 0; j < count; ++j) {
        while (have < width) {
            const u32 b = next < byteCount ? bytes[next] : 0u;
            ++next;
            acc |= b << have;
            have += 8;
        }
        symbols[j] = static_cast<u16>(acc & mask);
        acc >>= width;
        have -= width;
    }
}

void PackSymbolsLsbFirst(const u16* symbols, std::size_t count, unsigned width, u8* bytes,
                         std::size_t byteCount) {
    const u32 mask = (1u << width) - 1u;
    u32 acc = 0;
    unsigned have = 0;
    std::size_t next = 0;
    for (std::size_t out = 0; out < byteCount; ++out) {
        while (have < 8 && next < count) {
            acc |= (symbols[next] & mask) << have;
            ++next;
            have += width;
        }
        bytes[out] = static_cast<u8>(acc);
        acc >>= 8;
        have = have >= 8 ? have - 8 : 0;
    }
}
