// "Halvern Mode4 style" and "Halvern Mode5 style": each socket's first good block holds
// a table of that socket's bad blocks, the image starts at the second good block, and
// "device blocks offset" moves the image up and drops the table.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "ImagePageInfo.h"
#include "bbm/schemes/BBMgr_MODE4.h"
#include "kit/NandRig.h"
#include "kit/SchemeHarness.h"
#include "kit/TestDevices.h"
#include "kit/TestSupport.h"
#include "nand/stdnand.h"
#include "sim/ose/OseSim.h"
#include "schemes/skip/SkipTablesSupport.h"

namespace {

using kit::BadBlocks;

constexpr u32 kMode4 = 0x35;
constexpr u32 kMode5 = 0x48;

// 64 blocks of 4 pages, an 8-block image, at most 8 bad blocks: 8 image blocks and,
// without an offset, the table block as logical block 8.
constexpr kit::SchemeGeometry kSmall{64, 8, 4, 8, 2048, 64, 8};

// The table page written from the format: signature, 0x00, 0xFF 0xFF, the count of
// entries + 1 (8 bits at 16 for Mode4, 16 bits at 16-17 for Mode5), zeros, then each
// block as two bytes low first, 0xFF to the end.
std::vector<u8> TablePage(u32 id, const std::vector<u32>& bad, u32 pageBytes) {
    const bool mode5 = id == kMode5;
    std::vector<u8> page(pageBytes, 0xFF);
    const std::string sig = mode5 ? "NAND002GMODE5" : "NAND128MMODE4";
    std::copy(sig.begin(), sig.end(), page.begin());
    page[13] = 0x00;
    const u32 count = static_cast<u32>(bad.size()) + 1;
    page[16] = static_cast<u8>(count % 256);
    page[17] = mode5 ? static_cast<u8>(count / 256) : 0;
    page[18] = 0;
    if (mode5) page[19] = 0;
    std::size_t at = mode5 ? 20 : 19;
    for (u32 b : bad) {
        page[at++] = static_cast<u8>(b % 256);
        page[at++] = static_cast<u8>(b / 256);
    }
    return page;
}

// The table page of socket s as the scheme hands it out for the table block.
std::vector<u8> SchemeTablePage(kit::SchemeHarness& h, u32 socket) {
    std::vector<u8> none;
    ImagePageInfo w = h.WindowOver(none);
    const kit::PageData pd = h.Page(h.Scheme().NumBlocksProgGet() - 1, 0, w);
    EXPECT_EQ(pd.mode, BadBlockMgr::DATA_MODE_PER_SOCKET);
    return pd.data[socket].value_or(std::vector<u8>{});
}

class ModeTable : public ::testing::TestWithParam<u32> {};

TEST_P(ModeTable, TablePageBytes) {
    const u32 id = GetParam();
    kit::SchemeHarness h(kit::kThisDevice, id);
    h.Build();
    h.Initialize();
    ASSERT_EQ(h.PowerUp(BadBlocks{{}, {1, 300}, {1023}, {}}).readNotify, 0);
    EXPECT_EQ(SchemeTablePage(h, 0), TablePage(id, {}, 2112));
    EXPECT_EQ(SchemeTablePage(h, 1), TablePage(id, {1, 300}, 2112));
    EXPECT_EQ(SchemeTablePage(h, 2), TablePage(id, {1023}, 2112));
    // Worked by hand: the head of socket 1's page.
    const std::vector<u8> head = SchemeTablePage(h, 1);
    const std::vector<u8> mode4{'N', 'A', 'N', 'D', '1', '2', '8', 'M', 'M', 'O', 'D', 'E', '4',
                                0x00, 0xFF, 0xFF, 0x03, 0x00, 0x00, 0x01, 0x00, 0x2C, 0x01, 0xFF};
    const std::vector<u8> mode5{'N', 'A', 'N', 'D', '0', '0', '2', 'G', 'M', 'O', 'D', 'E', '5',
                                0x00, 0xFF, 0xFF, 0x03, 0x00, 0x00, 0x00, 0x01, 0x00, 0x2C, 0x01};
    EXPECT_EQ(std::vector<u8>(head.begin(), head.begin() + 24), id == kMode5 ? mode5 : mode4);
}

// 300 listed bad blocks: count + 1 = 301 = 0x12D, of which Mode4 keeps only 0x2D.
TEST_P(ModeTable, CountBeyondEightBits) {
    const u32 id = GetParam();
    kit::SchemeGeometry g = kit::kThisDevice;
    g.BlkBadMax = 400;
    kit::SchemeHarness h(g, id);
    h.Build();
    h.Initialize();
    std::vector<u32> bad(300);
    for (u32 i = 0; i < bad.size(); ++i) bad[i] = 100 + i;
    ASSERT_EQ(h.PowerUp(BadBlocks{bad}).readNotify, 0);
    const std::vector<u8> page = SchemeTablePage(h, 0);
    EXPECT_EQ(page[16], 0x2D);
    EXPECT_EQ(page[17], id == kMode5 ? 0x01 : 0x00);
    EXPECT_EQ(page, TablePage(id, bad, 2112));
}

// Without an offset the table takes g(0) and image block L goes to g(L + 1); with
// offset 2 there is no table and image block L goes to g(L + 3).
TEST_P(ModeTable, BlockLayout) {
    const u32 id = GetParam();
    const BadBlocks bad{{}, {1}, {2, 3}, {5}};
    struct Case {
        u32 offset;
        u32 progBlocks, readBlocks;
        std::array<std::vector<u32>, MAX_SOCKET_NUM> map;  // logical 0, 1, 2, ...
    };
    const Case cases[] = {
        {0, 9, 8, {{{1, 2, 3, 4, 5, 6, 7, 8, 0}, {2, 3, 4, 5, 6, 7, 8, 9, 0},
                    {1, 4, 5, 6, 7, 8, 9, 10, 0}, {1, 2, 3, 4, 6, 7, 8, 9, 0}}}},
        {2, 8, 8, {{{3, 4, 5, 6, 7, 8, 9, 10}, {4, 5, 6, 7, 8, 9, 10, 11},
                    {5, 6, 7, 8, 9, 10, 11, 12}, {3, 4, 6, 7, 8, 9, 10, 11}}}},
    };
    for (const Case& c : cases) {
        kit::SchemeHarness h(kSmall, id);
        h.Host().SetOption("device blocks offset", c.offset);
        h.Build();
        h.Initialize();
        ASSERT_EQ(h.PowerUp(bad).readNotify, 0);
        EXPECT_EQ(h.Scheme().NumBlocksProgGet(), c.progBlocks) << "offset " << c.offset;
        EXPECT_EQ(h.Scheme().NumBlocksReadGet(), c.readBlocks) << "offset " << c.offset;
        EXPECT_EQ(h.Translations(), c.map) << "offset " << c.offset;

        std::vector<u8> image = kit::PatternImage(kSmall, kSmall.DataBlocks);
        const kit::DeviceContents out = h.Program(image);
        ImagePageInfo window = h.WindowOver(image);
        const u32 pageBytes = kSmall.PageBytes();
        for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
            for (u32 l = 0; l < 8; ++l) {
                for (u32 p = 0; p < kSmall.PagesPerBlock; ++p) {
                    const auto at = out[s].find(c.map[s][l] * kSmall.PagesPerBlock + p);
                    ASSERT_NE(at, out[s].end());
                    const auto from = image.begin() + (l * kSmall.PagesPerBlock + p) * pageBytes;
                    ASSERT_TRUE(std::equal(at->second.begin(), at->second.end(), from))
                        << "offset " << c.offset << " socket " << s << " logical " << l;
                }
            }
        }
        // Every page of the table block is the socket's table page.
        if (c.offset != 0) continue;
        for (u32 p = 0; p < kSmall.PagesPerBlock; ++p) {
            const kit::PageData pd = h.Page(8, p, window);
            for (u32 s = 0; s < MAX_SOCKET_NUM; ++s)
                EXPECT_EQ(pd.data[s], TablePage(id, bad[s], pageBytes)) << "socket " << s;
        }
    }
}

