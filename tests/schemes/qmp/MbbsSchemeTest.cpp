// "Multi bad block scheme multi partition style" through the scheme harness: the three
// groups' mappings per socket, the data withheld where a block has no place, and the
// settings refused at Initialize.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "kit/SchemeHarness.h"
#include "kit/TestSupport.h"
#include "kit/MbbsFixture.h"
#include "sim/ose/OseSim.h"

namespace {

using kit::BadBlocks;
using mbbstest::kMbbsScheme;
using mbbstest::kNone;
using mbbstest::Layout;

void Configure(kit::SchemeHarness& h, const Layout& l) {
    for (const auto& [name, value] : mbbstest::Options(l)) h.Host().SetOption(name, value);
}

std::string ShortageLine(u32 k, u32 s) {
    return "Not enough blocks in partition " + std::to_string(k) + " on SKT " +
           std::to_string(4 - s) + " \n";
}

struct MapCase {
    const char* what;
    Layout layout;
    BadBlocks bad;
    // Hand-worked entries (socket, logical, device) from the group rules.
    std::vector<std::array<u32, 3>> spots;
};

// Built on demand: a static array of these aggregates trips a false maybe-uninitialized
// warning of GCC 12 at -O3 in its destructor.
std::vector<MapCase> MapCases() {
    return {
    {"default boundaries: partition 0 in place, partition 1 in pairs, the rest skipped",
     {{{0, 4, 4}, {4, 6, 6}, {10, 1000, 1014}}, {}, {}},
     {{}, {2, 7, 12}, {4, 5, 6, 7, 8, 9}, {11, 1023}},
     {{1, 0, 0}, {1, 1, 1}, {1, 2, kNone}, {1, 3, 3},        // block 2 left out
      {1, 4, 4}, {1, 5, 5}, {1, 6, kNone}, {1, 7, kNone}, {1, 8, 8}, {1, 9, 9},  // pair 6/7
      {1, 11, 11}, {1, 12, 13}, {1, 1013, 1014},            // skipped towards the end
      {2, 4, kNone}, {2, 10, 10},                           // no good pair, group 3 goes on
      {3, 10, 10}, {3, 11, 12}, {3, 1021, 1022}, {3, 1022, kNone}}},
    {"B0 = B1 = 2: group 2 empty, group 3 from partition 3; a failing partition ends group 1",
     {{{0, 4, 4}, {4, 2, 2}, {6, 4, 4}, {10, 1000, 1014}}, 2, 2},
     {{0, 1, 2, 3}, {7}, {11}, {}},
     {{0, 4, kNone}, {0, 5, kNone}, {0, 6, kNone}, {0, 10, 10},  // partitions 1 and 2 unmapped
      {1, 7, kNone}, {1, 6, 6}, {1, 8, 8},                       // partition 2 in place
      {2, 10, 10}, {2, 11, 12}}},
    };
}

class MbbsMapping : public ::testing::TestWithParam<MapCase> {};

TEST_P(MbbsMapping, EachGroupTreatsBadBlocksItsWay) {
    const MapCase& c = GetParam();
    kit::SchemeHarness h(kit::kThisDevice, kMbbsScheme);
    Configure(h, c.layout);
    h.Build();
    h.Initialize();
    EXPECT_EQ(h.PowerUp(c.bad).readNotify, 0);
    const auto map = h.Translations();

    for (const auto& [s, logical, device] : c.spots)
        EXPECT_EQ(map[s][logical], device) << "socket " << s << " logical " << logical;

    u32 failedMask = 0;
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        std::vector<u32> failed;
        EXPECT_EQ(map[s], mbbstest::ReferenceMap(1024, c.layout, c.bad[s], &failed))
            << "socket " << s;
        for (u32 k : failed) {
            EXPECT_EQ(std::count(h.Host().EventLog().begin(), h.Host().EventLog().end(),
                                 ShortageLine(k, s)),
                      1)
                << ShortageLine(k, s);
            failedMask |= 1u << s;
        }
    }
    u32 reported = 0;
    for (const auto& f : h.Host().SocketFailures()) {
        EXPECT_EQ(f.op, AlgorithmTypes::DEV_OP_READ);
        reported |= f.socketMask;
    }
    EXPECT_EQ(reported, failedMask);
    EXPECT_NE(failedMask, 0u) << "each case fails one socket";
}

INSTANTIATE_TEST_SUITE_P(Cases, MbbsMapping, ::testing::ValuesIn(MapCases()));

// Sockets 0 and 1 have block 2 bad: logical block 2 is handed out to the others only;
// logical block 0 to all four in one buffer. The blank check asks the same question.
TEST(MbbsScheme, WithholdsTheDataOfBlocksWithoutAPlace) {
    kit::SchemeHarness h(kit::kThisDevice, kMbbsScheme);
    Configure(h, {{{0, 4, 4}, {4, 6, 6}, {10, 1000, 1014}}, {}, {}});
    h.Build();
    h.Initialize();
    h.PowerUp({{2}, {2}, {}, {}});
    EXPECT_EQ(h.Scheme().BBMDisturbBlankCheck(), 1);
    EXPECT_EQ(h.Scheme().NumBlocksProgGet(), 1024u);
    std::vector<u8> image = kit::PatternImage(h.Geometry(), 1024);
    ImagePageInfo window = h.WindowOver(image);

    const kit::PageData shared = h.Page(0, 0, window);
    EXPECT_EQ(shared.mode, BadBlockMgr::DATA_MODE_SHARED);
    const kit::PageData withheld = h.Page(2, 5, window);
    EXPECT_EQ(withheld.mode, BadBlockMgr::DATA_MODE_PER_SOCKET);
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        ASSERT_TRUE(shared.data[s].has_value());
        EXPECT_EQ(withheld.data[s].has_value(), s >= 2) << "socket " << s;
    }
    const u32 pageBytes = h.Geometry().PageBytes();
    const auto at = image.begin() + (2 * 64 + 5) * pageBytes;
    EXPECT_TRUE(std::equal(at, at + pageBytes, withheld.data[2]->begin()));
    // A read of socket 2 still has its buffer although socket 0 gets no data there.
    u8* readBuffer = nullptr;
    h.Scheme().PageDataGetRead(2, 5, readBuffer, window);
    EXPECT_EQ(readBuffer, window.pData + (2 * 64 + 5) * pageBytes);
}

