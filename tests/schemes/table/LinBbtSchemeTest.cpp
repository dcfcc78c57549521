// "Multi-Partition w NFC an BBT": the main table built at power-up and written to
// page 0 of every block of the last used partition.
#include <gtest/gtest.h>

#include <cstring>

#include "kit/BbtJob.h"
#include "codec/CodecReference.h"
#include "kit/TestSupport.h"

namespace {

using bbtv::kPage;
using kit::BadBlocks;

constexpr u32 kLinBbt = 0xA0;

// Erased, "Bbt0" 01 in sector 0's spare, the pairs cleared, the sector-0 ECC; on a
// 16-bit bus the header swapped in 16-bit units ("bB0t" FF 01), the entries not.
std::vector<u8> ExpectedTable(const std::vector<u32>& bad, bool sixteenBit = false) {
    std::vector<u8> page(kPage, 0xFF);
    if (sixteenBit) {
        const u8 header[6] = {'b', 'B', '0', 't', 0xFF, 0x01};
        std::memcpy(&page[512], header, sizeof header);
    } else {
        std::memcpy(&page[512], "Bbt0", 4);
        page[516] = 0x01;
    }
    for (u32 b : bad) page[b / 4] &= static_cast<u8>(~(3u << (2 * (b % 4))));
    ref::ImxNfcRs(&page[0], &page[519]);
    return page;
}

TEST(LinBbtJob, EveryBlockOfTheLastPartitionStartsWithTheSocketsTable) {
    // The scheme's mark list reads a block bad when spare bytes 0 and 53 both carry a mark.
    bbtv::Job job(32, kLinBbt, {{0, 25, 20}, {26, 31, 4}}, {"", "badblocks=1,2,3,4,29", "", ""},
                  {}, {0, 53});
    ASSERT_TRUE(job.rig->InitAndPowerUp());
    ASSERT_EQ(job.Program(), ALG_OK);
    ASSERT_EQ(job.Verify(), ALG_OK);
    const std::vector<u8> table0 = ExpectedTable({});
    const std::vector<u8> table1 = ExpectedTable({1, 2, 3, 4, 29});
    EXPECT_EQ(table1[0], 0x03);
    EXPECT_EQ(table1[1], 0xFC);
    const u32 at[2][4] = {{26, 27, 28, 29}, {26, 27, 28, 30}};
    for (u32 s = 0; s < 2; ++s)
        for (u32 i = 0; i < 4; ++i) {
            EXPECT_EQ(job.Page(s, at[s][i], 0), s == 0 ? table0 : table1) << s << " " << i;
            EXPECT_EQ(job.Page(s, at[s][i], 1), job.ImagePage(26 + i, 1)) << s << " " << i;
        }
    // No mirror, nothing behind the partition's data; the bad blocks filled with zeros.
    EXPECT_FALSE(job.rig->Chip(0).PageProgrammed(0, 30, 0));
    std::vector<u8> zeros = job.Page(1, 29, 0);
    EXPECT_EQ(std::count(zeros.begin(), zeros.end(), 0x00), static_cast<long>(kPage));
    EXPECT_EQ(job.Page(1, 7, 2), job.ImagePage(3, 2));  // partition 0 skips 1-4
    EXPECT_EQ(job.rig->Chip(1).Stats().misuse.doubleWrites, 0u);
}

TEST(LinBbtScheme, OnePartitionWritesNoTable) {
    auto h = bbtv::Harness(kLinBbt, {{0, 1023, 1000}});
    h->PowerUp(BadBlocks{{7}});
    std::vector<u8> image(bbtv::kBlockBytes, 0x21);
    ImagePageInfo w = bbtv::WindowAt(image, 1000);
    const kit::PageData pd = h->Page(1000, 0, w);
    EXPECT_EQ(pd.mode, BadBlockMgr::DATA_MODE_SHARED);
    EXPECT_EQ(*pd.data[0], std::vector<u8>(kPage, 0x21));
    EXPECT_EQ(h->Scheme().FillBadBlocksWithZeros(), 1);
    EXPECT_EQ(h->Scheme().BB_QueryStyle(), BadBlockMgr::BBMARK_DEFAULT);
}

TEST(LinBbtScheme, ALogicalBlockOutsideEveryPartitionIsAnAddressError) {
    auto h = bbtv::Harness(kLinBbt, {{0, 99, 90}, {1000, 1023, 4}});
    h->PowerUp(BadBlocks{});
    u32 device[4];
    h->Scheme().BlockNumTranslate(1003, device);
    EXPECT_EQ(device[2], 1003u);
    const auto err = kit::CatchHostError([&] { h->Scheme().BlockNumTranslate(500, device); });
    ASSERT_TRUE(err);
    EXPECT_EQ(err->code, 40u);
    EXPECT_EQ(err->file, "BBMgr_NFC_GMPF_LinBBT");
}

// On a 16-bit bus only the header is swapped: every block's pair stays in byte b / 4,
// where the controller (low byte of each bus word at the even offset) reads it.
TEST(LinBbtScheme, SixteenBitTableSwapsOnlyTheHeader) {
    auto h = bbtv::Harness(kLinBbt, {{0, 999, 900}, {1000, 1023, 4}}, {}, kit::kBus16Device);
    h->PowerUp(BadBlocks{{1, 2, 3, 4, 13}});
    std::vector<u8> image(bbtv::kBlockBytes, 0x44);
    ImagePageInfo w = bbtv::WindowAt(image, 1000);
    const kit::PageData pd = h->Page(1000, 0, w);
    ASSERT_TRUE(pd.data[0]);
    EXPECT_EQ(*pd.data[0], ExpectedTable({1, 2, 3, 4, 13}, true));
    EXPECT_EQ((*pd.data[0])[0], 0x03);  // blocks 0-3
    EXPECT_EQ((*pd.data[0])[1], 0xFC);  // blocks 4-7
    EXPECT_EQ((*pd.data[0])[3], 0xF3);  // blocks 12-15
    EXPECT_EQ(std::string(pd.data[0]->begin() + 512, pd.data[0]->begin() + 516), "bB0t");
    const u16* marks = h->Scheme().GetSpecialBBmark();
    EXPECT_EQ(marks[0], 1);
    EXPECT_EQ(marks[5], 1);
    EXPECT_EQ(marks[6], 15);
}

TEST(LinBbtScheme, Registration) {
    BadBlockMgr::BBQueryFn fn = nullptr;
    ASSERT_TRUE(BadBlockMgr::GetBBSchemeCallBack(kLinBbt, &fn));
    void* out = nullptr;
    ASSERT_TRUE(fn(BadBlockMgr::BB_QUERY_NAME, &out));
    EXPECT_STREQ(static_cast<const char*>(out), "Multi-Partition w NFC an BBT");
    ASSERT_TRUE(fn(BadBlockMgr::BB_QUERY_FILE, &out));
    EXPECT_STREQ(static_cast<const char*>(out), "BBMgr_NFC_GMPF_LinBBT");
    auto h = bbtv::Harness(kLinBbt, {{0, 999, 900}, {1000, 1023, 4}});
    const u16* marks = h->Scheme().GetSpecialBBmark();
    EXPECT_EQ(marks[0], 3);
    EXPECT_EQ(marks[53], 3);
    EXPECT_EQ(marks[54], 15);
}

}  // namespace
