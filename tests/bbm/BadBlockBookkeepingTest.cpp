// The base bad-block bookkeeping through a whole power-up: lists and counts, the
// checks of BadBlocksReadNotify with their messages and socket failures, and the
// per-socket lines of PostBadBlockInfo.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <string>

#include "bbm/BadBlockMgr.h"
#include "kit/KitSchemes.h"
#include "kit/SchemeHarness.h"
#include "kit/TestSupport.h"

namespace {

using kit::BadBlocks;
using sim::host::SocketFailPolicy;

// Returns the blocks first to first + count - 1 in ascending order, so Range(100, 22) is 100 to
// 121; a count of 0 gives an empty list.
std::vector<u32> Range(u32 first, u32 count) {
    std::vector<u32> v(count);
    std::iota(v.begin(), v.end(), first);
    return v;
}

// Compares whole lines, so a message with any extra text around it does not match. Neither the
// position nor the number of matches is checked; callers that care also count the socket failures.
bool Logged(const sim::host::SimHost& host, const std::string& line) {
    return std::find(host.EventLog().begin(), host.EventLog().end(), line) != host.EventLog().end();
}

// The kit scheme keeps the base checks of BadBlocksReadNotify.
struct KitPowerUp : ::testing::Test {
    kit::SchemeHarness h{kit::kThisDevice, kit::kKitSchemeId};
    void SetUp() override {
        h.Build();
        h.Initialize();
    }
};

// Bad blocks are given per socket index, and index 0 is reported as Skt4, index 3 as Skt1. Index 1
// has a single bad block, so its list has to come through the overflow of index 0 unchanged.
TEST_F(KitPowerUp, TooManyBadBlocksAreCountedButNotListedAndFailTheSocket) {
    // 22 bad blocks on socket index 0 with 20 allowed: found 22, listed 21, then cut.
    const kit::PowerUpResult r = h.PowerUp(BadBlocks{Range(100, 22), {5}, {}, {}});
    BadBlockMgr& s = h.Scheme();
    EXPECT_EQ(s.m_BadBlocksFound[0], 22u);
    EXPECT_EQ(s.m_BadBlocksListed[0], 20u);
    // Entry 20 lies just past the listed count of 20: the cut lowers the count but leaves the
    // entry in the array. The blocks start at 100, so the 21st is 100 + 20 = 120.
    EXPECT_EQ(s.m_pBadBlockList[0][20].Block, 120u) << "the 21st is listed, the 22nd is not";
    EXPECT_EQ(s.m_BadBlocksListed[1], 1u);
    EXPECT_TRUE(Logged(h.Host(), "To many bad blocks on Skt4, need:22 blocks"));
    ASSERT_EQ(h.Host().SocketFailures().size(), 1u);
    const auto& f = h.Host().SocketFailures()[0];
    EXPECT_EQ(f.op, AlgorithmTypes::DEV_OP_READ);  // 6
    EXPECT_EQ(f.socketMask, 1u);
    EXPECT_EQ(f.address, 0u);
    EXPECT_EQ(f.expected, 1u);
    EXPECT_EQ(r.readNotify, 0) << "three sockets are left";
}

// One power-up with its expected outcome. The four lists in bad go by socket index, and bit n of
// failedMask stands for index n, so a failure on index 2 (Skt2) is 0x4.
struct RejectCase {
    const char* what;
    BadBlocks bad;
    u32 reqGoodStart, reqGoodCount;  // count 0: option not set
    std::vector<std::string> messages;
    u32 failedMask;
};

class BaseChecks : public ::testing::TestWithParam<RejectCase> {};

TEST_P(BaseChecks, PostAndFailOnlyTheSocketsConcerned) {
    const RejectCase& c = GetParam();
    kit::SchemeHarness h(kit::kThisDevice, kit::kKitSchemeId);
    // With a count of 0 neither option is set, so the block0 case runs without any required good
    // area.
    if (c.reqGoodCount != 0) {
        h.Host().SetOption("Required good block area: Start block", c.reqGoodStart);
        h.Host().SetOption("Required good block area: Number of blocks", c.reqGoodCount);
    }
    h.Build();
    h.Initialize();
    const kit::PowerUpResult r = h.PowerUp(c.bad);
    EXPECT_EQ(r.readNotify, 0);
    for (const std::string& m : c.messages) EXPECT_TRUE(Logged(h.Host(), m)) << m;
    u32 failed = 0;
    // The OR shows which sockets failed but would hide a socket failed twice. Comparing the number
    // of failures with the number of messages closes that gap.
    for (const auto& f : h.Host().SocketFailures()) failed |= f.socketMask;
    EXPECT_EQ(failed, c.failedMask);
    EXPECT_EQ(h.Host().SocketFailures().size(), c.messages.size());
}

// The area in these cases is 10 to 14, start 10 and count 5. Block 14 fails as its last block and
// block 10 as its first, while 9 and 15 lie just outside and pass. In block0_before_area, block 12
// is reported first and is inside the area, yet the single message is the one for block 0. The
// names become part of the test names, so they must be unique and use only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Registry, BaseChecks,
    ::testing::Values(
        RejectCase{"block0", {{}, {}, {0, 9}, {}}, 0, 0, {"Block 0 is bad on Skt2"}, 0x4},
        RejectCase{"required_good_inside",
                   {{}, {14}, {}, {}},
                   10,
                   5,
                   {"Bad block in Required good block area on Skt3"},
                   0x2},
        RejectCase{"required_good_edges",
                   {{9, 15}, {}, {}, {10}},
                   10,
                   5,
                   {"Bad block in Required good block area on Skt1"},
                   0x8},
        RejectCase{
            "block0_before_area", {{}, {}, {}, {12, 0}}, 10, 5, {"Block 0 is bad on Skt1"}, 0x8},
        RejectCase{"accepted", {{1, 2, 3}, {1023}, {}, {500}}, 10, 5, {}, 0x0}),
    [](const auto& info) { return std::string(info.param.what); });

