// "DYO NAND Training": bad user blocks replaced from the reserved area's first block
// upward; the two highest good blocks carry page 0 (the image page with the next free
// reserved block at bytes 12-13), the bit mask table on page 3 and the bad-block table
// from page 4 with its 11-bit parity words per 256 bytes in the spare.
#include <gtest/gtest.h>

#include <array>
#include <map>
#include <string>
#include <utility>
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

constexpr u32 kDyo = 0x94;
constexpr u32 kBlocks = 1024;

// Word A bit i: parity of the unit's bits whose number 8 x byte + bit has bit i set;
// word B: those where it is clear; i = 0..10, stored A low, A high, B low, B high.
std::array<u8, 4> Parity(const u8* unit) {
    u32 a = 0, b = 0;
    for (u32 bit = 0; bit < 2048; ++bit) {
        if ((unit[bit / 8] >> (bit % 8) & 1) == 0) continue;
        for (u32 i = 0; i < 11; ++i) (bit >> i & 1 ? a : b) ^= 1u << i;
    }
    return {static_cast<u8>(a), static_cast<u8>(a >> 8), static_cast<u8>(b),
            static_cast<u8>(b >> 8)};
}

TEST(DyoCode, EdgeUnits) {
    std::vector<u8> unit(256, 0xFF);
    EXPECT_EQ(Parity(unit.data()), (std::array<u8, 4>{0, 0, 0, 0}));
    std::fill(unit.begin(), unit.end(), 0);
    unit[0] = 1;
    EXPECT_EQ(Parity(unit.data()), (std::array<u8, 4>{0, 0, 0xFF, 0x07}));
}

std::vector<u8> BbtPage(const std::vector<u32>& entries) {
    std::vector<u8> page(kPageBytes, 0xFF);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        page[2 * i] = static_cast<u8>(entries[i]);
        page[2 * i + 1] = static_cast<u8>(entries[i] >> 8);
    }
    for (u32 u = 0; u < 8; ++u) {
        const auto p = Parity(&page[256 * u]);
        std::copy(p.begin(), p.end(), page.begin() + kMain + 16 * (u / 2) + 8 + 4 * (u % 2));
    }
    return page;
}

TEST(DyoJob, BadBlocksReplacedAndTheTablePagesWritten) {
    // 20 reserved blocks from 1002 and the two table blocks above them. Socket 1: a bad
    // reserve block is passed over and a bad top block moves the tables down one.
    const std::array<std::vector<u32>, MAX_SOCKET_NUM> bad{
        std::vector<u32>{}, {1, 1002, 1023}, {2, 3}, {3}};
    struct Expect {
        std::map<u32, u32> replaced;
        std::array<u32, 2> tables;  // logical 1023, 1022
        u32 nextFree;
        std::vector<u32> bbt;
        u8 mask0;
    };
    const Expect expect[MAX_SOCKET_NUM] = {
        {{}, {1023, 1022}, 1002, {}, 0xFF},
        {{{1, 1003}}, {1022, 1021}, 1004, {1}, 0xFD},
        {{{2, 1002}, {3, 1003}}, {1023, 1022}, 1004, {2, 3}, 0xF3},
        {{{3, 1002}}, {1023, 1022}, 1003, {3}, 0xF7}};
    RangeJob job(kDyo, kBlocks, bad, {{0, 4}, {1022, 2}},
                 {{"Bad Block Table Size", 20}, {"Bit Mask Table Size", 128}, {"Spare area", 1}});
    ASSERT_TRUE(job.rig->InitAndPowerUp());
    job.Run();
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        SCOPED_TRACE("socket " + std::to_string(s));
        const Expect& e = expect[s];
        std::map<u32, u32> holder{{e.tables[0], 1023}, {e.tables[1], 1022}};
        for (u32 l = 0; l < 4; ++l) holder[e.replaced.count(l) ? e.replaced.at(l) : l] = l;
        const sim::nand::NandChip& chip = job.rig->Chip(s);
        for (u32 d = 0; d < kBlocks; ++d) {
            const auto h = holder.find(d);
            if (h == holder.end()) {
                ASSERT_FALSE(chip.PageProgrammed(0, d, 0)) << "block " << d;
                continue;
            }
            for (u32 p = 0; p < kPages; ++p) {
                std::vector<u8> want = job.ImagePage(h->second, p);
                if (h->second >= 1022) {
                    if (p == 0) {
                        want[12] = static_cast<u8>(e.nextFree);
                        want[13] = static_cast<u8>(e.nextFree >> 8);
                    } else if (p == 4) {
                        want = BbtPage(e.bbt);
                    } else {
                        want.assign(kPageBytes, 0xFF);
                        if (p == 3) {
                            want[0] = e.mask0;
                        }
                    }
                }
                ASSERT_EQ(rbaref::DevicePage(chip, d, p), want) << "block " << d << " page " << p;
            }
        }
        EXPECT_EQ(chip.Stats().misuse.Total(), 0u) << chip.Stats().misuse.Describe();
    }
}

// The bad-block table holds table size / 2 entries and the mask one bit per block of
// its bytes: a socket whose replacements do not fit them is failed, the others served.
TEST(DyoScheme, ASocketWhoseTablesOverflowIsFailed) {
    const kit::SchemeGeometry g{64, 64, 64, 8, 2048, 64, 8};  // reserve 54..61
    struct Case {
        std::vector<u32> bad;
        u32 maskBytes;
        bool refused;
    };
    const Case cases[] = {
        {{1, 2, 3, 4, 56, 57, 58, 59}, 8, false},  // four entries fill the 8 bytes
        {{1, 2, 3, 4, 5}, 8, true},
        {{1, 40}, 8, false},
        {{1, 40}, 4, true},  // block 40's bit lies beyond a 4-byte mask
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.bad));
        kit::SchemeHarness h(g, kDyo);
        h.Host().SetOption("Bad Block Table Size", 8);
        h.Host().SetOption("Bit Mask Table Size", c.maskBytes);
        h.Build();
        h.Initialize();
        EXPECT_EQ(h.PowerUp(kit::BadBlocks{{}, c.bad, {}, {}}).readNotify, 0);
        EXPECT_EQ(h.Host().SocketFailures().size(), c.refused ? 1u : 0u);
        EXPECT_EQ(rbaref::LogHas(h.Host().EventLog(),
                                 "Bad block Table overflow : " + std::to_string(c.bad.size()) +
                                     " bad blocks on DUT3 \n"),
                  c.refused);
    }
}

// Image pages take the spare area by the "Spare area" setting; the table blocks always
// do. Reads take it only when the setting is "enabled".
TEST(DyoScheme, PageLengthsFollowTheSpareAreaSetting) {
    const kit::SchemeGeometry g{64, 64, 64, 8, 2048, 64, 8};
    struct Case {
        u32 setting, imageProg, tableProg, read;
    };
    const Case cases[] = {{0, 2048, 2112, 2048}, {1, 2112, 2112, 2112}, {2, 2112, 2112, 2048}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting);
        kit::SchemeHarness h(g, kDyo);
        h.Host().SetOption("Bad Block Table Size", 8);
        h.Host().SetOption("Bit Mask Table Size", 8);
        h.Host().SetOption("Spare area", c.setting);
        h.Build();
        h.Initialize();
        EXPECT_EQ(h.Scheme().NumWordsProgPerPageGet(5, 0), c.imageProg);
        EXPECT_EQ(h.Scheme().NumWordsProgPerPageGet(63, 0), c.tableProg);
        EXPECT_EQ(h.Scheme().NumWordsReadPerPageGet(5, 0), c.read);
    }
}

}  // namespace
