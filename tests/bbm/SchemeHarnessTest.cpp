// The scheme harness makes a power-up's calls in the NAND algorithm's order and hands
// the scheme's own scan styles the pages the test supplies.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit/KitSchemes.h"
#include "kit/SchemeHarness.h"

namespace {

TEST(SchemeHarness, TableStylePowerUpInOrder) {
    std::vector<std::string> calls;
    kit::KitAnswers a;
    a.queryStyle = BadBlockMgr::BBMARK_TABLE;
    a.tableNumPages = [] { return 2; };
    a.tableQueryPage = [](int n, int& block, int& page) {
        block = 1023;
        page = n;
        return 1;
    };
    a.tableAnalyze = [&](int n, u16** data) {
        std::string words;
        for (int s = 0; s < 4; ++s) words += " " + std::to_string(data[s][0]);
        calls.push_back("table " + std::to_string(n) + words);
        return 1;
    };
    a.getBadBlockInfo = [&](BadBlockMgr&, u8* info) {
        calls.push_back("info");
        info[7] = 0x3;
        return 1;
    };
    kit::MarkBadAnswer mark;
    mark.result = 0;
    mark.lists[2] = {9};
    mark.markPage = {0x00, 0x00};
    a.blocksToMarkBad = mark;
    a.reportBadBlock = [&](BadBlockMgr& s, u16 mask, u32 block) {
        calls.push_back("report " + std::to_string(mask) + "/" + std::to_string(block));
        return s.BadBlockMgr::ReportBadBlock(mask, block);
    };
    a.reportBackBadBlock = [&](BadBlockMgr&, u8* info) {
        calls.push_back("back " + std::to_string(info[7]) + " " + std::to_string(info[9]));
        return 0;
    };
    a.badBlocksReadNotify = [&](BadBlockMgr& s) {
        calls.push_back("notify");
        return s.BadBlockMgr::BadBlocksReadNotify();
    };
    kit::KitAnswersForNext(std::move(a));

    kit::SchemeHarness h(kit::kThisDevice, kit::kKitSchemeId);
    h.Build();
    h.Initialize();
    // Page n of block 1023 starts with 0x10 * (n + 1) + socket on each socket.
    const kit::PageReader pages = [](u32 socket, u32 block, u32 page) {
        EXPECT_EQ(block, 1023u);
        return std::vector<u8>{static_cast<u8>(0x10 * (page + 1) + socket)};
    };
    // The factory marks (block 5) are not used: the scheme filled the array itself.
    const kit::PowerUpResult r = h.PowerUp(kit::BadBlocks{{5}}, pages, 1);
    EXPECT_TRUE(r.schemeFilledInfo);
    EXPECT_EQ(r.blocksToMarkBad, 0);
    EXPECT_EQ(r.newBadBlocks[2], std::vector<u32>{9});
    EXPECT_EQ(r.markPage[0], 0x00);
    EXPECT_EQ(r.markPage[2], 0xFF);
    EXPECT_EQ(calls, (std::vector<std::string>{
                         "table 0 65296 65297 65298 65299",  // 0xFF10 + socket
                         "table 1 65312 65313 65314 65315",
                         "info",
                         "report 3/7",
                         "report 4/9",
                         "back 3 4",
                         "notify",
                     }));
    EXPECT_EQ(h.Host().EventLog().back().substr(0, 17), "Skt1 bad blocks= ");
}

TEST(SchemeHarness, PageCheckStyleComparesUnderTheMask) {
    kit::KitAnswers a;
    a.queryStyle = BadBlockMgr::BBMARK_PAGECHECK;
    a.markNumPages = [](int block) { return block < 3 ? 1 : 0; };
    a.markQueryPage = [](int, int, int& page, u16* data, u16* mask) {
        page = 0;
        data[0] = 0x00FF;  // an erased first byte; the mask leaves the upper lines out
        mask[0] = 0xFF00;
        return 1;
    };
    std::vector<u8> found(3, 0);
    a.markAnalyze = [&](int block, int, u16* read) {
        found[block] = static_cast<u8>(read[0]);
        return u16{0};
    };
    a.getBadBlockInfo = [&](BadBlockMgr&, u8* info) {
        for (int b = 0; b < 3; ++b) info[b] = found[b];
        return 1;
    };
    kit::KitAnswersForNext(std::move(a));
    kit::SchemeHarness h(kit::kThisDevice, kit::kKitSchemeId);
    h.Build();
    h.Initialize();
    // Block 2 carries a non-erased first byte on sockets 1 and 3.
    const kit::PageReader pages = [](u32 socket, u32 block, u32) {
        const bool marked = block == 2 && (socket == 1 || socket == 3);
        return std::vector<u8>{static_cast<u8>(marked ? 0x00 : 0xFF)};
    };
    const kit::PowerUpResult r = h.PowerUp({}, pages, 1);
    EXPECT_EQ(r.info[0], 0);
    EXPECT_EQ(r.info[1], 0);
    EXPECT_EQ(r.info[2], 0xA);
}

}  // namespace
