#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bbm/codec/BchGenerator.h"
#include "bbm/codec/GaloisField.h"
#include "bbm/codec/Gf2PolyDivider.h"
#include "bbm/codec/Monahans_BCH.h"
#include "tests/codec/CodecReference.h"

namespace {

using Ecc = std::array<u8, BCH::kEccBytes>;

// The object is too large for a stack frame.
const BCH& TheBch() {
    static const auto bch = std::make_unique<BCH>();
    return *bch;
}

Ecc BootRomEcc(const std::vector<u8>& data) {
    Ecc ecc{};
    CalBootRomEcc(data.data(), ecc.data());
    return ecc;
}

// Coefficients from a hexadecimal bit mask, bit i = coefficient of x^i.
std::vector<u8> FromHex(const std::string& hex) {
    std::vector<u8> bits;
    for (auto it = hex.rbegin(); it != hex.rend(); ++it) {
        const int nibble = std::stoi(std::string(1, *it), nullptr, 16);
        for (int b = 0; b < 4; ++b) {
            bits.push_back(static_cast<u8>((nibble >> b) & 1));
        }
    }
    while (!bits.empty() && bits.back() == 0) {
        bits.pop_back();
    }
    return bits;
}

// Coefficients from a string of '0'/'1', first character = coefficient of x^0.
std::vector<u8> FromBitString(const std::string& s) {
    std::vector<u8> bits;
    for (char c : s) {
        bits.push_back(static_cast<u8>(c == '1'));
    }
    return bits;
}

// Message bits highest degree first, each byte bit 0 first (lsbFirst) or bit 7 first.
std::vector<u8> MessageBits(const u8* data, std::size_t len, bool lsbFirst) {
    std::vector<u8> bits;
    for (std::size_t j = 0; j < len; ++j) {
        for (int k = 0; k < 8; ++k) {
            bits.push_back(static_cast<u8>((data[j] >> (lsbFirst ? k : 7 - k)) & 1));
        }
    }
    return bits;
}

// The boot ROM's parity by the bit-serial reference and the packing of its definition.
Ecc ReferenceBootRomEcc(const std::vector<u8>& data) {
    const std::vector<u8> g(TheBch().g, TheBch().g + BCH::kParityBits + 1);
    const std::vector<u8> rem =
        ref::Gf2Remainder(MessageBits(data.data(), BCH::kDataBytes, true), g);
    Ecc ecc{};
    for (int j = 0; j < BCH::kEccBytes; ++j) {
        for (int k = 0; k < 8; ++k) {
            ecc[j] = static_cast<u8>(ecc[j] | (rem[8 * j + 7 - k] << k));
        }
    }
    return ecc;
}

TEST(MonahansBch, ConstantTablesFollowTheirRules) {
    for (int e = 0; e < 15; ++e) {
        EXPECT_EQ(BCH::exp2IntConversionTable[e], 1 << e);
    }
    EXPECT_EQ(BCH::exp2IntConversionTable[15], 3);
    EXPECT_EQ(BCH::exp2IntConversionTable[32766], 0x4001);  // alpha^-1 = x^14 + 1
    EXPECT_EQ(BCH::exp2IntConversionTable[32767], 0);

    EXPECT_EQ(BCH::root.size(), 240u);
    for (int i = 0; i < 32; ++i) {
        EXPECT_EQ(BCH::root[i], i + 1);
    }
    EXPECT_EQ(BCH::root[32], 34);
    EXPECT_EQ(BCH::root[33], 36);
    EXPECT_EQ(BCH::root[239], 31744);
    for (int i = 1; i < 240; ++i) {
        EXPECT_LT(BCH::root[i - 1], BCH::root[i]);
    }
}

TEST(MonahansBch, LogTableInvertsExponentTable) {
    const BCH& bch = TheBch();
    EXPECT_EQ(bch.logTable[0], BCH::kZero);
    EXPECT_EQ(bch.logTable[1], 0);
    for (int e = 0; e < 32767; ++e) {
        ASSERT_EQ(bch.logTable[BCH::exp2IntConversionTable[e]], e);
    }
    EXPECT_EQ(bch.multiply(BCH::kZero, 5), BCH::kZero);
    EXPECT_EQ(bch.multiply(32766, 3), 2);
    EXPECT_EQ(bch.add(7, BCH::kZero), 7);
    EXPECT_EQ(bch.add(7, 7), BCH::kZero);
    EXPECT_EQ(bch.add(0, 1), bch.logTable[3]);  // 1 + alpha
}

TEST(MonahansBch, GeneratorHasItsRootsAndShape) {
    const BCH& bch = TheBch();
    int weight = 0;
    for (int i = 0; i <= 240; ++i) {
        ASSERT_TRUE(bch.g[i] == 0 || bch.g[i] == 1) << i;
        weight += bch.g[i];
    }
    EXPECT_EQ(bch.g[0], 1);
    EXPECT_EQ(bch.g[240], 1);
    EXPECT_EQ(weight, 139);

    const GaloisField field(15, 0x8003);
    auto valueAt = [&](u32 e) {
        u32 v = 0;
        for (int i = 240; i >= 0; --i) {
            v = field.Multiply(v, field.Exp(e)) ^ static_cast<u32>(bch.g[i]);
        }
        return v;
    };
    for (u32 e = 1; e <= 32; ++e) {
        EXPECT_EQ(valueAt(e), 0u) << "alpha^" << e;
    }
    EXPECT_NE(valueAt(33), 0u);

    // The generic construction over the same field gives the same generator.
    EXPECT_EQ(BchGeneratorPolynomial(field, 16), std::vector<u8>(bch.g, bch.g + 241));
}

TEST(MonahansBch, KnownParities) {
    EXPECT_EQ(BootRomEcc(std::vector<u8>(2080, 0x00)), Ecc{});

    // Only x^240 set: the parity is g(x) - x^240, so byte 0 bit 7 is g's x^0.
    std::vector<u8> single(2080, 0x00);
    single[2079] = 0x80;
    const Ecc low = BootRomEcc(single);
    EXPECT_EQ(low[0], 0x82);
    for (int i = 0; i < 240; ++i) {
        EXPECT_EQ((low[i / 8] >> (7 - i % 8)) & 1, TheBch().g[i]) << "x^" << i;
    }

    const Ecc ones = {0xfc, 0x87, 0x5c, 0x7f, 0x5d, 0xa4, 0xed, 0x53, 0x9f, 0x01,
                      0x99, 0xe8, 0x14, 0x12, 0xe8, 0xcf, 0xd7, 0x1b, 0x5d, 0x58,
                      0x12, 0x3e, 0xf8, 0xc1, 0x6f, 0x6c, 0xbe, 0x08, 0xc4, 0xed};
    EXPECT_EQ(BootRomEcc(std::vector<u8>(2080, 0xFF)), ones);
    EXPECT_EQ(BootRomEcc(std::vector<u8>(2080, 0xFF)),
              ones);  // tables reused, nothing carried over
    EXPECT_EQ(ReferenceBootRomEcc(std::vector<u8>(2080, 0xFF)), ones);
}

TEST(MonahansBch, ReadsAndWritesExactlyItsRange) {
    // 2080 data bytes inside guard bytes; 30 ECC bytes inside guard bytes.
    std::vector<u8> buffer(16 + 2080 + 16, 0xA5);
    std::mt19937 rng(3);
    for (int i = 16; i < 16 + 2080; ++i) {
        buffer[i] = static_cast<u8>(rng());
    }
    std::array<u8, 30 + 8> out;
    out.fill(0x5A);
    CalBootRomEcc(&buffer[16], &out[4]);
    const std::vector<u8> data(buffer.begin() + 16, buffer.begin() + 16 + 2080);
    EXPECT_TRUE(std::equal(out.begin() + 4, out.begin() + 34, BootRomEcc(data).begin()));
    for (int i : {0, 1, 2, 3, 34, 35, 36, 37}) {
        EXPECT_EQ(out[i], 0x5A) << i;
    }
    for (int i : {0, 15, 16 + 2080, 16 + 2080 + 15}) {
        buffer[i] ^= 0xFF;
    }
    std::array<u8, 30> again;
    CalBootRomEcc(&buffer[16], again.data());
    EXPECT_TRUE(std::equal(again.begin(), again.end(), out.begin() + 4));
}

TEST(MonahansBch, ParityOfSumIsSumOfParities) {
    std::mt19937 rng(5);
    std::vector<u8> a(2080), b(2080), ab(2080);
    for (int i = 0; i < 2080; ++i) {
        a[i] = static_cast<u8>(rng());
        b[i] = static_cast<u8>(rng());
        ab[i] = static_cast<u8>(a[i] ^ b[i]);
    }
    const Ecc ea = BootRomEcc(a), eb = BootRomEcc(b);
    Ecc sum{};
    for (int i = 0; i < 30; ++i) {
        sum[i] = static_cast<u8>(ea[i] ^ eb[i]);
    }
    EXPECT_EQ(BootRomEcc(ab), sum);
}

TEST(MonahansBch, TableEncoderMatchesBitSerialDivision) {
    const unsigned seed = std::random_device{}();
    std::printf("Boot ROM BCH random seed %u\n", seed);
    std::mt19937 rng(seed);
    std::vector<u8> data(2080);
    for (int round = 0; round < 12; ++round) {
        for (u8& d : data) {
            d = static_cast<u8>(round % 3 == 0 ? (rng() % 64 == 0 ? rng() : 0xFF) : rng());
        }
        ASSERT_EQ(BootRomEcc(data), ReferenceBootRomEcc(data))
            << "seed " << seed << " round " << round;
    }
    // The class's own bit-serial encode agrees too.
    std::vector<int> msg(BCH::kCodeBits, 0);
    const std::vector<u8> bits = MessageBits(data.data(), data.size(), true);
    for (std::size_t i = 0; i < bits.size(); ++i) {
        msg[BCH::kCodeBits - 1 - i] = bits[i];
    }
    std::vector<int> parity(240);
    TheBch().encode(msg.data(), parity.data());
    const Ecc fast = BootRomEcc(data);
    for (int i = 0; i < 240; ++i) {
        ASSERT_EQ((fast[i / 8] >> (7 - i % 8)) & 1, parity[i]) << "x^" << i;
    }
}

TEST(MonahansBch, RemainderOfShortDividendIsTheDividend) {
    const int d[3] = {1, 0, 1};
    const int gen[5] = {1, 1, 0, 0, 1};
    int rem[4] = {9, 9, 9, 9};
    TheBch().findRemainderGF2(d, 2, gen, 4, rem);
    EXPECT_EQ(std::vector<int>(rem, rem + 4), (std::vector<int>{1, 0, 1, 0}));
}

// Generators of the BCH codes that other controllers and boot ROMs use, as their
// formats publish them.
TEST(BchGenerator, PublishedGenerators) {
    struct Case {
        unsigned m;
        u32 poly;
        unsigned t;
        std::vector<u8> generator;
    };
    const Case cases[] = {
        {13, 0x201B, 8, FromHex("115F914E07B0C138741C5C4FB23")},
        {13, 0x201B, 8,
         FromBitString("110001001101111100100011101000111000001011100001110010000011000011011110000"
                       "001110010100010011111"
                       "101010001")},
        {13, 0x201B, 4, FromBitString("11010101011000011101010111000010000011000100101000101")},
        {13, 0x2E91, 4, FromHex("1381A10BDA2D8F")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(BchGeneratorPolynomial(GaloisField(c.m, c.poly), c.t), c.generator)
            << "m " << c.m << " poly 0x" << std::hex << c.poly << " t " << std::dec << c.t;
    }
    EXPECT_TRUE(BchGeneratorPolynomial(GaloisField(4, 0x1F), 1).empty());  // not primitive
}

// The 4-bit-correcting GF(2^13) code of 512-byte sectors: bits most significant
// first, remainder read out x^51 first into 8 bytes.
TEST(Gf2PolyDivider, WorkedSectorCodes) {
    const Gf2PolyDivider divider(FromHex("1381A10BDA2D8F"));
    auto code = [&](const std::vector<u8>& sector) {
        Gf2PolyDivider::Register r;
        divider.FeedMsbFirst(r, sector.data(), sector.size());
        std::array<u8, 8> out{};
        divider.ReadHighFirst(r, out.data());
        return out;
    };
    std::vector<u8> abc(512, 0);
    std::memcpy(abc.data(), "abc", 3);
    EXPECT_EQ(code(std::vector<u8>(512, 0)), (std::array<u8, 8>{}));
    EXPECT_EQ(code(std::vector<u8>(512, 0xFF)),
              (std::array<u8, 8>{0xE6, 0xAB, 0xA8, 0xAE, 0x6F, 0x98, 0x90, 0x00}));
    EXPECT_EQ(code(abc), (std::array<u8, 8>{0xC0, 0x9E, 0x4F, 0x41, 0xEE, 0xD2, 0x50, 0x00}));
}

// The i.MX51 controller's codes take bytes in 16-bit little-endian units, inverted,
// and store the inverted parity padded with ones in the same units.
TEST(Gf2PolyDivider, WorkedControllerCodesWithUnitOrder) {
    struct Case {
        std::size_t messageBytes;
        std::vector<u8> generator;
        std::vector<u8> code;
    };
    const Case cases[] = {
        {520,
         BchGeneratorPolynomial(GaloisField(13, 0x201B), 4),
         {0xFB, 0x9B, 0x27, 0xE6, 0x89, 0x1E, 0xFF, 0xCF}},
        {524,
         BchGeneratorPolynomial(GaloisField(13, 0x201B), 8),
         {0x34, 0xC6, 0x10, 0xDA, 0x92, 0x29, 0xEC, 0x4C, 0x8F, 0xFE, 0xA0, 0xEC, 0xFF, 0x1D}},
    };
    for (const Case& c : cases) {
        const Gf2PolyDivider divider(c.generator);
        std::vector<u8> message(c.messageBytes, 0x00);
        for (std::size_t k = 0; k + 1 < message.size(); k += 2) {
            const u8 low = message[k];
            message[k] = static_cast<u8>(~message[k + 1]);
            message[k + 1] = static_cast<u8>(~low);
        }
        Gf2PolyDivider::Register r;
        divider.FeedMsbFirst(r, message.data(), message.size());
        std::vector<u8> stream(c.code.size(), 0x00);
        divider.ReadHighFirst(r, stream.data());
        std::vector<u8> stored(c.code.size());
        for (std::size_t k = 0; k < stream.size(); ++k) {
            stream[k] = static_cast<u8>(~stream[k]);
        }
        for (std::size_t k = 0; k + 1 < stream.size(); k += 2) {
            stored[k] = stream[k + 1];
            stored[k + 1] = stream[k];
        }
        EXPECT_EQ(stored, c.code) << c.messageBytes;
    }
}

TEST(Gf2PolyDivider, MatchesBitSerialDivisionForAnyGenerator) {
    const unsigned seed = std::random_device{}();
    std::printf("GF(2) divider random seed %u\n", seed);
    std::mt19937 rng(seed);
    for (int round = 0; round < 200; ++round) {
        const unsigned degree = 1 + rng() % Gf2PolyDivider::kMaxDegree;
        std::vector<u8> g(degree + 1);
        for (u8& c : g) {
            c = static_cast<u8>(rng() & 1u);
        }
        g[degree] = 1;
        const Gf2PolyDivider divider(g);
        ASSERT_EQ(divider.Degree(), degree);
        std::vector<u8> data(rng() % 200);
        for (u8& d : data) {
            d = static_cast<u8>(rng());
        }
        const bool lsbFirst = rng() & 1u;
        // Fed in two pieces cut anywhere: the register carries over between calls
        // whatever the groups of four bytes left over.
        const std::size_t cut = data.empty() ? 0 : rng() % (data.size() + 1);
        Gf2PolyDivider::Register r;
        for (const auto& [at, n] :
             {std::pair{std::size_t{0}, cut}, std::pair{cut, data.size() - cut}}) {
            if (lsbFirst) {
                divider.FeedLsbFirst(r, data.data() + at, n);
            } else {
                divider.FeedMsbFirst(r, data.data() + at, n);
            }
        }
        const std::vector<u8> rem =
            ref::Gf2Remainder(MessageBits(data.data(), data.size(), lsbFirst), g);
        std::vector<u8> high(divider.ParityBytes()), low(divider.ParityBytes());
        divider.ReadHighFirst(r, high.data());
        divider.ReadLowFirst(r, low.data());
        for (unsigned i = 0; i < degree; ++i) {
            const unsigned fromTop = degree - 1 - i;
            ASSERT_EQ(divider.Coefficient(r, i), rem[i] != 0)
                << "seed " << seed << " round " << round << " x^" << i;
            ASSERT_EQ((high[fromTop / 8] >> (7 - fromTop % 8)) & 1, rem[i])
                << "seed " << seed << " round " << round;
            ASSERT_EQ((low[i / 8] >> (7 - i % 8)) & 1, rem[i])
                << "seed " << seed << " round " << round;
        }
        if (degree % 8 != 0) {  // unused bits of the last byte
            const u8 unused = static_cast<u8>(0xFFu >> (degree % 8));
            ASSERT_EQ(high.back() & unused, 0);
            ASSERT_EQ(low.back() & unused, 0);
        }
    }
}

}  // namespace
