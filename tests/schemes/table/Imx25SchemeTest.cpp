// "Generic MPF NFC IMX25 BBT": a table partition of four logical blocks placed
// downwards over bad blocks, the table always written, the rest of the table blocks
// erased.
#include <gtest/gtest.h>

#include <cstring>

#include "kit/BbtJob.h"
#include "codec/CodecReference.h"
#include "kit/TestSupport.h"

namespace {

using bbtv::kPage;
using kit::BadBlocks;
using qmptest::Partition;

constexpr u32 kImx25 = 0xFC;

std::vector<u8> ExpectedTable(const char* signature, const std::vector<u32>& bad) {
    std::vector<u8> page(kPage, 0xFF);
    std::memcpy(&page[512], signature, 4);
    page[516] = 0x01;
    for (u32 b : bad) page[b / 4] &= static_cast<u8>(~(3u << (2 * (b % 4))));
    ref::ImxNfcRs(&page[0], &page[519]);
    return page;
}

struct PlacementCase {
    const char* what;
    std::vector<Partition> parts;
    std::vector<u32> bad;    // socket 0
    const char* message;     // posted when socket 0 fails; null = placed
    std::array<u32, 4> at;   // device blocks of logical 1023, 1022, 1021, 1020
};

TEST(Imx25Placement, FourTableBlocksDownwardsOverBadBlocks) {
    const std::vector<Partition> wide{{0, 999, 900}, {1000, 1023, 4}};
    const std::vector<Partition> tight{{0, 1019, 900}, {1020, 1023, 4}};
    const PlacementCase cases[] = {
        {"all good", wide, {}, nullptr, {1023, 1022, 1021, 1020}},
        {"last bad", wide, {1023}, nullptr, {1022, 1021, 1020, 1019}},
        {"two bad", wide, {1022, 1020}, nullptr, {1023, 1021, 1019, 1018}},
        {"four bad", wide, {1020, 1021, 1022, 1023}, nullptr, {1019, 1018, 1017, 1016}},
        {"five bad", wide, {1016, 1020, 1021, 1022, 1023}, "Too many bad (5) blocks in part 1 on DUT4",
         {}},
        {"out of the partition", tight, {1021}, "Too many bad (1) blocks in part 1 on DUT4", {}},
    };
    for (const PlacementCase& c : cases) {
        auto h = bbtv::Harness(kImx25, c.parts);
        h->PowerUp(BadBlocks{c.bad, {}, {}, {}});
        const auto& fails = h->Host().SocketFailures();
        if (c.message != nullptr) {
            ASSERT_FALSE(fails.empty()) << c.what;
            EXPECT_EQ(fails.back().socketMask, 1u) << c.what;
            EXPECT_EQ(fails.back().expected, 0x4444u) << c.what;
            EXPECT_TRUE(qmptest::LogHas(h->Host(), c.message)) << c.what;
            continue;
        }
        EXPECT_TRUE(fails.empty()) << c.what;
        for (u32 i = 0; i < 4; ++i) {
            u32 device[4];
            h->Scheme().BlockNumTranslate(1023 - i, device);
            EXPECT_EQ(device[0], c.at[i]) << c.what << " logical " << 1023 - i;
            EXPECT_EQ(device[1], 1023 - i) << c.what;
        }
        // The four blocks from the End down are selected, whatever the Length says.
        for (u32 b = 1000; b < 1024; ++b)
            EXPECT_EQ(h->Host().BlockEnableGet(1, b), b >= 1020) << c.what << " block " << b;
        EXPECT_EQ(h->Scheme().GetNumBlocksPreProg(), 0);
    }
}

// The whole NAND algorithm: the tables at page 0 of logical 31 and 30, erased pages
// behind them, the image in the other two table-partition blocks; verify passes.
TEST(Imx25Job, TablesWithErasedPagesBehindThem) {
    bbtv::Job job(32, kImx25, {{0, 23, 20}, {24, 31, 4}}, {"", "badblocks=5,30", "", ""});
    ASSERT_TRUE(job.rig->InitAndPowerUp());
    ASSERT_EQ(job.Program(), ALG_OK);
    ASSERT_EQ(job.Verify(), ALG_OK);
    const std::vector<u8> erased(kPage, 0xFF);
    // Socket 1: block 30 bad, so logical 31, 30, 29, 28 are at 31, 29, 28, 27.
    const u32 at[2][4] = {{31, 30, 29, 28}, {31, 29, 28, 27}};
    const std::vector<u32> bad[2] = {{}, {5, 30}};
    for (u32 s = 0; s < 2; ++s) {
        EXPECT_EQ(job.Page(s, at[s][0], 0), ExpectedTable("Bbt0", bad[s])) << s;
        EXPECT_EQ(job.Page(s, at[s][1], 0), ExpectedTable("1tbB", bad[s])) << s;
        for (u32 p : {1u, 2u, 63u}) {
            EXPECT_EQ(job.Page(s, at[s][0], p), erased) << s << " page " << p;
            EXPECT_EQ(job.Page(s, at[s][1], p), erased) << s << " page " << p;
        }
        EXPECT_EQ(job.Page(s, at[s][2], 4), job.ImagePage(29, 4)) << s;
        EXPECT_EQ(job.Page(s, at[s][3], 0), job.ImagePage(28, 0)) << s;
    }
    EXPECT_EQ(job.Misuse(), "");
    EXPECT_TRUE(job.rig->LogLines("Mapped socket").empty());  // trace: debug output only
}

// A table listing the block it lies in opens that block for erase and program,
// without any debug option; the block is not taken as bad.
TEST(Imx25Table, ATableListingItsOwnBlockOpensThatBlock) {
    std::vector<u8> page = ExpectedTable("Bbt0", {9, 1022});
    bbtv::Devices dev;
    dev[2][1022 * 64] = page;
    auto h = bbtv::Harness(kImx25, {{0, 999, 900}, {1000, 1023, 4}});
    h->Host().SetBlockEnable(0, 1022, false);
    const kit::PowerUpResult up =
        h->PowerUp(BadBlocks{}, bbtv::ReaderOf(dev), bbtv::kDetectTableThenMarks);
    ASSERT_TRUE(up.schemeFilledInfo);
    EXPECT_EQ(up.info[9], 0x04);
    EXPECT_EQ(up.info[1022], 0x00);
    EXPECT_TRUE(h->Host().BlockEnableGet(0, 1022));
    EXPECT_TRUE(h->Host().BlockEnableGet(1, 1022));
}

struct MarkCase {
    const char* what;
    kit::SchemeGeometry g;
    int offset;  // -1 = option not given
    std::vector<std::pair<u32, u16>> codes;  // non-zero codes besides the end code
};

TEST(Imx25Marks, DefaultPositionAndTheOffsetInBytes) {
    const kit::SchemeGeometry small{1024, 1024, 32, 20, 512, 16, 8};
    const MarkCase cases[] = {
        {"8-bit", kit::kThisDevice, -1, {{0, 3}}},
        {"8-bit offset 10", kit::kThisDevice, 10, {{0, 3}, {10, 3}}},
        {"8-bit small page", small, -1, {{5, 3}}},
        {"16-bit offset 10", kit::kBus16Device, 10, {{0, 1}, {5, 1}}},
    };
    for (const MarkCase& c : cases) {
        std::vector<std::pair<std::string, u32>> options;
        if (c.offset >= 0) options.emplace_back("Bad Block Marker Offset", c.offset);
        auto h = bbtv::Harness(kImx25, {{0, 999, 900}, {1000, 1023, 4}}, options, c.g);
        const u16* r = h->Scheme().GetSpecialBBmark();
        std::vector<std::pair<u32, u16>> codes;
        for (u32 i = 0; i < 63; ++i)
            if (r[i] != 0) codes.emplace_back(i, r[i]);
        EXPECT_EQ(codes, c.codes) << c.what;
        EXPECT_EQ(r[63], 15) << c.what;
    }
    kit::SchemeHarness h(kit::kThisDevice, kImx25);
    qmptest::SetQmpPartitions(h.Host(), {{0, 999, 900}, {1000, 1023, 4}});
    h.Host().SetOption("Bad Block Marker Offset", 63);
    h.Build();
    const auto err = kit::CatchHostError([&] { h.Initialize(); });
    ASSERT_TRUE(err);
    EXPECT_EQ(err->text, "Invalid setting for \"BB Marker Offset\"");
    EXPECT_EQ(err->file, "BBMgr_GMPF_NFC_IMX25_BBT");
}

TEST(Imx25Scheme, RegistrationAndItsOwnPartitionText) {
    BadBlockMgr::BBQueryFn fn = nullptr;
    ASSERT_TRUE(BadBlockMgr::GetBBSchemeCallBack(kImx25, &fn));
    void* out = nullptr;
    ASSERT_TRUE(fn(BadBlockMgr::BB_QUERY_NAME, &out));
    EXPECT_STREQ(static_cast<const char*>(out), "Generic MPF NFC IMX25 BBT");
    ASSERT_TRUE(fn(BadBlockMgr::BB_QUERY_FILE, &out));
    EXPECT_STREQ(static_cast<const char*>(out), "BBMgr_GMPF_NFC_IMX25_BBT");

    kit::SchemeHarness h(kit::kThisDevice, kImx25);
    qmptest::SetQmpPartitions(h.Host(), {{0, 99, 101}, {100, 1023, 4}});
    h.Build();
    const auto err = kit::CatchHostError([&] { h.Initialize(); });
    ASSERT_TRUE(err);
    EXPECT_EQ(err->text, "Partition length exceeds part size.");
    EXPECT_EQ(err->code, 553u);
    // No build line, no options of its own.
    EXPECT_TRUE(h.Host().EventLog().empty() ||
                h.Host().EventLog().back().find("was built on") == std::string::npos);
}

}  // namespace
