// The skip variants driven on their own through the scheme harness, on this device and
// on other geometries: destructor lines, translations against a plain counting reference,
// block counts, power-up checks and page rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bbm/BBSchemeFile.h"
#include "kit/SchemeHarness.h"
#include "kit/SchemeRows.h"
#include "kit/TestSupport.h"

namespace {

using kit::BadBlocks;

// The n-th good block at or after start (n = logical - start), by plain counting.
u32 NthGoodBlock(const std::vector<u32>& bad, u32 logical, u32 start) {
    u32 block = start;
    for (u32 seen = 0;; ++block) {
        if (std::find(bad.begin(), bad.end(), block) != bad.end()) continue;
        if (seen++ == logical - start) return block;
    }
}

std::vector<u32> BlockRun(u32 from, u32 count) {
    std::vector<u32> v(count);
    for (u32 i = 0; i < count; ++i) v[i] = from + i;
    return v;
}

kit::SchemeGeometry Geometry(u32 devBlocks, u32 badMax, u32 pages = 64) {
    kit::SchemeGeometry g = kit::kThisDevice;
    g.DevBlocks = g.DataBlocks = devBlocks;
    g.BlkBadMax = badMax;
    g.PagesPerBlock = pages;
    return g;
}

// The variants' IDs, as their registry rows list them.
constexpr u32 kVariants[] = {0x15, 0x36, 0x5E, 0x58, 0x6B, 0xFE, 0xD1, 0x62,
                             0x8A, 0xB0, 0xBA, 0x8B, 0x17, 0x96, 0xFB, 0xF2};

// Options every scheme of the table needs to initialise.
void RequiredOptions(kit::SchemeHarness& h) {
    h.Host().SetOption("Required good block area: Start block", 0);
    h.Host().SetOption("Required good block area: Number of blocks", 0);
    h.Host().SetOption("Blocks of Private Area", 1004);
}

TEST(SkipVariants, InitialisedEachSendsTheDestructorLinesOfItsRow) {
    for (u32 id : kVariants) {
        SCOPED_TRACE(kit::RowOf(id).name);
        kit::SchemeHarness h(kit::kThisDevice, id);
        RequiredOptions(h);
        h.Build();
        h.Initialize();
        EXPECT_EQ(h.Destroy(), kit::RowOf(id).trace);
    }
}

// Every variant but the zone skips places the blocks it programs as the plain skip
// does, socket by socket (logical block 0 of the image-ECC skip aside).
TEST(SkipVariants, SkippingVariantsPlaceBlocksAsThePlainSkip) {
    const BadBlocks bad{{}, {12, 13, 17, 900}, {10, 11, 14}, BlockRun(40, 20)};
    std::vector<std::vector<u32>> reference(MAX_SOCKET_NUM);
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s)
        for (u32 l = 0; l < 1004; ++l) reference[s].push_back(NthGoodBlock(bad[s], l, 0));
    struct Count {
        u32 id, blocks;
    };
    const Count counts[] = {{0x5E, 1004}, {0x58, 1004}, {0x6B, 1004}, {0xFE, 1004},
                            {0xD1, 1024}, {0x62, 1004}, {0x8A, 1004}, {0xB0, 1004},
                            {0xBA, 1004}, {0x8B, 1004}, {0x17, 1004}, {0x96, 1004},
                            {0xFB, 1004}, {0xF2, 1004}};
    for (const Count& c : counts) {
        kit::SchemeHarness h(kit::kThisDevice, c.id);
        RequiredOptions(h);
        h.Build();
        h.Initialize();
        ASSERT_EQ(h.PowerUp(bad).readNotify, 0) << std::hex << c.id;
        EXPECT_EQ(h.Scheme().NumBlocksProgGet(), c.blocks) << std::hex << c.id;
        EXPECT_EQ(h.Scheme().NumBlocksReadGet(), c.blocks) << std::hex << c.id;
        for (u32 l = c.id == 0xFE ? 1 : 0; l < 1004; ++l) {
            u32 device[MAX_SOCKET_NUM];
            h.Scheme().BlockNumTranslate(l, device);
            for (u32 s = 0; s < MAX_SOCKET_NUM; ++s)
                ASSERT_EQ(device[s], reference[s][l])
                    << "ID 0x" << std::hex << c.id << std::dec << " socket " << s << " logical "
                    << l;
        }
    }
}

