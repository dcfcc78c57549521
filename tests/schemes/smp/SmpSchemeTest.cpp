// The SMP partition schemes and the QMP variants with their own mark records, through
// the scheme harness.
#include <gtest/gtest.h>

#include <set>

#include "bbm/core/SmpPartitions.h"
#include "kit/SchemeHarness.h"
#include "kit/SchemeRows.h"
#include "kit/TestSupport.h"
#include "sim/ose/OseSim.h"
#include "kit/SmpFixture.h"

namespace {

using kit::BadBlocks;
using qmptest::kUnused;
using smptest::Blocks;

constexpr u32 kSmp = 0x42;
constexpr u32 kSmpBoot = 0x78;
constexpr u32 kSmpNoBoot = 0x95;
constexpr u32 kDrovik = 0xBE;
constexpr u32 kQmpOmap = 0xD9;
constexpr u32 kXor = 0x56;

// An SMP style takes its partitions in pages, numbered from 1, and deselects spare
// blocks from a partition it holds; a broken one does not compile.
constexpr QmpPartitionStyle kPages = SmpPartitionStyle(16, "SmpSchemeTest");
constexpr QmpPartitionStyle kBlocks = [] {
    QmpPartitionStyle s = kPages;
    s.unit = QmpPartitionStyle::UNIT_BLOCKS;
    return s;
}();
static_assert(Check(SmpStyle{&kPages, 15, true, nullptr}));
static_assert(!Check(SmpStyle{&kPages, 16, true, nullptr}));
static_assert(!Check(SmpStyle{&kBlocks, 0, true, nullptr}));
static_assert(!Check(SmpStyle{nullptr, 0, true, nullptr}));

constexpr u32 kSchemes[] = {kSmp, kSmpBoot, kSmpNoBoot, kDrovik, kQmpOmap, kXor};

bool UsesQmpOptions(u32 id) {
    return id == kDrovik || id == kQmpOmap || id == kXor;
}

void SetPartitions(sim::host::SimHost& host, u32 id, const std::vector<Blocks>& parts) {
    if (UsesQmpOptions(id))
        qmptest::SetQmpPartitions(host, smptest::AsQmp(parts));
    else
        smptest::SetSmpPartitions(host, parts);
}

// Initialised, each sends the destructor lines of its registry row (the QMP variants
// print no "BBMgr_QualcommMPF" line of a class they are not).
TEST(SmpSchemes, InitialisedEachSendsTheDestructorLinesOfItsRow) {
    for (u32 id : kSchemes) {
        SCOPED_TRACE(kit::RowOf(id).file);
        kit::SchemeHarness h(kit::kThisDevice, id);
        SetPartitions(h.Host(), id, {{0, 1023, 1000}});
        h.Build();
        h.Initialize();
        const std::string trace = h.Destroy();
        EXPECT_EQ(trace, kit::RowOf(id).trace);
        EXPECT_EQ(trace.find("BBMgr_QualcommMPF: dtor\n"), std::string::npos);
    }
}

// Pages to blocks: start and end round down, the length rounds up.
TEST(SmpScheme, PageOptionsBecomeBlocks) {
    struct Case {
        u32 start, end, length;
        u32 deselectedFirst;  // first block behind the data
    };
    for (const Case& c : {Case{0, 1023, 1000, 16}, Case{0, 1023, 1024, 16},
                          Case{0, 20 * 64 - 1, 1025, 17}, Case{63, 1024 + 63, 1, 1}}) {
        kit::SchemeHarness h(kit::kThisDevice, kSmp);
        h.Host().SetOption("SMP Partition Number", 1);
        h.Host().SetOption("SMP Partition 1 Start", c.start);
        h.Host().SetOption("SMP Partition 1 End", c.end);
        h.Host().SetOption("SMP Partition 1 Length", c.length);
        h.Build();
        h.Initialize();
        for (u32 b = 0; b < 24; ++b)
            EXPECT_EQ(h.Host().BlockEnableGet(1, b), b < c.deselectedFirst)
                << "length " << c.length << " block " << b;
    }
}

// Two partitions with a gap; per socket: clean, bad blocks within the spare, one bad
// block too many in partition 0, a run at partition 1's start.
TEST(SmpScheme, SkipsInsideEachPartitionAndFailsShortSockets) {
    const std::vector<Blocks> parts{{0, 9, 8}, {20, 1023, 990}};
    const BadBlocks bad{{3, 5}, {}, {1, 2, 3}, {20, 21, 22}};
    kit::SchemeHarness h(kit::kThisDevice, kSmp);
    smptest::SetSmpPartitions(h.Host(), parts);
    h.Build();
    h.Initialize();
    EXPECT_EQ(h.PowerUp(bad).readNotify, 0);
    ASSERT_EQ(h.Host().SocketFailures().size(), 1u);
    EXPECT_EQ(h.Host().SocketFailures()[0].socketMask, 1u << 2);
    EXPECT_TRUE(qmptest::LogHas(h.Host(), "Not enough blocks in partition 0 on DUT2 \n"));
    const auto map = h.Translations();
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s)
        EXPECT_EQ(map[s], smptest::ReferenceMap(1024, parts, bad[s])) << s;
    EXPECT_EQ(map[0][7], 9u);
    EXPECT_EQ(map[3][20], 23u);
    EXPECT_EQ(map[1][10], kUnused);
    // Socket 0's last spare block has no good block left in partition 0.
    EXPECT_EQ(map[0][9], kUnused);
}

