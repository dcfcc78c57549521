// The base page access: where a page lies in the host's window, and the pages it
// refuses (error 40) before ever handing out a pointer outside the window.
#include <gtest/gtest.h>

#include <vector>

#include "bbm/BadBlockMgr.h"
#include "kit/KitSchemes.h"
#include "kit/SchemeHarness.h"
#include "kit/TestSupport.h"

namespace {

constexpr u64 kPage = 2112;
constexpr u64 kBlock = 64 * kPage;

struct PageAccess : ::testing::Test {
    kit::SchemeHarness h{kit::kThisDevice, kit::kKitSchemeId};
    std::vector<u8> buffer = std::vector<u8>(4 * kBlock);

    // A window of `bytes` (default: the whole buffer) at image offset `offset`.
    ImagePageInfo Window(u64 offset, u64 bytes = 0) {
        ImagePageInfo w;
        w.pData = buffer.data();
        w.pDataLast = buffer.data() + (bytes ? bytes : buffer.size()) - 1;
        w.ImageOffsetLo = static_cast<u32>(offset);
        w.ImageOffsetHi = static_cast<u32>(offset >> 32);
        return w;
    }
    std::optional<sim::host::HostError> Get(u32 block, u32 page, ImagePageInfo w, u8** data) {
        BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_PER_SOCKET;
        auto e = kit::CatchHostError([&] { h.Scheme().PageDataGet(block, page, mode, data, w); });
        if (!e) {
            EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_SHARED);
        }
        return e;
    }
};

TEST_F(PageAccess, PagesLieAtTheirImageOffsetForAllSockets) {
    h.Build();
    h.Initialize();
    struct Case {
        u32 block, page;
        u64 windowOffset;
        u64 expectedOffset;  // from the window's start
    };
    const Case cases[] = {
        {0, 0, 0, 0},
        {2, 3, 0, 276672},               // (2 x 64 + 3) x 2112
        {3, 63, 0, 4 * kBlock - kPage},  // the window's last page
        {10, 1, 10 * kBlock, kPage},
    };
    for (const Case& c : cases) {
        u8* data[4] = {};
        ASSERT_FALSE(Get(c.block, c.page, Window(c.windowOffset), data));
        for (u8* d : data)
            EXPECT_EQ(d, buffer.data() + c.expectedOffset) << c.block << "/" << c.page;
    }
}

TEST_F(PageAccess, PagesOutsideTheImageOrTheWindowAreRefused) {
    kit::KitAnswers answers;
    answers.numBlocksProg = [](BadBlockMgr&) { return 10u; };
    answers.numBlocksRead = [](BadBlockMgr&) { return 12u; };
    kit::KitAnswersForNext(std::move(answers));
    h.Build();
    h.Initialize();
    struct Case {
        const char* what;
        u32 block, page;
        u64 windowOffset, windowBytes;
        bool refused;
    };
    const Case cases[] = {
        {"page at the block's size", 0, 64, 0, 0, true},
        {"last page", 0, 63, 0, 0, false},
        {"block below the larger count", 11, 0, 10 * kBlock, 0, false},
        {"block at both counts", 12, 0, 12 * kBlock, 0, true},
        {"window one byte short", 1, 5, 0, kBlock + 6 * kPage - 1, true},
        {"window exactly the page", 1, 5, kBlock + 5 * kPage, kPage, false},
        {"page before the window", 1, 0, kBlock + kPage, 0, true},
        {"window above 4 GiB", 1, 0, (u64{1} << 32) + kBlock, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        u8* data[4] = {};
        const auto e = Get(c.block, c.page, Window(c.windowOffset, c.windowBytes), data);
        EXPECT_EQ(e.has_value(), c.refused);
        if (e) {
            EXPECT_EQ(e->code, 40u);
            EXPECT_EQ(e->text, "");
        }
    }
}

TEST(PageAccessLarge, OffsetsAreComputedInSixtyFourBits) {
    // 65536 blocks of 64 pages of 2112 bytes: pages beyond 4 GiB of image.
    kit::SchemeGeometry g = kit::kThisDevice;
    g.DevBlocks = g.DataBlocks = 65536;
    kit::SchemeHarness h(g, kit::kKitSchemeId);
    h.Build();
    h.Initialize();
    std::vector<u8> buffer(kBlock);
    const u32 block = 40000;  // image offset 5,406,720,000
    const u64 offset = u64{block} * kBlock;
    ImagePageInfo w;
    w.pData = buffer.data();
    w.pDataLast = buffer.data() + buffer.size() - 1;
    w.ImageOffsetLo = static_cast<u32>(offset);
    w.ImageOffsetHi = static_cast<u32>(offset >> 32);
    BadBlockMgr::DATA_MODE_E mode;
    u8* data[4] = {};
    h.Scheme().PageDataGet(block, 2, mode, data, w);
    EXPECT_EQ(data[0], buffer.data() + 2 * kPage);
    // The same low word with a different high word is another part of the image.
    w.ImageOffsetHi += 1;
    EXPECT_TRUE(kit::CatchHostError([&] { h.Scheme().PageDataGet(block, 2, mode, data, w); }));
}

TEST_F(PageAccess, ReadDataGoesToTheSocketZeroBuffer) {
    h.Build();
    h.Initialize();
    ImagePageInfo w = Window(0);
    u8* data = nullptr;
    h.Scheme().PageDataGetRead(1, 2, data, w);
    EXPECT_EQ(data, buffer.data() + kBlock + 2 * kPage);
}

}  // namespace
