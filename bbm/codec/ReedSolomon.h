// Systematic Reed-Solomon encoder over any GF(2^m) of GaloisField.
//
// The code is given by its monic generator polynomial g(x) of degree r (the number
// of parity symbols, 2t for a code correcting t symbols). Encoding feeds the message
// symbols, highest degree first, through the usual division register; the parity
// is the remainder of m(x) * x^r divided by g(x). For every feedback value the
// encoder keeps the products with all r coefficients in one table row, packed four
// 16-bit lanes to a 64-bit word like the register itself, so that a symbol costs one
// row look-up and a shift and XOR of r / 4 words.
#pragma once

#include <cstddef>
#include <vector>

#include "AlgorithmTypes.h"
#include "bbm/codec/GaloisField.h"

class ReedSolomonEncoder {
  public:
    static constexpr unsigned kMaxParity = 64;

    // generator holds g_0 .. g_(r-1) in integer form (the x^r term, 1, is implied);
    // 1 <= r <= kMaxParity (longer generators are cut to kMaxParity). The encoder
    // copies what it needs; the field may go away afterwards.
    ReedSolomonEncoder(const GaloisField& field, const std::vector<u16>& generator);

    // g(x) = (x + alpha^first)(x + alpha^(first+1)) ... (x + alpha^(first+r-1)),
    // coefficients g_0 .. g_(r-1); first = 1 is the narrow-sense code.
    static std::vector<u16> RootsGenerator(const GaloisField& field, u32 first, unsigned r);

    unsigned ParitySymbols() const { return m_r; }

    // Feeds count message symbols (message[0] of highest degree; each masked to m
    // bits) and writes the r parity symbols, parity[i] = coefficient of x^i.
    void Encode(const u16* message, std::size_t count, u16* parity) const;

  private:
    static constexpr unsigned kLanes = 4;  // 16-bit symbols per 64-bit word

    unsigned m_r;
    unsigned m_words;  // 64-bit words per register and per row
    u32 m_mask;
    std::vector<u64> m_rows;  // (mask + 1) rows: lane i of row f = f * g_i
};
