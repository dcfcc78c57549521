// "SELVIK": bad blocks replaced from the top of the 20 reserved blocks down, the table
// page (81 7E, count, (bad, replacement) pairs) on page 0 of the last two blocks with
// its complemented 512-byte Hamming code at spare byte 6.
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

constexpr u32 kSelvik = 0xDA;
constexpr u32 kBlocks = 1024;

// Bit by bit: data bit (byte a, bit b) has address a + 512 b; code bit 2k + 1 is the
// parity of the bits whose address has bit k set, 2k of those where it is clear; all
// 24 bits complemented, code bit 0 in bit 0 of byte 0.
std::array<u8, 3> Code(const u8* data) {
    u32 code = 0;
    for (u32 a = 0; a < 512; ++a)
        for (u32 b = 0; b < 8; ++b) {
            if ((data[a] >> b & 1) == 0) continue;
            const u32 address = a | b << 9;
            for (u32 k = 0; k < 12; ++k) code ^= 1u << (2 * k + (address >> k & 1));
        }
    code = ~code;
    return {static_cast<u8>(code), static_cast<u8>(code >> 8), static_cast<u8>(code >> 16)};
}

std::vector<u8> TablePage(const std::vector<std::pair<u32, u32>>& entries) {
    std::vector<u8> page(kPageBytes, 0xFF);
    page[0] = 0x81;
    page[1] = 0x7E;
    page[2] = static_cast<u8>(entries.size());
    page[3] = 0;
    u32 at = 4;
    for (auto [bad, rep] : entries) {
        for (u32 v : {bad, rep}) {
            page[at++] = static_cast<u8>(v);
            page[at++] = static_cast<u8>(v >> 8);
        }
    }
    const auto c = Code(page.data());
    std::copy(c.begin(), c.end(), page.begin() + kMain + 6);
    return page;
}

TEST(SelvikCode, EdgeBlocks) {
    for (u8 fill : {u8{0}, u8{0xFF}}) {
        const std::vector<u8> unit(512, fill);
        EXPECT_EQ(Code(unit.data()), (std::array<u8, 3>{0xFF, 0xFF, 0xFF}));
    }
}

TEST(SelvikJob, BadBlocksReplacedFromTheTopAndTheTableWritten) {
    // Socket 1: the top reserve block is bad and, being listed, receives a replacement
    // too; socket 3's table block is bad: it is failed, the others are served.
    const std::array<std::vector<u32>, MAX_SOCKET_NUM> bad{
        std::vector<u32>{}, {1, 1021}, {2, 3}, {1023}};
    const std::vector<std::pair<u32, u32>> entries[3] = {
        {}, {{1, 1020}, {1021, 1019}}, {{2, 1021}, {3, 1020}}};
    RangeJob job(kSelvik, kBlocks, bad, {{0, 4}, {1022, 2}});
    job.rig->InitAndPowerUp();
    EXPECT_TRUE(rbaref::LogHas(job.rig->Host().EventLog(),
                               "Not enough blocks for bad block table area 1023 on DUT1 \n"));
    ASSERT_EQ(job.rig->Host().SocketFailures().size(), 1u);
    job.Run();
    for (u32 s = 0; s < 3; ++s) {
        SCOPED_TRACE("socket " + std::to_string(s));
        std::map<u32, u32> holder{{1022, 1022}, {1023, 1023}};
        for (u32 l = 0; l < 4; ++l) holder[l] = l;
        for (auto [b, rep] : entries[s])
            if (b < 4) {
                holder.erase(b);
                holder[rep] = b;
            }
        const sim::nand::NandChip& chip = job.rig->Chip(s);
        for (u32 d = 0; d < kBlocks; ++d) {
            const auto h = holder.find(d);
            if (h == holder.end()) {
                ASSERT_FALSE(chip.PageProgrammed(0, d, 0)) << "block " << d;
                continue;
            }
            for (u32 p = 0; p < kPages; ++p) {
                const std::vector<u8> want = h->second >= 1022 && p == 0
                                                 ? TablePage(entries[s])
                                                 : job.ImagePage(h->second, p);
                ASSERT_EQ(rbaref::DevicePage(chip, d, p), want) << "block " << d << " page " << p;
            }
        }
        EXPECT_EQ(chip.Stats().misuse.Total(), 0u) << chip.Stats().misuse.Describe();
    }
}

// The reserve's 20 blocks serve every listed bad block below the table, its own bad
// blocks too; the walk stops at the reserve's first block and the socket is failed.
TEST(SelvikScheme, TheReserveRunsOut) {
    const kit::SchemeGeometry g{kBlocks, kBlocks, 64, 20, 2048, 64, 8};
    std::vector<u32> fits, over;
    for (u32 b = 1; b <= 18; ++b) fits.push_back(b);
    fits.push_back(1021);
    over = fits;
    over.insert(over.begin(), 100);
    struct Case {
        std::vector<u32> bad;
        const char* message;  // null: served
    };
    const Case cases[] = {{fits, nullptr}, {over, "Not enough blocks for reserved 20 on DUT3 \n"}};
    for (const Case& c : cases) {
        kit::SchemeHarness h(g, kSelvik);
        h.Build();
        h.Initialize();
        EXPECT_EQ(h.PowerUp(kit::BadBlocks{{}, c.bad, {}, {}}).readNotify, 0);
        EXPECT_EQ(h.Host().SocketFailures().size(), c.message ? 1u : 0u);
        if (c.message) {
            EXPECT_TRUE(rbaref::LogHas(h.Host().EventLog(), c.message));
            continue;
        }
        const auto map = h.Translations();
        EXPECT_EQ(map[1][1], 1021u - 1);  // 1021 is bad
        EXPECT_EQ(map[1][18], 1003u);
        EXPECT_EQ(map[1][1021], 1002u);
    }
}

}  // namespace
