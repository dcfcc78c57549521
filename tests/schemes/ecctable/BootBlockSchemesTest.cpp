// "Generic MPF NFC IMX28 BBT" (0x119) and "MPF - Davinci" (0x11C): the boot-loader
// partition schemes. The i.MX28 DBBT pages each socket receives, worked out here from
// the boot ROM's format, the FCB check, and the DaVinci rules below the kernel block.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "ByteOrder.h"
#include "kit/BbtJob.h"
#include "schemes/ecctable/EccReference.h"

namespace {

using bbtv::kPage;
using kit::BadBlocks;
using Bytes = std::vector<u8>;

constexpr u32 kImx28 = 0x119;
constexpr u32 kDavinci = 0x11C;
constexpr u32 kBlocks = 32;

const std::vector<qmptest::Partition> kImx28Parts{{0, 3, 1}, {4, 11, 4}, {12, 31, 10}};

u8* At(Bytes& image, u32 block, u32 page) {
    return &image[(u64{block} * bbtv::kPages + page) * kPage];
}

// Checksum and parity of a boot-block page as the boot ROM checks them.
void Seal(u8* page) {
    bo::PutLE32(page + 12, eccref::Imx28Checksum(page));
    for (u32 i = 0; i < 512; ++i) page[524 + i] = eccref::Imx28Parity(page[12 + i]);
}

// The i.MX28 image: a sealed FCB in block 0, the DBBT fingerprint in the four copies.
void PrepareImx28(bbtv::Job& job) {
    u8* fcb = At(job.image, 0, 0);
    std::memcpy(fcb + 16, "FCB ", 4);
    Seal(fcb);
    for (u32 b = 4; b <= 7; ++b) std::memcpy(At(job.image, b, 0) + 16, "DBBT", 4);
    job.rig->Host().SetImage(job.image);
}

// What a socket with these bad blocks gets in page 0 and page 4 of a DBBT copy.
Bytes ExpectedDbbt(const Bytes& image, u32 page, const std::vector<u32>& bad) {
    Bytes p = image;
    if (page == 0) {
        bo::PutLE32(&p[24], static_cast<u32>(bad.size()));
        bo::PutLE32(&p[28], static_cast<u32>(bad.size() * 64));
        Seal(p.data());
    } else {
        bo::PutLE32(&p[4], static_cast<u32>(bad.size()));
        for (size_t i = 0; i < bad.size(); ++i) bo::PutLE32(&p[8 + 4 * i], bad[i]);
    }
    return p;
}

TEST(Imx28Job, EachSocketsDbbtCopiesCarryItsOwnBadBlocks) {
    const std::array<std::vector<u32>, 4> bad{{{}, {5}, {2, 20}, {9, 10, 30}}};
    bbtv::Job job(kBlocks, kImx28, kImx28Parts,
                  {"", "badblocks=5", "badblocks=2,20", "badblocks=9,10,30"},
                  {{"BBT Enabled", 1}, {"Debug Messages in Eventlog", 0}});
    PrepareImx28(job);
    ASSERT_TRUE(job.rig->InitAndPowerUp());
    ASSERT_EQ(job.Program(), ALG_OK);
    ASSERT_EQ(job.Verify(), ALG_OK);
    for (u32 s = 0; s < 4; ++s) {
        SCOPED_TRACE(s);
        const auto map = qmptest::ReferenceMap(kBlocks, kImx28Parts, bad[s]);
        for (u32 logical = 4; logical <= 7; ++logical) {
            EXPECT_EQ(job.Page(s, map[logical], 0),
                      ExpectedDbbt(job.ImagePage(logical, 0), 0, bad[s]));
            EXPECT_EQ(job.Page(s, map[logical], 4),
                      ExpectedDbbt(job.ImagePage(logical, 4), 4, bad[s]));
            EXPECT_EQ(job.Page(s, map[logical], 1), job.ImagePage(logical, 1));
        }
        EXPECT_EQ(job.Page(s, 0, 0), job.ImagePage(0, 0)) << "the FCB is never rewritten";
    }
    // A socket without bad blocks: zero counts and nothing from byte 8 on changed.
    const Bytes list = job.Page(0, 4, 4);
    EXPECT_EQ(bo::GetLE32(&list[4]), 0u);
    EXPECT_TRUE(std::equal(list.begin() + 8, list.end(), job.ImagePage(4, 4).begin() + 8));
    EXPECT_EQ(job.rig->LogLines("FCB  Blk:0 P:0 S:840 ECC: Verified with image.").size(), 2u)
        << "program and verify";
    EXPECT_EQ(job.Misuse(), "");
}

// The image's boot blocks are refused with the texts of the boot ROM's checks.
TEST(Imx28Job, ImageBootBlocksThatTheRomWouldRefuse) {
    struct Case {
        const char* what;
        void (*spoil)(Bytes&);
        const char* error;
        const char* line;
    };
    const Case cases[] = {
        {"checksum", [](Bytes& i) { At(i, 0, 0)[100] ^= 1; }, "FCB CheckSum32 error in Image!",
         nullptr},
        {"parity", [](Bytes& i) { At(i, 0, 0)[600] ^= 1; }, "FCB ECC error in Image!", nullptr},
        {"DBBT fingerprint", [](Bytes& i) { std::memcpy(At(i, 6, 0) + 16, "DBBX", 4); },
         "DBBT Signature missing in image.",
         "Image does not have proper DBBT Signature-0  44 42 42 58!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        bbtv::Job job(kBlocks, kImx28, kImx28Parts, {"", "", "", ""},
                      {{"BBT Enabled", 1}, {"Debug Messages in Eventlog", 0}});
        PrepareImx28(job);
        c.spoil(job.image);
        job.rig->Host().SetImage(job.image);
        ASSERT_TRUE(job.rig->InitAndPowerUp());
        EXPECT_FALSE(job.rig->Try([&] { job.Program(); }));
        ASSERT_FALSE(job.rig->Host().ErrorReports().empty());
        const auto& e = job.rig->Host().ErrorReports().back();
        EXPECT_EQ(e.code, 552u);
        EXPECT_EQ(e.text, c.error);
        EXPECT_EQ(e.file, "BBMgr_GMPF_NFC_IMX28_BBT");
        if (c.line != nullptr) {
            EXPECT_FALSE(job.rig->LogLines(c.line).empty());
        }
    }
}

// Boot-block areas take at most three bad blocks; later partitions their spare blocks.
TEST(Imx28Harness, BootAreasFailASocketWithFourBadBlocks) {
    auto h = bbtv::Harness(kImx28, {{0, 7, 1}, {8, 15, 1}, {16, 40, 20}},
                           {{"BBT Enabled", 1}, {"Debug Messages in Eventlog", 0}});
    h->PowerUp(BadBlocks{{1, 2, 3}, {9, 10, 11, 12}, {16, 17, 18, 19, 20, 21}, {}});
    const auto& f = h->Host().SocketFailures();
    ASSERT_EQ(f.size(), 2u);
    EXPECT_EQ(f[0].socketMask, 1u << 1);
    EXPECT_EQ(f[1].socketMask, 1u << 2);
    EXPECT_TRUE(qmptest::LogHas(h->Host(), "Not enough good blocks in partition 1 on DUT3 \n"));
    EXPECT_TRUE(qmptest::LogHas(h->Host(), "Not enough blocks in partition 2 on DUT2 \n"));
}

// A device whose block 4 shows the DBBT fingerprint gives no entries: the marks the
// scan found stay the bad blocks (an all-good table would put data on them).
TEST(Imx28Harness, AFingerprintReadBackKeepsTheScansBadBlocks) {
    auto h = bbtv::Harness(kImx28, {{0, 3, 1}, {4, 11, 4}, {12, 1023, 900}},
                           {{"BBT Enabled", 1}, {"Debug Messages in Eventlog", 0}});
    Bytes page(kPage, 0xFF);
    std::memcpy(&page[16], "DBBT", 4);
    bbtv::Devices dev;
    dev[0][4 * 64 + 6] = dev[1][4 * 64 + 6] = dev[2][4 * 64 + 6] = dev[3][4 * 64 + 6] = page;
    const kit::PowerUpResult up =
        h->PowerUp(BadBlocks{{9}, {}, {}, {700}}, bbtv::ReaderOf(dev), bbtv::kDetectTableThenMarks);
    EXPECT_FALSE(up.schemeFilledInfo);
    EXPECT_EQ(up.info[9], 1u);
    EXPECT_EQ(up.info[700], 8u);
    EXPECT_TRUE(
        qmptest::LogHas(h->Host(), "BB-Signature found in device: 4  block: 1006  index: 2"));
    EXPECT_TRUE(h->Host().SocketFailures().empty());
}

// The boot blocks' parity reaches byte 1035: a small page cannot hold them.
TEST(Imx28Harness, SmallPagesAreRefused) {
    kit::SchemeHarness h(kit::SchemeGeometry{1024, 1024, 32, 20, 512, 16, 8}, kImx28);
    qmptest::SetQmpPartitions(h.Host(), {{0, 3, 1}, {4, 11, 4}});
    h.Build();
    try {
        h.Initialize();
        ADD_FAILURE() << "accepted";
    } catch (const sim::host::HostError& e) {
        EXPECT_EQ(e.code, 552u);
        EXPECT_EQ(e.text, "Page too small for the i.MX28 boot blocks.");
    }
}

// ---------------------------------------------------------------------------
// DaVinci

const std::vector<qmptest::Partition> kDavinciParts{{0, 5, 6}, {6, 9, 4}, {10, 31, 15}};

void PrepareDavinci(bbtv::Job& job, const u8 signature[3]) {
    std::memcpy(At(job.image, 1, 0) + 1, signature, 3);
    job.rig->Host().SetImage(job.image);
}

TEST(DavinciJob, BadBlocksBelowTheKernelBlockAreLeftUnwritten) {
    const u8 sig[3] = {0xED, 0xAC, 0xA1};
    // Kernel block 12: partitions 0 and 1 keep their places, partition 2 is skipped,
    // and its blocks 10 and 11 lie below the kernel block.
    bbtv::Job job(kBlocks, kDavinci, kDavinciParts, {"", "badblocks=3", "badblocks=10", ""},
                  {{"Kernel Block #", 12}, {"Debug Messages in Eventlog", 1}});
    PrepareDavinci(job, sig);
    ASSERT_TRUE(job.rig->InitAndPowerUp());
    ASSERT_EQ(job.Program(), ALG_OK);
    ASSERT_EQ(job.Verify(), ALG_OK);
    const Bytes erased(kPage, 0xFF);
    // Socket 1: block 3 is bad and keeps its place; blocks 4 on are where they were.
    EXPECT_EQ(job.Page(1, 4, 0), job.ImagePage(4, 0));
    EXPECT_EQ(job.Page(1, 2, 0), job.ImagePage(2, 0));
    // Socket 2: logical 10 goes to the good block 11; its data is written, as the bad
    // device block 10 is what the rule tests.
    EXPECT_EQ(job.Page(2, 11, 0), job.ImagePage(10, 0));
    EXPECT_EQ(job.Page(2, 12, 5), job.ImagePage(11, 5));
    EXPECT_EQ(job.Page(0, 10, 0), job.ImagePage(10, 0));
    EXPECT_FALSE(job.rig->LogLines("Device bad block igored DUT 3 block#: 3").empty());
    EXPECT_EQ(job.Misuse(), "");
}

TEST(DavinciHarness, DescriptorSignature) {
    struct Case {
        u8 sig[4];
        u32 kernel;
        bool accepted;
    };
    const Case cases[] = {
        {{0xED, 0xAC, 0xA1, 0x00}, 50, true}, {{0xED, 0xAC, 0xA2, 0x00}, 50, false},
        {{0xED, 0x00, 0xA2, 0x00}, 50, true}, {{0xED, 0xAC, 0xA2, 0x00}, 0, true},
        {{0x11, 0x22, 0x33, 0x44}, 1, true},  // block 1 at the kernel block: no test
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kernel);
        auto h = bbtv::Harness(kDavinci, {{0, 9, 10}, {10, 1023, 900}},
                               {{"Kernel Block #", c.kernel}, {"Debug Messages in Eventlog", 0}});
        h->PowerUp(BadBlocks{});
        Bytes image = kit::PatternImage(h->Geometry(), 2);
        std::memcpy(&image[64 * kPage + 1], c.sig, 4);
        ImagePageInfo w = h->WindowOver(image);
        bool threw = false;
        try {
            h->Page(1, 0, w);
        } catch (const sim::host::HostError& e) {
            threw = true;
            EXPECT_EQ(e.code, 552u);
            EXPECT_EQ(e.text, "Signature missing in image.");
        }
        EXPECT_EQ(threw, !c.accepted);
    }
}

