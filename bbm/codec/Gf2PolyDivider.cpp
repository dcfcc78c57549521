#include "bbm/codec/Gf2PolyDivider.h"

namespace {

// Shifts a left-aligned register of `words` words up by `bits` (1 to 63) places.
void ShiftUp(u64* w, unsigned words, unsigned bits) {
    for (unsigned i = 0; i + 1 < words; ++i) {
        w[i] = (w[i] << bits) | (w[i + 1] >> (64 - bits));
    }
    w[words - 1] <<= bits;
}

// Degree of a generator of `size` coefficients, held to 1 .. kMaxDegree so that the
// register always fits.
unsigned Clamp(std::size_t size) {
    if (size < 2) {
        return 1;
    }
    return size - 1 < Gf2PolyDivider::kMaxDegree ? static_cast<unsigned>(size - 1)
                                                 : Gf2PolyDivider::kMaxDegree;
}

}  // namespace

Gf2PolyDivider::Gf2PolyDivider(const std::vector<u8>& generator)
    : m_degree(Clamp(generator.size())), m_words((m_degree + 63) / 64), m_table(256u * m_words, 0) {
    // g without its leading term, left-aligned like the register: coefficient x^i
    // sits D-1-i places below the top bit.
    Register low;
    for (unsigned i = 0; i < m_degree; ++i) {
        if (i < generator.size() && generator[i] != 0) {
            const unsigned pos = m_degree - 1 - i;
            low.w[pos / 64] |= u64{1} << (63 - pos % 64);
        }
    }
    // Row v: remainder of v(x) * x^D, one bit-serial division step per bit of v.
    for (unsigned v = 0; v < 256; ++v) {
        Register r;
        r.w[0] = u64{v} << 56;
        for (int k = 0; k < 8; ++k) {
            const bool top = (r.w[0] >> 63) != 0;
            ShiftUp(r.w.data(), m_words, 1);
            if (top) {
                for (unsigned i = 0; i < m_words; ++i) {
                    r.w[i] ^= low.w[i];
                }
            }
        }
        for (unsigned i = 0; i < m_words; ++i) {
            m_table[v * m_words + i] = r.w[i];
        }
    }
}

void Gf2PolyDivider::Step(Register& r, u8 byte) const {
    const u64* row = &m_table[((r.w[0] >> 56) ^ byte) * m_words];
    ShiftUp(r.w.data(), m_words, 8);
    for (unsigned i = 0; i < m_words; ++i) {
        r.w[i] ^= row[i];
    }
}

void Gf2PolyDivider::FeedMsbFirst(Register& r, const u8* data, std::size_t len) const {
    for (std::size_t i = 0; i < len; ++i) {
        Step(r, data[i]);
    }
}

void Gf2PolyDivider::FeedLsbFirst(Register& r, const u8* data, std::size_t len) const {
    for (std::size_t i = 0; i < len; ++i) {
        Step(r, ReverseByte(data[i]));
    }
}

bool Gf2PolyDivider::Coefficient(const Register& r, unsigned i) const {
    const unsigned pos = m_degree - 1 - i;
    return ((r.w[pos / 64] >> (63 - pos % 64)) & 1u) != 0;
}

void Gf2PolyDivider::ReadHighFirst(const Register& r, u8* out) const {
    for (unsigned b = 0; b < ParityBytes(); ++b) {
        out[b] = static_cast<u8>(r.w[b / 8] >> (56 - 8 * (b % 8)));
    }
}

void Gf2PolyDivider::ReadLowFirst(const Register& r, u8* out) const {
    for (unsigned b = 0; b < ParityBytes(); ++b) {
        u8 byte = 0;
        for (unsigned k = 0; k < 8; ++k) {
            const unsigned i = 8 * b + k;
            if (i < m_degree && Coefficient(r, i)) {
                byte = static_cast<u8>(byte | (0x80u >> k));
            }
        }
        out[b] = byte;
    }
}
