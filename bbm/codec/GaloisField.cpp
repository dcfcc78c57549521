#include "bbm/codec/GaloisField.h"

GaloisField::GaloisField(unsigned m, u32 poly)
    : m_m(m),
      m_poly(poly),
      m_n((1u << m) - 1u),
      m_primitive(true),
      m_exp(2u * m_n),
      m_log(m_n + 1u, 0) {
    u32 v = 1;
    for (u32 e = 0; e < m_n; ++e) {
        // alpha^e returning to 1 before e = Order() means alpha does not generate the
        // field: the polynomial is not primitive.
        if (e > 0 && v == 1) {
            m_primitive = false;
        }
        m_exp[e] = static_cast<u16>(v);
        m_exp[e + m_n] = static_cast<u16>(v);
        m_log[v] = static_cast<u16>(e);
        v <<= 1;
        if (v & (1u << m)) {
            v ^= poly;
        }
    }
}

std::vector<u32> GaloisField::PolyFromRoots(const std::vector<u32>& exponents) const {
    std::vector<u32> g(exponents.size() + 1, 0);
    g[0] = 1;
    for (std::size_t k = 0; k < exponents.size(); ++k) {
        const u32 root = Exp(exponents[k]);
        for (std::size_t i = k + 1; i > 0; --i) {
            g[i] = g[i - 1] ^ Multiply(g[i], root);
        }
        g[0] = Multiply(g[0], root);
    }
    return g;
}
