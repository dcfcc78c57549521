// The software Hamming generators against published vectors, bytes worked out by hand
// and a reference written straight from the code's definition.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <random>
#include <vector>

#include "bbm/codec/HammingEcc.h"
#include "kit/TestSupport.h"
#include "tests/codec/CodecReference.h"

namespace {

using Sector = std::array<u8, 512>;
using Code = std::array<u8, 3>;

// The 512-byte code by its definition: every data bit goes into one member of each
// line-parity pair (by its byte address bit) and of each column-parity pair (by its
// bit-index bit). byteAddressXor numbers the bytes (0 plain, 3 little-endian words).
Code ReferenceCode(const Sector& data, u32 byteAddressXor) {
    u32 lp[9][2] = {};
    u32 cp[3][2] = {};
    for (u32 offset = 0; offset < 512; ++offset) {
        const u32 a = offset ^ byteAddressXor;
        for (u32 b = 0; b < 8; ++b) {
            const u32 bit = (data[offset] >> b) & 1;
            for (u32 k = 0; k < 9; ++k) lp[k][(a >> k) & 1] ^= bit;
            for (u32 j = 0; j < 3; ++j) cp[j][(b >> j) & 1] ^= bit;
        }
    }
    Code c{};
    for (u32 k = 0; k < 4; ++k) {
        c[0] |= static_cast<u8>(lp[k][1] << (2 * k + 1) | lp[k][0] << (2 * k));
        c[1] |= static_cast<u8>(lp[k + 4][1] << (2 * k + 1) | lp[k + 4][0] << (2 * k));
    }
    c[2] = static_cast<u8>(lp[8][1] << 1 | lp[8][0]);
    for (u32 j = 0; j < 3; ++j)
        c[2] |= static_cast<u8>(cp[j][1] << (2 * j + 3) | cp[j][0] << (2 * j + 2));
    return c;
}

Code Gen3(const Sector& d, bool invert) {
    EccGen3(d.data(), invert);
    return {ecc_gen[0], ecc_gen[1], ecc_gen[2]};
}

Code Make512(Sector d) {
    make_ecc_512(d.data());
    return {ecc_gen[0], ecc_gen[1], ecc_gen[2]};
}

Sector Filled(u8 v) {
    Sector s;
    s.fill(v);
    return s;
}

Sector WithBit(u32 byte, u32 bit) {
    Sector s = Filled(0);
    s[byte] = static_cast<u8>(1u << bit);
    return s;
}

Sector Random(std::mt19937& rng) {
    Sector s;
    for (u8& b : s) b = static_cast<u8>(rng());
    return s;
}

u32 Seed() {
    return kit::TestSeed("Hamming");
}

int PopCount(u32 v) {
    return __builtin_popcount(v);
}

u32 Bits24(const Code& c) {
    return u32{c[0]} | u32{c[1]} << 8 | u32{c[2]} << 16;
}

TEST(HammingEcc, PublishedVectors) {
    struct Case {
        const char* what;
        Sector data;
        bool make512;
        bool invert;
        Code expected;
    };
    const Case cases[] = {
        {"zeros", Filled(0), false, false, {0x00, 0x00, 0x00}},
        {"zeros inverted", Filled(0), false, true, {0xFF, 0xFF, 0xFF}},
        {"ones", Filled(0xFF), false, false, {0x00, 0x00, 0x00}},
        {"ones inverted", Filled(0xFF), false, true, {0xFF, 0xFF, 0xFF}},
        {"bit 0 of byte 0", WithBit(0, 0), false, false, {0x55, 0x55, 0x55}},
        {"bit 7 of byte 511", WithBit(511, 7), false, false, {0xAA, 0xAA, 0xAA}},
        {"bit 0 of byte 0 inverted", WithBit(0, 0), false, true, {0xAA, 0xAA, 0xAA}},
        {"words: bit 0 of byte 0", WithBit(0, 0), true, false, {0x5A, 0x55, 0x55}},
        {"words: bit 0 of byte 3", WithBit(3, 0), true, false, {0x55, 0x55, 0x55}},
        {"words: zeros", Filled(0), true, false, {0x00, 0x00, 0x00}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.make512 ? Make512(c.data) : Gen3(c.data, c.invert), c.expected);
    }
}

TEST(HammingEcc, MatchesTheDefinitionOnRandomData) {
    std::mt19937 rng(Seed());
    for (int round = 0; round < 20; ++round) {
        const Sector d = Random(rng);
        const Sector copy = d;
        EXPECT_EQ(Gen3(d, false), ReferenceCode(d, 0));
        const Code inv = Gen3(d, true);
        const Code ref = ReferenceCode(d, 0);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(inv[i], static_cast<u8>(~ref[i]));
        EXPECT_EQ(Make512(d), ReferenceCode(d, 3));
        EXPECT_EQ(d, copy) << "generators must not touch the data";
    }
}

// The generators' common core, eight bytes a step, against the definition on every
// size its users give it (also sizes that are no multiple of eight, and more bytes than
// the address bits number), with the bytes numbered plainly, by little-endian words, or
// by any other XOR.
TEST(HammingEcc, ParityPairsMatchTheDefinitionForAnySizeAndNumbering) {
    const u32 seed = Seed();
    std::mt19937 rng(seed);
    std::vector<u8> data(4200);
    for (int round = 0; round < 400; ++round) {
        const u32 addressBits = 1 + rng() % 12;
        const u32 bytes = rng() % 2 ? 1u << addressBits : rng() % data.size();
        const u32 xors[] = {0, 3, static_cast<u32>(rng()) & ((1u << addressBits) - 1)};
        const u32 addressXor = xors[rng() % 3];
        for (u32 i = 0; i < bytes; ++i) data[i] = static_cast<u8>(rng());
        ASSERT_EQ(HammingParityPairs(data.data(), bytes, addressBits, addressXor),
                  ref::HammingParityPairs(data.data(), bytes, addressBits, addressXor))
            << "seed " << seed << " round " << round << ": " << bytes << " bytes, " << addressBits
            << " address bits, XOR " << addressXor;
    }
}

// A single flipped data bit changes exactly one member of each of the 12 pairs, and
// the members that changed spell the bit's byte address and bit index.
TEST(HammingEcc, SingleBitFlipSpellsItsPosition) {
    std::mt19937 rng(Seed());
    for (int round = 0; round < 3; ++round) {
        Sector d = Random(rng);
        const u32 base = Bits24(Gen3(d, false));
        for (u32 a = 0; a < 512; ++a) {
            for (u32 b = 0; b < 8; ++b) {
                d[a] ^= static_cast<u8>(1u << b);
                const u32 diff = base ^ Bits24(Gen3(d, false));
                d[a] ^= static_cast<u8>(1u << b);
                ASSERT_EQ(PopCount(diff), 12) << "byte " << a << " bit " << b;
                // Pair k of the address sits at bits 2k (member 0) and 2k + 1 (member 1)
                // of the 18 line bits; the column pairs follow at bits 18..23.
                u32 address = 0;
                u32 index = 0;
                for (u32 k = 0; k < 9; ++k) {
                    const u32 pos = k < 8 ? 2 * k : 16;
                    ASSERT_EQ(((diff >> pos) & 1) + ((diff >> (pos + 1)) & 1), 1u);
                    address |= ((diff >> (pos + 1)) & 1) << k;
                }
                for (u32 j = 0; j < 3; ++j) {
                    const u32 pos = 18 + 2 * j;
                    ASSERT_EQ(((diff >> pos) & 1) + ((diff >> (pos + 1)) & 1), 1u);
                    index |= ((diff >> (pos + 1)) & 1) << j;
                }
                ASSERT_EQ(address, a);
                ASSERT_EQ(index, b);
            }
        }
    }
}

// make_ecc_512 numbers the bytes of each 32-bit word little-endian: it agrees with
// EccGen3 everywhere but LP00, LP01, LP10 and LP11, and equals EccGen3 of the data with
// the bytes of every word reversed.
TEST(HammingEcc, WordOrderedCodeDiffersOnlyInTheLowAddressBits) {
    std::mt19937 rng(Seed());
    bool lowBitsDiffered = false;
    for (int round = 0; round < 50; ++round) {
        const Sector d = Random(rng);
        const Code plain = Gen3(d, false);
        const Code words = Make512(d);
        EXPECT_EQ(plain[1], words[1]);
        EXPECT_EQ(plain[2], words[2]);
        EXPECT_EQ(plain[0] & 0xF0, words[0] & 0xF0);
        lowBitsDiffered |= (plain[0] & 0x0F) != (words[0] & 0x0F);
        Sector reversed;
        for (u32 i = 0; i < 512; ++i) reversed[i] = d[i ^ 3];
        EXPECT_EQ(words, Gen3(reversed, false));
    }
    EXPECT_TRUE(lowBitsDiffered);
}

TEST(HammingEcc, EccGen_SWritesTheInvertedCodeToItsOutputOnly) {
    std::mt19937 rng(Seed());
    const Sector d = Random(rng);
    const Code expected = Gen3(d, true);
    std::memset(ecc_gen, 0x5A, sizeof ecc_gen);
    u8 out[5] = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
    EccGen_S(d.data(), out);
    EXPECT_EQ((Code{out[0], out[1], out[2]}), expected);
    EXPECT_EQ(out[3], 0xEE);
    EXPECT_EQ(out[4], 0xEE);
    EXPECT_EQ((Code{ecc_gen[0], ecc_gen[1], ecc_gen[2]}), (Code{0x5A, 0x5A, 0x5A}));
}

// ---- the 16-bit page code ----

std::vector<u16> PageFromBytes(const std::vector<u8>& bytes) {
    std::vector<u16> words(256);
    std::memcpy(words.data(), bytes.data(), 512);
    return words;
}

TEST(HammingEcc, StreamSplitInterleavesTheBits) {
    std::vector<u8> bytes(512, 0);
    bytes[0] = 0x12;  // the word 0x1234, high byte first in memory
    bytes[1] = 0x34;
    const std::vector<u16> words = PageFromBytes(bytes);
    u8 odd[256];
    u8 even[256];
    stream_split(words.data(), odd, even);
    EXPECT_EQ(odd[0], 0x41);
    EXPECT_EQ(even[0], 0x64);

    // Any page: the two streams together give back every bit of every word.
    std::mt19937 rng(Seed());
    for (u8& b : bytes) b = static_cast<u8>(rng());
    stream_split(PageFromBytes(bytes).data(), odd, even);
    for (u32 i = 0; i < 256; ++i) {
        u8 h = 0;
        u8 l = 0;
        for (u32 k = 0; k < 4; ++k) {
            h |= static_cast<u8>(((odd[i] >> k) & 1) << (2 * k + 1) | ((even[i] >> k) & 1)
                                                                          << (2 * k));
            l |= static_cast<u8>(((odd[i] >> (k + 4)) & 1) << (2 * k + 1) |
                                 ((even[i] >> (k + 4)) & 1) << (2 * k));
        }
        ASSERT_EQ(h, bytes[2 * i]) << i;
        ASSERT_EQ(l, bytes[2 * i + 1]) << i;
    }
}

TEST(HammingEcc, SixteenBitPageCodeVectors) {
    struct Case {
        const char* what;
        u8 firstByte;  // byte 0 of the page; the rest is `fill`
        u8 fill;
        std::array<u8, 6> ecc;  // spare bytes 8..13
    };
    // Worked by hand from the layout: a single 1 in row 0 of one stream gives CP 0x55,
    // LP 0 and LPn 0xFF for that stream.
    const Case cases[] = {
        {"zeros", 0x00, 0x00, {0, 0, 0, 0, 0, 0}},
        {"ones", 0xFF, 0xFF, {0, 0, 0, 0, 0, 0}},
        {"odd stream row 0", 0x02, 0x00, {0xAA, 0xAA, 0x00, 0x2A, 0x00, 0x00}},
        {"even stream row 0", 0x01, 0x00, {0x55, 0x55, 0x00, 0x15, 0x00, 0x00}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<u8> bytes(512, c.fill);
        bytes[0] = c.firstByte;
        u8 out[16];
        std::memset(out, 0x11, sizeof out);
        EccGen_ZUL6B(PageFromBytes(bytes).data(), out);
        for (u32 i = 0; i < 6; ++i) EXPECT_EQ(out[8 + i], c.ecc[i]) << "byte " << 8 + i;
    }
}

// The 256-byte code by its definition, for one stream: column parities over all bytes
// (CP bit n as laid out in the parity table) and the XOR of the indices of odd rows.
struct StreamRef {
    u32 CP, LP, LPn;
};
StreamRef ReferenceStream(const u8* s) {
    StreamRef r{0, 0, 0};
    u8 all = 0;
    for (u32 i = 0; i < 256; ++i) {
        all ^= s[i];
        if (__builtin_parity(s[i])) {
            r.LP ^= i;
            r.LPn ^= i ^ 0xFF;
        }
    }
    const u8 masks[8] = {0, 0, 0x55, 0xAA, 0x33, 0xCC, 0x0F, 0xF0};
    for (u32 n = 2; n < 8; ++n) r.CP |= static_cast<u32>(__builtin_parity(all & masks[n])) << n;
    return r;
}

TEST(HammingEcc, YaffsCodeMatchesTheDefinitionAndLeavesTheRestErased) {
    std::mt19937 rng(Seed());
    for (int round = 0; round < 20; ++round) {
        u8 a[256];
        u8 b[256];
        for (u8& v : a) v = static_cast<u8>(rng());
        for (u8& v : b) v = static_cast<u8>(rng());
        u8 out[16];
        std::memset(out, 0, sizeof out);
        yaffs_ECCCalculate(a, b, out);
        for (u32 i : {0, 1, 2, 3, 4, 5, 6, 7, 14, 15}) EXPECT_EQ(out[i], 0xFF) << i;

        const StreamRef A = ReferenceStream(a);
        const StreamRef B = ReferenceStream(b);
        auto pair = [](u32 va, u32 vb, u32 bit) {
            return ((va >> bit) & 1) << 1 | ((vb >> bit) & 1);
        };
        auto pack = [](u32 p3, u32 p2, u32 p1, u32 p0) {
            return static_cast<u8>(p3 << 6 | p2 << 4 | p1 << 2 | p0);
        };
        EXPECT_EQ(out[8], pack(pair(A.LPn, B.LPn, 4), pair(A.LPn, B.LPn, 3), pair(A.LPn, B.LPn, 2),
                               pair(A.LPn, B.LPn, 1)));
        EXPECT_EQ(out[9], pack(pair(A.LPn, B.LPn, 0), pair(A.CP, B.CP, 6), pair(A.CP, B.CP, 4),
                               pair(A.CP, B.CP, 2)));
        EXPECT_EQ(out[10], pack(pair(A.LP, B.LP, 1), pair(A.LP, B.LP, 0), pair(A.CP, B.CP, 7),
                                pair(A.CP, B.CP, 5)));
        EXPECT_EQ(out[11], pack(pair(A.CP, B.CP, 3), pair(A.LPn, B.LPn, 7), pair(A.LPn, B.LPn, 6),
                                pair(A.LPn, B.LPn, 5)));
        EXPECT_EQ(out[12], pack(0, 0, pair(A.LP, B.LP, 7), pair(A.LP, B.LP, 6)));
        EXPECT_EQ(out[13], pack(pair(A.LP, B.LP, 5), pair(A.LP, B.LP, 4), pair(A.LP, B.LP, 3),
                                pair(A.LP, B.LP, 2)));
    }
}

}  // namespace
