// The codes of the reserved-area tables against references written from their
// definitions: the CRC-16 check value, the BCH generator and parity over GF(2^14), the
// Reed-Solomon generator and parity over GF(2^10), the HiFFS checksum.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "bbm/codec/Bch4Gf14.h"
#include "bbm/codec/BchGenerator.h"
#include "bbm/codec/Crc.h"
#include "bbm/codec/GaloisField.h"
#include "bbm/codec/ReedSolomon.h"
#include "bbm/core/HiffsMapSector.h"
#include "kit/TestSupport.h"
#include "schemes/rba/RbaReference.h"

namespace {

std::vector<u8> RandomBytes(u32 n, const char* what) {
    const u32 seed = kit::TestSeed(what);
    std::mt19937 rng(seed);
    std::vector<u8> v(n);
    for (u8& b : v) b = static_cast<u8>(rng());
    return v;
}

TEST(RbaCodes, Crc16OfTheTablesHasItsCheckValue) {
    const char* check = "123456789";
    const u8* data = reinterpret_cast<const u8*>(check);
    EXPECT_EQ(rbaref::Crc16(data, 9), 0x6F91);
    EXPECT_EQ(kCrc16CcittReflected.Compute(data, 9), 0x6F91u);
}

TEST(RbaCodes, BchGeneratorOverGf2p14IsTheTablesOne) {
    const GaloisField field(14, 0x5803);
    ASSERT_TRUE(field.IsPrimitive());
    const std::vector<u8> g = BchGeneratorPolynomial(field, 4);
    ASSERT_EQ(g.size(), 57u);
    u64 mask = 0;
    for (std::size_t i = 0; i < g.size(); ++i) mask |= u64{g[i]} << i;
    EXPECT_EQ(mask, 0x1B98B3A06375B75ull);
}

TEST(RbaCodes, BchParityMatchesTheBitSerialDivision) {
    struct Case {
        const char* what;
        u32 len;
    };
    // A sector with its nine covered spare bytes, an erased one, and short messages.
    for (const Case& c : {Case{"bch 521", 521}, Case{"bch 1", 1}, Case{"bch 7", 7}}) {
        const std::vector<u8> msg = RandomBytes(c.len, c.what);
        u8 got[7];
        Bch4Gf14Parity(msg.data(), msg.size(), got);
        const auto want = rbaref::Bch56(msg.data(), msg.size());
        EXPECT_TRUE(std::equal(want.begin(), want.end(), got)) << c.what;
    }
    const std::vector<u8> erased(521, 0xFF);
    u8 got[7];
    Bch4Gf14Parity(erased.data(), erased.size(), got);
    const auto want = rbaref::Bch56(erased.data(), erased.size());
    EXPECT_TRUE(std::equal(want.begin(), want.end(), got));
}

TEST(RbaCodes, ReedSolomonGeneratorOverGf2p10IsTheTablesOne) {
    const GaloisField field(10, 0x409);
    const std::vector<u16> g = ReedSolomonEncoder::RootsGenerator(field, 1, 8);
    const std::vector<u16> table = {0x344, 0x24B, 0x03A, 0x3A0, 0x297, 0x143, 0x033, 0x1FE};
    EXPECT_EQ(g, table);
    // The field table: alpha^(i-1) by repeated doubling modulo x^10 + x^3 + 1.
    u32 a = 1;
    for (u32 i = 0; i < 1023; ++i) {
        ASSERT_EQ(field.Exp(i), a) << i;
        a = rbaref::Gf10Mul(a, 2);
    }
}

TEST(RbaCodes, HiffsChecksumIsTheSumOfTheWords) {
    std::vector<u32> entries = {0xFFFFFC, 0xFFFFFC, 17, 0xFFFFF9, 0xFFFFFF};
    std::vector<u8> got(512, 0xAA);
    hiffs::BuildMapSector(got.data(), 3, 2, entries.data(), static_cast<u32>(entries.size()));
    EXPECT_EQ(got, rbaref::HiffsSector(3, 2, entries));
    hiffs::SetSequence(got.data(), 2);
    EXPECT_EQ(got, rbaref::HiffsSector(2, 2, entries));
}

}  // namespace
