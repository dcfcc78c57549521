// The 4-bit-correcting GF(2^13) BCH code in its reflected form, against the right-
// shifting register of its definition, bit by bit, with the feedback constant the
// ICERA boot layout states (0x97479 above 0x8D860000: the generator of the field
// x^13 + x^10 + x^8 + x^7 + x^5 + x^3 + x^2 + x + 1 with its coefficients reversed).
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <vector>

#include "bbm/codec/Bch4Gf13.h"
#include "kit/TestSupport.h"

namespace {

constexpr u32 kIceraField = 0x25AF;
constexpr u64 kIceraFeedback = u64{0x97479} << 32 | 0x8D860000u;

// The register of the definition: each message bit d, bit 0 of each byte first:
// f = bit 0 ^ d, shift right, add the constant when f is 1.
u64 Register(const std::vector<u8>& message, u32 bits, u64 feedback) {
    u64 r = 0;
    for (u32 k = 0; k < bits; ++k) {
        const u64 f = (r ^ (message[k / 8] >> (k % 8))) & 1u;
        r >>= 1;
        if (f != 0) r ^= feedback;
    }
    return r;
}

TEST(Bch4Gf13, HandWorkedRegisters) {
    const std::vector<u8> one{0x01}, zeros(66, 0);
    // A single 1 leaves the constant; a 0 after it shifts it once (its bit 0 is 0).
    EXPECT_EQ(Bch4Gf13ReflectedRemainder(kIceraField, one.data(), 1), kIceraFeedback);
    EXPECT_EQ(Bch4Gf13ReflectedRemainder(kIceraField, one.data(), 2), kIceraFeedback >> 1);
    EXPECT_EQ(Bch4Gf13ReflectedRemainder(kIceraField, zeros.data(), 528), 0u);
    // x^13 + 1 is not primitive: no code.
    EXPECT_EQ(Bch4Gf13Divider(0x2001), nullptr);
    EXPECT_EQ(Bch4Gf13ReflectedRemainder(0x2001, one.data(), 1), 0u);
}

TEST(Bch4Gf13, MatchesTheShiftRegisterForAnyLength) {
    const u32 seed = kit::TestSeed("Bch4Gf13 messages");
    std::mt19937 rng(seed);
    for (u32 bits : {1u, 3u, 8u, 13u, 4160u, 4224u, 8139u}) {
        std::vector<u8> message((bits + 7) / 8);
        for (u8& b : message) b = static_cast<u8>(rng());
        EXPECT_EQ(Bch4Gf13ReflectedRemainder(kIceraField, message.data(), bits),
                  Register(message, bits, kIceraFeedback))
            << bits << " bits, seed " << seed;
        if (bits % 8 != 0) continue;
        // The plain form over the bytes with their bits reversed, read out backwards.
        std::vector<u8> reversed(message);
        for (u8& b : reversed) b = ReverseByte(b);
        const u64 plain = Bch4Gf13Remainder(kIceraField, reversed.data(), reversed.size());
        u64 backwards = 0;
        for (unsigned j = 0; j < kBch4Gf13ParityBits; ++j)
            backwards |= (plain >> j & 1u) << (kBch4Gf13ParityBits - 1 - j);
        EXPECT_EQ(Bch4Gf13ReflectedRemainder(kIceraField, message.data(), bits), backwards)
            << bits << " bits, seed " << seed;
    }
}

}  // namespace
