#include "bbm/codec/Gf1024Rs.h"

#include "bbm/codec/GaloisField.h"
#include "bbm/codec/SymbolStream.h"

namespace {
constexpr u32 kMaxSymbols = 1023 - kGf1024RsParitySymbols;
}

const ReedSolomonEncoder& Gf1024RsEncoder() {
    static const ReedSolomonEncoder encoder = [] {
        const GaloisField field(kGf1024FieldBits, kGf1024FieldPoly);
        return ReedSolomonEncoder(
            field, ReedSolomonEncoder::RootsGenerator(field, 1, kGf1024RsParitySymbols));
    }();
    return encoder;
}

const ReedSolomonEncoder& Gf1024Rs6Encoder() {
    static const ReedSolomonEncoder encoder = [] {
        const GaloisField field(kGf1024FieldBits, kGf1024FieldPoly);
        return ReedSolomonEncoder(field, ReedSolomonEncoder::RootsGenerator(
                                             field, kGf1024Rs6FirstRoot, kGf1024Rs6ParitySymbols));
    }();
    return encoder;
}

void Gf1024RsParityBytes(const u8* data, u32 count, u8* parity) {
    u16 symbols[kMaxSymbols];
    const u32 n = count < kMaxSymbols ? count : kMaxSymbols;
    for (u32 i = 0; i < n; ++i) symbols[i] = data[i];
    u16 p[kGf1024RsParitySymbols];
    Gf1024RsEncoder().Encode(symbols, n, p);
    PackSymbolsLsbFirst(p, kGf1024RsParitySymbols, kGf1024FieldBits, parity, kGf1024RsParityBytes);
}