TEST(BaseChecks, NoSocketLeftRejectsThePowerUp) {
    sim::host::HostConfig config;
    // Only socket index 1 has a bad block 0. Under this policy that one failure is enough for a
    // nonzero result, whereas the cases above lose a socket and still get 0.
    config.failPolicy = SocketFailPolicy::Stop;
    kit::SchemeHarness h(kit::kThisDevice, kit::kKitSchemeId, config);
    h.Build();
    h.Initialize();
    EXPECT_NE(h.PowerUp(BadBlocks{{}, {0}, {}, {}}).readNotify, 0);
}

// Scheme 0 gets 30 bad blocks on one socket and a bad block 0 on two, both of which fail a socket
// under the kit scheme. The blocks are still counted.
TEST(BaseChecks, NoneAcceptsEveryBadBlock) {
    kit::SchemeHarness h(kit::kThisDevice, 0);
    h.Build();
    h.Initialize();
    const kit::PowerUpResult r = h.PowerUp(BadBlocks{Range(0, 30), {0}, {1023}, {}});
    EXPECT_EQ(r.readNotify, 0);
    EXPECT_TRUE(h.Host().SocketFailures().empty());
    EXPECT_EQ(h.Scheme().m_BadBlocksFound[0], 30u);
}

TEST(BaseChecks, ListsAreEmptiedForEveryNewSetOfDevices) {
    kit::SchemeHarness h(kit::kThisDevice, kit::kKitSchemeId);
    h.Build();
    h.Initialize();
    h.PowerUp(BadBlocks{{4, 8}, {}, {}, {}});
    // The second power-up runs on the same scheme without another Build or Initialize, so the
    // counts of index 0 can only drop from 2 to 0 if the power-up itself resets them.
    h.PowerUp(BadBlocks{{}, {6}, {}, {}});
    EXPECT_EQ(h.Scheme().m_BadBlocksListed[0], 0u);
    EXPECT_EQ(h.Scheme().m_BadBlocksFound[0], 0u);
    EXPECT_EQ(h.Scheme().m_BadBlocksListed[1], 1u);
    u32* table = nullptr;
    ASSERT_EQ(h.Scheme().GetBadBlockTable(1, &table), 1u);
    EXPECT_EQ(table[0], 6u);
    // The entry after the last listed block reads 0, so the returned count, not the table's
    // contents, tells where the list ends: 0 is also a valid block number.
    EXPECT_EQ(table[1], 0u);
}

