// The bad-block part of power-up run again on powered devices: a fresh scan handed to
// the scheme in the power-up's order, then the device erased (bad blocks left alone on
// their sockets) and reset; a scheme that refuses the new scan stops it before the erase.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "kit/KitSchemes.h"
#include "kit/NandRig.h"
#include "nand/stdnand.h"

namespace {

kit::RigOptions KitRig(std::array<std::string, 4> faults) {
    kit::RigOptions o;
    o.faults = std::move(faults);
    o.options = {{"Bad block handling type", kit::kKitSchemeId}};
    return o;
}

struct Calls {
    std::vector<std::string> order;  // "bad <mask> <block>", "read notify"
    int readNotifyAnswer = 0;
};

kit::KitAnswers Recording(Calls& calls) {
    kit::KitAnswers a;
    a.reportBadBlock = [&calls](BadBlockMgr& s, u16 mask, u32 block) {
        calls.order.push_back("bad " + std::to_string(mask) + " " + std::to_string(block));
        return s.BadBlockMgr::ReportBadBlock(mask, block);
    };
    a.badBlocksReadNotify = [&calls](BadBlockMgr& s) {
        calls.order.push_back("read notify");
        const int base = s.BadBlockMgr::BadBlocksReadNotify();
        return calls.readNotifyAnswer != 0 ? calls.readNotifyAnswer : base;
    };
    return a;
}

std::vector<u32> Erases(kit::NandRig& rig, unsigned socket) {
    return rig.Chip(socket).Stats().erasesPerBlock;
}

// A block marked bad on socket 0 after power-up reaches the scheme with the old ones,
// in ascending block order, on lists emptied first; the summary lines follow; then
// every block is erased except on the sockets where it is bad.
TEST(SetBadBlockMarks, RescansReportsThenErasesAroundTheBadBlocks) {
    Calls calls;
    kit::KitAnswersForNext(Recording(calls));
    kit::NandRig rig(KitRig({"", "", "badblocks=5", ""}));
    StdNand& alg = rig.Load();
    ASSERT_TRUE(rig.InitAndPowerUp());
    rig.Chip(0).MarkFactoryBad(0, 9);
    calls.order.clear();
    const std::size_t linesBefore = rig.LogLines("Skt").size();
    std::array<std::vector<u32>, MAX_SOCKET_NUM> before;
    for (unsigned s = 0; s < MAX_SOCKET_NUM; ++s) before[s] = Erases(rig, s);

    ASSERT_TRUE(rig.Try([&] { alg.SetBadBlockMarks(); }));
    EXPECT_TRUE(rig.Host().ErrorReports().empty());
    EXPECT_EQ(calls.order, (std::vector<std::string>{"bad 4 5", "bad 1 9", "read notify"}));
    EXPECT_EQ(alg.m_bb_mgr_p->m_BadBlocksListed[0], 1u);
    EXPECT_EQ(alg.m_bb_mgr_p->m_BadBlocksListed[2], 1u);
    const std::vector<std::string> lines = rig.LogLines("Skt");
    ASSERT_GE(lines.size(), linesBefore);
    EXPECT_EQ(std::vector<std::string>(lines.begin() + linesBefore, lines.end()),
              (std::vector<std::string>{"Skt4 bad blocks= < 1> 9,", "Skt3 bad blocks= < 0>",
                                        "Skt2 bad blocks= < 1> 5,", "Skt1 bad blocks= < 0>"}));
    EXPECT_EQ(alg.m_PrimaryBadBlockInfo_p[9], 0x01);
    EXPECT_EQ(alg.m_PrimaryBadBlockInfo_p[5], 0x04);

    for (unsigned s = 0; s < MAX_SOCKET_NUM; ++s) {
        const std::vector<u32> after = Erases(rig, s);
        for (u32 b = 0; b < alg.m_DevBlocks; ++b) {
            const bool bad = (s == 0 && b == 9) || (s == 2 && b == 5);
            ASSERT_EQ(after[b] - before[s][b], bad ? 0u : 1u) << "socket " << s << " block " << b;
        }
    }
    EXPECT_TRUE(rig.Chip(0).IsFactoryBad(0, 9));
    EXPECT_TRUE(rig.Chip(2).IsFactoryBad(0, 5));
}

// A scheme that refuses the fresh scan gets the power-up's report, and nothing is erased.
TEST(SetBadBlockMarks, RefusedScanStopsBeforeTheErase) {
    Calls calls;
    kit::KitAnswersForNext(Recording(calls));
    kit::NandRig rig(KitRig({"", "", "", ""}));
    StdNand& alg = rig.Load();
    ASSERT_TRUE(rig.InitAndPowerUp());
    calls.readNotifyAnswer = 1;
    const std::vector<u32> before = Erases(rig, 1);

    EXPECT_FALSE(rig.Try([&] { alg.SetBadBlockMarks(); }));
    ASSERT_EQ(rig.Host().ErrorReports().size(), 1u);
    EXPECT_EQ(rig.Host().ErrorReports()[0].code, 553u);
    EXPECT_EQ(rig.Host().ErrorReports()[0].text,
              "unexpected number or position of bad blocks see eventlog");
    EXPECT_EQ(Erases(rig, 1), before);
}

}  // namespace