// Only complete partitions are used: Length is asked for after Start was found, Size
// after Length; the partition lacking one is unused and its blocks are deselected.
TEST(MbbsScheme, APartitionNeedsAllThreeOptions) {
    kit::SchemeHarness h(kit::kThisDevice, kMbbsScheme);
    Configure(h, {{{0, 8, 10}}, {}, {}});
    h.Host().SetOption("ALG_MBBS: Partition 1 Start", 10);
    h.Host().SetOption("ALG_MBBS: Partition 1 Length", 10);
    h.Host().SetOption("ALG_MBBS: Partition 2 Length", 10);
    h.Build();
    h.Initialize();
    const auto& q = h.Host().OptionQueries();
    const auto from = std::find(q.begin(), q.end(), "ALG_MBBS: Partition 0 Start");
    ASSERT_NE(from, q.end());
    const std::vector<std::string> order(from, from + 8);
    EXPECT_EQ(order, (std::vector<std::string>{
                         "ALG_MBBS: Partition 0 Start", "ALG_MBBS: Partition 0 Length",
                         "ALG_MBBS: Partition 0 Size", "ALG_MBBS: Partition 1 Start",
                         "ALG_MBBS: Partition 1 Length", "ALG_MBBS: Partition 1 Size",
                         "ALG_MBBS: Partition 2 Start", "ALG_MBBS: Partition 3 Start"}));
    for (u32 b = 0; b < 1024; ++b)
        EXPECT_EQ(h.Host().BlockEnableGet(1, b), b < 8) << "block " << b;
    h.PowerUp({});
    const auto map = h.Translations();
    EXPECT_EQ(map[0][9], 9u);
    EXPECT_EQ(map[0][10], kNone);
}

struct RefusalCase {
    const char* what;
    Layout layout;
    const char* text;
};

const RefusalCase kRefusals[] = {
    {"length above size", {{{0, 11, 10}}, {}, {}}, "Partition size too small for data."},
    {"partitions 0 and 1 overlap", {{{0, 10, 10}, {9, 1, 1}}, {}, {}}, "Partition overlap."},
    {"partitions 1 and 2 overlap", {{{0, 2, 2}, {2, 2, 2}, {3, 1, 5}}, {}, {}},
     "Partition overlap."},
    {"a partition behind an unused one", {{{0, 2, 2}}, {}, {}}, "Partition overlap."},
    {"past the device end", {{{0, 2, 2}, {2, 2, 2}, {1000, 10, 30}}, {}, {}},
     "Partition End Address exceeds device size."},
    {"size 0", {{{0, 2, 2}, {2, 2, 2}, {100, 0, 0}}, {}, {}}, "Partition size is 0."},
    {"B0 beyond the table", {{{0, 2, 2}}, 16, {}},
     "Invalid setting for \"ALG_MBBS: BBS 0 partition\""},
    {"B1 beyond the table", {{{0, 2, 2}}, {}, 16},
     "Invalid setting for \"ALG_MBBS: BBS 1 partition\""},
    {"B1 below B0", {{{0, 2, 2}}, 3, 2},
     "Invalid setting: \"ALG_MBBS: BBS 1 partition\" below \"ALG_MBBS: BBS 0 partition\""},
    {"odd paired partition", {{{0, 2, 2}, {2, 3, 3}}, {}, {}},
     "Paired partition size must be even."},
};

class MbbsRefusal : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(MbbsRefusal, IsReportedAtInitialize) {
    const RefusalCase& c = GetParam();
    kit::SchemeHarness h(kit::kThisDevice, kMbbsScheme);
    Configure(h, c.layout);
    if (std::string(c.what) == "a partition behind an unused one") {
        h.Host().SetOption("ALG_MBBS: Partition 2 Start", 10);
        h.Host().SetOption("ALG_MBBS: Partition 2 Length", 1);
        h.Host().SetOption("ALG_MBBS: Partition 2 Size", 1);
    }
    h.Build();
    const auto err = kit::CatchHostError([&] { h.Initialize(); });
    ASSERT_TRUE(err) << c.what;
    EXPECT_EQ(err->code, 553u) << c.what;
    EXPECT_EQ(err->text, c.text) << c.what;
    EXPECT_EQ(err->file, "BBMgr_MBBS_MPF") << c.what;
}

INSTANTIATE_TEST_SUITE_P(Cases, MbbsRefusal, ::testing::ValuesIn(kRefusals));

TEST(MbbsScheme, DestructorTracesBeforeItsBase) {
    ose::sim::DebugOutputClear();
    {
        kit::SchemeHarness h(kit::kThisDevice, kMbbsScheme);
        Configure(h, {{{0, 4, 4}}, {}, {}});
        h.Build();
        h.Initialize();
        h.PowerUp({});
    }
    const std::string out = ose::sim::DebugOutput();
    ASSERT_NE(out.find("BBMgr_MBBS_MPF: dtor\n"), std::string::npos);
    EXPECT_LT(out.find("BBMgr_MBBS_MPF: dtor\n"), out.find("BBMgr_Qualcomm: dtor\n"));
}

}  // namespace
