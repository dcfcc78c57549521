// The i.MX NFC Hamming code as its definition reads, bit by bit: each pair holds the
// parity (starting at 1) of the input bits whose selector bit is 0, then of those
// whose selector bit is 1; selectors in result order.
#pragma once

#include <cstring>
#include <vector>

#include "AlgorithmTypes.h"

namespace imxref {

struct Selector {
    bool column;  // bit of the bit's position in its byte, else of the byte's index
    u32 bit;
};

inline u32 Reference(const u8* d, u32 bytes, const std::vector<Selector>& order) {
    std::vector<u32> parity(2 * order.size(), 1);
    for (u32 i = 0; i < bytes; ++i)
        for (u32 c = 0; c < 8; ++c) {
            if (!((d[i] >> c) & 1)) continue;
            for (size_t p = 0; p < order.size(); ++p) {
                const u32 pos = order[p].column ? c : i;
                parity[2 * p + ((pos >> order[p].bit) & 1)] ^= 1;
            }
        }
    u32 out = 0;
    for (size_t k = 0; k < parity.size(); ++k) out |= parity[k] << k;
    return out;
}

inline u32 Reference512(const u8* d) {
    std::vector<Selector> order;
    for (u32 k = 1; k <= 8; ++k) order.push_back({false, k});
    for (u32 k = 0; k < 3; ++k) order.push_back({true, k});
    order.push_back({false, 0});
    return Reference(d, 512, order);
}

inline u32 Reference3(const u8* d) {
    return Reference(d, 3, {{false, 1}, {true, 0}, {true, 1}, {true, 2}, {false, 0}});
}

// The table page as the controller's format has it, from the image's page: table
// bytes 0-511 erased and each bad block's pair cleared, `header` (six bytes, null =
// the image's) at 512, the 512-byte code at 518-520 and the spare code at 521-522.
inline std::vector<u8> ExpectedTable(std::vector<u8> page, const char* header,
                                     const std::vector<u32>& bad) {
    std::memset(page.data(), 0xFF, 512);
    if (header != nullptr) std::memcpy(&page[512], header, 6);
    for (u32 b : bad) page[b / 4] &= static_cast<u8>(~(3u << (2 * (b % 4))));
    const u32 e = Reference512(page.data());
    const u32 s = Reference3(&page[512]);
    page[518] = static_cast<u8>(e);
    page[519] = static_cast<u8>(e >> 8);
    page[520] = static_cast<u8>(e >> 16);
    page[521] = static_cast<u8>(s);
    page[522] = static_cast<u8>(s >> 8);
    return page;
}

constexpr char kMainHeader[] = "Bbt0\x01\xFF";
constexpr char kMirrorHeader[] = "1tbB\x01\xFF";

}  // namespace imxref
