// "Skip BBT": the plain skip, with each socket's block map in place of the image's
// logical block 0 (16-bit device block numbers, high byte first, main areas from page
// 0 on, the socket's last c entries left out for c listed bad blocks). Driven on its
// own through the scheme harness and as a program job on a small device.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "kit/SchemeHarness.h"
#include "kit/TestSupport.h"
#include "schemes/skip/SmallJob.h"

namespace {

using kit::BadBlocks;

constexpr u32 kBbt = 0xF7;

// The n-th good block, by plain counting.
u32 NthGoodBlock(const std::vector<u32>& bad, u32 n) {
    for (u32 block = 0, seen = 0;; ++block) {
        if (std::find(bad.begin(), bad.end(), block) != bad.end()) continue;
        if (seen++ == n) return block;
    }
}

// The map pages a socket must receive: entries 0 to written - 1 of its map, two bytes
// each, high byte first, perPage to a page's main area; everything else 0xFF.
std::vector<std::vector<u8>> ExpectedMapPages(const kit::SchemeGeometry& g,
                                              const std::vector<u32>& bad, u32 written) {
    const u32 perPage = g.MainWords / 2;
    std::vector<std::vector<u8>> pages(g.PagesPerBlock, std::vector<u8>(g.PageBytes(), 0xFF));
    for (u32 i = 0; i < written; ++i) {
        const u32 block = NthGoodBlock(bad, i);
        std::vector<u8>& page = pages[i / perPage];
        page[2 * (i % perPage)] = static_cast<u8>(block >> 8);
        page[2 * (i % perPage) + 1] = static_cast<u8>(block);
    }
    return pages;
}

TEST(SkipBbt, BlockZeroCarriesEachSocketsMapAndTheImageBlockIsNotUsed) {
    // 500 entries a page: 1004 entries on pages 0 to 2, page 2 holding 4.
    kit::SchemeGeometry threePages = kit::kThisDevice;
    threePages.MainWords = 1000;
    threePages.SpareWords = 32;
    struct Case {
        kit::SchemeGeometry g;
        BadBlocks bad;
    };
    const Case cases[] = {
        {kit::kThisDevice, BadBlocks{{}, {3, 7}, {1000, 1001, 1002}, {0x100, 0x1FF}}},
        // Five bad blocks trim more than the last page holds: page 2 stays erased and
        // page 1 loses its last entry.
        {threePages, BadBlocks{{}, {3, 7}, {1, 2, 3, 4, 5}}},
    };
    for (const Case& c : cases) {
        kit::SchemeHarness h(c.g, kBbt);
        h.Build();
        h.Initialize();
        ASSERT_EQ(h.PowerUp(c.bad).readNotify, 0);
        EXPECT_EQ(h.Scheme().NumBlocksProgGet(), 1004u);
        std::vector<u8> image = kit::PatternImage(c.g, 2);
        const std::vector<u8> before = image;
        ImagePageInfo window = h.WindowOver(image);
        for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
            const auto want =
                ExpectedMapPages(c.g, c.bad[s], 1004 - static_cast<u32>(c.bad[s].size()));
            for (u32 p = 0; p < c.g.PagesPerBlock; ++p) {
                const kit::PageData page = h.Page(0, p, window);
                ASSERT_EQ(page.mode, BadBlockMgr::DATA_MODE_PER_SOCKET);
                ASSERT_EQ(*page.data[s], want[p]) << "socket " << s << " page " << p;
            }
        }
        EXPECT_EQ(image, before);
        const kit::PageData other = h.Page(1, 0, window);
        EXPECT_EQ(other.mode, BadBlockMgr::DATA_MODE_SHARED);
        EXPECT_TRUE(std::equal(other.data[0]->begin(), other.data[0]->end(),
                               image.begin() + 64 * c.g.PageBytes()));
    }
}

