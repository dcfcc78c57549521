// "Ventrel NAND": bad image blocks replaced from the reserve at R - 4 upward, the BBT
// (two bits a block) in three copies and the BBM (16-bit reserve index a block) in two
// on the five highest good blocks, each table page with its 3-byte Hamming code per
// 512 bytes from spare byte 40 and, on page 0, 00 at spare byte 1 and its marker.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "kit/SchemeHarness.h"
#include "kit/TestSupport.h"
#include "schemes/rba/RangeJob.h"
#include "schemes/rba/RbaReference.h"

namespace {

using rbaref::kMain;
using rbaref::kPageBytes;
using rbaref::kPages;
using rbatest::RangeJob;

constexpr u32 kVentrel = 0xAE;
constexpr u32 kBlocks = 1024;
constexpr u32 kMaxBad = 20;
constexpr u32 kL = kBlocks - kMaxBad;      // 1004: table copies at logical 999..1003
constexpr u32 kR = kBlocks - kMaxBad - 1;  // 1003: reserve from block 999 upward
constexpr u32 kReserve = kR - 4;

// The code of a 512-byte unit bit by bit: 256 words, low byte first; col k (k') the
// parity of the bits whose position has bit k set (clear), line k (k') of the words
// whose index has bit k set (clear).
std::array<u8, 3> Hamming3(const u8* unit) {
    u32 col[4][2] = {}, line[8][2] = {};
    for (u32 w = 0; w < 256; ++w) {
        const u32 word = unit[2 * w] | u32{unit[2 * w + 1]} << 8;
        for (u32 p = 0; p < 16; ++p) {
            const u32 bit = word >> p & 1;
            for (u32 k = 0; k < 4; ++k) col[k][p >> k & 1] ^= bit;
            for (u32 k = 0; k < 8; ++k) line[k][w >> k & 1] ^= bit;
        }
    }
    u8 b0 = 0, b1 = 0, b2 = 0;
    for (u32 k = 0; k < 4; ++k) {
        b0 |= static_cast<u8>(line[k][0] << (4 + k) | col[k][0] << k);
        b1 |= static_cast<u8>(line[k][1] << (4 + k) | col[k][1] << k);
        b2 |= static_cast<u8>(line[4 + k][1] << (4 + k) | line[4 + k][0] << k);
    }
    return {b0, b1, b2};
}

// A table page: main bytes as given, spare erased but the four codes at 40..51 and, on
// page 0, 00 at byte 1 and the marker in the last four bytes.
std::vector<u8> TablePage(std::vector<u8> page, u32 pageNo, const char* marker) {
    page.resize(kPageBytes, 0xFF);
    for (u32 i = 0; i < 4; ++i) {
        const auto c = Hamming3(&page[512 * i]);
        std::copy(c.begin(), c.end(), page.begin() + kMain + 40 + 3 * i);
    }
    if (pageNo == 0) {
        page[kMain + 1] = 0;
        std::memcpy(&page[kPageBytes - 4], marker, 4);
    }
    return page;
}

TEST(VentrelCode, EdgeUnits) {
    std::vector<u8> unit(512, 0xFF);
    EXPECT_EQ(Hamming3(unit.data()), (std::array<u8, 3>{0, 0, 0}));
    std::fill(unit.begin(), unit.end(), 0);
    unit[0] = 1;
    EXPECT_EQ(Hamming3(unit.data()), (std::array<u8, 3>{0xFF, 0, 0x0F}));
}

TEST(VentrelJob, ImageBlocksReplacedAndEveryTablePageWritten) {
    // Socket 1: a bad reserve block (999) pushes block 2's replacement to 1000, and a bad
    // top block moves the tables down one; socket 2: block 1000 is bad between two
    // replacements; a bad block in the reserve gets BBT bits but no BBM entry.
    const std::array<std::vector<u32>, MAX_SOCKET_NUM> bad{
        std::vector<u32>{}, {2, kReserve, 1023}, {1, 3, 1000}, {3}};
    struct Expect {
        std::map<u32, u32> replaced;  // image block -> device block
        std::array<u32, 5> tables;    // logical 999..1003
    };
    const Expect expect[MAX_SOCKET_NUM] = {{{}, {1023, 1022, 1021, 1020, 1019}},
                                           {{{2, 1000}}, {1022, 1021, 1020, 1019, 1018}},
                                           {{{1, 999}, {3, 1001}}, {1023, 1022, 1021, 1020, 1019}},
                                           {{{3, 999}}, {1023, 1022, 1021, 1020, 1019}}};
    RangeJob job(kVentrel, kBlocks, bad, {{0, 4}, {kL - 5, 5}});
    ASSERT_TRUE(job.rig->InitAndPowerUp());
    job.Run();
    const char* markers[5] = {"fN0i", "bB0t", "t1Bb", "bB0m", "m1Bb"};
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        SCOPED_TRACE("socket " + std::to_string(s));
        const Expect& e = expect[s];
        // Tables from the definitions: BBT bytes b / 4 bits 2 (b mod 4) cleared for every
        // bad block; BBM entry at byte 2b, reserve index low byte first, two pages.
        std::vector<u8> bbt(kMain, 0xFF), bbm(2 * kMain, 0xFF);
        for (u32 b : bad[s]) bbt[b / 4] &= static_cast<u8>(~(3u << (2 * (b % 4))));
        for (auto [b, d] : e.replaced) {
            bbm[2 * b] = static_cast<u8>(d - kReserve);
            bbm[2 * b + 1] = static_cast<u8>((d - kReserve) >> 8);
        }
        const sim::nand::NandChip& chip = job.rig->Chip(s);
        std::map<u32, u32> holder;  // device block -> logical block
        for (u32 l = 0; l < 4; ++l) holder[e.replaced.count(l) ? e.replaced.at(l) : l] = l;
        for (u32 k = 0; k < 5; ++k) holder[e.tables[k]] = kL - 5 + k;
        for (u32 d = 0; d < kBlocks; ++d) {
            const auto h = holder.find(d);
            if (h == holder.end()) {
                ASSERT_FALSE(chip.PageProgrammed(0, d, 0)) << "block " << d;
                continue;
            }
            for (u32 p = 0; p < kPages; ++p) {
                const u32 l = h->second;
                std::vector<u8> want;
                if (l < 4) {
                    want = job.ImagePage(l, p);
                } else {
                    const u32 k = l - (kL - 5);
                    const bool isBbt = k < 3;
                    const u32 pages = isBbt ? 1 : 2;
                    const std::vector<u8>& t = isBbt ? bbt : bbm;
                    want = p < pages ? TablePage(std::vector<u8>(t.begin() + p * kMain,
                                                                 t.begin() + (p + 1) * kMain),
                                                 p, markers[k])
                                     : std::vector<u8>(kPageBytes, 0xFF);
                }
                ASSERT_EQ(rbaref::DevicePage(chip, d, p), want) << "block " << d << " page " << p;
            }
        }
        EXPECT_EQ(chip.Stats().misuse.Total(), 0u) << chip.Stats().misuse.Describe();
    }
}

