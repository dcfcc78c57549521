#include "bbm/codec/Bch4Gf13.h"

#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "bbm/codec/BchGenerator.h"
#include "bbm/codec/GaloisField.h"

namespace {

// The dividers built so far, one per field polynomial (null for a polynomial that names
// no code): a module uses one or two of them.
struct DividerCache {
    std::mutex lock;
    std::vector<std::pair<u32, std::unique_ptr<Gf2PolyDivider>>> dividers;
};

}  // namespace

const Gf2PolyDivider* Bch4Gf13Divider(u32 fieldPoly) {
    static DividerCache cache;
    std::lock_guard<std::mutex> guard(cache.lock);
    for (const auto& [poly, divider] : cache.dividers)
        if (poly == fieldPoly) return divider.get();
    const std::vector<u8> generator =
        BchGeneratorPolynomial(GaloisField(kBch4Gf13FieldDegree, fieldPoly), kBch4Gf13T);
    std::unique_ptr<Gf2PolyDivider> divider;
    if (generator.size() == kBch4Gf13ParityBits + 1)
        divider = std::make_unique<Gf2PolyDivider>(generator);
    cache.dividers.emplace_back(fieldPoly, std::move(divider));
    return cache.dividers.back().second.get();
}

u64 Bch4Gf13Remainder(u32 fieldPoly, const u8* message, std::size_t len) {
    const Gf2PolyDivider* divider = Bch4Gf13Divider(fieldPoly);
    if (divider == nullptr) return 0;
    const std::size_t most = kBch4Gf13MaxMessageBits / 8;
    Gf2PolyDivider::Register r;
    divider->FeedMsbFirst(r, message, len < most ? len : most);
    u64 remainder = 0;
    for (unsigned j = 0; j < kBch4Gf13ParityBits; ++j)
        if (divider->Coefficient(r, j)) remainder |= u64{1} << j;
    return remainder;
}

u64 Bch4Gf13ReflectedRemainder(u32 fieldPoly, const u8* message, u32 bits) {
    const Gf2PolyDivider* divider = Bch4Gf13Divider(fieldPoly);
    if (divider == nullptr) return 0;
    Gf2PolyDivider::Register r;
    const u32 whole = bits / 8;
    const u32 rest = bits % 8;
    if (rest == 0) {
        divider->FeedLsbFirst(r, message, whole);
    } else {
        // Leading zero coefficients leave the remainder as it is: zeros in front of the
        // first bit bring the message to whole bytes.
        const u32 pad = 8 - rest;
        std::vector<u8> padded(whole + 1, 0);
        for (u32 k = 0; k < bits; ++k)
            if (message[k / 8] >> (k % 8) & 1u) {
                const u32 at = k + pad;
                padded[at / 8] = static_cast<u8>(padded[at / 8] | 1u << (at % 8));
            }
        divider->FeedLsbFirst(r, padded.data(), padded.size());
    }
    u64 reflected = 0;
    for (unsigned i = 0; i < kBch4Gf13ParityBits; ++i)
        if (divider->Coefficient(r, kBch4Gf13ParityBits - 1 - i)) reflected |= u64{1} << i;
    return reflected;
}
