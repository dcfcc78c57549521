// "BroadCom XOR Remapping" through the scheme harness. In the window, address bits 22
// to 28 are inverted behind a start offset; with 128 KiB blocks, window block w is
// device block w with block-number bits 5 and up (to the device's size, at most bit
// 11) inverted: groups of 32 blocks in reverse order.
#include <gtest/gtest.h>

#include <algorithm>

#include "kit/SchemeHarness.h"
#include "kit/TestSupport.h"
#include "kit/QmpFixture.h"

namespace {

using kit::BadBlocks;
using qmptest::kUnused;

constexpr u32 kXor = 0x56;

struct WindowCase {
    u32 blocks;   // of 128 KiB
    u32 xorMask;  // window block -> device block, worked out from the address bits
};

// Reference: the partition skip in window blocks, each window block taken to its device.
std::vector<u32> ReferenceMap(const WindowCase& c, u32 start, u32 end,
                              const std::vector<u32>& deviceBad) {
    std::vector<u32> windowBad;
    for (u32 b : deviceBad) windowBad.push_back(b ^ c.xorMask);
    const std::vector<u32> windowMap =
        qmptest::ReferenceMap(c.blocks, {{start, end, 0}}, windowBad);
    std::vector<u32> map(c.blocks, kUnused);
    for (u32 l = 0; l < c.blocks; ++l)
        if (windowMap[l] != kUnused) map[l] = windowMap[l] ^ c.xorMask;
    return map;
}

class XorWindow : public ::testing::TestWithParam<WindowCase> {};

TEST_P(XorWindow, PartitionSkipRunsInTheWindow) {
    const WindowCase c = GetParam();
    const kit::SchemeGeometry g{c.blocks, c.blocks, 64, c.blocks / 40, 2048, 64, 8};
    kit::SchemeHarness h(g, kXor);
    qmptest::SetQmpPartitions(h.Host(), {{0, c.blocks - 1, c.blocks - c.blocks / 40}});
    h.Build();
    h.Initialize();
    // Socket 1: device block 992's window block; socket 2: a list in device order that
    // is not in window order.
    const u32 top = c.xorMask;  // device block of window block 0
    const BadBlocks bad{{}, {top}, {1, 5, top + 1, c.blocks - 1}, {}};
    EXPECT_EQ(h.PowerUp(bad).readNotify, 0);
    EXPECT_TRUE(h.Host().SocketFailures().empty());
    const auto map = h.Translations();
    EXPECT_EQ(map[0][0], top);
    EXPECT_EQ(map[0][32], top - 32);
    EXPECT_EQ(map[1][0], top + 1);
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s)
        EXPECT_EQ(map[s], ReferenceMap(c, 0, c.blocks - 1, bad[s])) << "socket " << s;
}

INSTANTIATE_TEST_SUITE_P(Sizes, XorWindow,
                         ::testing::Values(WindowCase{1024, 0x3E0},    // 128 MiB: offset 0x18000000
                                           WindowCase{2048, 0x7E0},    // 256 MiB: 0x10000000
                                           WindowCase{4096, 0xFE0}));  // 512 MiB: 0

TEST(XorRemap, WholeDeviceWithoutBadBlocksReversesTheGroups) {
    kit::SchemeHarness h(kit::kThisDevice, kXor);
    qmptest::SetQmpPartitions(h.Host(), {{0, 1023, 1024}});
    h.Build();
    h.Initialize();
    h.PowerUp(BadBlocks{});
    const auto map = h.Translations();
    for (u32 l : {0u, 31u, 32u, 63u, 992u, 1023u})
        EXPECT_EQ(map[0][l], (31 - l / 32) * 32 + l % 32) << l;
    EXPECT_EQ(h.Host().BlockEnableCommits(), 16u);
}

// On a 64 MiB device half the window lies outside the device: those logical blocks
// get no device block rather than one past the device's end.
TEST(XorRemap, WindowBlocksOutsideTheDeviceHaveNoBlock) {
    const kit::SchemeGeometry g{512, 512, 64, 10, 2048, 64, 8};
    kit::SchemeHarness h(g, kXor);
    qmptest::SetQmpPartitions(h.Host(), {{0, 511, 500}});
    h.Build();
    h.Initialize();
    h.PowerUp(BadBlocks{{3}});
    const auto map = h.Translations();
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s)
        for (u32 l = 0; l < 512; ++l) ASSERT_TRUE(map[s][l] < 512 || map[s][l] == kUnused) << l;
    EXPECT_EQ(map[0][0], kUnused);
}

TEST(XorRemap, ShortageCountsWindowBlocksAndOverfullListsStayInBounds) {
    // Partition 1 is window blocks 0 to 31, device blocks 992 to 1023.
    kit::SchemeHarness h(kit::kThisDevice, kXor);
    qmptest::SetQmpPartitions(h.Host(), {{0, 31, 30}, {32, 1023, 900}});
    h.Build();
    h.Initialize();
    std::vector<u32> many;  // BlkBadMax + 1 bad blocks: the base check fails socket 2
    for (u32 b = 0; b <= 20; ++b) many.push_back(b * 3);
    EXPECT_EQ(h.PowerUp(BadBlocks{{992, 1000}, {}, many, {992, 1000, 1023}}).readNotify, 0);
    EXPECT_TRUE(qmptest::LogHas(h.Host(), "Not enough blocks in partition 0 on DUT1 \n"));
    u32 failed = 0;
    for (const auto& f : h.Host().SocketFailures()) failed |= f.socketMask;
    EXPECT_EQ(failed, (1u << 3) | (1u << 2));
    EXPECT_EQ(h.Translations()[0][0], 993u);
}

TEST(XorRemap, PartitionEndBeyondTheDeviceIsRefused) {
    kit::SchemeHarness h(kit::kThisDevice, kXor);
    qmptest::SetQmpPartitions(h.Host(), {{0, 1024, 1000}});
    h.Build();
    const auto err = kit::CatchHostError([&] { h.Initialize(); });
    ASSERT_TRUE(err);
    EXPECT_EQ(err->code, 553u);
    EXPECT_EQ(err->text, "Partition End Address exceeds device size.");
    EXPECT_EQ(err->file, "BBMgr_TR540_Broadcom");
}

}  // namespace