TEST_P(ModeTable, SecondInitializeKeepsTheTablePagesAndRereadsTheOffset) {
    kit::SchemeHarness h(kSmall, GetParam());
    h.Build();
    h.Initialize();
    auto& scheme = h.Scheme();
    const auto* mode = dynamic_cast<BBMgr_MODE4*>(&scheme);
    ASSERT_NE(mode, nullptr);
    u8* pages[MAX_SOCKET_NUM];
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) pages[s] = mode->m_pTablePage[s];
    const std::size_t allocations = h.Host().OutstandingAllocations();
    EXPECT_EQ(scheme.NumBlocksProgGet(), 9u);
    h.Host().SetOption("device blocks offset", 2);
    h.Initialize();
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) EXPECT_EQ(pages[s], mode->m_pTablePage[s]);
    EXPECT_EQ(h.Host().OutstandingAllocations(), allocations);
    EXPECT_EQ(scheme.NumBlocksProgGet(), 8u);
}

// Devices the base check rejects leave the table untouched; an accepted power-up
// rebuilds it from its own scan.
TEST_P(ModeTable, TableFollowsTheLastAcceptedScan) {
    sim::host::HostConfig one;
    one.jobSockets = 0x1;
    kit::SchemeHarness h(kSmall, GetParam(), one);
    h.Build();
    h.Initialize();
    ASSERT_EQ(h.PowerUp(BadBlocks{{4}}).readNotify, 0);
    EXPECT_NE(h.PowerUp(BadBlocks{{0, 6}}).readNotify, 0);
    EXPECT_EQ(SchemeTablePage(h, 0), TablePage(GetParam(), {4}, kSmall.PageBytes()));
}