// On a 16-bit bus the units go in pairs: spare bytes 40 + 6u to 45 + 6u hold e1 e0 f0
// e2 f2 f1 of units 2u (e) and 2u + 1 (f). The BBM page of bad blocks 2 and 300 has
// entries in units 0 and 1.
TEST(VentrelScheme, SixteenBitTablePageCarriesTheCodesInWordOrder) {
    const kit::SchemeGeometry g{kBlocks, 30, kPages, kMaxBad, 1024, 32, 16};
    kit::SchemeHarness h(g, kVentrel);
    h.Build();
    h.Initialize();
    h.PowerUp(kit::BadBlocks{{2, 300}});
    std::vector<u8> image = kit::PatternImage(g, g.DataBlocks);
    ImagePageInfo window = h.WindowOver(image);
    const u32 firstBbm = g.DataBlocks - kMaxBad - 2;
    const kit::PageData d = h.Page(firstBbm, 0, window);
    ASSERT_TRUE(d.data[0].has_value());
    // Block 2 takes reserve block R - 4 (index 0), block 300 the next (index 1).
    std::vector<u8> want(kPageBytes, 0xFF);
    want[4] = want[5] = 0x00;
    want[600] = 0x01;
    want[601] = 0x00;
    for (u32 u = 0; u < 2; ++u) {
        const auto e = Hamming3(&want[1024 * u]);
        const auto f = Hamming3(&want[1024 * u + 512]);
        const u8 order[6] = {e[1], e[0], f[0], e[2], f[2], f[1]};
        std::copy(order, order + 6, want.begin() + kMain + 40 + 6 * u);
    }
    want[kMain + 1] = 0x00;
    std::memcpy(&want[kPageBytes - 4], "bB0m", 4);
    EXPECT_EQ(*d.data[0], want);
}

// As many bad blocks as the reserve is sized for: wherever they lie, the five tables
// and every replacement find good blocks; one more is refused.
TEST(VentrelScheme, TheReserveHoldsMaximumBadBlocks) {
    const kit::SchemeGeometry g{64, 64, 64, 4, 2048, 64, 8};  // reserve 55..63
    struct Case {
        std::vector<u32> bad;
        std::array<u32, 5> tables;
        std::map<u32, u32> replaced;
    };
    const Case cases[] = {
        {{1, 2, 3, 4}, {63, 62, 61, 60, 59}, {{1, 55}, {2, 56}, {3, 57}, {4, 58}}},
        {{60, 61, 62, 63}, {59, 58, 57, 56, 55}, {}},
        {{1, 2, 55, 63}, {62, 61, 60, 59, 58}, {{1, 56}, {2, 57}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.bad));
        kit::SchemeHarness h(g, kVentrel);
        h.Build();
        h.Initialize();
        ASSERT_EQ(h.PowerUp(kit::BadBlocks{{}, c.bad, {}, {}}).readNotify, 0);
        const auto map = h.Translations();
        for (u32 l = 0; l < 55; ++l)
            EXPECT_EQ(map[1][l], c.replaced.count(l) ? c.replaced.at(l) : l) << l;
        for (u32 k = 0; k < 5; ++k) EXPECT_EQ(map[1][55 + k], c.tables[k]) << k;
        EXPECT_TRUE(h.Host().SocketFailures().empty());
    }
}

}  // namespace
