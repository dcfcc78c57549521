#include "bbm/codec/Bch4Gf13.h"

#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "bbm/codec/BchGenerator.h"
#include "bbm/codec/GaloisField.h"

const Gf2PolyDivider* Bch4Gf13Divider(u32 fieldPoly) {
    static std::mutex lock;
    static std::map<u32, std::unique_ptr<Gf2PolyDivider>> dividers;
    const std::lock_guard<std::mutex> hold(lock);
    auto it = dividers.find(fieldPoly);
    if (it == dividers.end()) {
        const std::vector<u8> g =
            BchGeneratorPolynomial(GaloisField(kBch4Gf13FieldDegree, fieldPoly), kBch4Gf13T);
        std::unique_ptr<Gf2PolyDivider> divider;
        if (g.size() == kBch4Gf13ParityBits + 1) divider = std::make_unique<Gf2PolyDivider>(g);
        it = dividers.emplace(fieldPoly, std::move(divider)).first;
    }
    return it->second.get();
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
