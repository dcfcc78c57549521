// "MPF IECC": QMP partitions without a table, the device's on-chip ECC from a block
// set by option on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "kit/BbtJob.h"
#include "kit/TestSupport.h"

namespace {

using kit::BadBlocks;

constexpr u32 kIecc = 0x101;
constexpr u32 kSpareEccAt = 2048 + 32;  // where the chip model puts its parity

TEST(InternalEcc, OnChipEccFromTheStartBlockOn) {
    struct Case {
        const char* what;
        bool set;
        u32 start;
        std::vector<std::pair<int, u32>> answers;  // block, socket mask
    };
    const Case cases[] = {
        {"option absent", false, 0, {{0, 0xF}, {1023, 0xF}}},
        {"start 0", true, 0, {{0, 0xF}, {512, 0xF}}},
        {"start 100", true, 100, {{0, 0}, {99, 0}, {100, 0xF}, {1023, 0xF}}},
        {"start beyond the device", true, 5000, {{0, 0}, {1023, 0}}},
    };
    for (const Case& c : cases) {
        std::vector<std::pair<std::string, u32>> options;
        if (c.set) options.emplace_back("Internal ECC Starting Block #", c.start);
        auto h = bbtv::Harness(kIecc, {{0, 1023, 1000}}, options);
        for (auto [block, mask] : c.answers)
            EXPECT_EQ(h->Scheme().QueryExpOnChipECCState(block), mask) << c.what << " " << block;
        const std::string tail = "  Int. ECC Block# :" + std::to_string(c.start) + " dbg:1";
        const auto& log = h->Host().EventLog();
        EXPECT_TRUE(std::any_of(log.begin(), log.end(), [&](const std::string& l) {
            return l.rfind("BBMgr_MPF_IECC was built on ", 0) == 0 && l.size() > tail.size() &&
                   l.compare(l.size() - tail.size(), tail.size(), tail) == 0;
        })) << c.what;
    }
}

// The table-style scan reads no page: a table on the device is ignored and the bad
// blocks are those of the device marks; nothing is programmed ahead.
TEST(InternalEcc, NoTableReadOrWritten) {
    std::vector<u8> page(bbtv::kPage, 0xFF);
    std::memcpy(&page[512], "Bbt0\x01\xFF", 6);
    page[9 / 4] &= 0xF3;  // the table would name block 9 bad
    bbtv::Devices dev;
    for (u32 b = 1020; b < 1024; ++b) dev[0][b * 64] = page;
    auto h = bbtv::Harness(kIecc, {{0, 99, 90}, {100, 1023, 900}});
    const kit::PowerUpResult up =
        h->PowerUp(BadBlocks{{5, 1023}}, bbtv::ReaderOf(dev), bbtv::kDetectTableThenMarks);
    EXPECT_FALSE(up.schemeFilledInfo);
    EXPECT_EQ(h->Scheme().GetNumBlocksPreProg(), 0);
    const auto map = h->Translations();
    EXPECT_EQ(map[0][5], 6u);
    EXPECT_EQ(map[0][9], 10u);
    EXPECT_EQ(map[0][1023], 0xFFFFFFFFu) << "skipped past the device: no block";
    EXPECT_EQ(map[1][1023], 1023u);
    std::vector<u8> image = kit::PatternImage(h->Geometry(), 1024);
    ImagePageInfo w = h->WindowOver(image);
    const kit::PageData pd = h->Page(1022, 0, w);
    ASSERT_TRUE(pd.data[0]);
    EXPECT_EQ(*pd.data[0], std::vector<u8>(image.begin() + 1022 * bbtv::kBlockBytes,
                                           image.begin() + 1022 * bbtv::kBlockBytes + bbtv::kPage))
        << "the image's page, no table";
}

// Chips whose on-die ECC writes its own parity into the spare: verify passes when the
// scheme names every block for the on-chip ECC (the spare is left out), and fails
// when it names none (the spare is compared).
TEST(InternalEccJob, VerifyLeavesTheSpareOutOfTheOnChipEccBlocks) {
    struct Case {
        u32 start;
        bool verifies;
    };
    for (const Case& c : {Case{0, true}, Case{32, false}}) {
        SCOPED_TRACE(c.start);
        bbtv::Job job(32, kIecc, {{0, 31, 28}}, {"", "badblocks=5", "", ""},
                      {{"Internal ECC Starting Block #", c.start}});
        for (unsigned s = 0; s < MAX_SOCKET_NUM; ++s) job.rig->Chip(s).SetOnDieEcc(true);
        ASSERT_TRUE(job.rig->InitAndPowerUp());
        ASSERT_EQ(job.Program(), ALG_OK);
        EXPECT_EQ(job.Verify() == ALG_OK, c.verifies);
        const std::vector<u8> got = job.Page(1, 6, 3);
        const std::vector<u8> want = job.ImagePage(5, 3);
        EXPECT_TRUE(std::equal(got.begin(), got.begin() + 2048, want.begin()))
            << "main area of logical 5 in device block 6";
        EXPECT_NE(std::vector<u8>(got.begin() + kSpareEccAt, got.begin() + kSpareEccAt + 16),
                  std::vector<u8>(want.begin() + kSpareEccAt, want.begin() + kSpareEccAt + 16))
            << "the chip's parity in the spare";
        EXPECT_EQ(job.Misuse(), "");
    }
}

}  // namespace
