// The six-byte Monahans code and Atmel's 256-byte code against their bit-by-bit
// references and the values worked out by hand from the definitions.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>

#include "bbm/codec/MonahansEcc.h"
#include "kit/TestSupport.h"
#include "schemes/monahans/MonahansReference.h"

namespace {

using montest::Bytes;

std::array<u8, 6> Six(const Bytes& d, u8 width) {
    std::array<u8, 6> e{};
    ECC_Monahans_6BYTE(d.data(), e.data(), width);
    return e;
}
std::array<u8, 6> AtmelOf(const Bytes& d) {
    std::array<u8, 6> e{};
    ECC_Monahans_2_3BByte(d.data(), e.data());
    return e;
}

TEST(MonahansEcc, HandWorkedValues) {
    Bytes zeros(512, 0x00), ones(512, 0xFF), bit0(512, 0x00);
    bit0[0] = 0x01;
    using E = std::array<u8, 6>;
    // Six-byte code, not complemented: bit 0 of word 0 is column 0, row 0 of the even
    // class, so every "= 0" parity of that class is 1.
    EXPECT_EQ(Six(zeros, 1), (E{0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(Six(ones, 1), (E{0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(Six(bit0, 1), (E{0x55, 0x55, 0x15, 0x00, 0x00, 0x00}));
    // On a 16-bit bus byte 0 is the high half of word 0: bit 8 = column 4 of class 0.
    EXPECT_EQ(Six(bit0, 2), (E{0x45, 0x55, 0x15, 0x04, 0x00, 0x00}));
    // Atmel: complemented; after the pair swap byte 0 is row 1 of the first half.
    EXPECT_EQ(AtmelOf(zeros), (E{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(AtmelOf(bit0), (E{0xAA, 0xA9, 0xAB, 0xFF, 0xFF, 0xFF}));
    u8 block[256] = {};
    block[0] = 0x01;
    u8 e3[3];
    Compute256(block, e3);
    EXPECT_EQ((std::array<u8, 3>{e3[0], e3[1], e3[2]}), (std::array<u8, 3>{0xAA, 0xAA, 0xAB}));
    Byte256Swap(block);
    EXPECT_EQ(block[0], 0x00);
    EXPECT_EQ(block[1], 0x01);
}

TEST(MonahansEcc, MatchReferencesOnRandomSectors) {
    const u32 seed = kit::TestSeed("MonahansEcc");
    std::printf("Monahans ECC random seed %u\n", seed);
    std::mt19937 rng(seed);
    Bytes d(512);
    for (int round = 0; round < 40; ++round) {
        for (u8& b : d) b = static_cast<u8>(round % 4 == 0 ? (rng() % 97 == 0 ? rng() : 0) : rng());
        ASSERT_EQ(Six(d, 1), montest::SixByteEcc(d.data(), 1))
            << "seed " << seed << " round " << round;
        ASSERT_EQ(Six(d, 2), montest::SixByteEcc(d.data(), 2))
            << "seed " << seed << " round " << round;
        ASSERT_EQ(AtmelOf(d), montest::AtmelSector(d.data()))
            << "seed " << seed << " round " << round;
    }
}

// Every single-bit error of a sector gives a distinct syndrome: the code corrects it.
TEST(MonahansEcc, SingleBitErrorsAreTellable) {
    Bytes d(512);
    for (std::size_t i = 0; i < d.size(); ++i) d[i] = static_cast<u8>(i * 29 + 7);
    for (u8 width : {u8{1}, u8{2}}) {
        const auto base6 = Six(d, width);
        const auto baseA = AtmelOf(d);
        std::vector<u64> six, atmel;
        for (std::size_t bit = 0; bit < 4096; ++bit) {
            Bytes e = d;
            e[bit / 8] ^= static_cast<u8>(1u << (bit % 8));
            u64 s6 = 0, sa = 0;
            const auto x6 = Six(e, width);
            const auto xa = AtmelOf(e);
            for (int i = 0; i < 6; ++i) {
                s6 = s6 << 8 | static_cast<u8>(x6[i] ^ base6[i]);
                sa = sa << 8 | static_cast<u8>(xa[i] ^ baseA[i]);
            }
            six.push_back(s6);
            atmel.push_back(sa);
        }
        for (auto* v : {&six, &atmel}) {
            std::sort(v->begin(), v->end());
            EXPECT_EQ(std::adjacent_find(v->begin(), v->end()), v->end()) << "width " << int(width);
        }
    }
}

}  // namespace
