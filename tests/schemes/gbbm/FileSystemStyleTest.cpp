// "File System style" as a whole job: the last blocks (as many as the device may have
// bad blocks) replace the bad ones, and block 0, page 0 carries the replacement list
// behind the image's first 8 bytes.
#include <gtest/gtest.h>

#include "kit/SchemeHarness.h"
#include "kit/TestSupport.h"
#include "schemes/gbbm/GbbmJob.h"
#include "schemes/gbbm/XsrReference.h"

namespace {

using namespace gbbmtest;

constexpr u32 kFs = 0x0B;
constexpr u32 kReserve = 20;  // the device's maximum of bad blocks
constexpr u32 kRba = kBlocks - kReserve;

// Block 0, page 0 as socket s receives it: the image's bytes 0-7, then one entry a
// listed bad block (block, replacement; 16-bit little-endian) and 0xFF to the end of
// the spare area.
std::vector<u8> MapPage(const std::vector<u8>& imagePage,
                        const std::vector<std::pair<u32, u32>>& entries) {
    std::vector<u8> page(kPage, 0xFF);
    std::copy(imagePage.begin(), imagePage.begin() + 8, page.begin());
    for (std::size_t k = 0; k < entries.size(); ++k) {
        xsrref::Le16(&page[8 + 4 * k], entries[k].first);
        xsrref::Le16(&page[10 + 4 * k], entries[k].second);
    }
    return page;
}

TEST(FileSystemStyleJob, BadBlocksReplacedFromTheTopAndListedInBlockZero) {
    // Socket 2's bad reserved blocks 44 and 45 are passed over; socket 3 has a bad
    // block 0 and is refused, its map still built.
    const BadLists bad = {std::vector<u32>{}, {3, 25, 53}, {5, 30, 44, 45}, {0, 9}};
    Job job(kFs, kRba, {}, bad);
    // The image fills the blocks in front of the reserved area, no more.
    job.image.resize(u64{kRba} * kBlockBytes);
    job.rig->Host().SetImage(job.image);
    ASSERT_TRUE(job.rig->InitAndPowerUp());
    ASSERT_EQ(job.Program(), ALG_OK);
    ASSERT_EQ(job.Verify(), ALG_OK);
    EXPECT_EQ(job.alg->m_bb_mgr_p->NumBlocksProgGet(), kRba);
    EXPECT_TRUE(job.LogHas("m_usRBAStartNo=44, m_usRBABlkAmount=20"));
    EXPECT_TRUE(job.LogHas("Block 0 for map table is bad on DUT4."));
    const auto& failures = job.rig->Host().SocketFailures();
    ASSERT_FALSE(failures.empty());
    for (const auto& f : failures) EXPECT_EQ(f.socketMask, 1u << 3);

    // Worked out by hand: entry j takes block 44 + j + the bad reserved blocks passed.
    const std::vector<std::vector<std::pair<u32, u32>>> maps = {
        {}, {{3, 44}, {25, 45}, {53, 46}}, {{5, 46}, {30, 47}, {44, 48}, {45, 49}}};
    for (u32 s = 0; s < 3; ++s) {
        SCOPED_TRACE("socket " + std::to_string(s));
        EXPECT_EQ(job.Page(s, 0, 0), MapPage(job.ImagePage(0, 0), maps[s]));
        EXPECT_EQ(job.Page(s, 0, 1), job.ImagePage(0, 1));
        for (u32 b = 1; b < kRba; ++b) {
            u32 on = b;
            for (const auto& [from, to] : maps[s])
                if (from == b) on = to;
            ASSERT_EQ(job.Page(s, on, 1), job.ImagePage(b, 1)) << b;
        }
    }
    EXPECT_EQ(job.Misuse(), "");
}

// The reserved area holds as many bad blocks as the device may have; one more fails
// the socket in the power-up check, the others go on.
TEST(FileSystemStyle, OneBadBlockMoreThanTheReservedAreaFailsTheSocket) {
    kit::SchemeHarness h(kit::SchemeGeometry{64, 64, 8, kReserve, 2048, 64, 8}, kFs);
    h.Build();
    h.Initialize();
    std::vector<u32> many;
    for (u32 b = 1; b <= kReserve + 1; ++b) many.push_back(b);
    const kit::PowerUpResult up = h.PowerUp({{}, many});
    EXPECT_EQ(up.readNotify, 0);
    ASSERT_EQ(h.Host().SocketFailures().size(), 1u);
    EXPECT_EQ(h.Host().SocketFailures()[0].socketMask, 2u);
    EXPECT_TRUE(qmptest::LogHas(h.Host(), "To many bad blocks on Skt3, need:22 blocks"));
}

// A map of 8 + 4 bytes a reserved block that does not fit a page is refused.
TEST(FileSystemStyle, AMapLargerThanThePageIsRefused) {
    kit::SchemeHarness h(kit::SchemeGeometry{1024, 1024, 8, 200, 512, 16, 8}, kFs);
    h.Build();
    const auto err = kit::CatchHostError([&] { h.Initialize(); });
    ASSERT_TRUE(err);
    EXPECT_EQ(err->code, 553u);
    EXPECT_EQ(err->file, "BBMgr_FS");
}

}  // namespace

namespace {

// On a 16-bit bus the entries are big-endian unless the host's flag 8 says the bus
// words keep their byte order.
TEST(FileSystemStyle, EntryByteOrderOnA16BitBus) {
    const kit::SchemeGeometry g{64, 64, 8, kReserve, 1024, 32, 16};
    for (int flag : {0, 1}) {
        kit::SchemeHarness h(g, kFs);
        h.Host().SetHwFlag(8, flag);
        h.Build();
        h.Initialize();
        h.PowerUp({{3}});
        std::vector<u8> image = kit::PatternImage(g, 2);
        ImagePageInfo w = h.WindowOver(image);
        const kit::PageData pd = h.Page(0, 0, w);
        ASSERT_TRUE(pd.data[0]);
        const std::vector<u8> entry(pd.data[0]->begin() + 8, pd.data[0]->begin() + 12);
        const std::vector<u8> bigEndian = {0x00, 0x03, 0x00, 44};
        const std::vector<u8> littleEndian = {0x03, 0x00, 44, 0x00};
        EXPECT_EQ(entry, flag == 0 ? bigEndian : littleEndian) << flag;
        EXPECT_EQ(std::vector<u8>(pd.data[0]->begin(), pd.data[0]->begin() + 8),
                  std::vector<u8>(image.begin(), image.begin() + 8));
    }
}

}  // namespace
