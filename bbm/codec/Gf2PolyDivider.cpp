#include "bbm/codec/Gf2PolyDivider.h"

namespace {

// ReverseByte on each of the four bytes of v at once.
constexpr u32 ReverseBitsOfEachByte(u32 v) {
    v = (v & 0xF0F0F0F0u) >> 4 | (v & 0x0F0F0F0Fu) << 4;
    v = (v & 0xCCCCCCCCu) >> 2 | (v & 0x33333333u) << 2;
    v = (v & 0xAAAAAAAAu) >> 1 | (v & 0x55555555u) << 1;
    return v;
}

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
    : m_degree(Clamp(generator.size())),
      m_words((m_degree + 63) / 64),
      m_table(kTables * 256u * m_words, 0) {
    // g without its leading term, left-aligned like the register: coefficient x^i
    // sits D-1-i places below the top bit.
    Register low;
    for (unsigned i = 0; i < m_degree; ++i) {
        if (i < generator.size() && generator[i] != 0) {
            const unsigned pos = m_degree - 1 - i;
            low.w[pos / 64] |= u64{1} << (63 - pos % 64);
        }
    }
    // Row v of table k: remainder of v(x) * x^(D + 8 * (3 - k)), one bit-serial division
    // step per bit of v and per zero bit after it.
    for (unsigned k = 0; k < kTables; ++k) {
        for (unsigned v = 0; v < 256; ++v) {
            Register r;
            r.w[0] = u64{v} << 56;
            for (unsigned step = 0; step < 8 * (kTables - k); ++step) {
                const bool top = (r.w[0] >> 63) != 0;
                ShiftUp(r.w.data(), m_words, 1);
                if (top) {
                    for (unsigned i = 0; i < m_words; ++i) {
                        r.w[i] ^= low.w[i];
                    }
                }
            }
            for (unsigned i = 0; i < m_words; ++i) {
                m_table[(k * 256u + v) * m_words + i] = r.w[i];
            }
        }
    }
}

// Four bytes a step: the register's top 32 bits meet the bytes, the register moves up
// by 32 places, and each byte's table row is added. Words is m_words, fixed at compile
// time so that the register's words stay in machine registers.
template <unsigned Words, bool Reversed>
void Gf2PolyDivider::Feed(Register& r, const u8* data, std::size_t len) const {
    constexpr std::size_t kTable = 256 * Words;  // words of one table
    const u64* table = m_table.data();
    u64 w[Words];
    for (unsigned i = 0; i < Words; ++i) {
        w[i] = r.w[i];
    }
    for (; len >= 4; len -= 4, data += 4) {
        u32 bytes = u32{data[0]} << 24 | u32{data[1]} << 16 | u32{data[2]} << 8 | data[3];
        if (Reversed) {
            bytes = ReverseBitsOfEachByte(bytes);
        }
        const u32 top = static_cast<u32>(w[0] >> 32) ^ bytes;
        const u64* r0 = table + (top >> 24) * Words;
        const u64* r1 = table + kTable + (top >> 16 & 0xFFu) * Words;
        const u64* r2 = table + 2 * kTable + (top >> 8 & 0xFFu) * Words;
        const u64* r3 = table + 3 * kTable + (top & 0xFFu) * Words;
        for (unsigned i = 0; i < Words; ++i) {
            const u64 next = i + 1 < Words ? w[i + 1] >> 32 : 0;
            // The rows' sum first: the rows come last, from the loads that hang on
            // the step before.
            w[i] = ((r0[i] ^ r1[i]) ^ (r2[i] ^ r3[i])) ^ (w[i] << 32 | next);
        }
    }
    for (unsigned i = 0; i < Words; ++i) {
        r.w[i] = w[i];
    }
    for (; len != 0; --len) {
        Step(r, Reversed ? ReverseByte(*data++) : *data++);
    }
}

void Gf2PolyDivider::Step(Register& r, u8 byte) const {
    const u64* row = Row(kTables - 1, static_cast<u32>(r.w[0] >> 56) ^ byte);
    ShiftUp(r.w.data(), m_words, 8);
    for (unsigned i = 0; i < m_words; ++i) {
        r.w[i] ^= row[i];
    }
}

// The register's word count picks the step; codes under 32 bits go a byte a step.
template <bool Reversed>
void Gf2PolyDivider::FeedAny(Register& r, const u8* data, std::size_t len) const {
    if (m_degree < 32) {
        for (std::size_t i = 0; i < len; ++i) {
            Step(r, Reversed ? ReverseByte(data[i]) : data[i]);
        }
        return;
    }
    switch (m_words) {
        case 1:
            return Feed<1, Reversed>(r, data, len);
        case 2:
            return Feed<2, Reversed>(r, data, len);
        case 3:
            return Feed<3, Reversed>(r, data, len);
        case 4:
            return Feed<4, Reversed>(r, data, len);
        case 5:
            return Feed<5, Reversed>(r, data, len);
        case 6:
            return Feed<6, Reversed>(r, data, len);
        case 7:
            return Feed<7, Reversed>(r, data, len);
        default:
            return Feed<kWords, Reversed>(r, data, len);
    }
}

void Gf2PolyDivider::FeedMsbFirst(Register& r, const u8* data, std::size_t len) const {
    FeedAny<false>(r, data, len);
}

void Gf2PolyDivider::FeedLsbFirst(Register& r, const u8* data, std::size_t len) const {
    FeedAny<true>(r, data, len);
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
