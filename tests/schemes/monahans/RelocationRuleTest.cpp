// The relocation-table members on their own (scheme harness): the replacement rule and
// the table it gives, the limits of the reserved area, a moved reserved area, the
// options and their errors, the force-FF pages, the on-chip ECC answers, and the
// mended cases: a refused socket keeps no map of an earlier device, a reserved area
// below the device end never takes a block that holds data, a boot area that runs out
// fails the socket instead of the gang.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "framework/LM_Phapi.h"
#include "kit/SchemeHarness.h"
#include "kit/SchemeRows.h"
#include "kit/TestSupport.h"
#include "sim/ose/OseSim.h"
#include "schemes/monahans/MonahansReference.h"

namespace {

using kit::BadBlocks;
using montest::Bytes;
using montest::Entry;
using Options = std::vector<std::pair<std::string, u32>>;

constexpr u32 kMonahans = 0x6C;
constexpr u32 kBootRom = 0xE1;
constexpr const char* kCount = "MON: Number of Reserved blocks";
constexpr const char* kTop = "MON: Next Block of Reserved Area";
constexpr u32 kTablePage = 63;

std::unique_ptr<kit::SchemeHarness> Harness(u32 id, const Options& options,
                                            const kit::SchemeGeometry& g = kit::kThisDevice) {
    auto h = std::make_unique<kit::SchemeHarness>(g, id);
    for (const auto& [name, value] : options) h->Host().SetOption(name, value);
    h->Build();
    h->Initialize();
    return h;
}

// The error report Initialize (or Build) ends with; code 0 when none.
sim::host::HostError ErrorOf(const std::function<void()>& fn) {
    try {
        fn();
    } catch (const sim::host::HostError& e) {
        return e;
    }
    return sim::host::HostError(0, 0, "", "");
}

// The table area of a socket's table page as the scheme hands it out; empty when the
// socket gets no data there.
Bytes TableArea(kit::SchemeHarness& h, u32 s, u32 reserved) {
    std::vector<u8> image = kit::PatternImage(h.Geometry(), 1);
    ImagePageInfo w = h.WindowOver(image);
    const kit::PageData pd = h.Page(0, kTablePage, w);
    if (!pd.data[s]) return {};
    return Bytes(pd.data[s]->begin(), pd.data[s]->begin() + 4 + 4 * reserved);
}

bool Logged(kit::SchemeHarness& h, const std::string& line) {
    const auto& log = h.Host().EventLog();
    return std::find(log.begin(), log.end(), line) != log.end();
}

TEST(MonahansRule, ReplacementsCountDownFromTheTopPastBadReservedBlocks) {
    struct Case {
        const char* what;
        Options options;
        std::vector<u32> bad;
        std::vector<Entry> entries;
        u32 blocks;  // NumBlocksProgGet
    };
    const Case cases[] = {
        {"no bad block", {{kCount, 16}}, {}, {}, 1008},
        {"one", {{kCount, 16}}, {5}, {{5, 1023}}, 1008},
        {"two", {{kCount, 16}}, {5, 9}, {{5, 1023}, {9, 1022}}, 1008},
        {"top block bad",
         {{kCount, 16}},
         {5, 9, 1023},
         {{5, 1022}, {9, 1021}, {1023, 0xFFFF}},
         1008},
        {"reserved blocks bad in the middle",
         {{kCount, 4}},
         {1, 1021, 1022},
         {{1, 1023}, {1021, 0xFFFF}, {1022, 0xFFFF}},
         1020},
        {"area moved down",
         {{kCount, 16}, {kTop, 900}},
         {5, 899, 950},
         {{5, 898}, {899, 0xFFFF}, {950, 0xFFFF}},
         884},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto h = Harness(kMonahans, c.options);
        const u32 reserved = c.options[0].second;
        EXPECT_EQ(h->PowerUp(BadBlocks{c.bad}).readNotify, 0);
        EXPECT_EQ(h->Scheme().NumBlocksProgGet(), c.blocks);
        const auto map = h->Translations();
        for (u32 b = 0; b < c.blocks; ++b) {
            u32 want = b;
            for (const Entry& e : c.entries)
                if (e.bad == b) want = e.replacement;
            ASSERT_EQ(map[0][b], want) << "logical " << b;
            ASSERT_EQ(map[1][b], b) << "a socket without bad blocks";
        }
        EXPECT_EQ(TableArea(*h, 0, reserved), montest::Table(c.entries, reserved, false));
        EXPECT_EQ(TableArea(*h, 1, reserved), montest::Table({}, reserved, false));
    }
}

// Exactly reserved-count bad blocks fit; one more and the reserved area has run out:
// the socket is failed with its line, keeps no map of the device before it and gets
// no table page.
TEST(MonahansRule, ReservedAreaRunningOutFailsTheSocketAlone) {
    auto h = Harness(kMonahans, {{kCount, 4}});
    EXPECT_EQ(h->PowerUp(BadBlocks{{5}, {1, 2, 3, 4}}).readNotify, 0);
    EXPECT_EQ(h->Translations()[0][5], 1023u);
    EXPECT_EQ(h->Translations()[1][4], 1020u);

    const kit::PowerUpResult up = h->PowerUp(BadBlocks{{5, 6, 7, 8, 9}, {1, 2, 3, 4}});
    EXPECT_EQ(up.readNotify, 0) << "the other sockets go on";
    EXPECT_TRUE(Logged(*h, "Found too many bad blocks: 5, on DUT4, max allowed is 4 \n"));
    const auto map = h->Translations();
    for (u32 b : {5u, 6u, 9u}) EXPECT_EQ(map[0][b], b) << "identity on the refused socket";
    EXPECT_EQ(map[1][1], 1023u);
    EXPECT_TRUE(TableArea(*h, 0, 4).empty()) << "no table for a refused socket";
    EXPECT_EQ(TableArea(*h, 1, 4),
              montest::Table({{1, 1023}, {2, 1022}, {3, 1021}, {4, 1020}}, 4, false));
}

// A socket refused by the base check (block 0 bad) gets no table either.
TEST(MonahansRule, BlockZeroBadLeavesTheSocketWithoutTable) {
    auto h = Harness(kMonahans, {{kCount, 16}});
    EXPECT_EQ(h->PowerUp(BadBlocks{{0, 5}, {5}}).readNotify, 0);
    EXPECT_TRUE(Logged(*h, "Block 0 is bad on Skt4"));
    EXPECT_TRUE(TableArea(*h, 0, 16).empty());
    EXPECT_EQ(h->Translations()[0][5], 5u);
    EXPECT_EQ(TableArea(*h, 1, 16), montest::Table({{5, 1023}}, 16, false));
}

TEST(MonahansRule, ConfigurationErrors) {
    const kit::SchemeGeometry smallPage{1024, 1024, 32, 20, 512, 16, 8};
    struct Case {
        const char* what;
        u32 id;
        Options options;
        kit::SchemeGeometry geometry;
        u32 code;
        const char* text;
    };
    const Case cases[] = {
        {"count missing",
         kMonahans,
         {},
         kit::kThisDevice,
         553,
         "Missed Special Feature 'MON: Number of Reserved blocks'"},
        {"count above the device",
         kMonahans,
         {{kCount, 1025}},
         kit::kThisDevice,
         553,
         "the value of 'MON: Number of Reserved blocks' is over range!"},
        {"table beyond the main area",
         kMonahans,
         {{kCount, 511}},
         kit::kThisDevice,
         553,
         "No Enough space for the BB table\n"},
        {"largest table", kMonahans, {{kCount, 510}}, kit::kThisDevice, 0, ""},
        {"small pages",
         kMonahans,
         {{kCount, 16}},
         smallPage,
         553,
         "Only Large page devices supportted by this BBM now"},
        {"top beyond the device",
         kMonahans,
         {{kCount, 16}, {kTop, 1025}},
         kit::kThisDevice,
         553,
         "the value of 'MON: Next Block of Reserved Area' is over range!"},
        {"top below the area",
         kMonahans,
         {{kCount, 16}, {kTop, 15}},
         kit::kThisDevice,
         553,
         "the value of 'MON: Next Block of Reserved Area' is over range!"},
        {"RBA missing",
         kBootRom,
         {},
         kit::kThisDevice,
         553,
         "Missed Special Feature 'RBA area: Number of blocks'"},
        {"RBA above the device",
         kBootRom,
         {{"RBA area: Number of blocks", 1025}},
         kit::kThisDevice,
         553,
         "the value of 'RBA area: Number of blocks' is over range!"},
        {"RBA table beyond the main area",
         kBootRom,
         {{"RBA area: Number of blocks", 600}},
         kit::kThisDevice,
         553,
         "No Enough space for the BB table\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const sim::host::HostError e = ErrorOf([&] { Harness(c.id, c.options, c.geometry); });
        EXPECT_EQ(e.code, c.code);
        EXPECT_EQ(e.text, c.text);
    }
}

// With the reserved area moved below the device end the image is limited to the
// blocks in front of it: an image reaching into the area does not fit.
TEST(MonahansRule, ImageReachingIntoAMovedAreaDoesNotFit) {
    const u32 pageImage = 2112 * 64;
    for (const auto& [blocks, fits] : {std::pair{884u, true}, std::pair{885u, false}}) {
        SCOPED_TRACE(blocks);
        kit::SchemeHarness h(kit::kThisDevice, kMonahans);
        h.Host().SetOption(kCount, 16);
        h.Host().SetOption(kTop, 900);
        h.Host().SetInfoString(18, std::to_string(u64{blocks} * pageImage));
        h.Build();
        const sim::host::HostError e = ErrorOf([&] { h.Initialize(); });
        EXPECT_EQ(e.code, fits ? 0u : 41u) << e.text;
    }
}

TEST(MonahansRule, ForceFfLeavesThePagesInFrontOfTheTableErased) {
    for (u32 force : {0u, 1u}) {
        auto h =
            Harness(kMonahans,
                    {{kCount, 16}, {"MON: Force filling FF to reserved bad block tables", force}});
        h->PowerUp(BadBlocks{});
        std::vector<u8> image = kit::PatternImage(h->Geometry(), 1);
        ImagePageInfo w = h->WindowOver(image);
        for (u32 p : {0u, 39u, 40u, 51u, 62u}) {
            const kit::PageData pd = h->Page(0, p, w);
            const bool erased = force == 1 && p >= 40;
            for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
                ASSERT_EQ(!pd.data[s], erased) << "force " << force << " page " << p;
                if (!erased) {
                    EXPECT_TRUE(std::equal(pd.data[s]->begin(), pd.data[s]->end(),
                                           image.begin() + p * 2112));
                }
            }
        }
    }
}

TEST(MonahansRule, OnChipEccAnswers) {
    struct Case {
        const char* what;
        u32 id;
        Options options;
        std::vector<std::pair<int, u32>> answers;  // block, socket mask
    };
    const Case cases[] = {
        {"Monahans BBM", kMonahans, {}, {{0, 0}, {500, 0}}},
        {"InternalECC", 0xE6, {}, {{0, 0xF}, {1, 0xF}, {1023, 0xF}}},
        {"V2 default", 0xE9, {}, {{0, 0}, {1, 0xF}, {1023, 0xF}}},
        {"V2 three blocks", 0xE9, {{"OMAP ECC Block Cnt", 3}}, {{2, 0}, {3, 0xF}}},
        {"V2 none", 0xE9, {{"OMAP ECC Block Cnt", 0}}, {{0, 0xF}, {1023, 0xF}}},
    };
    for (const Case& c : cases) {
        Options o = c.options;
        o.emplace_back(kCount, 16);
        auto h = Harness(c.id, o);
        for (auto [block, mask] : c.answers)
            EXPECT_EQ(h->Scheme().QueryExpOnChipECCState(block), mask)
                << c.what << " block " << block;
    }
}

// V2 without software-ECC blocks leaves the chip's ECC bytes of the table page erased,
// as the first InternalECC member does; with them it writes the six-byte code.
TEST(MonahansRule, V2TableEccFollowsTheBlockCount) {
    for (u32 count : {0u, 1u}) {
        auto h = Harness(0xE9, {{kCount, 16}, {"Spare area", 1}, {"OMAP ECC Block Cnt", count}});
        h->PowerUp(BadBlocks{{7}});
        std::vector<u8> image = kit::PatternImage(h->Geometry(), 1);
        ImagePageInfo w = h->WindowOver(image);
        const kit::PageData pd = h->Page(0, kTablePage, w);
        Bytes want(image.begin() + kTablePage * 2112, image.begin() + (kTablePage + 1) * 2112);
        const Bytes table = montest::Table({{7, 1023}}, 16, false);
        std::copy(table.begin(), table.end(), want.begin());
        montest::ApplyTableEcc(
            want, count == 0 ? montest::TableEcc::OnChipSlots : montest::TableEcc::SixByte, false);
        ASSERT_TRUE(pd.data[0]);
        EXPECT_EQ(*pd.data[0], want) << "count " << count;
    }
}

TEST(BootRomRule, ReservedBlockAreaBothWays) {
    struct Case {
        const char* what;
        Options options;
        std::vector<u32> bad;
        std::vector<Entry> entries;
        u32 blocks;
    };
    const Options rba{{"RBA area: Number of blocks", 20}};
    auto with = [&](Options more) {
        Options o = rba;
        o.insert(o.end(), more.begin(), more.end());
        return o;
    };
    const Case cases[] = {
        {"top down", rba, {7}, {{7, 1023}}, 1004},
        {"top down past a bad top", rba, {7, 1023}, {{7, 1022}, {1023, 0xFFFF}}, 1004},
        {"upwards from 900",
         with({{"Reserved block direction", 0}, {"RBA area: Start block", 900}}),
         {7},
         {{7, 900}},
         900},
        {"upwards past a bad start",
         with({{"Reserved block direction", 0}, {"RBA area: Start block", 900}}),
         {7, 900},
         {{7, 901}, {900, 0xFFFF}},
         900},
        {"upwards from the default start",
         with({{"Reserved block direction", 0}}),
         {7, 9, 1004},
         {{7, 1005}, {9, 1006}, {1004, 0xFFFF}},
         1004},
        {"down from a start near the end",
         with({{"RBA area: Start block", 1010}}),
         {7},
         {{7, 1023}},
         1004},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto h = Harness(kBootRom, c.options);
        EXPECT_EQ(h->PowerUp(BadBlocks{c.bad}).readNotify, 0);
        EXPECT_EQ(h->Scheme().NumBlocksProgGet(), c.blocks);
        const auto map = h->Translations();
        for (const Entry& e : c.entries) {
            if (e.bad < c.blocks) {
                EXPECT_EQ(map[0][e.bad], e.replacement) << e.bad;
            }
        }
        EXPECT_EQ(TableArea(*h, 0, 20), montest::Table(c.entries, 20, false));
    }
    // The area's blocks are taken out of the program selection and the choice committed.
    auto h = Harness(kBootRom, rba);
    for (u32 b : {1003u, 1004u, 1023u}) EXPECT_EQ(h->Host().BlockEnableGet(1, b), b < 1004) << b;
    EXPECT_GE(h->Host().BlockEnableCommits(), 1u);
}

// Upwards from a start near the device end the area runs out before the count does:
// the socket is failed with its line rather than the whole gang stopped by a block
// beyond the device.
TEST(BootRomRule, UpwardsAreaRunningOutFailsTheSocket) {
    auto h = Harness(kBootRom, {{"RBA area: Number of blocks", 20},
                                {"Reserved block direction", 0},
                                {"RBA area: Start block", 1020}});
    const kit::PowerUpResult up = h->PowerUp(BadBlocks{{1, 2, 3, 4, 5}, {1, 2, 3, 4}});
    EXPECT_EQ(up.readNotify, 0);
    EXPECT_TRUE(Logged(*h, "Found too many bad blocks: 5, on DUT4, max allowed is 20 \n"));
    const auto map = h->Translations();
    EXPECT_EQ(map[0][5], 5u);
    EXPECT_EQ(map[1][1], 1020u);
    EXPECT_EQ(map[1][4], 1023u);
}

// "Skip With Monahans ECC": the n-th good block, every page the image's own.
TEST(SkipMonahansEcc, SkipsAndWritesOnlyTheImage) {
    auto h = Harness(0xC0, {});
    h->PowerUp(BadBlocks{{3, 4}, {}, {1000}});
    EXPECT_EQ(h->Scheme().NumBlocksProgGet(), 1004u);
    const auto map = h->Translations();
    EXPECT_EQ(map[0][2], 2u);
    EXPECT_EQ(map[0][3], 5u);
    EXPECT_EQ(map[0][10], 12u);
    EXPECT_EQ(map[1][10], 10u);
    EXPECT_EQ(map[2][1000], 1001u);
    std::vector<u8> image = kit::PatternImage(h->Geometry(), 1);
    ImagePageInfo w = h->WindowOver(image);
    for (u32 p : {0u, 63u}) {
        const kit::PageData pd = h->Page(0, p, w);
        EXPECT_EQ(pd.mode, BadBlockMgr::DATA_MODE_SHARED);
        ASSERT_TRUE(pd.data[0]);
        EXPECT_TRUE(std::equal(pd.data[0]->begin(), pd.data[0]->end(), image.begin() + p * 2112));
    }
}

TEST(TovNoMap, ReplacementsFromTheTopOfTheBootArea) {
    struct Case {
        std::vector<u32> bad;
        std::vector<Entry> moved;
    };
    const Case cases[] = {
        {{10}, {{10, 511}}},
        {{10, 20}, {{10, 511}, {20, 510}}},
        {{10, 20, 511}, {{10, 510}, {20, 509}}},
        {{10, 479, 480, 700}, {{10, 511}, {479, 510}}},
    };
    for (u32 id : {0x7Fu, 0xA9u}) {
        for (const Case& c : cases) {
            auto h = Harness(id, {});
            EXPECT_EQ(h->PowerUp(BadBlocks{c.bad}).readNotify, 0);
            EXPECT_EQ(h->Scheme().NumBlocksProgGet(), 480u);
            const auto map = h->Translations();
            for (const Entry& e : c.moved)
                EXPECT_EQ(map[0][e.bad], e.replacement) << id << " " << e.bad;
            EXPECT_EQ(map[0][11], 11u);
            for (u32 b : {479u, 480u, 1023u})
                EXPECT_EQ(h->Host().BlockEnableGet(1, b), b < 480) << b;
            EXPECT_GE(h->Host().BlockEnableCommits(), 1u) << "the block choice is committed";
        }
    }
}

// This device with room for more bad blocks in the base's lists than the boot area takes.
constexpr kit::SchemeGeometry kRoomyLists{1024, 1024, 64, 64, 2048, 64, 8};

TEST(TovNoMap, BadBlockLimits) {
    std::vector<u32> many;  // 33 bad blocks, none in the usable area but block 1
    many.push_back(1);
    for (u32 b = 0; b < 32; ++b) many.push_back(600 + b);
    struct Case {
        const char* what;
        u32 id;
        Options options;
        bool refused;
        const char* line;
    };
    const Case cases[] = {
        {"No Map counts every bad block",
         0x7F,
         {},
         true,
         "Too many bad blocks in SKT4 (33 bad blks)"},
        {"Config counts the boot area only", 0xA9, {}, false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto h = Harness(c.id, c.options, kRoomyLists);
        EXPECT_EQ(h->PowerUp(BadBlocks{many, {1}}).readNotify, 0);
        EXPECT_EQ((ActiveDUTMaskGet() & 1) == 0, c.refused);
        if (c.line != nullptr) {
            EXPECT_TRUE(Logged(*h, c.line));
        }
        EXPECT_EQ(h->Translations()[1][1], 511u);
    }
    // Config: the limit is the option's, counted below the boot area's top.
    std::vector<u32> inBoot;
    for (u32 b = 1; b <= 5; ++b) inBoot.push_back(b);
    auto h = Harness(0xA9, {{"# of Allowable Bad Blocks in Boot Area", 4}}, kRoomyLists);
    h->PowerUp(BadBlocks{inBoot});
    EXPECT_TRUE(Logged(*h, "Too many bad blocks in Boot Storage Area of SKT4 (5 bad blks)"));
}

// A socket already failed for too many bad blocks, whose replacements would fall below
// the reserve, is left failed: the other sockets keep their maps and the gang goes on.
TEST(TovNoMap, ARefusedSocketDoesNotStopTheGang) {
    std::vector<u32> many;
    for (u32 b = 1; b <= 40; ++b) many.push_back(b);
    auto h = Harness(0x7F, {}, kRoomyLists);
    const sim::host::HostError e = ErrorOf([&] {
        EXPECT_EQ(h->PowerUp(BadBlocks{many, {10}}).readNotify, 0);
    });
    EXPECT_EQ(e.code, 0u) << e.text;
    EXPECT_TRUE(Logged(*h, "Too many bad blocks in SKT4 (40 bad blks)"));
    EXPECT_EQ(h->Translations()[1][10], 511u);
    // An accepted socket whose boot area has run out is still the error it was.
    auto c = Harness(0xA9, {{"# of Allowable Bad Blocks in Boot Area", 40}}, kRoomyLists);
    const sim::host::HostError e2 = ErrorOf([&] { c->PowerUp(BadBlocks{many}); });
    EXPECT_EQ(e2.code, 40u);
    EXPECT_EQ(e2.text, "Too many bad blocks in Device");
}

TEST(TovNoMap, GeometryMissingFromTheTable) {
    const kit::SchemeGeometry g{1024, 1024, 128, 20, 2048, 64, 8};
    kit::SchemeHarness h(g, 0x7F);
    const sim::host::HostError e = ErrorOf([&] { h.Build(); });
    EXPECT_EQ(e.code, 40u);
    EXPECT_EQ(e.text, "Device with these parameters is not found in table");
}

TEST(MonahansSchemes, InitialisedTwiceEachSendsTheDestructorLinesOfItsRow) {
    for (u32 id : {0x6Cu, 0xC0u, 0xC9u, 0xE6u, 0xE9u, 0xF8u, 0xE1u, 0x7Fu, 0xA9u}) {
        SCOPED_TRACE(kit::RowOf(id).name);
        // Initialised twice, as a job may be: the host's memory check at the harness's
        // end finds nothing left.
        kit::SchemeHarness h(kit::kThisDevice, id);
        h.Host().SetOption(kCount, 16);
        h.Host().SetOption("RBA area: Number of blocks", 20);
        h.Build();
        h.Initialize();
        h.Initialize();
        EXPECT_EQ(h.Destroy(), kit::RowOf(id).trace);
    }
}

}  // namespace
