// "MPF MECC": the frame's mirrored table in a two-sector page whose spare carries a
// 4-byte software Hamming code.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "kit/BbtJob.h"
#include "kit/TestSupport.h"

namespace {

using bbtv::kPage;
using kit::BadBlocks;
using qmptest::Partition;

constexpr u32 kMecc = 0xEA;

int Parity(u32 v) {
    return __builtin_parity(v);
}

// The sector code as its definition reads: column parities of the XOR of all bytes,
// row parities over the byte addresses with bit k clear (even word) or set (odd word),
// column bits 0-2 and row bits 3-11, high byte first, inverted.
std::array<u8, 4> ReferenceEcc(const u8* d) {
    u8 x = 0;
    for (u32 i = 0; i < 512; ++i) x ^= d[i];
    u32 e = Parity(x & 0x55) | Parity(x & 0x33) << 1 | Parity(x & 0x0F) << 2;
    u32 o = Parity(x & 0xAA) | Parity(x & 0xCC) << 1 | Parity(x & 0xF0) << 2;
    for (u32 k = 0; k < 9; ++k) {
        int re = 0, ro = 0;
        for (u32 i = 0; i < 512; ++i) (((i >> k) & 1) ? ro : re) ^= Parity(d[i]);
        e |= static_cast<u32>(re) << (k + 3);
        o |= static_cast<u32>(ro) << (k + 3);
    }
    return {static_cast<u8>(~(o >> 8)), static_cast<u8>(~o), static_cast<u8>(~(e >> 8)),
            static_cast<u8>(~e)};
}

// The table page from the format: erased, the header in sector 0's spare, each bad
// block's pair cleared (bytes from 512 on in sector 1), the code of sectors 0 and 1
// at spare bytes 7-10; spare bytes 11-15 and sectors 2 and 3 erased.
std::vector<u8> ExpectedTable(const char* signature, const std::vector<u32>& bad) {
    std::vector<u8> page(kPage, 0xFF);
    std::memcpy(&page[512], signature, 4);
    page[516] = 0x01;
    for (u32 b : bad) page[b / 4 + 16 * (b / 4 / 512)] &= static_cast<u8>(~(3u << (2 * (b % 4))));
    for (u32 sector = 0; sector < 2; ++sector) {
        const auto ecc = ReferenceEcc(&page[528 * sector]);
        std::memcpy(&page[528 * sector + 519], ecc.data(), 4);
    }
    return page;
}

// The programmed page 0 of the two table blocks per socket, through the scheme.
bbtv::Devices TablePages(kit::SchemeHarness& h, std::vector<u8>& image) {
    const u32 dev = h.Geometry().DevBlocks;
    image.assign(2 * bbtv::kBlockBytes, 0x5A);
    ImagePageInfo w = bbtv::WindowAt(image, dev - 2);
    return bbtv::ProgrammedFirstPages(h, dev - 2, dev, w);
}

// The reference against the values worked out by hand.
TEST(MeccCode, ReferenceGivesTheHandWorkedSectors) {
    struct Case {
        const char* what;
        u8 fill;
        std::vector<std::pair<u32, u8>> bytes;
        std::array<u8, 4> ecc;
    };
    const Case cases[] = {
        {"erased", 0xFF, {}, {0xFF, 0xFF, 0xFF, 0xFF}},
        {"zeros", 0x00, {}, {0xFF, 0xFF, 0xFF, 0xFF}},
        {"byte 0 = 01", 0x00, {{0, 0x01}}, {0xFF, 0xFF, 0xF0, 0x00}},
        {"byte 511 = 80", 0x00, {{511, 0x80}}, {0xF0, 0x00, 0xFF, 0xFF}},
    };
    for (const Case& c : cases) {
        std::vector<u8> d(512, c.fill);
        for (auto [at, v] : c.bytes) d[at] = v;
        EXPECT_EQ(ReferenceEcc(d.data()), c.ecc) << c.what;
    }
}

// Tables of random bad blocks put varied bytes into both sectors: the scheme's code
// of each matches the reference, and sector 1's code covers only its own bytes.
TEST(MeccCode, TablesOfRandomBadBlocks) {
    const kit::SchemeGeometry big{4096, 4096, 64, 80, 2048, 64, 8};
    const u32 seed = kit::TestSeed("mecc random tables");
    std::mt19937 rng(seed);
    for (int round = 0; round < 4; ++round) {
        auto h = bbtv::Harness(kMecc, {{0, 4091, 4000}, {4092, 4095, 2}},
                               {{"BBT Enabled", 0}, {"Debug Messages in Eventlog", 0}}, big);
        std::vector<u32> bad;
        for (int i = 0; i < 60; ++i) bad.push_back(1 + rng() % 4091);
        std::sort(bad.begin(), bad.end());
        bad.erase(std::unique(bad.begin(), bad.end()), bad.end());
        h->PowerUp(BadBlocks{bad});
        std::vector<u8> image;
        const bbtv::Devices dev = TablePages(*h, image);
        ASSERT_EQ(dev[0].at(4095 * 64), ExpectedTable("Bbt0", bad)) << "seed " << seed;
    }
}

TEST(MeccTable, TwoSectorTablesWithTheHammingCodeAndBackAtTheNextPowerUp) {
    auto h = bbtv::Harness(kMecc, {{0, 99, 90}, {100, 1019, 900}, {1020, 1023, 2}},
                           {{"BBT Enabled", 0}, {"Debug Messages in Eventlog", 0}});
    const BadBlocks bad{{}, {5}, {1023}, {7, 1021, 1022}};
    h->PowerUp(bad, {}, bbtv::kDetectTableThenMarks);
    EXPECT_TRUE(h->Host().SocketFailures().empty());
    std::vector<u8> image;
    const bbtv::Devices dev = TablePages(*h, image);
    const u32 mainAt[4] = {1023, 1023, 1022, 1023};
    const u32 mirrorAt[4] = {1022, 1022, 1021, 1020};
    for (u32 s = 0; s < 4; ++s) {
        ASSERT_TRUE(dev[s].count(mainAt[s] * 64)) << s;
        EXPECT_EQ(dev[s].at(mainAt[s] * 64), ExpectedTable("Bbt0", bad[s])) << "socket " << s;
        EXPECT_EQ(dev[s].at(mirrorAt[s] * 64), ExpectedTable("1tbB", bad[s])) << "socket " << s;
    }
    EXPECT_TRUE(std::any_of(h->Host().EventLog().begin(), h->Host().EventLog().end(),
                            [](const std::string& l) {
                                return l.rfind("BBMgr_MPF_MECC was built on ", 0) == 0;
                            }));

    const auto before = h->Translations();
    const kit::PowerUpResult again =
        h->PowerUp(BadBlocks{}, bbtv::ReaderOf(dev), bbtv::kDetectTableThenMarks);
    ASSERT_TRUE(again.schemeFilledInfo);
    for (u32 s = 0; s < 4; ++s)
        for (u32 b = 0; b < 1024; ++b) {
            const bool listed = std::find(bad[s].begin(), bad[s].end(), b) != bad[s].end();
            ASSERT_EQ((again.info[b] >> s) & 1, listed ? 1 : 0) << "socket " << s << " block " << b;
        }
    EXPECT_EQ(h->Translations(), before);
}

// On a device of 4096 blocks the entries from block 2048 on lie in sector 1, behind
// its data offset, and come back from there.
TEST(MeccTable, BlocksFrom2048OnAreEnteredInSectorOne) {
    const kit::SchemeGeometry big{4096, 4096, 64, 80, 2048, 64, 8};
    auto h = bbtv::Harness(kMecc, {{0, 4091, 4000}, {4092, 4095, 2}},
                           {{"BBT Enabled", 0}, {"Debug Messages in Eventlog", 0}}, big);
    const BadBlocks bad{{2048, 3001, 4095}};
    h->PowerUp(bad);
    std::vector<u8> image;
    const bbtv::Devices dev = TablePages(*h, image);
    const std::vector<u8>& main = dev[0].at(4094 * 64);
    EXPECT_EQ(main, ExpectedTable("Bbt0", bad[0]));
    EXPECT_EQ(main[528], 0xFC);
    EXPECT_EQ(main[528 + (3001 - 2048) / 4], 0xF3);
    EXPECT_EQ(main[1040 + 15], 0xFF);  // behind sector 1's code: erased

    const kit::PowerUpResult again =
        h->PowerUp(BadBlocks{}, bbtv::ReaderOf(dev), bbtv::kDetectTableThenMarks);
    ASSERT_TRUE(again.schemeFilledInfo);
    EXPECT_EQ(again.info[2048], 1);
    EXPECT_EQ(again.info[3001], 1);
    EXPECT_EQ(again.info[4095], 1);
}

// A table that lists the block it was read from opens the table block for erase and
// program, but only with debug messages on; the block is not taken as bad.
TEST(MeccTable, ATableListingItsOwnBlock) {
    std::vector<u8> page(kPage, 0xFF);
    std::memcpy(&page[512], "Bbt0", 4);
    page[516] = 0x01;
    page[1021 / 4] &= 0xF3;  // block 1021, where this page lies
    bbtv::Devices dev;
    dev[0][1021 * 64] = page;
    for (u32 debug : {0u, 1u}) {
        auto h = bbtv::Harness(kMecc, {{0, 1019, 900}, {1020, 1023, 2}},
                               {{"BBT Enabled", 0}, {"Debug Messages in Eventlog", debug}});
        h->Host().SetBlockEnable(0, 1023, false);
        h->Host().SetBlockEnable(1, 1023, false);
        const kit::PowerUpResult up =
            h->PowerUp(BadBlocks{}, bbtv::ReaderOf(dev), bbtv::kDetectTableThenMarks);
        EXPECT_TRUE(up.schemeFilledInfo);
        EXPECT_EQ(up.info[1021], 0);
        EXPECT_EQ(h->Host().BlockEnableGet(0, 1023), debug != 0) << debug;
        EXPECT_EQ(h->Host().BlockEnableGet(1, 1023), debug != 0) << debug;
        EXPECT_EQ(qmptest::LogHas(h->Host(), "BBmark found: s:4 b:1021 i:1, Enabling Erase & "
                                             "Program for BBTABLE block."),
                  debug != 0);
    }
}

TEST(MeccScheme, RegisteredAndReportingUnderItsOwnFile) {
    BadBlockMgr::BBQueryFn fn = nullptr;
    ASSERT_TRUE(BadBlockMgr::GetBBSchemeCallBack(kMecc, &fn));
    void* out = nullptr;
    ASSERT_TRUE(fn(BadBlockMgr::BB_QUERY_NAME, &out));
    EXPECT_STREQ(static_cast<const char*>(out), "MPF MECC");
    ASSERT_TRUE(fn(BadBlockMgr::BB_QUERY_FILE, &out));
    EXPECT_STREQ(static_cast<const char*>(out), "BBMgr_MPF_MECC");

    kit::SchemeHarness h(kit::kThisDevice, kMecc);
    qmptest::SetQmpPartitions(h.Host(), {{0, 99, 90}, {50, 1023, 10}});
    h.Build();
    const auto err = kit::CatchHostError([&] { h.Initialize(); });
    ASSERT_TRUE(err);
    EXPECT_EQ(err->text, "Partition overlap.");
    EXPECT_EQ(err->file, "BBMgr_MPF_MECC");
}

// The whole NAND algorithm: the table block programmed first, the tables on the
// socket's good blocks, the image elsewhere, and verify passes.
TEST(MeccJob, ProgramAndVerifyOnChipsWithFactoryMarks) {
    bbtv::Job job(32, kMecc, {{0, 27, 20}, {28, 31, 2}}, {"", "badblocks=5,31", "", ""},
                  {{"BBT Enabled", 0}, {"Debug Messages in Eventlog", 0}});
    ASSERT_TRUE(job.rig->InitAndPowerUp());
    ASSERT_EQ(job.Program(), ALG_OK);
    ASSERT_EQ(job.Verify(), ALG_OK);
    EXPECT_EQ(job.Page(0, 31, 0), ExpectedTable("Bbt0", {}));
    EXPECT_EQ(job.Page(0, 30, 0), ExpectedTable("1tbB", {}));
    EXPECT_EQ(job.Page(1, 30, 0), ExpectedTable("Bbt0", {5, 31}));
    EXPECT_EQ(job.Page(1, 29, 0), ExpectedTable("1tbB", {5, 31}));
    EXPECT_EQ(job.Page(1, 30, 1), job.ImagePage(31, 1));
    EXPECT_EQ(job.Page(1, 6, 3), job.ImagePage(5, 3));  // skipped inside partition 0
    EXPECT_EQ(job.Misuse(), "");
}

}  // namespace
