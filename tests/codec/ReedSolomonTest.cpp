#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "bbm/codec/GaloisField.h"
#include "bbm/codec/ImxNfcRs.h"
#include "bbm/codec/ReedSolomon.h"
#include "bbm/codec/SymbolStream.h"
#include "tests/codec/CodecReference.h"

namespace {

using Ecc = std::array<u8, kImxNfcRsEccBytes>;

Ecc SectorEcc(const std::vector<u8>& page, u32 offset) {
    Ecc ecc{};
    ImxNfcRsSectorEcc(page.data(), ecc.data(), offset);
    return ecc;
}

Ecc ReferenceEcc(const u8* sector) {
    Ecc ecc{};
    ref::ImxNfcRs(sector, ecc.data());
    return ecc;
}

// A 528-byte sector of erased data carrying a table signature in spare bytes 0-4.
std::vector<u8> TableSector(const char* signature) {
    std::vector<u8> s(kImxNfcRsSectorBytes, 0xFF);
    std::memcpy(&s[512], signature, 4);
    s[516] = 0x01;
    return s;
}

TEST(GaloisField, PrimitivePolynomialsGenerateTheField) {
    EXPECT_TRUE(GaloisField(9, 0x211).IsPrimitive());
    EXPECT_TRUE(GaloisField(10, 0x409).IsPrimitive());
    EXPECT_TRUE(GaloisField(13, 0x201B).IsPrimitive());
    EXPECT_TRUE(GaloisField(15, 0x8003).IsPrimitive());
    EXPECT_FALSE(GaloisField(4, 0x1F).IsPrimitive());  // x^4+x^3+x^2+x+1 has order 5
    const GaloisField f(9, 0x211);
    EXPECT_EQ(f.Exp(9), 0x11u);  // alpha^9 = alpha^4 + 1
    EXPECT_EQ(f.Exp(511), 1u);
    for (u32 v = 1; v <= f.Order(); ++v) {
        ASSERT_EQ(f.Exp(f.Log(v)), v);
        ASSERT_EQ(f.Multiply(v, f.Exp(f.Order() - f.Log(v))), 1u) << v;  // v * v^-1
    }
}

TEST(ReedSolomon, NarrowSenseGeneratorsOfTheControllers) {
    // GF(2^9): the coefficients of (x + alpha) ... (x + alpha^8), x^0 first.
    const GaloisField f9(9, 0x211);
    const std::vector<u16> g9 = ReedSolomonEncoder::RootsGenerator(f9, 1, 8);
    EXPECT_EQ(g9, (std::vector<u16>{197, 162, 381, 3, 158, 314, 429, 510}));
    const u32 logForm[8] = {36, 427, 227, 130, 112, 121, 209, 400};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(f9.Log(g9[i]), logForm[i]) << i;
    }
    // GF(2^10), x^10 + x^3 + 1: the constant term is alpha^36 as well, and the
    // coefficients are those a reserved-area table format tabulates.
    const GaloisField f10(10, 0x409);
    const std::vector<u16> g10 = ReedSolomonEncoder::RootsGenerator(f10, 1, 8);
    EXPECT_EQ(f10.Log(g10[0]), 36u);
    EXPECT_EQ(g10, (std::vector<u16>{0x344, 0x24B, 0x03A, 0x3A0, 0x297, 0x143, 0x033, 0x1FE}));
}

// Every codeword m(x) x^r + p(x) vanishes at the generator's roots; this checks the
// encoder against the definition of the code, independent of how it divides.
TEST(ReedSolomon, CodewordsVanishAtTheGeneratorRoots) {
    struct Case {
        unsigned m;
        u32 poly;
        u32 first;
        unsigned roots;
    };
    // Parity counts on both sides of the 4-symbol word boundaries of the register.
    const Case cases[] = {{9, 0x211, 1, 8},   {10, 0x409, 1, 8}, {8, 0x11D, 0, 16},
                          {10, 0x409, 1, 1},  {9, 0x211, 1, 6},  {10, 0x409, 1, 10},
                          {10, 0x409, 0, 13}, {8, 0x11D, 1, 64}};
    const unsigned seed = std::random_device{}();
    std::printf("Reed-Solomon random seed %u\n", seed);
    std::mt19937 rng(seed);
    for (const Case& c : cases) {
        const GaloisField field(c.m, c.poly);
        const ReedSolomonEncoder enc(field,
                                     ReedSolomonEncoder::RootsGenerator(field, c.first, c.roots));
        std::vector<u16> msg(300);
        for (u16& s : msg) {
            s = static_cast<u16>(rng() & field.Order());
        }
        std::vector<u16> parity(c.roots);
        enc.Encode(msg.data(), msg.size(), parity.data());
        for (unsigned k = 0; k < c.roots; ++k) {
            const u32 x = field.Exp(c.first + k);
            u32 value = 0;  // Horner over the codeword, highest degree first
            for (u16 s : msg) {
                value = field.Multiply(value, x) ^ s;
            }
            for (unsigned i = c.roots; i > 0; --i) {
                value = field.Multiply(value, x) ^ parity[i - 1];
            }
            EXPECT_EQ(value, 0u) << "seed " << seed << " m " << c.m << " root " << k;
        }
    }
}