TEST_P(ModeTable, RangeAndRoomErrors) {
    const u32 id = GetParam();
    {
        kit::SchemeHarness h(kSmall, id);
        h.Build();
        h.Initialize();
        h.PowerUp(BadBlocks{});
        std::vector<u8> image = kit::PatternImage(kSmall, kSmall.DataBlocks);
        ImagePageInfo w = h.WindowOver(image);
        for (const auto& [block, page] : {std::pair<u32, u32>{9, 0}, {8, 4}, {0, 4}}) {
            const auto err = kit::CatchHostError([&] { h.Page(block, page, w); });
            ASSERT_TRUE(err.has_value()) << block << "/" << page;
            EXPECT_EQ(err->code, 40u);
        }
    }
    {
        // An offset beyond the device leaves no image room instead of a wrapped count,
        // and no translation wraps round to block 0.
        kit::SchemeHarness h(kSmall, id);
        h.Host().SetOption("device blocks offset", 0xFFFFFFFF);
        h.Build();
        h.Initialize();
        EXPECT_EQ(h.Scheme().NumBlocksProgGet(), 0u);
        EXPECT_EQ(h.Scheme().NumBlocksReadGet(), 0u);
        u32 device[MAX_SOCKET_NUM];
        const auto err = kit::CatchHostError([&] { h.Scheme().BlockNumTranslate(0, device); });
        ASSERT_TRUE(err.has_value());
        EXPECT_EQ(err->code, 40u);
    }
    {
        // 512 + 16 byte pages cannot hold 300 entries.
        kit::SchemeHarness h(kit::SchemeGeometry{1024, 1024, 32, 300, 512, 16, 8}, id);
        h.Build();
        const auto err = kit::CatchHostError([&] { h.Initialize(); });
        ASSERT_TRUE(err.has_value());
        EXPECT_EQ(err->code, 553u);
    }
}