struct SelectionCase {
    u32 id;
    std::set<u32> deselected;  // of blocks 0 to 49 (the partitions end at 39)
    bool tailDeselected;       // blocks 40 to 1023
};

// 0x42 deselects every block without data; 0x95 only the spare blocks of partitions 2
// on; 0x78 selects the boot area but its last block and deselects that one.
TEST(SmpScheme, BlockSelectionByScheme) {
    std::set<u32> all42{8, 9};
    for (u32 b = 10; b < 20; ++b) all42.insert(b);
    for (u32 b = 35; b < 50; ++b) all42.insert(b);
    const SelectionCase cases[] = {
        {kSmp, all42, true},
        {kSmpNoBoot, {35, 36, 37, 38, 39}, false},
        {kSmpBoot, {9, 35, 36, 37, 38, 39}, false},
    };
    for (const SelectionCase& c : cases) {
        kit::SchemeHarness h(kit::kThisDevice, c.id);
        smptest::SetSmpPartitions(h.Host(), {{0, 9, 8}, {20, 39, 15}});
        for (u32 b : {0u, 5u, 8u}) h.Host().BlockEnableSet(1, b, false);  // the user's own
        h.Build();
        h.Initialize();
        std::set<u32> deselected;
        for (u32 b = 0; b < 50; ++b)
            if (!h.Host().BlockEnableGet(1, b)) deselected.insert(b);
        std::set<u32> expected = c.deselected;
        if (c.id != kSmpBoot) expected.insert({0, 5});
        if (c.id != kSmpBoot) expected.insert(8);
        EXPECT_EQ(deselected, expected) << std::hex << c.id;
        EXPECT_EQ(!h.Host().BlockEnableGet(1, 1023), c.tailDeselected) << std::hex << c.id;
        EXPECT_EQ(h.Host().BlockEnableCommits(), 1u);
    }
}

// More partitions than the scheme holds names for, and a missing count.
TEST(SmpScheme, PartitionCountIsRequiredAndBounded) {
    for (auto [id, count] : {std::pair{kSmp, 29u}, {kSmpBoot, 17u}, {kSmpNoBoot, 17u}}) {
        kit::SchemeHarness h(kit::kThisDevice, id);
        h.Host().SetOption("SMP Partition Number", count);
        h.Build();
        const auto err = kit::CatchHostError([&] { h.Initialize(); });
        ASSERT_TRUE(err) << std::hex << id;
        EXPECT_EQ(err->code, 553u);
        EXPECT_EQ(err->text, "Invalid setting for \"SMP Partition Number\"");
    }
    kit::SchemeHarness h(kit::kThisDevice, kSmp);
    h.Build();
    const auto err = kit::CatchHostError([&] { h.Initialize(); });
    ASSERT_TRUE(err);
    EXPECT_EQ(err->text, "Missing parameter: SMP Partition Number");
    EXPECT_EQ(err->file, "BBMgr_Skip_Partition");

    // 28 partitions, one block each, from block 0: accepted; the options of a 29th are
    // not read.
    kit::SchemeHarness full(kit::kThisDevice, kSmp);
    std::vector<Blocks> parts;
    for (u32 k = 0; k < 28; ++k) parts.push_back({k, k, 1});
    smptest::SetSmpPartitions(full.Host(), parts);
    full.Build();
    full.Initialize();
    EXPECT_EQ(full.PowerUp(BadBlocks{}).readNotify, 0);
    EXPECT_EQ(full.Translations()[0][27], 27u);
    for (const std::string& q : full.Host().OptionQueries())
        EXPECT_EQ(q.find("SMP Partition 29"), std::string::npos);
}

