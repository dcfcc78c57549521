#include "bbm/codec/Monahans_BCH.h"

#include <vector>

#include "bbm/codec/Gf2PolyDivider.h"

BCH::BCH() : logTable(), g() {
    // Entry 32767 of the exponent table is 0, so the log of zero becomes kZero.
    for (int e = 0; e <= bch_detail::kFieldOrder; ++e) {
        logTable[exp2IntConversionTable[e]] = e;
    }
    // g = 1, then g = (alpha^r + x) * g for every root r; after step k, g has degree
    // k + 1.
    int product[kParityBits + 1];
    g[0] = 0;
    for (int i = 1; i <= kParityBits; ++i) {
        g[i] = kZero;
    }
    for (int k = 0; k < kParityBits; ++k) {
        const int a[2] = {root[k], 0};
        polyMult(a, 1, g, k, product);
        for (int i = 0; i <= k + 1; ++i) {
            g[i] = product[i];
        }
    }
    // The product of the minimal polynomials has coefficients 0 and 1 only: exponent
    // 0 becomes 1 and kZero becomes 0. Any other value would mean corrupt tables and
    // is left unchanged.
    for (int i = 0; i <= kParityBits; ++i) {
        if (g[i] == 0) {
            g[i] = 1;
        } else if (g[i] == kZero) {
            g[i] = 0;
        }
    }
}

int BCH::multiply(int a, int b) const {
    if (a == kZero || b == kZero) {
        return kZero;
    }
    return (a + b) % bch_detail::kFieldOrder;
}

int BCH::add(int a, int b) const {
    return logTable[exp2IntConversionTable[a] ^ exp2IntConversionTable[b]];
}

void BCH::polyMult(const int* a, int degA, const int* b, int degB, int* out) const {
    for (int i = 0; i <= degA + degB; ++i) {
        out[i] = kZero;
    }
    for (int i = 0; i <= degA; ++i) {
        for (int j = 0; j <= degB; ++j) {
            out[i + j] = add(out[i + j], multiply(a[i], b[j]));
        }
    }
}

void BCH::findRemainderGF2(const int* d, int degD, const int* gen, int degG, int* rem) const {
    for (int i = 0; i < degG; ++i) {
        rem[i] = 0;
    }
    if (degD < degG) {
        for (int i = 0; i <= degD; ++i) {
            rem[i] = d[i];
        }
        return;
    }
    for (int i = 0; i < degG; ++i) {
        rem[i] = d[degD - degG + 1 + i];
    }
    for (int k = degD - degG; k >= 0; --k) {
        const int b = rem[degG - 1];
        for (int i = degG - 1; i >= 1; --i) {
            rem[i] = gen[i] != 0 ? (rem[i - 1] + b) % 2 : rem[i - 1];
        }
        rem[0] = (b + d[k]) % 2;
    }
}

void BCH::encode(int* msg, int* parity) const {
    for (int i = 0; i < kParityBits; ++i) {
        msg[i] = 0;
    }
    findRemainderGF2(msg, kCodeBits - 1, g, kParityBits, parity);
}

namespace {

// The generator's tables and the byte-wise divider over it, built together on the
// first call and kept for the life of the module.
struct BootRomEncoder {
    BCH bch;
    Gf2PolyDivider divider;

    BootRomEncoder() : bch(), divider(std::vector<u8>(bch.g, bch.g + BCH::kParityBits + 1)) {}
};

const Gf2PolyDivider& BootRomDivider() {
    static const BootRomEncoder encoder;
    return encoder.divider;
}

}  // namespace

void CalBootRomEcc(const unsigned char* data, unsigned char* ecc) {
    const Gf2PolyDivider& divider = BootRomDivider();
    Gf2PolyDivider::Register r;
    divider.FeedLsbFirst(r, data, BCH::kDataBytes);
    divider.ReadLowFirst(r, ecc);
}
