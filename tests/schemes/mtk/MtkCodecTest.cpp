// The MTK spare codes against references worked from their definitions: the 512-byte
// ECC over bit addresses, the SmartMedia 256-byte code and the 8-byte chunk code.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "bbm/codec/MtkEcc.h"
#include "kit/TestSupport.h"
#include "schemes/mtk/MtkReference.h"

namespace {

std::vector<u8> Sector(u8 fill) {
    return std::vector<u8>(512, fill);
}

TEST(MtkEcc, HandWorkedSectors) {
    struct Case {
        const char* what;
        std::vector<u8> sector;
        std::array<u8, 4> ecc;
    };
    std::vector<Case> cases = {
        {"all 0xFF", Sector(0xFF), {0x00, 0x00, 0x00, 0x00}},
        {"all zero", Sector(0x00), {0x00, 0x00, 0x00, 0x00}},
        {"bit 0 of byte 0", Sector(0x00), {0xFF, 0x0F, 0x00, 0x00}},
        {"bit 7 of byte 511", Sector(0x00), {0x00, 0x00, 0xFF, 0x0F}},
        // address 8 x 1 + 2 = 10: A = 0x00A, one bit so E = 0xFF5.
        {"bit 2 of byte 1", Sector(0x00), {0xF5, 0x0F, 0x0A, 0x00}},
    };
    cases[2].sector[0] = 0x01;
    cases[3].sector[511] = 0x80;
    cases[4].sector[1] = 0x04;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::array<u8, 4> got{};
        mtk::GetECCVal(c.sector.data(), got.data());
        EXPECT_EQ(got, c.ecc);
        EXPECT_EQ(mtkref::MtkEcc(c.sector.data()), c.ecc);
    }
}

TEST(MtkEcc, RandomSectorsMatchTheBitAddressDefinition) {
    const u32 seed = kit::TestSeed("MtkEcc");
    std::mt19937 rng(seed);
    for (int n = 0; n < 200; ++n) {
        std::vector<u8> data(512 + 16);
        for (u8& b : data) b = static_cast<u8>(rng());
        // Sparse sectors too: few bits set exercise single parities.
        if (n % 4 == 0)
            for (u8& b : data) b &= static_cast<u8>(rng() & rng() & rng());
        std::array<u8, 4> ecc{};
        mtk::GetECCVal(data.data(), ecc.data());
        ASSERT_EQ(ecc, mtkref::MtkEcc(data.data())) << "case " << n;
        std::array<u8, 3> sm{};
        mtk::make_ecc_256_ECC2(data.data(), sm.data());
        ASSERT_EQ(sm, mtkref::SmartMedia(data.data())) << "case " << n;
        std::array<u8, 2> c8{};
        mtk::make_ecc_8_ECC2(data.data(), c8.data());
        ASSERT_EQ(c8, mtkref::Ecc8(data.data())) << "case " << n;
    }
}

TEST(MtkEcc, ChunkCodeOfAnErasedChunkAndOfOneBit) {
    // Erased: every parity of 0xFF bytes is even (8 ones), complemented to 1, bit 7 0.
    std::array<u8, 16> chunk;
    chunk.fill(0xFF);
    std::array<u8, 2> out{};
    mtk::make_ecc_8_ECC2(chunk.data(), out.data());
    EXPECT_EQ(out, (std::array<u8, 2>{0x7F, 0x7F}));
    // Bit 0 of byte 5 of an all-zero chunk: c0 = 1, byte 5 (binary 101) odd, RQ odd.
    chunk.fill(0x00);
    chunk[5] = 0x01;
    mtk::make_ecc_8_ECC2(chunk.data(), out.data());
    // byte 0: c0^.. = 1 three times -> 0; RP0' (bit 0 clear) even -> 1, RP1' (bit 1
    // clear, 5 has it clear) odd -> 0, RP2' (5 has bit 2 set) even -> 1, RQ odd -> 0.
    EXPECT_EQ(out[0], 0x28);
    // byte 1: c1.. even -> 1 1 1; RP0 (set) odd -> 0, RP1 even -> 1, RP2 odd -> 0, RQ' even -> 1.
    EXPECT_EQ(out[1], 0x57);
}

}  // namespace
