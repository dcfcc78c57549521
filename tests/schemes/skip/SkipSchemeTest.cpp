// "Skip Bad Blocks" through the scheme harness: logical block n lands in the n-th good
// block of each socket, from a start block on, and nowhere past the device's end.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

#include "bbm/schemes/BBMgr_Skip.h"
#include "kit/SchemeHarness.h"
#include "kit/TestSupport.h"
#include "sim/ose/OseSim.h"

namespace {

using kit::BadBlocks;

constexpr u32 kSkipId = 1;

// Reference: the n-th block at or after start that is not in bad (n = logical - start);
// logical blocks below start map to themselves. Plain counting over the blocks.
u64 NthGoodBlock(const std::vector<u32>& bad, u32 logical, u32 start) {
    if (logical < start) return logical;
    u64 block = start;
    for (u32 seen = 0;; ++block) {
        if (std::find(bad.begin(), bad.end(), block) != bad.end()) continue;
        if (seen++ == logical - start) return block;
    }
}

BBMgr_Skip& Skip(kit::SchemeHarness& h) {
    return static_cast<BBMgr_Skip&>(h.Scheme());
}

std::array<u32, MAX_SOCKET_NUM> Translate(kit::SchemeHarness& h, u32 logical, u32 start) {
    std::array<u32, MAX_SOCKET_NUM> device{};
    Skip(h).BlockNumTranslate(logical, device.data(), start);
    return device;
}

TEST(SkipScheme, EachSocketTakesItsOwnNthGoodBlock) {
    const BadBlocks bad{{}, {2, 3, 7}, {10, 11, 12}, {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,
                                                      10, 11, 12, 13, 14, 15, 16, 17, 18, 19}};
    kit::SchemeHarness h(kit::kThisDevice, kSkipId);
    h.Build();
    h.Initialize();
    const kit::PowerUpResult up = h.PowerUp(bad);
    ASSERT_EQ(up.readNotify, 0);

    const auto map = h.Translations();
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        ASSERT_EQ(map[s].size(), 1004u);
        for (u32 l = 0; l < map[s].size(); ++l)
            ASSERT_EQ(map[s][l], NthGoodBlock(bad[s], l, 0)) << "socket " << s << " logical " << l;
    }
    // Worked by hand: {2, 3, 7} gives 0, 1, 4, 5, 6, 8; a run {10, 11, 12} is passed whole;
    // the last logical block of a socket with 20 bad blocks is the device's last block.
    EXPECT_EQ((std::vector<u32>(map[1].begin(), map[1].begin() + 6)),
              (std::vector<u32>{0, 1, 4, 5, 6, 8}));
    EXPECT_EQ(map[2][10], 13u);
    EXPECT_EQ(map[3][1003], 1023u);
}

TEST(SkipScheme, ThreeArgumentTranslationCountsFromTheStartBlock) {
    struct Case {
        std::vector<u32> bad;
        u32 logical, start, device;
    };
    const Case cases[] = {
        {{2, 3, 7}, 5, 4, 5},                             // nothing bad in [4, 5]
        {{2, 3, 7}, 7, 4, 8},                             // 7 passed, 2 and 3 lie below the start
        {{2, 3, 7}, 3, 4, 3},                             // below the start: itself, bad or not
        {{4, 5}, 4, 4, 6},                                // bad blocks at the start
        {{2, 3, 7}, 5, 0, 8}, {{900, 901}, 899, 0, 899},  // bad blocks above the block only
    };
    for (const Case& c : cases) {
        kit::SchemeHarness h(kit::kThisDevice, kSkipId);
        h.Build();
        h.Initialize();
        h.PowerUp(BadBlocks{{}, {}, c.bad, {}});
        const auto device = Translate(h, c.logical, c.start);
        EXPECT_EQ(device[2], c.device) << "logical " << c.logical << " start " << c.start;
        EXPECT_EQ(device[0], c.logical);
    }
}

