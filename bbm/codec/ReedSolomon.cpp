#include "bbm/codec/ReedSolomon.h"

ReedSolomonEncoder::ReedSolomonEncoder(const GaloisField& field, const std::vector<u16>& generator)
    : m_r(static_cast<unsigned>(generator.size() < kMaxParity ? generator.size() : kMaxParity)),
      m_words((m_r + kLanes - 1) / kLanes),
      m_mask(field.Order()),
      m_rows((m_mask + 1u) * m_words, 0) {
    for (u32 f = 0; f <= m_mask; ++f) {
        for (unsigned i = 0; i < m_r; ++i) {
            const u64 product = field.Multiply(f, generator[i]);
            m_rows[f * m_words + i / kLanes] |= product << (16 * (i % kLanes));
        }
    }
}

std::vector<u16> ReedSolomonEncoder::RootsGenerator(const GaloisField& field, u32 first,
                                                    unsigned r) {
    std::vector<u32> exponents(r);
    for (unsigned k = 0; k < r; ++k) {
        exponents[k] = first + k;
    }
    const std::vector<u32> g = field.PolyFromRoots(exponents);
    return std::vector<u16>(g.begin(), g.end() - 1);  // the leading 1 is implied
}

void ReedSolomonEncoder::Encode(const u16* message, std::size_t count, u16* parity) const {
    u64 reg[kMaxParity / kLanes] = {};
    if (m_r != 0) {
        const unsigned topWord = (m_r - 1) / kLanes;
        const unsigned topShift = 16 * ((m_r - 1) % kLanes);
        // Lanes above the top symbol in its word must stay clear after each shift.
        const u64 topMask = topShift == 48 ? ~u64{0} : (u64{1} << (topShift + 16)) - 1;
        for (std::size_t j = 0; j < count; ++j) {
            const u32 f = (message[j] ^ static_cast<u32>(reg[topWord] >> topShift)) & m_mask;
            const u64* row = &m_rows[f * m_words];
            for (unsigned w = topWord; w > 0; --w) {
                reg[w] = ((reg[w] << 16) | (reg[w - 1] >> 48)) ^ row[w];
            }
            reg[0] = (reg[0] << 16) ^ row[0];
            reg[topWord] &= topMask;
        }
    }
    for (unsigned i = 0; i < m_r; ++i) {
        parity[i] = static_cast<u16>(reg[i / kLanes] >> (16 * (i % kLanes)));
    }
}