// ---- zone skips ----------------------------------------------------------------

constexpr u32 kZone10 = 0x15;
constexpr u32 kZone20 = 0x36;

// Reference: zone and offset of a logical block by the zone tables, then the offset-th
// good block of the zone counted from the zone's first block.
u32 ZoneReference(u32 id, const std::vector<u32>& bad, u32 logical) {
    u32 zone = logical / 1000;
    u32 offset = logical % 1000;
    if (id == kZone10 && logical > 1000) {
        zone = (logical - 1) / 1000;
        offset = (logical - 1) % 1000;
    } else if (id == kZone10) {
        zone = 0;
        offset = logical;
    }
    return NthGoodBlock(bad, 1024 * zone + offset, 1024 * zone);
}

TEST(ZoneSkip, WorkedExamplesAndTheReferenceOverThreeZones) {
    struct Case {
        u32 id, logical, device;
        std::vector<u32> bad;
    };
    const Case cases[] = {
        {kZone10, 1000, 1000, {}},     {kZone10, 1001, 1024, {}},     {kZone10, 2001, 2048, {}},
        {kZone20, 999, 999, {}},       {kZone20, 1000, 1024, {}},     {kZone20, 2000, 2048, {}},
        {kZone10, 1001, 1025, {1024, 1030}}, {kZone10, 1007, 1032, {1024, 1030}},
        // Bad blocks of zone 0 never move zone 1.
        {kZone10, 1001, 1024, {5, 6, 1000}}, {kZone20, 1000, 1024, {5, 6, 999}},
    };
    for (const Case& c : cases) {
        kit::SchemeHarness h(Geometry(3072, 60), c.id);
        h.Build();
        h.Initialize();
        ASSERT_EQ(h.PowerUp(BadBlocks{{}, c.bad}).readNotify, 0);
        u32 device[MAX_SOCKET_NUM];
        h.Scheme().BlockNumTranslate(c.logical, device);
        EXPECT_EQ(device[1], c.device) << std::hex << c.id << std::dec << " logical " << c.logical;
        EXPECT_EQ(device[0], ZoneReference(c.id, {}, c.logical));
    }
    // Every logical block of a three-zone device, 20 bad blocks in each zone.
    std::vector<u32> bad;
    for (u32 z = 0; z < 3; ++z)
        for (u32 k = 0; k < 20; ++k) bad.push_back(1024 * z + (k * 53 + z * 7) % 1024);
    for (u32 id : {kZone10, kZone20}) {
        kit::SchemeHarness h(Geometry(3072, 60), id);
        h.Build();
        h.Initialize();
        ASSERT_EQ(h.PowerUp(BadBlocks{{}, {}, bad}).readNotify, 0);
        const auto map = h.Translations();
        ASSERT_EQ(map[2].size(), id == kZone10 ? 3001u : 3000u);
        for (u32 l = 0; l < map[2].size(); ++l)
            ASSERT_EQ(map[2][l], ZoneReference(id, bad, l)) << std::hex << id << std::dec << " " << l;
    }
}

TEST(ZoneSkip, BlockCountsAndDevicesWithoutAWholeZone) {
    struct Case {
        u32 id, dev, data, count;
    };
    for (const Case& c : {Case{kZone10, 1024, 1024, 1001}, Case{kZone20, 1024, 1024, 1000},
                          Case{kZone10, 2048, 2048, 2001}, Case{kZone20, 2048, 500, 500},
                          Case{kZone10, 1536, 1536, 1513}, Case{kZone20, 1536, 1536, 1512}}) {
        kit::SchemeGeometry g = Geometry(c.dev, 20);
        g.DataBlocks = c.data;
        kit::SchemeHarness h(g, c.id);
        h.Build();
        h.Initialize();
        EXPECT_EQ(h.Scheme().NumBlocksProgGet(), c.count) << c.id << " " << c.dev;
        EXPECT_EQ(h.Scheme().NumBlocksReadGet(), c.count);
    }
    // A partial last zone continues after the whole one: 1536 blocks, logical 1512
    // (2.0) is block 1536 - 1 with nothing bad.
    kit::SchemeHarness partial(Geometry(1536, 20), kZone20);
    partial.Build();
    partial.Initialize();
    partial.PowerUp(BadBlocks{});
    EXPECT_EQ(partial.Translations()[0].back(), 1535u);
    for (u32 id : {kZone10, kZone20}) {
        kit::SchemeHarness h(Geometry(1000, 20), id);
        h.Build();
        const auto err = kit::CatchHostError([&] { h.Initialize(); });
        ASSERT_TRUE(err.has_value());
        EXPECT_EQ(err->code, 553u);
        EXPECT_EQ(err->text, "Device does not contain the correct number of blocks for this method");
    }
}

