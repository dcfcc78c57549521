#include "bbm/codec/SectorBch8.h"

#include "bbm/codec/BchGenerator.h"
#include "bbm/codec/GaloisField.h"
#include "bbm/codec/Gf2PolyDivider.h"

namespace {

// Built on the first call and kept for the life of the module: the generator only
// depends on the field and t.
const Gf2PolyDivider& SectorDivider() {
    static const Gf2PolyDivider divider(BchGeneratorPolynomial(
        GaloisField(kSectorBch8Params.fieldDegree, kSectorBch8FieldPoly), kSectorBch8Params.t));
    return divider;
}

}  // namespace

void bch_compute_checks(const u8* data, u8* checks) {
    bch_compute_checks_len(data, kSectorBch8Params.dataBytes, checks);
}

void bch_compute_checks_len(const u8* data, u32 len, u8* checks) {
    const Gf2PolyDivider& divider = SectorDivider();
    Gf2PolyDivider::Register r;
    divider.FeedMsbFirst(r, data, len < kSectorBch8MaxMessageBytes ? len : kSectorBch8MaxMessageBytes);
    divider.ReadHighFirst(r, checks);
}
