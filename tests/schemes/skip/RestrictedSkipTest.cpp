// Required-good, private-area, image-ECC and block-0 skips, and the product skips with
// their own lists and buffers, through the scheme harness.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit/SchemeHarness.h"
#include "kit/TestSupport.h"
#include "sim/ose/OseSim.h"

namespace {

using kit::BadBlocks;

constexpr u32 kRgb = 0x5E;
constexpr u32 kMarrowby = 0x58;
constexpr u32 kPra = 0x6B;
constexpr u32 kCheckEcc = 0xFE;
constexpr u32 kBlock0Only = 0xD1;
constexpr u32 kFerrow = 0x96;
constexpr u32 kReedSolomon = 0xF2;

std::array<u32, MAX_SOCKET_NUM> Translate(kit::SchemeHarness& h, u32 logical) {
    std::array<u32, MAX_SOCKET_NUM> d{};
    h.Scheme().BlockNumTranslate(logical, d.data());
    return d;
}

// A bad block in the required range fails its socket when reported, at address
// block x 4096 + 2048, and is never listed; one outside is listed and skipped.
TEST(RequiredGood, BadBlockInTheRangeFailsItsSocketAtTheScan) {
    struct Case {
        u32 id, start, count;
    };
    for (const Case& c : {Case{kMarrowby, 0, 10}, Case{kRgb, 3, 4}}) {
        kit::SchemeHarness h(kit::kThisDevice, c.id);
        h.Host().SetOption("Required good block area: Start block", c.start);
        h.Host().SetOption("Required good block area: Number of blocks", c.count);
        h.Build();
        h.Initialize();
        ose::sim::DebugOutputClear();
        const u32 inRange = c.start + c.count - 1;
        const auto up = h.PowerUp(BadBlocks{{}, {12}, {5, 12}, {inRange}});
        EXPECT_EQ(up.reportBadBlock, 0);
        EXPECT_EQ(up.readNotify, 0);
        ASSERT_EQ(h.Host().SocketFailures().size(), 2u) << std::hex << c.id;
        EXPECT_EQ(h.Host().SocketFailures()[0].socketMask, 1u << 2);
        EXPECT_EQ(h.Host().SocketFailures()[0].address, 5u * 4096 + 2048);
        EXPECT_EQ(h.Host().SocketFailures()[1].socketMask, 1u << 3);
        EXPECT_EQ(h.Host().SocketFailures()[1].address, inRange * 4096 + 2048);
        EXPECT_NE(ose::sim::DebugOutput().find(
                      "::ReportBadBlock() ERROR:  badblk#5 found within the block#" +
                      std::to_string(c.start) + "~#" + std::to_string(inRange) + " is not allowed"),
                  std::string::npos);
        // Socket 1: block 12 is skipped; socket 3: the unlisted block is not.
        EXPECT_EQ(Translate(h, 12)[1], 13u);
        EXPECT_EQ(Translate(h, inRange)[3], inRange);
        // The event-log line counts what it lists.
        bool counted = false;
        for (const std::string& l : h.Host().EventLog())
            counted = counted || l.rfind("Skt3 bad blocks= < 1> 12,", 0) == 0;
        EXPECT_TRUE(counted);
    }
    // The host stopping the job: the report answers 1.
    sim::host::HostConfig stop;
    stop.failPolicy = sim::host::SocketFailPolicy::Stop;
    kit::SchemeHarness h(kit::kThisDevice, kMarrowby, stop);
    h.Build();
    h.Initialize();
    EXPECT_EQ(h.PowerUp(BadBlocks{{9}}).reportBadBlock, 1);
}

TEST(RequiredGood, OptionsAndPageSizeChecks) {
    struct Case {
        u32 id;
        std::vector<std::pair<const char*, u32>> options;
        u32 spareWords;
        const char* error;  // null: initialises
    };
    const char* kStart = "Required good block area: Start block";
    const char* kCount = "Required good block area: Number of blocks";
    const Case cases[] = {
        {kRgb, {{kCount, 3}}, 64, "Missed Special Feature 'Required good block area: Start block'"},
        {kRgb, {{kStart, 3}}, 64,
         "Missed Special Feature 'Required good block area: Number of blocks'"},
        {kRgb, {{kStart, 3}, {kCount, 3}}, 16, "Only Large page devices supportted by this BBM now"},
        {kMarrowby, {}, 16, "Only Large page devices supportted by this BBM now"},
        {kPra, {{"Blocks of Private Area", 33}}, 16,
         "Only Large page devices supportted by this BBM now"},
        {kPra, {}, 64, "Missed Special Feature 'Blocks of Private Area'"},
        {kPra, {{"Blocks of Private Area", 1005}}, 64,
         "the value of 'Blocks of Private Area' is over range!"},
        {kPra, {{"Blocks of Private Area", 1004}}, 64, nullptr},
        {kRgb, {{kStart, 100}, {kCount, 0}}, 64, nullptr},
    };
    for (const Case& c : cases) {
        kit::SchemeGeometry g = kit::kThisDevice;
        g.SpareWords = c.spareWords;
        kit::SchemeHarness h(g, c.id);
        for (const auto& [name, value] : c.options) h.Host().SetOption(name, value);
        h.Build();
        const auto err = kit::CatchHostError([&] { h.Initialize(); });
        ASSERT_EQ(err.has_value(), c.error != nullptr) << (c.error ? c.error : "");
        if (!err) continue;
        EXPECT_EQ(err->code, 553u);
        EXPECT_EQ(err->text, c.error);
    }
    // Start 100, count 0 protects nothing.
    kit::SchemeHarness h(kit::kThisDevice, kRgb);
    h.Host().SetOption(kStart, 100);
    h.Host().SetOption(kCount, 0);
    h.Build();
    h.Initialize();
    h.PowerUp(BadBlocks{{100}});
    EXPECT_TRUE(h.Host().SocketFailures().empty());
    EXPECT_EQ(Translate(h, 100)[0], 101u);
}

TEST(PrivateArea, OnlyThePrivateBlocksAreProgrammed) {
    kit::SchemeGeometry g = kit::kThisDevice;
    g.DataBlocks = 100;
    kit::SchemeHarness h(g, kPra);
    h.Host().SetOption("Blocks of Private Area", 33);
    h.Build();
    h.Initialize();
    h.PowerUp(BadBlocks{{5}});
    std::vector<u8> image = kit::PatternImage(g, 100);
    const kit::DeviceContents dev = h.Program(image);
    EXPECT_EQ(h.Scheme().NumBlocksReadGet(), 33u);
    EXPECT_EQ(dev[0].size(), 33u * 64);
    EXPECT_EQ(dev[0].rbegin()->first, 33u * 64 + 63);  // logical 32 in block 33
    EXPECT_EQ(dev[1].rbegin()->first, 32u * 64 + 63);
}

TEST(CheckImageEcc, BlockZeroIsWrittenWhateverItsState) {
    kit::SchemeHarness h(kit::kThisDevice, kCheckEcc);
    h.Host().SetOption("Required good block area: Start block", 30);
    h.Host().SetOption("Required good block area: Number of blocks", 2);
    h.Build();
    h.Initialize();
    const auto up = h.PowerUp(BadBlocks{{0}, {}, {31}});
    EXPECT_EQ(up.readNotify, 0);
    // Block 0 bad is accepted; the required-good area still holds.
    ASSERT_EQ(h.Host().SocketFailures().size(), 1u);
    EXPECT_EQ(h.Host().SocketFailures()[0].socketMask, 1u << 2);
    EXPECT_EQ(h.Host().EventLog().back(), "Bad block in Required good block area on Skt2");
    EXPECT_EQ(Translate(h, 0), (std::array<u32, 4>{0, 0, 0, 0}));
    EXPECT_EQ(Translate(h, 1)[0], 2u);  // a bad block 0 still moves the blocks above it
    EXPECT_EQ(Translate(h, 1)[1], 1u);
    EXPECT_EQ(h.Scheme().NeedBBMStyleErase(), 1);
}

TEST(Block0Only, NarrowsTheProgramSelectionToBlockZero) {
    kit::SchemeHarness h(kit::kThisDevice, kBlock0Only);
    h.Build();
    ose::sim::DebugOutputClear();
    h.Initialize();
    const auto& log = h.Host().BlockEnableLog();
    ASSERT_EQ(log.size(), 1023u);
    EXPECT_EQ(log[0].block, 0u);
    EXPECT_TRUE(log[0].enable);
    for (u32 b = 1; b < 1023; ++b) {
        ASSERT_EQ(log[b].block, b);
        ASSERT_FALSE(log[b].enable);
        ASSERT_EQ(log[b].kind, 1u);
    }
    EXPECT_EQ(h.Host().BlockEnableCommits(), 1u);
    EXPECT_EQ(h.Scheme().NumBlocksProgGet(), 1024u);
}

TEST(FerrowNav, MarkCodeListOnAnEightBitBusOnly) {
    {
        kit::SchemeHarness h(kit::kThisDevice, kFerrow);
        h.Build();
        h.Initialize();
        ASSERT_EQ(h.Scheme().HasSpecialBBmark(), 1);
        const u16* list = h.Scheme().GetSpecialBBmark();
        for (u32 i = 0; i < 64; ++i) EXPECT_EQ(list[i], i == 5 ? 3 : i == 63 ? 15 : 0) << i;
        h.Initialize();  // a second Initialize keeps the one list
        EXPECT_EQ(h.Scheme().GetSpecialBBmark(), list);
        EXPECT_EQ(h.Host().OutstandingAllocations(), 1u);
    }
    {
        kit::SchemeHarness h(kit::kThisDevice, kFerrow);
        h.Host().FailMallocAfter(0);
        h.Build();
        h.Initialize();
        EXPECT_EQ(h.Scheme().HasSpecialBBmark(), 0);
    }
    kit::SchemeHarness h(kit::kBus16Device, kFerrow);
    h.Build();
    const auto err = kit::CatchHostError([&] { h.Initialize(); });
    ASSERT_TRUE(err.has_value());
    EXPECT_EQ(err->code, 553u);
    EXPECT_EQ(err->text, "device data width specified niether 16 nor 8!?");
}

// Its block count is the plain skip's: one block more would reach past the device's
// end on a socket with the most bad blocks allowed.
TEST(ReedSolomonSkip, CountsThePlainSkipsBlocksAndReleasesItsBuffers) {
    kit::SchemeHarness h(kit::kThisDevice, kReedSolomon);
    h.Build();
    h.Initialize();
    std::vector<u32> twenty;
    for (u32 b = 1; b <= 20; ++b) twenty.push_back(b * 3);
    ASSERT_EQ(h.PowerUp(BadBlocks{twenty}).readNotify, 0);
    EXPECT_EQ(h.Scheme().NumBlocksProgGet(), 1004u);
    for (u32 l = 0; l < h.Scheme().NumBlocksProgGet(); ++l) Translate(h, l);
    EXPECT_EQ(Translate(h, 1003)[0], 1023u);
    EXPECT_EQ(h.Host().OutstandingAllocations(), 4u);
}

}  // namespace
