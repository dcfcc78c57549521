// "ZUN File System for SDKR2A": the plain skip, device blocks 0 and 1 required good,
// and the scheme's own mark list, which has the scan examine spare bytes 0, 1 and 5.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit/SchemeHarness.h"
#include "schemes/productskip/ProductSkipJob.h"
#include "sim/ose/OseSim.h"

namespace {

using pstest::Bad;

constexpr u32 kZun = 0x92;

// The scheme's list has the scan take a block as bad when spare bytes 0, 1 and 5 are
// all marked: such blocks are passed over, a socket with block 0 or 1 bad fails at
// power-up and the others program.
TEST(ZunJob, MarksInSpareBytesZeroOneAndFiveAndBlocksZeroAndOneRequired) {
    const Bad bad{std::vector<u32>{}, {1, 5}, {0}, {7, 20}};
    pstest::DeviceJob job(64, kZun, bad, {}, {0, 1, 5});
    std::vector<u8> image = pstest::StampedImage(44);
    ASSERT_TRUE(job.PowerUp(image));
    EXPECT_EQ(job.rig->Host().FailedSockets(), (1u << 1) | (1u << 2));
    EXPECT_EQ(job.rig->LogLines("\tIFBS block of DUT2\tis bad\n").size(), 1u);
    EXPECT_EQ(job.rig->LogLines("Block 0 is bad on Skt2").size(), 1u);
    EXPECT_EQ(job.rig->LogLines("\tMBBS block of DUT3\tis bad\n").size(), 1u);
    const auto [program, verify] = job.ProgramAndVerify(image);
    ASSERT_EQ(program, ALG_OK);
    ASSERT_EQ(verify, ALG_OK);
    for (u32 s : {0u, 3u})
        for (u32 logical : {0u, 6u, 7u, 18u, 43u})
            EXPECT_EQ(job.Page(s, pstest::NthGood(bad[s], logical), 9),
                      pstest::ImagePage(image, logical, 9))
                << "socket " << s << " logical " << logical;
    EXPECT_TRUE(job.Erased(3, 7, 9));
    job.ExpectNoMisuse();
}

// A mark in spare byte 0 alone does not make a block bad for this list.
TEST(ZunJob, AMarkInOneByteAloneIsNotBad) {
    pstest::DeviceJob job(64, kZun, Bad{std::vector<u32>{3}, {}, {}, {}}, {}, {0});
    std::vector<u8> image = pstest::StampedImage(44);
    ASSERT_TRUE(job.PowerUp(image));
    EXPECT_EQ(job.rig->LogLines("Skt4 bad blocks= < 0>").size(), 1u);
}

TEST(ZunScheme, MarkListMessagesAndTrace) {
    ose::sim::DebugOutputClear();
    {
        kit::SchemeHarness h(kit::kBus16Device, kZun);
        h.Build();
        h.Initialize();
        ASSERT_EQ(h.Scheme().HasSpecialBBmark(), 1);
        const u16* list = h.Scheme().GetSpecialBBmark();
        EXPECT_EQ(std::vector<u16>(list, list + 7), (std::vector<u16>{3, 3, 0, 0, 0, 3, 15}));
        h.Initialize();  // a second Initialize keeps the first list
        EXPECT_EQ(h.Scheme().GetSpecialBBmark(), list);
        // Blocks 0 and 1 bad on one socket: the base's line, then both in list order
        // (the scan lists them ascending).
        ASSERT_EQ(h.PowerUp(kit::BadBlocks{{}, {0, 1}}).readNotify, 0);
        const auto& log = h.Host().EventLog();
        ASSERT_GE(log.size(), 3u);
        EXPECT_EQ(log[log.size() - 3], "Block 0 is bad on Skt3");
        EXPECT_EQ(log[log.size() - 2], "\tMBBS block of DUT2\tis bad\n");
        EXPECT_EQ(log.back(), "\tIFBS block of DUT2\tis bad\n");
        EXPECT_EQ(h.Translations()[0][5], 5u);
    }
    EXPECT_NE(ose::sim::DebugOutput().find("BBMgr_ZUN_SDKR2A:\tdtor\n"), std::string::npos);
}

TEST(ZunScheme, WithoutHostMemoryNoListAndAnOddWidthIsRefused) {
    kit::SchemeHarness h(kit::kThisDevice, kZun);
    h.Build();
    h.Host().FailMallocAfter(0);
    h.Initialize();
    EXPECT_EQ(h.Scheme().HasSpecialBBmark(), 0);
    EXPECT_EQ(h.Scheme().GetSpecialBBmark(), nullptr);

    kit::SchemeHarness wide({64, 64, 64, 20, 512, 16, 32}, kZun);
    wide.Build();
    const auto err = kit::CatchHostError([&] { wide.Initialize(); });
    ASSERT_TRUE(err.has_value());
    EXPECT_EQ(err->code, 553u);
    EXPECT_EQ(err->line, 216u);
    EXPECT_EQ(err->file, "BBMgr_ZUN_SDKR2A");
    EXPECT_EQ(err->text, "device\tdata width specified niether 16\tnor\t8!?");
    EXPECT_EQ(wide.Scheme().HasSpecialBBmark(), 0);
}

}  // namespace
