#include "bbm/codec/ReedSolomon.h"

ReedSolomonEncoder::ReedSolomonEncoder(const GaloisField& field, const std::vector<u16>& generator)
    : m_r(static_cast<unsigned>(generator.size() < kMaxParity ? generator.size() : kMaxParity)),
      m_mask(field.Order()), m_rows((m_mask + 1u) * m_r)
{
    for (u32 f = 0; f <= m_mask; ++f) {
        for (unsigned i = 0; i < m_r; ++i) {
            m_rows[f * m_r + i] = static_cast<u16>(field.Multiply(f, generator[i]));
        }
    }
}

std::vector<u16> ReedSolomonEncoder::RootsGenerator(const GaloisField& field, u32 first, unsigned r)
{
    // g starts as 1 and is multiplied by (x + alpha^root) once per root; g[i] is the
    // coefficient of x^i, g[degree] = 1.
    std::vector<u16> g(r + 1u, 0);
    g[0] = 1;
    for (unsigned k = 0; k < r; ++k) {
        const u32 root = field.Exp(first + k);
        for (unsigned i = k + 1; i > 0; --i) {
            g[i] = static_cast<u16>(g[i - 1] ^ field.Multiply(g[i], root));
        }
        g[0] = static_cast<u16>(field.Multiply(g[0], root));
    }
    g.pop_back();
    return g;
}

void ReedSolomonEncoder::Encode(const u16* message, std::size_t count, u16* parity) const
{
    for (unsigned i = 0; i < m_r; ++i) {
        parity[i] = 0;
    }
    if (m_r == 0) {
        return;
    }
    for (std::size_t j = 0; j < count; ++j) {
        const u32 f = (message[j] ^ parity[m_r - 1]) & m_mask;
        const u16* row = &m_rows[f * m_r];
        for (unsigned i = m_r - 1; i > 0; --i) {
            parity[i] = static_cast<u16>(parity[i - 1] ^ row[i]);
        }
        parity[0] = row[0];
    }
}
