#include "bbm/codec/Bch4Gf14.h"

#include <vector>

#include "bbm/codec/BchGenerator.h"
#include "bbm/codec/GaloisField.h"
#include "bbm/codec/Gf2PolyDivider.h"

namespace {

// Built on first use: the generator depends only on the field and t.
const Gf2PolyDivider& Divider() {
    static const Gf2PolyDivider divider(
        BchGeneratorPolynomial(GaloisField(kBch4Gf14FieldDegree, kBch4Gf14FieldPoly), kBch4Gf14T));
    return divider;
}

}  // namespace

void Bch4Gf14Parity(const u8* message, std::size_t len, u8* parity) {
    const Gf2PolyDivider& divider = Divider();
    Gf2PolyDivider::Register r;
    divider.FeedMsbFirst(r, message, len);
    divider.ReadHighFirst(r, parity);
}
