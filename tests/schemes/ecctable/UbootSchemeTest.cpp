// "Multiple Partition Uboot" (0xB8): the U-Boot table pages with the i.MX NAND
// controller's Reed-Solomon ECC per subpage, worked out here from the format, and the
// page-check scan of the three mark bytes.
#include <gtest/gtest.h>

#include <cstring>

#include "kit/BbtJob.h"
#include "codec/CodecReference.h"

namespace {

using bbtv::kPage;
using Bytes = std::vector<u8>;

constexpr u32 kUboot = 0xB8;
constexpr u32 kBlocks = 32;

// The table page of a device of `blocks` blocks: entries, header, ECC, interleaved.
Bytes ExpectedUbootTable(u32 blocks, const char* signature, const std::vector<u32>& bad) {
    Bytes flat(kPage, 0xFF);  // 2048 main bytes, then 64 spare bytes
    (void)blocks;
    std::memcpy(&flat[2048], signature, 4);
    flat[2052] = 0x01;
    flat[2055] = 0x00;
    for (u32 b : bad) flat[b / 4] &= static_cast<u8>(~(3u << (2 * (b % 4))));
    for (u32 i = 0; i < 4; ++i) {
        u8 msg[519];
        std::memcpy(msg, &flat[512 * i], 512);
        std::memcpy(msg + 512, &flat[2048 + 16 * i], 7);
        ref::ImxNfcRs(msg, &flat[2048 + 16 * i + 7]);
    }
    Bytes page;
    for (u32 c = 0; c < 4; ++c) {
        page.insert(page.end(), flat.begin() + 512 * c, flat.begin() + 512 * c + 512);
        page.insert(page.end(), flat.begin() + 2048 + 16 * c, flat.begin() + 2048 + 16 * c + 16);
    }
    return page;
}

// A page whose three mark bytes read 0x00 (a bad block to the page check), or only
// the spare one.
Bytes MarkedPage(bool allThree) {
    Bytes p(kPage, 0xFF);
    p[2048] = 0;
    if (allThree) p[512] = p[517] = 0;
    return p;
}

TEST(UbootJob, TablesPerSocketFromThePageCheck) {
    bbtv::Job job(kBlocks, kUboot, {{0, 27, 20}}, {"", "", "", ""}, {{"bad block detection", 1}});
    job.rig->Chip(1).LoadPage(0, 5, 0, MarkedPage(true).data(), kPage);
    job.rig->Chip(2).LoadPage(0, 25, 0, MarkedPage(false).data(), kPage);  // one byte: still good
    job.rig->Chip(3).LoadPage(0, 29, 0, MarkedPage(true).data(), kPage);   // in the table area
    ASSERT_TRUE(job.rig->InitAndPowerUp());
    ASSERT_EQ(job.Program(), ALG_OK);
    ASSERT_EQ(job.Verify(), ALG_OK);
    EXPECT_EQ(job.Page(0, 31, 0), ExpectedUbootTable(kBlocks, "Bbt0", {}));
    EXPECT_EQ(job.Page(0, 30, 0), ExpectedUbootTable(kBlocks, "1tbB", {}));
    EXPECT_EQ(job.Page(1, 31, 0), ExpectedUbootTable(kBlocks, "Bbt0", {5}));
    EXPECT_EQ(job.Page(1, 30, 0), ExpectedUbootTable(kBlocks, "1tbB", {5}));
    EXPECT_EQ(job.Page(2, 31, 0), ExpectedUbootTable(kBlocks, "Bbt0", {}));
    EXPECT_EQ(job.Page(1, 6, 0), job.ImagePage(5, 0)) << "skipped inside the partition";
    for (u32 page : {1u, 63u}) EXPECT_EQ(job.Page(0, 31, page), Bytes(kPage, 0xFF));
    EXPECT_FALSE(
        job.rig->LogLines("Device failed due to bad block in table area: skt:3 blkNum:29").empty());
    EXPECT_NE(job.rig->Host().FailedSockets() & (1u << 3), 0u);
    EXPECT_EQ(job.rig->Host().FailedSockets() & 0x7u, 0u);
    EXPECT_EQ(job.Misuse(), "");
}

TEST(UbootTable, EmptyTableSubpagesAndTheZeroMessageWorkedValue) {
    const Bytes page = ExpectedUbootTable(1024, "Bbt0", {});
    for (u32 c = 1; c < 4; ++c)
        EXPECT_EQ(Bytes(page.begin() + 528 * c + 519, page.begin() + 528 * c + 528),
                  Bytes(9, 0xFF));
    u8 zero[519] = {};
    u8 ecc[9];
    ref::ImxNfcRs(zero, ecc);
    EXPECT_EQ(Bytes(ecc, ecc + 9), (Bytes{0x0F, 0xBD, 0xB0, 0x78, 0xC0, 0x40, 0x41, 0xB5, 0x28}));
}

TEST(UbootHarness, TableLargerThanOnePageIsRefused) {
    const kit::SchemeGeometry big{16384, 16384, 64, 20, 2048, 64, 8};
    kit::SchemeHarness h(big, kUboot);
    qmptest::SetQmpPartitions(h.Host(), {{0, 100, 50}});
    h.Build();
    try {
        h.Initialize();
        FAIL() << "accepted";
    } catch (const sim::host::HostError& e) {
        EXPECT_EQ(e.code, 553u);
        EXPECT_EQ(e.text, "Bad block manager does not support creating tables larger than 1 page.");
    }
}

}  // namespace
