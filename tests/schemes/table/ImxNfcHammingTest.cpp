// The i.MX NAND flash controller's Hamming code: the generators against a bit-serial
// reference written from the code's definition.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "bbm/codec/ImxNfcHamming.h"
#include "kit/ImxNfcReference.h"
#include "kit/TestSupport.h"

namespace {

using imxref::Reference3;
using imxref::Reference512;

// Checks the codec's Hamming functions for 512-byte and 3-byte inputs against values worked by
// hand and against a bit-serial reference. Fixed inputs come first, then seeded random buffers, in
// which one flipped data bit must change exactly one bit of each parity pair. The split of a byte
// into its bits and their parity is tested on its own.
TEST(ImxNfcHamming, HandWorkedValues) {
    struct Case {
        const char* what;
        std::vector<u8> data;
        int ecc;
    };
    std::vector<u8> bit0(512, 0);
    // A single set bit at address 0 clears the same bit in each of the 12 pairs, so 0xFFFFFF
    // becomes 0xAAAAAA.
    bit0[0] = 0x01;
    const Case cases[] = {
        {"512 zeros", std::vector<u8>(512, 0), 0xFFFFFF},
        {"512 erased", std::vector<u8>(512, 0xFF), 0xFFFFFF},
        {"bit 0 of byte 0", bit0, 0xAAAAAA},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(make_ecc_512byte(c.data.data()), c.ecc) << c.what;
        EXPECT_EQ(Reference512(c.data.data()), static_cast<u32>(c.ecc)) << c.what;
    }
    const u8 zeros[3] = {0, 0, 0};
    const u8 bbt[3] = {0x42, 0x62, 0x74};
    EXPECT_EQ(make_ecc_3byte(zeros), 0x3FF);
    EXPECT_EQ(make_ecc_3byte(bbt), 0x1AA);
    EXPECT_EQ(Reference3(bbt), 0x1AAu);
}

TEST(ImxNfcHamming, RandomDataAndSingleBitFlips) {
    const u32 seed = kit::TestSeed("imx nfc hamming");
    std::mt19937 rng(seed);
    for (int round = 0; round < 20; ++round) {
        std::vector<u8> d(512);
        for (u8& b : d) b = static_cast<u8>(rng());
        const int ecc = make_ecc_512byte(d.data());
        ASSERT_EQ(static_cast<u32>(ecc), Reference512(d.data())) << "seed " << seed;
        ASSERT_EQ(static_cast<u32>(make_ecc_3byte(d.data())), Reference3(d.data()))
            << "seed " << seed;
        const u32 at = rng() % 4096;
        d[at / 8] ^= static_cast<u8>(1u << (at % 8));
        const u32 changed = static_cast<u32>(ecc ^ make_ecc_512byte(d.data()));
        // 512 bytes hold 4096 = 2^12 bits. Each pair covers both values of one address bit, so a
        // flip changes one of the two, 12 bits in total.
        ASSERT_EQ(__builtin_popcount(changed), 12) << "seed " << seed;
        for (u32 pair = 0; pair < 12; ++pair) {
            const u32 two = (changed >> (2 * pair)) & 3u;
            ASSERT_TRUE(two == 1 || two == 2) << "one bit of pair " << pair << ", seed " << seed;
        }
    }
}

TEST(ImxNfcHamming, ParityCode) {
    int bits[9];
    parity_code(static_cast<char>(0xB1), bits);
    // 0xB1 is 10110001: its bits from the lowest up, then a 0 because four ones have even parity.
    const int expected[9] = {1, 0, 0, 0, 1, 1, 0, 1, 0};
    for (int i = 0; i < 9; ++i) EXPECT_EQ(bits[i], expected[i]) << i;
}

}  // namespace