// Version 1.0 takes 22 bad blocks a zone, 2.0 the zone's 24 spare blocks: one more and
// the zone's last logical block would land on the next zone's first.
TEST(ZoneSkip, TooManyBadBlocksInOneZoneFailTheSocket) {
    struct Case {
        u32 id, badInZone1;
        bool refused;
    };
    for (const Case& c : {Case{kZone10, 22, false}, Case{kZone10, 23, true},
                          Case{kZone20, 24, false}, Case{kZone20, 25, true}}) {
        kit::SchemeHarness h(Geometry(3072, 60), c.id);
        h.Build();
        h.Initialize();
        // Socket 1 (shown as DUT2) over the limit in zone 1; zone 0 over it too on
        // socket 3, which only the first zone's line names. Socket 0 is within.
        BadBlocks bad{BlockRun(1024, 20), BlockRun(1100, c.badInZone1), {}, BlockRun(1, c.badInZone1)};
        bad[3].push_back(1500);
        const auto up = h.PowerUp(bad);
        EXPECT_EQ(up.readNotify, 0);
        std::vector<std::string> lines;
        for (const std::string& l : h.Host().EventLog())
            if (l.rfind("Too many", 0) == 0) lines.push_back(l);
        const std::string n = std::to_string(c.badInZone1);
        const std::vector<std::string> expected =
            c.refused ? std::vector<std::string>{"Too many bad blocks in DUT2 (Zone 1: " + n + " blks)",
                                                 "Too many bad blocks in DUT4 (Zone 0: " + n + " blks)"}
                      : std::vector<std::string>{};
        EXPECT_EQ(lines, expected) << std::hex << c.id;
        EXPECT_EQ(h.Host().FailedSockets(), c.refused ? 0xAu : 0u);
        if (!c.refused && c.id == kZone20) {
            // 24 bad blocks: the zone's last logical block is the zone's last block.
            u32 device[MAX_SOCKET_NUM];
            h.Scheme().BlockNumTranslate(1999, device);
            EXPECT_EQ(device[1], 2047u);
        }
    }
    // The host stopping the job makes the scan a rejection.
    sim::host::HostConfig stop;
    stop.failPolicy = sim::host::SocketFailPolicy::Stop;
    kit::SchemeHarness h(Geometry(3072, 60), kZone10, stop);
    h.Build();
    h.Initialize();
    EXPECT_EQ(h.PowerUp(BadBlocks{{}, {}, BlockRun(2048, 23)}).readNotify, 1);
}

TEST(ZoneSkip, MarkerOffsetOptionOfVersionOne) {
    struct Case {
        u32 id, mainWords, option;
        u32 offset;
        bool error;
    };
    for (const Case& c : {Case{kZone10, 2048, 1, 53, false}, Case{kZone10, 2048, 2, 0, false},
                          Case{kZone10, 512, 1, 0, true}, Case{kZone20, 2048, 1, 0, false}}) {
        kit::SchemeGeometry g = kit::kThisDevice;
        g.MainWords = c.mainWords;
        kit::SchemeHarness h(g, c.id);
        h.Host().SetOption("Bad Block Marker Offset", c.option);
        const auto err = kit::CatchHostError([&] { h.Build(); });
        ASSERT_EQ(err.has_value(), c.error);
        if (c.error) {
            EXPECT_EQ(err->code, 553u);
            EXPECT_EQ(err->text, "Invalid setting for \"BB Marker Offset\"");
            EXPECT_EQ(err->file, "BBMgr_1000_Logical_Block_Skip.cpp");
            continue;
        }
        EXPECT_EQ(h.Initialize(), c.offset);
    }
}

}  // namespace
