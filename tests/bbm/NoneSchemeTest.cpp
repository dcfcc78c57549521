// The identity scheme "None" end to end through the scheme harness.
#include <gtest/gtest.h>

#include "bbm/BadBlockMgr.h"
#include "kit/SchemeHarness.h"
#include "kit/TestSupport.h"
#include "sim/ose/OseSim.h"

namespace {

using kit::BadBlocks;

TEST(NoneScheme, EveryBlockMapsToItselfAndEveryPageToItsImagePage) {
    kit::SchemeHarness h(kit::kThisDevice, 0);
    h.Build();
    EXPECT_EQ(h.Initialize(), 0u);
    // Blocks 0 and 1023 are marked bad on some sockets to show that bad blocks neither fail a
    // socket nor shift the mapping checked below.
    const kit::PowerUpResult up = h.PowerUp(BadBlocks{{0, 1023}, {1023}, {1023}, {1023, 5}});
    EXPECT_EQ(up.readNotify, 0);
    EXPECT_TRUE(h.Host().SocketFailures().empty());

    const auto map = h.Translations();
    for (u32 s = 0; s < 4; ++s) {
        ASSERT_EQ(map[s].size(), 1024u);
        for (u32 b = 0; b < 1024; ++b) ASSERT_EQ(map[s][b], b) << "socket " << s;
    }

    // Two blocks of image: every socket receives each image page at the same page.
    kit::SchemeGeometry g = kit::kThisDevice;
    // Two blocks of 64 pages make the 128 pages expected per socket. The smaller image needs its
    // own harness, since the geometry is passed to the constructor.
    g.DataBlocks = 2;
    kit::SchemeHarness small(g, 0);
    small.Build();
    small.Initialize();
    std::vector<u8> image = kit::PatternImage(g, 2);
    const kit::DeviceContents dev = small.Program(image);
    for (u32 s = 0; s < 4; ++s) {
        ASSERT_EQ(dev[s].size(), 128u);
        // The key is the device page, which is also the image page: page 64, the first of block 1,
        // must equal the image from byte 64 * 2112 = 135168. The size is asserted first so that
        // the comparison covers a full page.
        for (const auto& [devPage, bytes] : dev[s]) {
            ASSERT_EQ(bytes.size(), 2112u);
            ASSERT_TRUE(std::equal(bytes.begin(), bytes.end(), image.begin() + devPage * 2112))
                << "socket " << s << " page " << devPage;
        }
    }
}

// The program count is the smaller of device and data blocks, while the read count follows the
// data blocks even beyond the device: 1024 and 2000 give 1024 and 2000.
TEST(NoneScheme, BlockCounts) {
    struct Case {
        u32 dev, data, prog, read;
    };
    for (const Case& c :
         {Case{1024, 1024, 1024, 1024}, Case{1024, 2000, 1024, 2000}, Case{1024, 100, 100, 100}}) {
        kit::SchemeGeometry g = kit::kThisDevice;
        g.DevBlocks = c.dev;
        g.DataBlocks = c.data;
        kit::SchemeHarness h(g, 0);
        h.Build();
        EXPECT_EQ(h.Scheme().NumBlocksProgGet(), c.prog);
        EXPECT_EQ(h.Scheme().NumBlocksReadGet(), c.read);
    }
}

TEST(NoneScheme, MarkerOffsetOption) {
    struct Case {
        kit::SchemeGeometry geometry;
        std::optional<u32> value;
        u32 offset;
    };
    for (const Case& c : {Case{kit::kThisDevice, std::nullopt, 0}, Case{kit::kThisDevice, 1u, 48},
                          Case{kit::kThisDevice, 2u, 0}, Case{kit::kBus16Device, 0u, 0}}) {
        kit::SchemeHarness h(c.geometry, 0);
        // An empty value leaves the option unset, which is a different case from setting it to 0.
        if (c.value) h.Host().SetOption("Bad Block Marker Offset", *c.value);
        h.Build();
        // Initialize returns the marker offset. Of the values tried, only 1 on the first device
        // moves it, to 48; unset and 2 both give 0.
        EXPECT_EQ(h.Initialize(), c.offset);
    }
}

TEST(NoneScheme, DestructorLines) {
    auto h = std::make_unique<kit::SchemeHarness>(kit::kThisDevice, 0);
    h->Build();
    // Clearing after Build leaves only the destructor output to compare. The harness is held by
    // pointer so that reset destroys it before the check; the derived class's line comes before
    // the base's.
    ose::sim::DebugOutputClear();
    h.reset();
    EXPECT_EQ(ose::sim::DebugOutput(), "BBMgr_None: dtor\nBadBlockMgr: dtor\n");
}

}  // namespace
