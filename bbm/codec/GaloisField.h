// Arithmetic in GF(2^m), 2 <= m <= 16, for the Reed-Solomon and BCH codes.
//
// Elements are m-bit integers (bit i = coefficient of alpha^i, alpha = x). The field
// is given by a primitive polynomial written with its x^m term (0x211 for
// x^9 + x^4 + 1). The power and logarithm tables are built once by the constructor.
#pragma once

#include <vector>

#include "AlgorithmTypes.h"

class GaloisField {
  public:
    // poly must be primitive of degree m; IsPrimitive() tells whether it was.
    GaloisField(unsigned m, u32 poly);

    unsigned Degree() const { return m_m; }
    u32 Poly() const { return m_poly; }
    // Number of non-zero elements, 2^m - 1: the exponents of alpha are taken mod this.
    u32 Order() const { return m_n; }
    bool IsPrimitive() const { return m_primitive; }

    // alpha^e for any e >= 0.
    u32 Exp(u32 e) const { return m_exp[e % m_n]; }
    // The e in 0 .. Order() - 1 with alpha^e = v; v must not be 0.
    u32 Log(u32 v) const { return m_log[v & m_n]; }
    u32 Multiply(u32 a, u32 b) const {
        a &= m_n;
        b &= m_n;
        if (a == 0 || b == 0) {
            return 0;
        }
        // The power table holds two periods, so the sum of two logs needs no reduction.
        return m_exp[m_log[a] + m_log[b]];
    }

    // The monic polynomial (x + alpha^e0)(x + alpha^e1)... over the given exponents,
    // element i = coefficient of x^i in integer form, the last element 1.
    std::vector<u32> PolyFromRoots(const std::vector<u32>& exponents) const;

  private:
    unsigned m_m;
    u32 m_poly;
    u32 m_n;
    bool m_primitive;
    std::vector<u16> m_exp;  // 2 * Order() entries
    std::vector<u16> m_log;  // Order() + 1 entries; entry 0 unused
};
