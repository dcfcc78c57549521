#include "bbm/codec/RsGf1024.h"

const GaloisField& Gf1024() {
    static const GaloisField field(kGf1024Degree, kGf1024Poly);
    return field;
}

const ReedSolomonEncoder& Rs8Gf1024() {
    static const ReedSolomonEncoder encoder(
        Gf1024(), ReedSolomonEncoder::RootsGenerator(Gf1024(), 1, kRs8Gf1024Parity));
    return encoder;
}