// Lists in any order (a scheme may report them so): the translation equals the n-th good
// block for random lists, logical blocks and start blocks.
TEST(SkipScheme, ListOrderDoesNotMatter) {
    const u32 seed = kit::TestSeed("skip translation over shuffled bad-block lists");
    std::mt19937 rng(seed);
    kit::SchemeHarness h(kit::kThisDevice, kSkipId);
    h.Build();
    h.Initialize();
    for (int round = 0; round < 200; ++round) {
        std::vector<u32> bad;
        const u32 count = rng() % 21;
        const u32 base = rng() % 60;
        while (bad.size() < count) {
            const u32 b = base + rng() % 40;  // dense, so that runs and chains occur
            if (std::find(bad.begin(), bad.end(), b) == bad.end()) bad.push_back(b);
        }
        std::shuffle(bad.begin(), bad.end(), rng);
        h.Scheme().NewDevicesNotify();
        for (u32 b : bad) h.Scheme().ReportBadBlock(1u << 1, b);
        const u32 start = rng() % 80;
        for (u32 logical = 0; logical < 120; ++logical)
            ASSERT_EQ(Translate(h, logical, start)[1], NthGoodBlock(bad, logical, start))
                << "seed " << seed << " round " << round << " logical " << logical << " start "
                << start;
    }
}

TEST(SkipScheme, PastTheDeviceEndIsErrorFortyOnAnySocket) {
    // Socket 2 with four bad blocks: logical 1019 from start 0 needs block 1023, 1020
    // would need block 1024. Also when socket 2 is not in the job (where the base's
    // twin of the translation stays silent).
    for (const u32 jobSockets : {0xFu, 0xBu}) {
        sim::host::HostConfig config;
        config.jobSockets = jobSockets;
        kit::SchemeHarness h(kit::kThisDevice, kSkipId, config);
        h.Build();
        h.Initialize();
        h.PowerUp(BadBlocks{});
        for (u32 b : {1000u, 1001u, 1002u, 1003u}) h.Scheme().ReportBadBlock(1u << 2, b);
        EXPECT_EQ(Translate(h, 1019, 0)[2], 1023u);
        const auto err = kit::CatchHostError([&] { Translate(h, 1020, 0); });
        ASSERT_TRUE(err.has_value()) << "sockets " << jobSockets;
        EXPECT_EQ(err->code, 40u);
        EXPECT_EQ(err->file, "BBMgr_Skip.cpp");
        EXPECT_EQ(err->text, "");
    }
}

TEST(SkipScheme, BlockCounts) {
    struct Case {
        u32 dev, data, badMax, count;
    };
    for (const Case& c : {Case{1024, 1024, 20, 1004}, Case{1024, 2000, 20, 1004},
                          Case{1024, 100, 20, 100}, Case{1024, 1004, 20, 1004}}) {
        kit::SchemeGeometry g = kit::kThisDevice;
        g.DevBlocks = c.dev;
        g.DataBlocks = c.data;
        g.BlkBadMax = c.badMax;
        kit::SchemeHarness h(g, kSkipId);
        h.Build();
        EXPECT_EQ(h.Scheme().NumBlocksProgGet(), c.count);
        EXPECT_EQ(h.Scheme().NumBlocksReadGet(), c.count);
    }
}

TEST(SkipScheme, ProductNamesBuildTheSameScheme) {
    struct Case {
        u32 id;
        const char* name;
    };
    const BadBlocks bad{{5}, {2, 3, 7}, {}, {1000, 10, 11}};
    std::array<std::vector<u32>, MAX_SOCKET_NUM> reference;
    {
        kit::SchemeHarness h(kit::kThisDevice, kSkipId);
        h.Build();
        h.Initialize();
        h.PowerUp(bad);
        reference = h.Translations();
    }
    for (const Case& c :
         {Case{0x01, "Skip Bad Blocks"}, Case{0xB5, "Skip with Atmel BBM Largepage"},
          Case{0x116, "Skip With 3 ByteECC"}}) {
        BadBlockMgr::BBQueryFn fn = nullptr;
        ASSERT_TRUE(BadBlockMgr::GetBBSchemeCallBack(static_cast<int>(c.id), &fn));
        const char* name = nullptr;
        ASSERT_TRUE(BadBlockMgr::BBSchemeGetName(fn, &name));
        EXPECT_STREQ(name, c.name);

        kit::SchemeHarness h(kit::kThisDevice, c.id);
        h.Build();
        EXPECT_NE(dynamic_cast<BBMgr_Skip*>(&h.Scheme()), nullptr);
        h.Initialize();
        h.PowerUp(bad);
        EXPECT_EQ(h.Translations(), reference) << c.name;
    }
}

TEST(SkipScheme, DestructorLines) {
    auto h = std::make_unique<kit::SchemeHarness>(kit::kThisDevice, kSkipId);
    h->Build();
    ose::sim::DebugOutputClear();
    h.reset();
    EXPECT_EQ(ose::sim::DebugOutput(), "BBMgr_Skip: dtor\nBadBlockMgr: dtor\n");
}

}  // namespace