TEST(SkipBbt, WorkedBytesOfTheMapPage) {
    kit::SchemeHarness h(kit::kThisDevice, kBbt);
    h.Build();
    h.Initialize();
    ASSERT_EQ(h.PowerUp(BadBlocks{{}, {3, 7}}).readNotify, 0);
    std::vector<u8> image = kit::PatternImage(kit::kThisDevice, 1);
    ImagePageInfo window = h.WindowOver(image);
    const kit::PageData page = h.Page(0, 0, window);
    const std::vector<u8>& clean = *page.data[0];
    const std::vector<u8>& two = *page.data[1];
    // Entry i = i, high byte first; 0xFF from byte 2008 on.
    EXPECT_EQ((std::vector<u8>{clean[0], clean[1], clean[2006], clean[2007], clean[2008]}),
              (std::vector<u8>{0x00, 0x00, 0x03, 0xEB, 0xFF}));
    // Entries 3 to 6 are 4, 5, 6, 8; entry 1001 is block 1003; 1002 and 1003 unwritten.
    EXPECT_EQ(std::vector<u8>(two.begin() + 6, two.begin() + 14),
              (std::vector<u8>{0, 4, 0, 5, 0, 6, 0, 8}));
    EXPECT_EQ((std::vector<u8>{two[2002], two[2003], two[2004], two[2007]}),
              (std::vector<u8>{0x03, 0xEB, 0xFF, 0xFF}));
}

TEST(SkipBbt, EndBlockOptionDeselectsTheBlocksBehindItAndKeepsBlockZero) {
    struct Case {
        bool set;
        u32 end;
        u32 firstOff;  // first block deselected; 1024 = none
    };
    for (const Case& c : {Case{true, 512, 512}, Case{false, 0, 1024}, Case{true, 5000, 1024}}) {
        kit::SchemeHarness h(kit::kThisDevice, kBbt);
        if (c.set) h.Host().SetOption("Special partition end block", c.end);
        h.Build();
        h.Initialize();
        const auto& log = h.Host().BlockEnableLog();
        ASSERT_EQ(log.size(), 1024 - c.firstOff + 1) << c.end;
        for (u32 b = c.firstOff; b < 1024; ++b) {
            const auto& e = log[b - c.firstOff];
            EXPECT_EQ(e.kind, 1u);
            EXPECT_EQ(e.block, b);
            EXPECT_FALSE(e.enable);
        }
        EXPECT_EQ(log.back().block, 0u);
        EXPECT_TRUE(log.back().enable);
        EXPECT_EQ(log.back().commitsBefore, 0u);
        EXPECT_EQ(h.Host().BlockEnableCommits(), 1u);
    }
}

// A program job on the small device (12 map entries): the socket with bad blocks 3 and
// 7 holds entries 0 to 9 of its map in block 0 page 0, the image's blocks 1 to 11
// skipped as usual; verify passes.
TEST(SkipBbtJob, ProgramsTheMapIntoBlockZeroAndTheImageSkipped) {
    using skipmore::kJobPageBytes;
    using skipmore::kJobPages;
    skipmore::SmallJob job(kBbt, {"", "", "badblocks=3,7", ""});
    ASSERT_TRUE(job.rig->InitAndPowerUp());
    std::vector<u8> image = job.Image("block-map job image");
    job.ProgramAndVerify(image);

    const auto mapPage = [](const std::vector<u8>& entries) {
        std::vector<u8> page(kJobPageBytes, 0xFF);
        for (std::size_t i = 0; i < entries.size(); ++i) {
            page[2 * i] = 0;
            page[2 * i + 1] = entries[i];
        }
        return page;
    };
    EXPECT_EQ(job.Page(2, 0, 0), mapPage({0, 1, 2, 4, 5, 6, 8, 9, 10, 11}));
    EXPECT_EQ(job.Page(0, 0, 0), mapPage({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
    for (u32 p = 1; p < kJobPages; ++p)
        ASSERT_EQ(job.Page(2, 0, p), std::vector<u8>(kJobPageBytes, 0xFF)) << p;
    // Logical 5 on block 8 of the socket with 3 and 7 bad.
    EXPECT_EQ(job.Page(2, 8, 9), skipmore::SmallJob::ImagePage(image, 5 * kJobPages + 9));
    job.ExpectNoMisuse();
}

}  // namespace