TEST(BaseChecks, NotInitializedIsAnAssertion) {
    kit::SchemeHarness h(kit::kThisDevice, kit::kKitSchemeId);
    BadBlockMgr& s = h.Build();
    // Initialize is left out on purpose. Each call is caught separately, so both entry points must
    // raise the error themselves.
    for (const auto& call : std::vector<std::function<void()>>{[&] { s.NewDevicesNotify(); },
                                                               [&] { s.ReportBadBlock(1, 3); }}) {
        const auto e = kit::CatchHostError(call);
        ASSERT_TRUE(e);
        EXPECT_EQ(e->code, 32u);
        EXPECT_EQ(e->text, "not intialized");
    }
}

TEST(BaseChecks, GetBadBlockTableChecksItsArguments) {
    kit::SchemeHarness h(kit::kThisDevice, kit::kKitSchemeId);
    h.Build();
    h.Initialize();
    u32* table = nullptr;
    auto e = kit::CatchHostError([&] { h.Scheme().GetBadBlockTable(0, nullptr); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->text, "assert failed: pBBTable != NULL");
    // Four sockets have indices 0 to 3, so 4 is the first one refused. The expected text quotes
    // the failed condition, so renaming the parameter or the constant changes it.
    e = kit::CatchHostError([&] { h.Scheme().GetBadBlockTable(4, &table); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->text, "assert failed: nDUT < MAX_SOCKET_NUM");
}

// ---- PostBadBlockInfo ----

TEST(PostBadBlockInfo, ShortLinesForActiveAndInactiveSockets) {
    sim::host::HostConfig config;
    // 0xB is binary 1011: indices 0, 1 and 3 take part.
    config.jobSockets = 0xB;  // socket index 2 is not in the job
    kit::SchemeHarness h(kit::kThisDevice, kit::kKitSchemeId, config);
    h.Build();
    h.Initialize();
    h.PowerUp(BadBlocks{{3, 77}, {}, {}, {5}});
    // The power-up ends by posting one line per socket in index order, so the last four entries
    // run from Skt4 down to Skt1.
    const std::vector<std::string> lines(h.Host().EventLog().end() - 4, h.Host().EventLog().end());
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "Skt4 bad blocks= < 2> 3, 77,",
                         "Skt3 bad blocks= < 0>",
                         "Skt2 bad blocks= <disabled> ",
                         "Skt1 bad blocks= < 1> 5,",
                     }));
    EXPECT_EQ(h.Scheme().m_PostCount, 1u);
}

TEST(PostBadBlockInfo, LongListsAreSplitAfterCommas) {
    kit::SchemeHarness h(kit::kThisDevice, kit::kKitSchemeId);
    h.Build();
    h.Initialize();
    std::vector<u32> bad = Range(990, 24);
    const size_t before = h.Host().EventLog().size();
    // The scheme is driven directly instead of through PowerUp, so the list is posted with all 21
    // entries, before any cut to the 20 allowed. The 0x1 passed to ReportBadBlock is a socket mask
    // and selects index 0.
    h.Scheme().NewDevicesNotify();
    for (u32 b : bad) h.Scheme().ReportBadBlock(0x1, b);
    h.Scheme().PostBadBlockInfo();
    std::vector<std::string> lines(h.Host().EventLog().begin() + static_cast<long>(before),
                                   h.Host().EventLog().end());
    std::string expected = "Skt4 bad blocks= <24> found(only 21 listed)";
    // Of the blocks 990 to 1013 the first 21 are listed, 990 to 1010. The whole text is 43 + 10 *
    // 5 + 11 * 6 = 159 characters, so at most 85 per line forces a split.
    for (u32 k = 0; k < 21; ++k) expected += " " + std::to_string(bad[k]) + ",";
    // The first socket's text, rejoined, is the whole line; every piece ends at a comma.
    std::string joined;
    size_t i = 0;
    for (; i < lines.size() && joined.size() < expected.size(); ++i) {
        EXPECT_LE(lines[i].size(), 85u);
        EXPECT_EQ(lines[i].back(), ',');
        joined += lines[i];
    }
    EXPECT_EQ(joined, expected);
    // i now stands at the first line not used for the rejoined text; exactly the three empty
    // sockets must follow.
    EXPECT_EQ(std::vector<std::string>(lines.begin() + static_cast<long>(i), lines.end()),
              (std::vector<std::string>{"Skt3 bad blocks= < 0>", "Skt2 bad blocks= < 0>",
                                        "Skt1 bad blocks= < 0>"}));
}

}  // namespace
