#include "bbm/codec/GaloisField.h"

GaloisField::GaloisField(unsigned m, u32 poly)
    : m_m(m), m_poly(poly), m_n((1u << m) - 1u), m_primitive(true), m_exp(2u * m_n), m_log(m_n + 1u, 0)
{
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