INSTANTIATE_TEST_SUITE_P(Styles, ModeTable, ::testing::Values(kMode4, kMode5),
                         [](const auto& info) {
                             return std::string(info.param == kMode5 ? "Mode5" : "Mode4");
                         });

TEST(ModeTableStyles, OnlyMode5SelectsItsTableBlockForTheHost) {
    for (const u32 offset : {0u, 2u}) {
        for (const u32 id : {kMode4, kMode5}) {
            kit::SchemeHarness h(kSmall, id);
            h.Host().SetOption("device blocks offset", offset);
            h.Build();
            h.Initialize();
            const auto& log = h.Host().BlockEnableLog();
            if (id == kMode4) {
                EXPECT_TRUE(log.empty());
                continue;
            }
            const u32 last = offset == 0 ? 8 : 7;
            ASSERT_EQ(log.size(), 2u);
            EXPECT_EQ(log[0].kind, 1u);
            EXPECT_EQ(log[0].block, last);
            EXPECT_TRUE(log[0].enable);
            EXPECT_EQ(log[1].kind, 0u);
            EXPECT_EQ(log[1].block, last);
            EXPECT_TRUE(log[1].enable);
            EXPECT_EQ(h.Host().BlockEnableCommits(), 1u);
        }
    }
}

TEST(ModeTableStyles, DestructorLines) {
    for (const auto& [id, line] : {std::pair<u32, std::string>{kMode4, "BBMgr_MODE4: dtor\n"},
                                   {kMode5, "BBMgr_MODE5: dtor\n"}}) {
        auto h = std::make_unique<kit::SchemeHarness>(kSmall, id);
        h->Build();
        h->Initialize();
        ose::sim::DebugOutputClear();
        h.reset();
        EXPECT_EQ(ose::sim::DebugOutput(), line + "BBMgr_Skip: dtor\nBadBlockMgr: dtor\n");
    }
}

// The whole job on a 32-block device that allows 4 bad blocks: the image's 28 blocks
// and the table block through the NAND algorithm into the chips.
TEST(ModeTableJob, TableBlockAndImageOnTheChips) {
    const std::array<std::vector<u32>, MAX_SOCKET_NUM> bad{
        std::vector<u32>{}, {1}, {7, 8}, {30, 31}};
    skiptables::SmallJob job(kMode5, bad);
    ASSERT_TRUE(job.poweredUp);
    ASSERT_EQ(job.alg->m_bb_mgr_p->NumBlocksProgGet(), 29u);
    const std::vector<u8> image = job.ProgramRandom(28, 29, "mode table job image");
    ASSERT_EQ(job.programResult, ALG_OK);
    constexpr u32 kPages = skiptables::SmallJob::kPages;
    constexpr u32 kPageBytes = skiptables::SmallJob::kPageBytes;
    kit::NandRig& rig = *job.rig;

    std::vector<u8> bytes(kPageBytes);
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        for (u32 p = 0; p < kPages; ++p) {
            rig.Chip(s).ReadPage(0, 0, p, bytes.data());
            ASSERT_EQ(bytes, TablePage(kMode5, bad[s], kPageBytes)) << "socket " << s;
        }
        u32 device = 1;
        for (u32 l = 0; l < 28; ++l, ++device) {
            while (std::find(bad[s].begin(), bad[s].end(), device) != bad[s].end()) ++device;
            for (u32 p = 0; p < kPages; ++p) {
                rig.Chip(s).ReadPage(0, device, p, bytes.data());
                ASSERT_TRUE(std::equal(bytes.begin(), bytes.end(),
                                       image.begin() + (l * kPages + p) * kPageBytes))
                    << "socket " << s << " logical " << l;
            }
        }
        const auto& misuse = rig.Chip(s).Stats().misuse;
        EXPECT_EQ(misuse.Total(), 0u) << "socket " << s << ": " << misuse.Describe();
    }
    EXPECT_TRUE(rig.Host().SocketFailures().empty());
}

}  // namespace
