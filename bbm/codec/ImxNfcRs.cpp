#include "bbm/codec/ImxNfcRs.h"

#include "bbm/codec/GaloisField.h"
#include "bbm/codec/ReedSolomon.h"
#include "bbm/codec/SymbolStream.h"

namespace {

constexpr unsigned kFieldBits = 9;
constexpr u32 kFieldPoly = 0x211;  // x^9 + x^4 + 1
constexpr unsigned kParitySymbols = 8;
constexpr unsigned kDataBytes = 512;
constexpr unsigned kMessageBytes = kDataBytes + kImxNfcRsSpareCovered;  // 519
// 519 bytes are 4152 bits: 461 full symbols and a last one whose upper six bits are
// the controller's pad bits (ones on the device, zeros after inversion).
constexpr unsigned kMessageSymbols = 462;

const ReedSolomonEncoder& Encoder() {
    static const ReedSolomonEncoder encoder = [] {
        const GaloisField field(kFieldBits, kFieldPoly);
        return ReedSolomonEncoder(field,
                                  ReedSolomonEncoder::RootsGenerator(field, 1, kParitySymbols));
    }();
    return encoder;
}

}  // namespace

void ImxNfcRsEcc(const u8* main, const u8* spare, u8* ecc) {
    u8 message[kMessageBytes];
    for (unsigned i = 0; i < kDataBytes; ++i) {
        message[i] = static_cast<u8>(~main[i]);
    }
    for (unsigned i = 0; i < kImxNfcRsSpareCovered; ++i) {
        message[kDataBytes + i] = static_cast<u8>(~spare[i]);
    }
    u16 symbols[kMessageSymbols];
    UnpackSymbolsLsbFirst(message, kMessageBytes, kFieldBits, symbols, kMessageSymbols);

    u16 parity[kParitySymbols];
    Encoder().Encode(symbols, kMessageSymbols, parity);

    // The controller stores the highest-degree parity symbol first.
    u16 stored[kParitySymbols];
    for (unsigned i = 0; i < kParitySymbols; ++i) {
        stored[i] = parity[kParitySymbols - 1 - i];
    }
    PackSymbolsLsbFirst(stored, kParitySymbols, kFieldBits, ecc, kImxNfcRsEccBytes);
    for (unsigned i = 0; i < kImxNfcRsEccBytes; ++i) {
        ecc[i] = static_cast<u8>(~ecc[i]);
    }
}

void ImxNfcRsSectorEcc(const u8* page, u8* ecc, u32 offset) {
    const u8* sector = page + offset;
    ImxNfcRsEcc(sector, sector + kDataBytes, ecc);
}
