#include "bbm/codec/ImxNfcHamming.h"

#include "bbm/codec/HammingEcc.h"

namespace {

constexpr u32 kSpareCodedBytes = 3;  // what the 10-bit code covers: the signature's start

constexpr u32 kSectorBytes = 512;
constexpr u32 kSectorAddressBits = 9;
constexpr u32 kSpareAddressBits = 2;

// HammingParityPairs gives the byte-index pairs from bit 0 up, then the columns; the
// controller takes byte-index bit 0 last.
int ImxHamming(const u8* data, u32 bytes, u32 addressBits) {
    const u32 width = 2 * (addressBits + 3);
    const u32 mask = (1u << width) - 1;
    const u32 code = ~HammingParityPairs(data, bytes, addressBits) & mask;
    return static_cast<int>((code >> 2) | (code & 3u) << (width - 2));
}

}  // namespace

int make_ecc_512byte(const u8* data) {
    return ImxHamming(data, kSectorBytes, kSectorAddressBits);
}

int make_ecc_3byte(const u8* data) {
    return ImxHamming(data, kSpareCodedBytes, kSpareAddressBits);
}

void parity_code(char byte, int bits[9]) {
    const u32 v = static_cast<u8>(byte);
    bits[8] = 0;
    for (u32 i = 0; i < 8; ++i) {
        bits[i] = static_cast<int>((v >> i) & 1u);
        bits[8] ^= bits[i];
    }
}