struct MarkCase {
    u32 id;
    kit::SchemeGeometry geometry;
    u32 entries;
    std::vector<std::pair<u32, u16>> set;  // entries other than 0 (the last is 15)
};

TEST(SmpScheme, MarkRecordLengthsAndCodes) {
    const kit::SchemeGeometry small{1024, 1024, 64, 20, 512, 16, 8};
    const kit::SchemeGeometry large{1024, 1024, 64, 20, 4096, 128, 8};
    const kit::SchemeGeometry odd{1024, 1024, 64, 20, 1024, 32, 8};
    const MarkCase cases[] = {
        {kSmp, kit::kThisDevice, 64, {{0, 3}}},
        {kSmp, small, 64, {{0, 3}, {5, 3}}},
        {kSmp, kit::kBus16Device, 64, {{0, 1}}},
        {kDrovik, small, 64, {{0, 3}, {5, 3}}},
        {kDrovik, large, 64, {{0, 3}}},
        {kQmpOmap, small, 16, {{0, 3}, {5, 3}}},
        {kQmpOmap, kit::kThisDevice, 64, {{0, 3}}},
        {kQmpOmap, large, 224, {{0, 3}}},
        {kQmpOmap, odd, 32, {{0, 3}}},  // no fixed length: one entry per spare byte
    };
    for (const MarkCase& c : cases) {
        kit::SchemeHarness h(c.geometry, c.id);
        SetPartitions(h.Host(), c.id, {{0, 1023, 1000}});
        h.Build();
        h.Initialize();
        ASSERT_EQ(h.Scheme().HasSpecialBBmark(), 1);
        const u16* r = h.Scheme().GetSpecialBBmark();
        std::vector<u16> expected(c.entries, 0);
        expected.back() = 15;
        for (auto [i, v] : c.set) expected[i] = v;
        EXPECT_EQ(std::vector<u16>(r, r + c.entries), expected)
            << std::hex << c.id << std::dec << " main words " << c.geometry.MainWords;
    }
    for (u32 id : {kSmpBoot, kSmpNoBoot, kXor}) {
        kit::SchemeHarness h(kit::kThisDevice, id);
        SetPartitions(h.Host(), id, {{0, 1023, 1000}});
        h.Build();
        h.Initialize();
        EXPECT_EQ(h.Scheme().HasSpecialBBmark(), 0) << std::hex << id;
    }
}

TEST(SmpScheme, MarkOptionsAreReadOnceAndBounded) {
    kit::SchemeHarness h(kit::kThisDevice, kSmp);
    smptest::SetSmpPartitions(h.Host(), {{0, 1023, 1000}});
    h.Host().SetOption("Special BB Mark Valid", 1);
    h.Host().SetOption("Bad Block Marker Offset", 63);
    h.Build();
    const auto err = kit::CatchHostError([&] { h.Initialize(); });
    ASSERT_TRUE(err);
    EXPECT_EQ(err->text, "Invalid setting for \"BB Marker Offset\"");
    h.Host().SetOption("Bad Block Marker Offset", 62);
    h.Initialize();
    const u16* first = h.Scheme().GetSpecialBBmark();
    EXPECT_EQ(first[62], 3);
    h.Host().SetOption("Bad Block Marker Offset", 9);
    h.Initialize();
    EXPECT_EQ(h.Scheme().GetSpecialBBmark(), first);
    EXPECT_EQ(first[9], 0);
}

