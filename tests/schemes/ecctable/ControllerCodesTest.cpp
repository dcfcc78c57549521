// The controller codes of the table schemes against bit-serial references written
// from their definitions and against the worked values of their formats.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "bbm/codec/BchGenerator.h"
#include "bbm/codec/ControllerBch.h"
#include "bbm/codec/GaloisField.h"
#include "bbm/codec/Gf1024Rs.h"
#include "bbm/codec/Imx28Boot.h"
#include "schemes/ecctable/EccReference.h"

namespace {

using Bytes = std::vector<u8>;

Bytes Sector(size_t n, u8 fill) {
    return Bytes(n, fill);
}

TEST(ControllerBch, GeneratorsAreTheProductsOfTheMinimalPolynomials) {
    struct Case {
        u32 poly;
        unsigned t;
        std::vector<u8> expected;
    };
    const Case cases[] = {
        {0x2E91, 4, eccref::GeneratorFromHex(0x1381A10BDA2D8FULL, 52)},
        {0x201B, 4, eccref::GeneratorFromString(eccref::kImx51Generator52)},
        {0x201B, 8, eccref::GeneratorFromString(eccref::kImx51Generator104)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BchGeneratorPolynomial(GaloisField(13, c.poly), c.t), c.expected) << c.poly;
}

TEST(ControllerBch, Bch4WorkedValues) {
    struct Case {
        Bytes sector;
        Bytes code;
    };
    Bytes abc = Sector(512, 0);
    abc[0] = 'a', abc[1] = 'b', abc[2] = 'c';
    Bytes lastBit = Sector(512, 0);
    lastBit[511] = 0x01;
    const Case cases[] = {
        {Sector(512, 0), Bytes(8, 0)},
        {Sector(512, 0xFF), {0xE6, 0xAB, 0xA8, 0xAE, 0x6F, 0x98, 0x90, 0x00}},
        {abc, {0xC0, 0x9E, 0x4F, 0x41, 0xEE, 0xD2, 0x50, 0x00}},
        {lastBit, {0x38, 0x1A, 0x10, 0xBD, 0xA2, 0xD8, 0xF0, 0x00}},
    };
    for (const Case& c : cases) {
        Bytes code(8);
        Bch4m13Encode(c.sector.data(), 512, code.data());
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(eccref::Bch4(c.sector.data(), 512), c.code) << "the reference itself";
    }
}

TEST(ControllerBch, Imx51WorkedValues) {
    Bytes code8(8), code14(14);
    Imx51BchEncode(kImx51Bch8, Sector(520, 0).data(), code8.data());
    Imx51BchEncode(kImx51Bch14, Sector(524, 0).data(), code14.data());
    EXPECT_EQ(code8, (Bytes{0xFB, 0x9B, 0x27, 0xE6, 0x89, 0x1E, 0xFF, 0xCF}));
    EXPECT_EQ(code14, (Bytes{0x34, 0xC6, 0x10, 0xDA, 0x92, 0x29, 0xEC, 0x4C, 0x8F, 0xFE, 0xA0, 0xEC,
                             0xFF, 0x1D}));
    Imx51BchEncode(kImx51Bch8, Sector(520, 0xFF).data(), code8.data());
    Imx51BchEncode(kImx51Bch14, Sector(524, 0xFF).data(), code14.data());
    EXPECT_EQ(code8, Bytes(8, 0xFF));
    EXPECT_EQ(code14, Bytes(14, 0xFF));
}

// Random sectors through every code and its reference.
TEST(ControllerCodes, RandomSectorsMatchTheReferences) {
    const unsigned seed = std::random_device{}();
    std::printf("seed %u\n", seed);
    std::mt19937 rng(seed);
    for (int round = 0; round < 6; ++round) {
        Bytes data(524);
        for (u8& b : data) b = static_cast<u8>(rng());
        if (round == 1) data.assign(524, 0x00), data[17] = 0x40;  // one bit set
        Bytes bch4(8), imx8(8), imx14(14), rs(10);
        Bch4m13Encode(data.data(), 512, bch4.data());
        EXPECT_EQ(bch4, eccref::Bch4(data.data(), 512)) << "seed " << seed;
        Imx51BchEncode(kImx51Bch8, data.data(), imx8.data());
        EXPECT_EQ(imx8, eccref::Imx51Bch(data.data(), 520, eccref::kImx51Generator52));
        Imx51BchEncode(kImx51Bch14, data.data(), imx14.data());
        EXPECT_EQ(imx14, eccref::Imx51Bch(data.data(), 524, eccref::kImx51Generator104));
        Gf1024RsParityBytes(data.data(), 512, rs.data());
        EXPECT_EQ(rs, eccref::Rs1024(data.data(), 512)) << "seed " << seed;
    }
}

TEST(Gf1024Rs, GeneratorAndZeroMessage) {
    const GaloisField field(10, 0x409);
    ASSERT_TRUE(field.IsPrimitive());
    const auto g = ReedSolomonEncoder::RootsGenerator(field, 1, 8);
    EXPECT_EQ(g[0], field.Exp(36));
    Bytes rs(10);
    Gf1024RsParityBytes(Sector(512, 0).data(), 512, rs.data());
    EXPECT_EQ(rs, Bytes(10, 0));
}

TEST(Imx28Boot, ParityAndChecksumWorkedValues) {
    EXPECT_EQ(Imx28Parity(0x00), 0x00);
    EXPECT_EQ(Imx28Parity(0x01), 0x1C);
    EXPECT_EQ(Imx28Parity(0xFF), 0x06);
    for (unsigned d = 0; d < 256; ++d)
        ASSERT_EQ(Imx28Parity(static_cast<u8>(d)), eccref::Imx28Parity(static_cast<u8>(d))) << d;
    const Bytes page(1036, 0xFF);
    EXPECT_EQ(Imx28Checksum(page.data(), 16, 508), 0xFFFE05FBu);
}

}  // namespace