TEST(SymbolStream, PacksAndCutsLeastSignificantBitFirst) {
    const u16 symbols[3] = {0x1A5, 0x0F0, 0x001};
    u8 bytes[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    PackSymbolsLsbFirst(symbols, 3, 9, bytes, 4);
    // byte 0: bits 0-7 of the first symbol; byte 1: its bit 8, then bits 0-6 of the
    // second; byte 2: bits 7-8 of the second, then bits 0-5 of the third.
    EXPECT_EQ(bytes[0], 0xA5);
    EXPECT_EQ(bytes[1], 0xE1);
    EXPECT_EQ(bytes[2], 0x05);
    EXPECT_EQ(bytes[3], 0x00);  // stream bits beyond the last symbol
    u16 back[4] = {};
    UnpackSymbolsLsbFirst(bytes, 4, 9, back, 4);
    EXPECT_EQ(back[0], 0x1A5);
    EXPECT_EQ(back[1], 0x0F0);
    EXPECT_EQ(back[2], 0x001);
    EXPECT_EQ(back[3], 0x000);  // bits 27-35: five from byte 3, four beyond the bytes
}

TEST(ImxNfcRs, KnownSectors) {
    struct Case {
        const char* name;
        std::vector<u8> sector;
        Ecc ecc;
    };
    const Case cases[] = {
        {"erased",
         std::vector<u8>(528, 0xFF),
         {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"Bbt0", TableSector("Bbt0"), {0xC8, 0x7C, 0xA1, 0xAC, 0xF5, 0xD9, 0x62, 0xB7, 0xEB}},
        {"1tbB", TableSector("1tbB"), {0xC8, 0x2B, 0x8B, 0xC6, 0x30, 0x9A, 0xEB, 0x9B, 0x35}},
        {"zeros",
         std::vector<u8>(528, 0x00),
         {0x0F, 0xBD, 0xB0, 0x78, 0xC0, 0x40, 0x41, 0xB5, 0x28}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SectorEcc(c.sector, 0), c.ecc) << c.name;
        EXPECT_EQ(ReferenceEcc(c.sector.data()), c.ecc) << c.name << " (reference)";
    }
}

TEST(ImxNfcRs, IgnoresPadAndParityBytesAndKeepsThePage) {
    std::vector<u8> page = TableSector("Bbt0");
    const Ecc expected = SectorEcc(page, 0);
    for (unsigned i = 519; i < 528; ++i) {
        page[i] = static_cast<u8>(0x5A + i);
    }
    const std::vector<u8> before = page;
    EXPECT_EQ(SectorEcc(page, 0), expected);
    EXPECT_EQ(page, before);
}

TEST(ImxNfcRs, SectorOffsetAndSplitMainSpareAgree) {
    std::mt19937 rng(7);
    std::vector<u8> page(4 * kImxNfcRsSectorBytes);
    for (u8& b : page) {
        b = static_cast<u8>(rng());
    }
    for (u32 s = 0; s < 4; ++s) {
        const u32 offset = s * kImxNfcRsSectorBytes;
        const Ecc atOffset = SectorEcc(page, offset);
        EXPECT_EQ(atOffset, ReferenceEcc(&page[offset])) << "sector " << s;
        // The same 519 bytes at offset 0 of another buffer.
        const std::vector<u8> alone(page.begin() + offset,
                                    page.begin() + offset + kImxNfcRsSectorBytes);
        EXPECT_EQ(SectorEcc(alone, 0), atOffset);
        // Data and spare apart, as in a page stored main area first.
        Ecc split{};
        ImxNfcRsEcc(&page[offset], &page[offset + 512], split.data());
        EXPECT_EQ(split, atOffset);
    }
}

TEST(ImxNfcRs, EveryCoveredBitChangesTheEcc) {
    std::vector<u8> page(528, 0xFF);
    const Ecc erased = SectorEcc(page, 0);
    for (unsigned byte = 0; byte < 519; ++byte) {
        for (unsigned bit = 0; bit < 8; ++bit) {
            page[byte] ^= static_cast<u8>(1u << bit);
            const Ecc flipped = SectorEcc(page, 0);
            page[byte] ^= static_cast<u8>(1u << bit);
            ASSERT_NE(flipped, erased) << "byte " << byte << " bit " << bit;
        }
    }
}

TEST(ImxNfcRs, TableEncoderMatchesDefinitionOnRandomSectors) {
    const unsigned seed = std::random_device{}();
    std::printf("i.MX Reed-Solomon random seed %u\n", seed);
    std::mt19937 rng(seed);
    std::vector<u8> sector(528);
    for (int round = 0; round < 500; ++round) {
        // Mostly erased sectors with a few programmed bytes, like table pages, and
        // fully random ones.
        const bool sparse = round % 2 == 0;
        for (u8& b : sector) {
            b = sparse ? 0xFF : static_cast<u8>(rng());
        }
        if (sparse) {
            for (int k = 0; k < 8; ++k) {
                sector[rng() % 519] = static_cast<u8>(rng());
            }
        }
        ASSERT_EQ(SectorEcc(sector, 0), ReferenceEcc(sector.data()))
            << "seed " << seed << " round " << round;
    }
}

// The code is linear over the inverted bytes: ECC(a) ^ ECC(b) ^ ECC(c) = ECC(a ^ b ^ c)
// (the constant from the inversion cancels over three terms).
TEST(ImxNfcRs, LinearOverInvertedMessage) {
    std::mt19937 rng(11);
    std::vector<u8> a(528), b(528), c(528), abc(528);
    for (unsigned i = 0; i < 528; ++i) {
        a[i] = static_cast<u8>(rng());
        b[i] = static_cast<u8>(rng());
        c[i] = static_cast<u8>(rng());
        abc[i] = static_cast<u8>(a[i] ^ b[i] ^ c[i]);
    }
    const Ecc ea = SectorEcc(a, 0), eb = SectorEcc(b, 0), ec = SectorEcc(c, 0);
    Ecc sum{};
    for (unsigned i = 0; i < sum.size(); ++i) {
        sum[i] = static_cast<u8>(ea[i] ^ eb[i] ^ ec[i]);
    }
    EXPECT_EQ(SectorEcc(abc, 0), sum);
}

}  // namespace
