#include "bbm/codec/ControllerBch.h"

#include <vector>

#include "bbm/codec/BchGenerator.h"
#include "bbm/codec/GaloisField.h"
#include "bbm/codec/Gf2PolyDivider.h"

namespace {

constexpr unsigned kFieldDegree = 13;
constexpr unsigned kMaxMessageBytes = 524;

// Built on first use and kept: a divider depends only on field and t.
const Gf2PolyDivider& Divider(u32 poly, unsigned t) {
    static const Gf2PolyDivider bch4(
        BchGeneratorPolynomial(GaloisField(kFieldDegree, kBch4m13FieldPoly), 4));
    static const Gf2PolyDivider imx4(
        BchGeneratorPolynomial(GaloisField(kFieldDegree, kImx51FieldPoly), 4));
    static const Gf2PolyDivider imx8(
        BchGeneratorPolynomial(GaloisField(kFieldDegree, kImx51FieldPoly), 8));
    if (poly == kBch4m13FieldPoly) return bch4;
    return t == 4 ? imx4 : imx8;
}

}  // namespace

void Bch4m13Encode(const u8* data, u32 length, u8* code) {
    const Gf2PolyDivider& divider = Divider(kBch4m13FieldPoly, 4);
    Gf2PolyDivider::Register r;
    divider.FeedMsbFirst(r, data, length);
    u8 check[kBch4m13CodeBytes] = {};
    divider.ReadHighFirst(r, check);  // 7 bytes, the last one's low 4 bits 0
    for (u32 i = 0; i < kBch4m13CodeBytes; ++i) code[i] = check[i];
}

void Imx51BchEncode(const Imx51BchCode& code, const u8* message, u8* out) {
    const Gf2PolyDivider& divider = Divider(kImx51FieldPoly, code.t);
    // The message in the controller's bit order: each 16-bit unit's high byte first,
    // inverted.
    u8 stream[kMaxMessageBytes];
    const u32 bytes = code.messageBytes < kMaxMessageBytes ? code.messageBytes : kMaxMessageBytes;
    for (u32 i = 0; i + 1 < bytes; i += 2) {
        stream[i] = static_cast<u8>(~message[i + 1]);
        stream[i + 1] = static_cast<u8>(~message[i]);
    }
    Gf2PolyDivider::Register r;
    divider.FeedMsbFirst(r, stream, bytes);
    // Check bits highest first, inverted; the bits after x^0 are the one-bit padding.
    u8 check[Gf2PolyDivider::kMaxDegree / 8];
    divider.ReadHighFirst(r, check);
    const u32 checkBytes = divider.ParityBytes();
    u8 bits[Gf2PolyDivider::kMaxDegree / 8];
    for (u32 i = 0; i < code.codeBytes; ++i)
        bits[i] = i < checkBytes ? static_cast<u8>(~check[i]) : 0xFF;
    for (u32 i = 0; i + 1 < code.codeBytes; i += 2) {
        out[i] = bits[i + 1];
        out[i + 1] = bits[i];
    }
}
