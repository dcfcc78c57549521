/*
 * Exercises the simulated host's services one group at a time: options, error reports, sockets,
 * block enables, memory, image data, time, pins and supplies. The host works on a Board, and
 * socket failures and suspensions show up in the top four bits of that board's register A. Error
 * reports arrive as thrown HostError objects and are also kept in a list. The simulated clock and
 * the memory problem handler are shared by all hosts, so tests that use them reset or restore
 * them.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "sim/AddressMap.h"
#include "sim/SimClock.h"
#include "sim/host/SimHost.h"

using namespace sim::host;
using sim::board::Board;

namespace {

// The board has to be declared before the host: members are built in declaration order, and the
// host is constructed from the board. Each test gets a fresh pair.
class SimHostTest : public ::testing::Test {
  protected:
    Board board;
    SimHost host{board};
};

}  // namespace

TEST_F(SimHostTest, OptionsByNameAndTheQueriesMade) {
    host.SetOption("BB: max allowed", 20);
    host.SetStringOption("Some text", "abc");
    u32 value = 7;
    EXPECT_FALSE(host.SFValueGet("Unknown", &value));
    EXPECT_EQ(value, 7u) << "an unknown option leaves the value";
    EXPECT_TRUE(host.SFValueGet("BB: max allowed", &value));
    EXPECT_EQ(value, 20u);
    const char* text = nullptr;
    EXPECT_TRUE(host.SFStringGet("Some text", &text));
    EXPECT_STREQ(text, "abc");
    // Queries are logged in the order they were made, including the one that found nothing;
    // setting an option is not a query.
    EXPECT_EQ(host.OptionQueries(),
              (std::vector<std::string>{"Unknown", "BB: max allowed", "Some text"}));
}

TEST_F(SimHostTest, ErrorReportIsRecordedAndThrown) {
    try {
        host.HostErrorReport(553, 120, "stdnand", "Missing parameter: x");
        // HostErrorReport must not return to its caller, so getting here is itself a failure.
        FAIL() << "HostErrorReport returned";
    } catch (const HostError& e) {
        EXPECT_EQ(e.code, 553u);
        EXPECT_EQ(e.line, 120u);
        EXPECT_EQ(e.file, "stdnand");
        EXPECT_EQ(e.text, "Missing parameter: x");
    }
    EXPECT_THROW(host.HostErrorReport(33, 40, "FlashAlg", nullptr), HostError);
    ASSERT_EQ(host.ErrorReports().size(), 2u);
    // A null text is recorded as an empty string.
    EXPECT_EQ(host.ErrorReports()[1].text, "");
}

TEST_F(SimHostTest, FailedSocketLeavesTheJobAndRegisterA) {
    host.EventLogPost("first");
    EXPECT_EQ(host.EventLog(), std::vector<std::string>{"first"});

    // Mask 0x5 names internal sockets 0 and 2. Register A starts with its top four bits at 0xF, so
    // 0xA is left: sockets 1 and 3. The call returns true because the job can go on with them.
    EXPECT_TRUE(host.SocketFailSet(AlgorithmTypes::DEV_OP_PROGRAM, 0x5, 0x3001, 0));
    EXPECT_EQ(board.RegA() >> 12, 0xA);
    EXPECT_EQ(host.IsSocketActive(SimHost::UserSocket(0)), 0);
    EXPECT_EQ(host.IsSocketActive(SimHost::UserSocket(1)), 1);
    // A failed socket is not brought back by a resume.
    host.SocketStateSet(1, SimHost::UserSocket(0));
    EXPECT_EQ(board.RegA() >> 12, 0xA);
    // 0xA takes out the last two sockets. This failure is recorded as well, which makes two
    // entries.
    EXPECT_FALSE(host.SocketFailSet(AlgorithmTypes::DEV_OP_VERIFY, 0xA, 0, 0)) << "no socket left";
    ASSERT_EQ(host.SocketFailures().size(), 2u);
    EXPECT_EQ(host.SocketFailures()[0].address, 0x3001u);

    Board b2;
    HostConfig stop;
    stop.failPolicy = SocketFailPolicy::Stop;
    SimHost stopping(b2, stop);
    // Under the Stop policy the first failure already returns false, although three sockets remain
    // (0xE).
    EXPECT_FALSE(stopping.SocketFailSet(AlgorithmTypes::DEV_OP_ERASE, 0x1, 0, 0));
    EXPECT_EQ(b2.RegA() >> 12, 0xE);
}

TEST_F(SimHostTest, SuspendAndResumeByUserSocketNumber) {
    // State 4 suspends and state 1 resumes. User numbers count against the internal ones: user 1
    // is bit 3, so 0xF becomes 0x7; user 4 is bit 0, so 0x7 becomes 0x6; resuming user 1 then
    // gives 0xE.
    host.SocketStateSet(4, 1);  // user socket 1 = internal socket 3
    EXPECT_EQ(board.RegA() >> 12, 0x7);
    EXPECT_EQ(host.IsSocketActive(1), 1) << "suspended, still in the job";
    host.SocketStateSet(4, 4);
    EXPECT_EQ(board.RegA() >> 12, 0x6);
    host.SocketStateSet(1, 1);
    EXPECT_EQ(board.RegA() >> 12, 0xE);
    EXPECT_EQ(board.RegA() & 0x0FFF, 0);
    // Three calls are counted as bad: socket 0, the state 2 on a valid socket, and socket 5. User
    // sockets run from 1 to 4.
    host.SocketStateSet(4, 0);
    host.SocketStateSet(2, 1);
    EXPECT_EQ(host.IsSocketActive(5), 0);
    EXPECT_EQ(host.BadSocketIds(), 3u);
}

TEST_F(SimHostTest, BlockEnablesTakeEffectAtOnceAndCommitsAreCounted) {
    EXPECT_TRUE(host.BlockEnableGet(0, 5));
    EXPECT_TRUE(host.BlockEnableGet(1, 5));
    host.SetBlockEnable(0, 7, false);
    EXPECT_FALSE(host.BlockEnableGet(0, 7));
    host.BlockEnableSet(1, 5, false);
    EXPECT_FALSE(host.BlockEnableGet(1, 5));
    EXPECT_TRUE(host.BlockEnableGet(0, 5)) << "the two kinds are separate";
    EXPECT_TRUE(host.BlockEnableCommit());
    host.BlockEnableSet(1, 5, true);
    EXPECT_TRUE(host.BlockEnableGet(1, 5));
    EXPECT_EQ(host.BlockEnableCommits(), 1u);
    // SetBlockEnable is not logged, so the two entries come from the BlockEnableSet calls, one on
    // each side of the commit.
    ASSERT_EQ(host.BlockEnableLog().size(), 2u);
    EXPECT_EQ(host.BlockEnableLog()[0].commitsBefore, 0u);
    EXPECT_EQ(host.BlockEnableLog()[1].commitsBefore, 1u);
}

// What the module itself selected is told apart from the user's selection, by kind, and
// a withdrawn selection is no longer one.
TEST_F(SimHostTest, ModuleSelectionsAreListedByKindAndRange) {
    host.SetBlockEnable(1, 20, true);  // the user's: not the module's
    host.BlockEnableSet(1, 1023, true);
    host.BlockEnableSet(1, 12, true);
    host.BlockEnableSet(0, 13, true);
    host.BlockEnableSet(1, 14, true);
    host.BlockEnableSet(1, 14, false);
    // The range includes its start and excludes its end, so 1023 is listed for an end of 1024 but
    // not for 1023. The result is in ascending order although 1023 was selected first.
    EXPECT_EQ(host.ModuleSelectedBlocks(1, 10, 1024), (std::vector<u32>{12, 1023}));
    EXPECT_EQ(host.ModuleSelectedBlocks(1, 13, 1023), std::vector<u32>{});
    EXPECT_EQ(host.ModuleSelectedBlocks(0, 0, 1024), std::vector<u32>{13});
}

// A shared image is served as it stands, without a copy of its own.
TEST_F(SimHostTest, ASharedImageIsServedInPlace) {
    std::vector<u8> image(4096, 0x22);
    host.ShareImage(image);
    EXPECT_EQ(host.Image().data(), image.data());
    EXPECT_STREQ(host.InfoStringGet(kInfoImageSize), "4096");
    // Changed after sharing; the read below spans the boundary and must see one old and one new
    // byte.
    image[4000] = 0x33;
    u8 buf[2];
    EXPECT_EQ(host.ImageBufGet(3999, buf, 2), 2u);
    EXPECT_EQ(buf[0], 0x22);
    EXPECT_EQ(buf[1], 0x33);
}

TEST(SimHostMemory, FilledTrackedAndCanBeRefused) {
    // A seeded bad free below: this test reads the problems itself.
    auto previous = SimHost::SetProblemHandler([](const std::string&) {});
    {
        // The host is destroyed inside this block, while the silent handler is still installed, so
        // what it reports at its end goes there.
        Board b;
        SimHost host(b);
        auto* p = static_cast<u8*>(host.HostMalloc(16));
        ASSERT_NE(p, nullptr);
        for (int i = 0; i < 16; ++i) EXPECT_EQ(p[i], 0xA5);
        // Lets one more allocation succeed and refuses the one after it; then allocation works
        // again. That leaves p, q and r outstanding.
        host.FailMallocAfter(1);
        void* q = host.HostMalloc(4);
        EXPECT_NE(q, nullptr);
        EXPECT_EQ(host.HostMalloc(4), nullptr);
        void* r = host.HostMalloc(4);
        EXPECT_NE(r, nullptr) << "the refusal is once";
        EXPECT_EQ(host.OutstandingAllocations(), 3u);
        EXPECT_NE(host.MemoryProblems().find("3 host allocation(s) not freed"), std::string::npos);
        host.HostFree(p);
        host.HostFree(q);
        host.HostFree(r);
        // Freeing null is accepted and does not count as a problem.
        host.HostFree(nullptr);
        EXPECT_EQ(host.MemoryProblems(), "");
        int local = 0;
        // This address never came from HostMalloc, so it is counted as a bad free.
        host.HostFree(&local);
        EXPECT_EQ(host.BadFrees(), 1u);
        EXPECT_NE(host.MemoryProblems().find("freed twice"), std::string::npos);
    }
    SimHost::SetProblemHandler(previous);
}

TEST(SimHostEnd, LeakAtTheEndGoesToTheProblemHandler) {
    std::string seen;
    auto previous = SimHost::SetProblemHandler([&](const std::string& p) { seen = p; });
    {
        Board b;
        SimHost h(b);
        // The result is dropped to leave 10 bytes unfreed; the report comes when the host is
        // destroyed at the end of the block.
        h.HostMalloc(10);
    }
    EXPECT_EQ(seen, "1 host allocation(s) not freed (10 bytes)");
    // The handler refers to the local string, so it must be replaced before this test returns.
    SimHost::SetProblemHandler(previous);
}

TEST_F(SimHostTest, InfoStringsWorkSpaceAndJob) {
    EXPECT_STREQ(host.InfoStringGet(kInfoImageSize), "0");
    host.SetImage(std::vector<u8>(135168, 0x11));
    EXPECT_STREQ(host.InfoStringGet(kInfoImageSize), "135168");
    host.SetInfoString(kInfoImageName, "image.bin");
    EXPECT_STREQ(host.InfoStringGet(kInfoImageName), "image.bin");
    void* area = nullptr;
    EXPECT_EQ(host.WorkSpaceGet(&area), 0x40000u);
    EXPECT_NE(area, nullptr);
    EXPECT_EQ(host.JobTypeGet(), 1);
    EXPECT_EQ(*host.CurOperationGet(), CUR_OP_NONE);
    host.SetCurOperation(CUR_OP_PROGRAM_VERIFY);
    EXPECT_EQ(*host.CurOperationGet(), 10);
    u8 buf[8];
    // The image ends at 135168, so a request for 8 bytes at 135164 is cut to the 4 that exist.
    EXPECT_EQ(host.ImageBufGet(135164, buf, 8), 4u);
    EXPECT_EQ(buf[3], 0x11);
}

TEST_F(SimHostTest, ScheduledStopAndDelaysOnSimulatedTime) {
    // Two polls still answer 0, and from the third on the stop stays raised until it is cancelled.
    host.ScheduleStop(2);
    EXPECT_EQ(host.SysEvtChk(), 0);
    EXPECT_EQ(host.SysEvtChk(), 0);
    EXPECT_EQ(host.SysEvtChk(), 1);
    EXPECT_EQ(host.SysEvtChk(), 1);
    host.CancelStop();
    EXPECT_EQ(host.SysEvtChk(), 0);

    // The clock is shared between tests, so it is reset before the sum 7 + 3000 = 3007 us is
    // checked.
    sim::SimClock::Reset();
    host.DelayUs(7);
    host.DelayMs(3);
    EXPECT_EQ(sim::SimClock::NowUs(), 3007u);
}

TEST_F(SimHostTest, PinsAndSuppliesReachTheListeners) {
    std::vector<std::pair<u32, u32>> pins;
    std::vector<std::pair<unsigned, u16>> supplies;
    host.OnPin([&](u32 pin, u32 level) { pins.emplace_back(pin, level); });
    host.OnSupply([&](unsigned n, u16 v) { supplies.emplace_back(n, v); });
    host.PinStateSet(8, 1, 0, 0);
    host.PinStateSet(8, 0, 0, 0);
    EXPECT_EQ(host.PinLevel(8), 0);
    // A pin that was never set reads as -1, which tells it apart from a low pin.
    EXPECT_EQ(host.PinLevel(12), -1);
    // Configuring a pin also sets its level, and the pin listener hears of it as {12, 1}.
    host.PinConfigure(12, 4, 1);
    EXPECT_EQ(host.PinMode(12), 4);
    EXPECT_EQ(host.PinLevel(12), 1);
    // The last argument 0 holds the voltage back. The next call with 1 applies it too, so the
    // listener sees supply 0 at 180 before supply 1 at 800; it gets zero-based numbers.
    host.Supply1Set(180, 0);
    EXPECT_TRUE(supplies.empty()) << "pending until applied";
    host.Supply2Set(800, 1);
    host.Supply3Set(175, 1);
    EXPECT_TRUE(host.Powered());
    EXPECT_EQ(pins, (std::vector<std::pair<u32, u32>>{{8, 1}, {8, 0}, {12, 1}}));
    EXPECT_EQ(supplies, (std::vector<std::pair<unsigned, u16>>{{0, 180}, {1, 800}, {2, 175}}));
    host.Supply1Set(0, 1);
    host.Supply2Set(0, 1);
    host.Supply3Set(0, 1);
    EXPECT_FALSE(host.Powered());
}

TEST_F(SimHostTest, RegisterIdsFollowTheAddressMap) {
    namespace addr = sim::addr;
    struct Case {
        u32 id, address;
    };
    // Neighbouring IDs in a group are 2 bytes apart: ID 3 lies three steps after ID 0, hence + 6,
    // and so does 16 after 13.
    const Case cases[] = {
        {0, addr::kSktAddr0},   {3, addr::kSktAddr0 + 6},   {4, addr::kNandCtrl},
        {5, addr::kRegB},       {6, addr::kRegA},           {7, addr::kAddrSource},
        {8, addr::kOscCtrl},    {9, addr::kReg9},           {12, addr::kFpgaVersion},
        {13, addr::kReadBack0}, {16, addr::kReadBack0 + 6}, {21, addr::kFreqReg},
        {26, addr::kNandMode}};
    for (const Case& c : cases) EXPECT_EQ(host.HwAddrGet(c.id), c.address) << "id " << c.id;
    EXPECT_EQ(host.GangSktBaseAddr(), addr::kGangPort);
    EXPECT_EQ(host.SingleSktBaseAddr(), addr::kSinglePort);
    EXPECT_EQ(host.CompareDataAddr(), addr::kCompareData);
    EXPECT_EQ(host.CompareMaskAddr(), addr::kCompareMask);
    EXPECT_EQ(host.UnknownHwIds(), 0u);
    // An unknown ID gives address 0 and is counted.
    EXPECT_EQ(host.HwAddrGet(99), 0u);
    EXPECT_EQ(host.UnknownHwIds(), 1u);
}
