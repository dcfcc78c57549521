#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bbm/codec/Crc.h"
#include "tests/codec/CodecReference.h"

namespace {

const u8* Bytes(const char* s) {
    return reinterpret_cast<const u8*>(s);
}

struct CatalogCase {
    const char* name;
    CrcParams params;
    u32 check;  // published CRC of the nine bytes "123456789"
};

// Published check values of the usual CRC catalogue, covering both reflections,
// widths below one byte and a model whose output order differs from its input order.
const CatalogCase kCatalog[] = {
    {"CRC-32", {32, 0x04C11DB7, 0xFFFFFFFF, true, true, 0xFFFFFFFF}, 0xCBF43926},
    {"CRC-32/JAMCRC", {32, 0x04C11DB7, 0xFFFFFFFF, true, true, 0}, 0x340BC6D9},
    {"CRC-32/BZIP2", {32, 0x04C11DB7, 0xFFFFFFFF, false, false, 0xFFFFFFFF}, 0xFC891918},
    {"CRC-32/MPEG-2", {32, 0x04C11DB7, 0xFFFFFFFF, false, false, 0}, 0x0376E6E7},
    {"CRC-32C", {32, 0x1EDC6F41, 0xFFFFFFFF, true, true, 0xFFFFFFFF}, 0xE3069283},
    {"CRC-16/KERMIT", {16, 0x1021, 0, true, true, 0}, 0x2189},
    {"CRC-16/MCRF4XX", {16, 0x1021, 0xFFFF, true, true, 0}, 0x6F91},
    {"CRC-16/IBM-SDLC", {16, 0x1021, 0xFFFF, true, true, 0xFFFF}, 0x906E},
    {"CRC-16/XMODEM", {16, 0x1021, 0, false, false, 0}, 0x31C3},
    {"CRC-16/IBM-3740", {16, 0x1021, 0xFFFF, false, false, 0}, 0x29B1},
    {"CRC-16/ARC", {16, 0x8005, 0, true, true, 0}, 0xBB3D},
    {"CRC-16/UMTS", {16, 0x8005, 0, false, false, 0}, 0xFEE8},
    {"CRC-8/SMBUS", {8, 0x07, 0, false, false, 0}, 0xF4},
    {"CRC-5/USB", {5, 0x05, 0x1F, true, true, 0x1F}, 0x19},
    {"CRC-12/UMTS", {12, 0x80F, 0, false, true, 0}, 0xDAF},
};

TEST(Crc, CatalogCheckValues) {
    for (const CatalogCase& c : kCatalog) {
        const CrcEngine engine(c.params);
        EXPECT_EQ(engine.Compute(Bytes("123456789"), 9), c.check) << c.name;
        EXPECT_EQ(ref::Crc(c.params, Bytes("123456789"), 9), c.check) << c.name << " (reference)";
    }
}

TEST(Crc, SharedEnginesMatchTheirCatalogEntries) {
    EXPECT_EQ(kCrc32.Compute(Bytes("123456789"), 9), 0xCBF43926u);
    EXPECT_EQ(kCrc32NoFinalXor.Compute(Bytes("123456789"), 9), 0x340BC6D9u);
    EXPECT_EQ(kCrc16CcittReflected.Compute(Bytes("123456789"), 9), 0x6F91u);
    // The reflected forms of the two polynomials, as the formats quote them.
    EXPECT_EQ(ReflectBits(kCrc32Poly, 32), 0xEDB88320u);
    EXPECT_EQ(ReflectBits(kCrc16CcittPoly, 16), 0x8408u);
}

TEST(Crc, EmptyInputGivesInitThroughFinalStep) {
    EXPECT_EQ(kCrc32.Compute(nullptr, 0), 0u);
    EXPECT_EQ(kCrc32NoFinalXor.Compute(nullptr, 0), 0xFFFFFFFFu);
}

// CRC-16 over 0x8005, start 0x4F4E, most significant bit first, no final XOR: the
// bad-block table checksum whose value over "abc" is 0x6B11.
TEST(Crc, NonReflectedCrc16WithOddStartValue) {
    const CrcEngine engine(CrcParams{16, 0x8005, 0x4F4E, false, false, 0});
    EXPECT_EQ(engine.Compute(Bytes("abc"), 3), 0x6B11u);
}

// A checksum that loads the first four bytes, complemented, as the register and
// shifts the remaining bytes in without appending zeros equals the MSB-first CRC-32
// (start all ones, no final XOR) of all but the last four bytes, XORed with those
// four bytes read big-endian, complemented. Its worked value over "abcdefgh" is
// 0x582A5423, and over exactly four bytes it returns them.
TEST(Crc, ShiftInChecksumComposesFromTheEngine) {
    const CrcEngine msbFirst(CrcParams{32, kCrc32Poly, 0xFFFFFFFF, false, false, 0});
    auto shiftIn = [&](const u8* d, std::size_t n) {
        const u32 tail =
            (u32{d[n - 4]} << 24) | (u32{d[n - 3]} << 16) | (u32{d[n - 2]} << 8) | d[n - 1];
        return ~(msbFirst.Compute(d, n - 4) ^ tail);
    };
    EXPECT_EQ(shiftIn(Bytes("abcdefgh"), 8), 0x582A5423u);
    EXPECT_EQ(shiftIn(Bytes("\x12\x34\x56\x78"), 4), 0x12345678u);
}

TEST(Crc, IncrementalUpdateEqualsOneCall) {
    const std::string text = "The quick brown fox jumps over the lazy dog";
    const u8* d = Bytes(text.c_str());
    for (const CatalogCase& c : kCatalog) {
        const CrcEngine engine(c.params);
        for (std::size_t cut = 0; cut <= text.size(); cut += 7) {
            const u32 reg = engine.Update(engine.Start(), d, cut);
            EXPECT_EQ(engine.Finish(engine.Update(reg, d + cut, text.size() - cut)),
                      engine.Compute(d, text.size()))
                << c.name << " cut " << cut;
        }
    }
}

TEST(Crc, TableEngineMatchesBitSerialOnRandomModelsAndData) {
    const unsigned seed = std::random_device{}();
    std::printf("CRC random seed %u\n", seed);
    std::mt19937 rng(seed);
    std::vector<u8> data(2100);
    for (int round = 0; round < 300; ++round) {
        CrcParams p{};
        p.width = 1 + rng() % 32;
        const u32 mask = p.width == 32 ? 0xFFFFFFFFu : (1u << p.width) - 1u;
        p.poly = (static_cast<u32>(rng()) & mask) | 1u;
        p.init = static_cast<u32>(rng()) & mask;
        p.refin = rng() & 1u;
        p.refout = rng() & 1u;
        p.xorout = static_cast<u32>(rng()) & mask;
        // Any start within a word and any length, so that the eight-byte steps meet
        // every alignment and every remainder.
        const std::size_t off = rng() % 8;
        const std::size_t len = rng() % (data.size() - off);
        for (std::size_t i = 0; i < len; ++i) {
            data[off + i] = static_cast<u8>(rng());
        }
        const CrcEngine engine(p);
        ASSERT_EQ(engine.Compute(data.data() + off, len), ref::Crc(p, data.data() + off, len))
            << "seed " << seed << " round " << round << " width " << p.width << " poly 0x"
            << std::hex << p.poly;
    }
}

// Constant engines, tables included, are built by the compiler.
constexpr u8 kCheckInput[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
static_assert(kCrc32.Compute(kCheckInput, sizeof kCheckInput) == 0xCBF43926u);

}  // namespace