// Kernel block 0: the rule is off, so a bad block of partition 0 receives its data.
TEST(DavinciHarness, KernelBlockZeroWritesEveryBlock) {
    for (u32 kernel : {0u, 50u}) {
        auto h = bbtv::Harness(kDavinci, {{0, 9, 10}, {10, 1023, 900}},
                               {{"Kernel Block #", kernel}, {"Debug Messages in Eventlog", 0}});
        h->PowerUp(BadBlocks{{}, {4}});
        Bytes image = kit::PatternImage(h->Geometry(), 6);
        ImagePageInfo w = h->WindowOver(image);
        const kit::PageData pd = h->Page(4, 0, w);
        EXPECT_TRUE(pd.data[0].has_value());
        EXPECT_EQ(pd.data[1].has_value(), kernel == 0) << kernel;
    }
}

TEST(DavinciHarness, BootPartitionsFailOnlyWhenAllBlocksAreBad) {
    auto h = bbtv::Harness(kDavinci, {{1, 3, 3}, {4, 6, 3}, {7, 1023, 900}},
                           {{"Debug Messages in Eventlog", 2}});
    h->PowerUp(BadBlocks{{1, 2}, {1, 2, 3}, {4, 5, 6}, {}});
    const auto& f = h->Host().SocketFailures();
    ASSERT_EQ(f.size(), 2u);
    EXPECT_EQ(f[0].socketMask, 1u << 1);
    EXPECT_EQ(f[1].socketMask, 1u << 2);
    EXPECT_TRUE(qmptest::LogHas(h->Host(), "Not enough good blocks in partition 0 on DUT3 \n"));
    EXPECT_TRUE(qmptest::LogHas(h->Host(), "Not enough good blocks in partition 1 on DUT2 \n"));
    EXPECT_TRUE(qmptest::LogHas(
        h->Host(), "BB found & ignored for Skt: 4 P: 0 i:1 LogB:    2 Map2:    2 EndP:    3"));
    const auto map = h->Translations();
    EXPECT_EQ(map[0][1], 1u);
    EXPECT_EQ(map[0][3], 3u);
    EXPECT_EQ(map[0][8], 8u);
}

}  // namespace
