#include "bbm/codec/BchGenerator.h"

std::vector<u32> BchGeneratorRoots(const GaloisField& field, unsigned t) {
    const u32 n = field.Order();
    std::vector<u8> isRoot(n, 0);
    for (u32 i = 1; i <= 2u * t && i < n; ++i) {
        u32 r = i;
        do {
            isRoot[r] = 1;
            r = (2u * r) % n;
        } while (r != i);
    }
    std::vector<u32> roots;
    for (u32 r = 0; r < n; ++r) {
        if (isRoot[r]) {
            roots.push_back(r);
        }
    }
    return roots;
}

std::vector<u8> BchGeneratorPolynomial(const GaloisField& field, unsigned t) {
    if (!field.IsPrimitive() || 2u * t >= field.Order()) {
        return {};
    }
    const std::vector<u32> g = field.PolyFromRoots(BchGeneratorRoots(field, t));
    std::vector<u8> bits(g.size());
    for (std::size_t i = 0; i < g.size(); ++i) {
        if (g[i] > 1) {
            return {};  // conjugate roots missing: cannot happen for a full coset union
        }
        bits[i] = static_cast<u8>(g[i]);
    }
    return bits;
}