// The family's shortage texts: DUT or SKT, partition counted from 0, socket 4 - s.
TEST(SmpScheme, ShortageTexts) {
    struct Case {
        u32 id;
        const char* text;
    };
    for (const Case& c : {Case{kSmp, "Not enough blocks in partition 1 on DUT1 \n"},
                          Case{kSmpNoBoot, "Not enough blocks in partition 1 on DUT1 \n"},
                          Case{kDrovik, "Not enough blocks in partition 1 on DUT1 \n"},
                          Case{kQmpOmap, "Not enough blocks in partition 1 on SKT 1 \n"}}) {
        kit::SchemeHarness h(kit::kThisDevice, c.id);
        SetPartitions(h.Host(), c.id, {{0, 99, 90}, {100, 1023, 923}});
        h.Build();
        h.Initialize();
        EXPECT_EQ(h.PowerUp(BadBlocks{{}, {}, {}, {500, 600}}).readNotify, 0);
        EXPECT_TRUE(qmptest::LogHas(h.Host(), c.text)) << std::hex << c.id;
        ASSERT_EQ(h.Host().SocketFailures().size(), 1u);
        EXPECT_EQ(h.Host().SocketFailures()[0].socketMask, 1u << 3);
    }
}

// The boot area receives the image's first block in each of its good blocks.
TEST(SmpBootScheme, BootAreaCopiesTheFirstImageBlock) {
    kit::SchemeHarness h(kit::kThisDevice, kSmpBoot);
    smptest::SetSmpPartitions(h.Host(), {{0, 3, 1}, {4, 1023, 1000}});
    std::vector<u8> image = kit::PatternImage(h.Geometry(), 8);
    h.Host().SetImage(image);
    h.Build();
    h.Initialize();
    EXPECT_EQ(h.PowerUp(BadBlocks{{}, {1}, {1, 2}}).readNotify, 0);
    // The area's length is its size - 1: one bad block is taken, two fail the socket.
    ASSERT_EQ(h.Host().SocketFailures().size(), 1u);
    EXPECT_EQ(h.Host().SocketFailures()[0].socketMask, 1u << 2);

    ImagePageInfo window = h.WindowOver(image);
    const u32 pageBytes = h.Geometry().PageBytes();
    const auto imagePage = [&](u32 block, u32 page) {
        const auto at = image.begin() + (u64{block} * 64 + page) * pageBytes;
        return std::vector<u8>(at, at + pageBytes);
    };
    for (u32 block : {0u, 1u, 2u, 3u}) {
        for (u32 page : {0u, 17u, 63u}) {
            const kit::PageData d = h.Page(block, page, window);
            EXPECT_EQ(d.mode, BadBlockMgr::DATA_MODE_PER_SOCKET);
            for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
                ASSERT_TRUE(d.data[s]);
                EXPECT_EQ(*d.data[s], imagePage(0, page)) << block << "/" << page;
            }
        }
    }
    const kit::PageData d = h.Page(5, 3, window);
    EXPECT_EQ(d.mode, BadBlockMgr::DATA_MODE_SHARED);
    EXPECT_EQ(*d.data[0], imagePage(5, 3));
    const auto map = h.Translations();
    EXPECT_EQ((std::vector<u32>{map[1][0], map[1][1], map[1][2]}), (std::vector<u32>{0, 2, 3}));
    EXPECT_FALSE(h.Host().BlockEnableGet(1, 3));
    EXPECT_TRUE(h.Host().BlockEnableGet(1, 2));
}

TEST(SmpBootScheme, WorkSpaceMustHoldOneBlock) {
    sim::host::HostConfig config;
    config.workSpaceBytes = 64 * 2112 - 1;
    kit::SchemeHarness h(kit::kThisDevice, kSmpBoot, config);
    smptest::SetSmpPartitions(h.Host(), {{0, 3, 1}});
    h.Build();
    const auto err = kit::CatchHostError([&] { h.Initialize(); });
    ASSERT_TRUE(err);
    EXPECT_EQ(err->code, 545u);
    EXPECT_EQ(err->text, "Work Space not large enough, check Database !!!");
}

}  // namespace
