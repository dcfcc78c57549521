#include "bbm/codec/Bch4Gf13.h"

#include <memory>
#include <mutex>
#include <vector>

#include "bbm/codec/BchGenerator.h"
#include "bbm/codec/GaloisField.h"
#include "bbm/codec/Gf2PolyDivider.h"

namespace {

// The dividers built so far, one per field polynomial: a generator depends only on the
// field, and a module uses one or two of them.
struct DividerCache {
    std::mutex lock;
    std::vector<std::pair<u32, std::unique_ptr<Gf2PolyDivider>>> dividers;
};

const Gf2PolyDivider& Divider(u32 fieldPoly) {
    static DividerCache cache;
    std::lock_guard<std::mutex> guard(cache.lock);
    for (const auto& [poly, divider] : cache.dividers)
        if (poly == fieldPoly) return *divider;
    cache.dividers.emplace_back(fieldPoly,
                                std::make_unique<Gf2PolyDivider>(BchGeneratorPolynomial(
                                    GaloisField(kBch4Gf13FieldDegree, fieldPoly), kBch4Gf13T)));
    return *cache.dividers.back().second;
}

}  // namespace

u64 Bch4Gf13Remainder(u32 fieldPoly, const u8* message, std::size_t len) {
    const Gf2PolyDivider& divider = Divider(fieldPoly);
    const std::size_t most = kBch4Gf13MaxMessageBits / 8;
    Gf2PolyDivider::Register r;
    divider.FeedMsbFirst(r, message, len < most ? len : most);
    u64 remainder = 0;
    for (unsigned j = 0; j < divider.Degree() && j < 64; ++j)
        if (divider.Coefficient(r, j)) remainder |= u64{1} << j;
    return remainder;
}
