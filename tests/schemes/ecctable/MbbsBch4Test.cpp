// "Multi bad block scheme multi partition style" with the BCH-4 table (0xF9): the
// block-group and skip areas, the table pages in the sector-interleaved form with the
// BCH code worked out here from its definition, the version across power-ups, and the
// reading back.
#include <gtest/gtest.h>

#include <cstring>

#include "kit/BbtJob.h"
#include "kit/MbbsFixture.h"
#include "sim/ose/OseSim.h"
#include "schemes/ecctable/EccReference.h"

namespace {

using bbtv::kPage;
using kit::BadBlocks;
using Bytes = std::vector<u8>;

constexpr u32 kScheme = 0xF9;

// The table page as programmed: entries, codes, signature and version in the logical
// form, then each sector followed by its code.
Bytes ExpectedTable(bool main, u8 version, const std::vector<u32>& bad) {
    Bytes logic(kPage, 0xFF);
    for (u32 b : bad) logic[b / 4] &= static_cast<u8>(~(3u << (2 * (b % 4))));
    std::memcpy(&logic[2104], main ? "Bbt0" : "1tbB", 4);
    logic[2108] = version;
    for (u32 k = 0; k < 4; ++k) {
        const Bytes code = eccref::Bch4(&logic[512 * k], 512);
        std::copy(code.begin(), code.end(), logic.begin() + 2048 + 8 * k);
    }
    Bytes physical(kPage, 0xFF);
    for (u32 k = 0; k < 4; ++k) {
        std::copy(logic.begin() + 512 * k, logic.begin() + 512 * k + 512,
                  physical.begin() + 520 * k);
        std::copy(logic.begin() + 2048 + 8 * k, logic.begin() + 2056 + 8 * k,
                  physical.begin() + 520 * k + 512);
    }
    std::copy(logic.begin() + 2080, logic.end(), physical.begin() + 2080);
    return physical;
}

// Partition 0 (blocks 0-5) in groups of 3, partition 1 (6-35) skipped.
const mbbstest::Layout kLayout{{{0, 6, 6}, {6, 20, 30}}, {}, {}};

std::vector<std::pair<std::string, u32>> Options(
    std::vector<std::pair<std::string, u32>> more = {}) {
    auto o = mbbstest::Options(kLayout);
    o.insert(o.end(), more.begin(), more.end());
    return o;
}

TEST(MbbsBch4Job, GroupsSkipAndTablesPerSocket) {
    const std::array<std::vector<u32>, 4> bad{{{}, {1, 63}, {4, 10}, {8, 62, 63}}};
    bbtv::Job job(64, kScheme, {}, {"", "badblocks=1,63", "badblocks=4,10", "badblocks=8,62,63"},
                  Options());
    ASSERT_TRUE(job.rig->InitAndPowerUp());
    ASSERT_EQ(job.Program(), ALG_OK);
    ASSERT_EQ(job.Verify(), ALG_OK);
    const u32 tables[4][2] = {{63, 62}, {62, 61}, {63, 62}, {61, 60}};
    for (u32 s = 0; s < 4; ++s) {
        SCOPED_TRACE(s);
        EXPECT_EQ(job.Page(s, tables[s][0], 0), ExpectedTable(true, 0x00, bad[s]));
        EXPECT_EQ(job.Page(s, tables[s][1], 0), ExpectedTable(false, 0x00, bad[s]));
        EXPECT_EQ(job.Page(s, tables[s][0], 1), Bytes(kPage, 0xFF)) << "other pages unwritten";
    }
    // Groups: socket 1 keeps logical 2 in place, socket 2 leaves its bad block 4 out.
    EXPECT_EQ(job.Page(1, 2, 0), job.ImagePage(2, 0));
    EXPECT_EQ(job.Page(2, 5, 0), job.ImagePage(5, 0));
    EXPECT_EQ(job.Page(2, 4, 5), Bytes(kPage, 0xFF)) << "the bad block is never programmed";
    // Skip: socket 2 moves logical 10 on to 11, socket 3 logical 8 to 9.
    EXPECT_EQ(job.Page(2, 11, 0), job.ImagePage(10, 0));
    EXPECT_EQ(job.Page(3, 9, 0), job.ImagePage(8, 0));
    EXPECT_EQ(job.Misuse(), "");
}

// Page 0 of both table blocks per socket as programmed, keyed by device page.
bbtv::Devices TablePages(kit::SchemeHarness& h) {
    Bytes image = kit::PatternImage(h.Geometry(), 2);
    ImagePageInfo w = bbtv::WindowAt(image, 1022);
    return bbtv::ProgrammedFirstPages(h, 1022, 1024, w);
}

std::unique_ptr<kit::SchemeHarness> Harness(std::vector<std::pair<std::string, u32>> more = {}) {
    return bbtv::Harness(kScheme, {}, Options(std::move(more)));
}

TEST(MbbsBch4Harness, ASecondPowerUpReadsTheTablesBackAndRaisesTheVersion) {
    auto h = Harness();
    const BadBlocks bad{{}, {7, 1023}, {300}, {12, 13}};
    h->PowerUp(bad, {}, bbtv::kDetectTableThenMarks);
    const bbtv::Devices first = TablePages(*h);
    EXPECT_EQ(first[1].at(1022 * 64), ExpectedTable(true, 0x00, bad[1]));
    const kit::PowerUpResult again =
        h->PowerUp(BadBlocks{}, bbtv::ReaderOf(first), bbtv::kDetectTableThenMarks);
    ASSERT_TRUE(again.schemeFilledInfo);
    for (u32 s = 0; s < 4; ++s)
        for (u32 b : bad[s]) EXPECT_EQ((again.info[b] >> s) & 1, 1) << s << " " << b;
    const bbtv::Devices second = TablePages(*h);
    EXPECT_EQ(second[1].at(1022 * 64), ExpectedTable(true, 0x01, bad[1]));
    EXPECT_EQ(second[3].at(1022 * 64), ExpectedTable(false, 0x01, bad[3]));
    EXPECT_EQ(h->Translations()[1][7], 8u) << "block 7 bad again";
}

TEST(MbbsBch4Harness, InitVersionAndPairsOtherThan11) {
    auto h = Harness({{"MBBS BCH4: BB-Table Init Version", 0x40}});
    bbtv::Devices dev;
    for (u32 s = 0; s < 4; ++s) {
        Bytes page = ExpectedTable(true, 0x07, {});
        page[100 / 4] &= 0xEF;  // block 102: pair 10
        dev[s][1023 * 64] = page;
    }
    const kit::PowerUpResult up =
        h->PowerUp(BadBlocks{}, bbtv::ReaderOf(dev), bbtv::kDetectTableThenMarks);
    ASSERT_TRUE(up.schemeFilledInfo);
    EXPECT_EQ(up.info[102], 0xF);
    EXPECT_EQ(TablePages(*h)[0].at(1023 * 64)[2108], 0x40);
}

// One fresh socket: no table's entries are used, the fresh socket's table comes from
// its own scan on an erased page, whatever page the scan read last on it.
TEST(MbbsBch4Harness, AFreshSocketInAGangWithTables) {
    auto h = Harness();
    bbtv::Devices dev;
    for (u32 s : {0u, 1u, 3u}) dev[s][1023 * 64] = ExpectedTable(true, 0x03, {500});
    dev[2][1021 * 64] = Bytes(kPage, 0x00);  // data, not a table
    const kit::PowerUpResult up =
        h->PowerUp(BadBlocks{{}, {}, {9}, {}}, bbtv::ReaderOf(dev), bbtv::kDetectTableThenMarks);
    EXPECT_FALSE(up.schemeFilledInfo);
    EXPECT_EQ(up.info[500], 0);
    const bbtv::Devices tables = TablePages(*h);
    EXPECT_EQ(tables[2].at(1023 * 64), ExpectedTable(true, 0x00, {9}));
    EXPECT_EQ(tables[0].at(1023 * 64), ExpectedTable(true, 0x04, {500})) << "entries kept";
}

TEST(MbbsBch4Harness, TablesInTheReservedBlocks) {
    struct Case {
        std::vector<std::pair<std::string, u32>> options;
        std::vector<u32> bad;
        u32 main, mirror;  // 0xFFFFFFFF = none
        const char* line;
    };
    const u32 kNone = 0xFFFFFFFFu;
    const Case cases[] = {
        {{}, {1023, 1022}, 1021, 1020, nullptr},
        {{}, {1023, 1022, 1021}, 1020, kNone, nullptr},
        {{},
         {1023, 1022, 1021, 1020},
         kNone,
         kNone,
         "Not enough blocks to store BBTable on SKT 4 \n"},
        {{{"BB-Table location", 20}, {"BB-Table reserved block number", 4}},
         {},
         kNone,
         kNone,
         "BB-Table block 20 collides with data on SKT 4 \n"},
        // Blocks behind a partition's data hold none.
        {{{"BB-Table location", 30}, {"BB-Table reserved block number", 4}}, {}, 30, 29, nullptr},
        {{{"BB-Table location", 900}, {"BB-Table reserved block number", 2}},
         {900},
         899,
         kNone,
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.main);
        auto h = Harness(c.options);
        h->PowerUp(BadBlocks{c.bad});
        const auto map = h->Translations();
        EXPECT_EQ(map[0][1023], c.main);
        EXPECT_EQ(map[0][1022], c.mirror);
        EXPECT_EQ(h->Host().FailedSockets() & 1u, c.line ? 1u : 0u);
        if (c.line != nullptr) {
            EXPECT_TRUE(qmptest::LogHas(h->Host(), c.line));
        }
        if (c.mirror == kNone && c.main != kNone) {
            Bytes image = kit::PatternImage(h->Geometry(), 2);
            ImagePageInfo w = bbtv::WindowAt(image, 1022);
            EXPECT_FALSE(h->Page(1022, 0, w).data[0].has_value()) << "no mirror block, no data";
        }
    }
}

TEST(MbbsBch4Harness, RefusedSettings) {
    struct Case {
        kit::SchemeGeometry g;
        std::vector<std::pair<std::string, u32>> options;
        const char* text;
    };
    const Case cases[] = {
        {{1024, 1024, 32, 20, 512, 16, 8}, {}, "This BBM only support large page device."},
        // A spare area too small for the header at spare bytes 56 to 60.
        {{1024, 1024, 64, 20, 2048, 32, 8}, {}, "This BBM only support large page device."},
        {kit::kThisDevice,
         {{"MBBS BCH4: Blocks Group for U-Boot", 4}},
         "U-Boot Size must be multiple of Blocks Group."},
        {kit::kThisDevice,
         {{"BB-Table location", 1024}},
         "BB-Table location or reserved block number error."},
        {kit::kThisDevice,
         {{"BB-Table reserved block number", 1}},
         "BB-Table location or reserved block number error."},
        {kit::kThisDevice,
         {{"BB-Table location", 2}, {"BB-Table reserved block number", 4}},
         "BB-Table location or reserved block number error."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        kit::SchemeHarness h(c.g, kScheme);
        for (const auto& o : Options(c.options)) h.Host().SetOption(o.first, o.second);
        h.Build();
        try {
            h.Initialize();
            ADD_FAILURE() << "accepted";
        } catch (const sim::host::HostError& e) {
            EXPECT_EQ(e.code, 553u);
            EXPECT_EQ(e.text, c.text);
        }
    }
}

}  // namespace

namespace {

// The tables the first job wrote are found by the scan of the second power-up on every
// socket, and the next tables would carry version 1.
TEST(MbbsBch4Job, TheNextPowerUpReadsTheProgrammedTables) {
    bbtv::Job job(64, kScheme, {}, {"", "badblocks=1,63", "", "badblocks=8,62,63"},
                  Options({{"bad block detection", 2}}));
    ASSERT_TRUE(job.rig->InitAndPowerUp());
    ASSERT_EQ(job.Program(), ALG_OK);
    ose::sim::DebugOutputClear();
    ASSERT_TRUE(job.rig->InitAndPowerUp());
    const std::string trace = ose::sim::DebugOutput();
    for (u32 s = 0; s < 4; ++s) {
        const std::string n = std::to_string(s);
        EXPECT_NE(
            trace.find("BBMgr_MBBS_MPF_BCH4::BB_TableAnalyzeResult dut " + n + " BB-Table found\n"),
            std::string::npos)
            << s;
        EXPECT_NE(trace.find("BBMgr_MBBS_MPF_BCH4::CreateBB dut " + n + " BB-Table version 1\n"),
                  std::string::npos)
            << s;
        EXPECT_EQ(trace.find("BBMgr_MBBS_MPF_BCH4::CreateBB dut " + n + " Update BB-Table\n"),
                  std::string::npos)
            << s;
    }
    EXPECT_EQ(job.Misuse(), "");
}

}  // namespace
