#include <gtest/gtest.h>

#include "framework/LM_Phapi.h"
#include "sim/ose/OseSim.h"
#include "sim/AddressMap.h"
#include "sim/SimClock.h"
#include "sim/programmer/Programmer.h"

using sim::host::HostError;
using sim::programmer::Programmer;
using sim::programmer::ProgrammerConfig;
namespace addr = sim::addr;

namespace {

// A programmer whose host is registered with the platform layer directly, as the
// handshake does.
class LM_PhapiTest : public ::testing::Test {
  protected:
    explicit LM_PhapiTest(ProgrammerConfig config = {}) : prog(config) {}
    void SetUp() override {
        ose::sim::DebugOutputClear();
        LM_Phapi::LMRegisterAPI(&prog.Host());
    }
    Programmer prog;
    LM_Phapi& phapi = theLM_Phapi;
};

template <typename F>
HostError ReportOf(F&& f) {
    try {
        f();
    } catch (const HostError& e) {
        return e;
    }
    ADD_FAILURE() << "no error report";
    return HostError(0, 0, "", "");
}

}  // namespace

TEST_F(LM_PhapiTest, InitializeReadsTheBoard) {
    EXPECT_TRUE(LM_Phapi::m_initialized);
    EXPECT_EQ(phapi.m_BoardType, 1);
    EXPECT_EQ(phapi.m_DefaultWS, 3);
    EXPECT_EQ(phapi.m_RegA, addr::kRegA);
    EXPECT_EQ(phapi.m_ScopeReg, addr::kScopeReg);
    EXPECT_EQ(phapi.GangSktBaseAddrGet(), addr::kGangPort);
    EXPECT_EQ(phapi.SingleSktBaseAddrGet(), addr::kSinglePort);
    EXPECT_EQ(phapi.FPGAVerGet(), 0xF116);
    EXPECT_EQ(prog.Host().OptionQueries(), std::vector<std::string>{"Debug Messages in Eventlog"});
    EXPECT_EQ(prog.Board().StrayAccesses(), 0u) << prog.Board().LastStray();
}

TEST(LM_PhapiBoard, DetectionByChipSelect) {
    using sim::board::BoardType;
    {
        ProgrammerConfig c;
        c.board.type = BoardType::CS0;
        c.board.waitStates = 6;
        Programmer prog(c);
        LM_Phapi::LMRegisterAPI(&prog.Host());
        EXPECT_EQ(theLM_Phapi.m_BoardType, 2);
        EXPECT_EQ(theLM_Phapi.m_DefaultWS, 6);
        theLM_Phapi.SetFPGAAccessWS(9);
        EXPECT_EQ((prog.Board().OR(0) >> 4) & 0xF, 9u);
        theLM_Phapi.SetFPGAAccessWS(-1);
        EXPECT_EQ((prog.Board().OR(0) >> 4) & 0xF, 6u);
    }
    {
        ProgrammerConfig c;
        c.board.type = BoardType::Unknown;
        Programmer prog(c);
        HostError e = ReportOf([&] { LM_Phapi::LMRegisterAPI(&prog.Host()); });
        EXPECT_EQ(e.code, 37u);
        EXPECT_EQ(e.text, "unable to determine Controller Board type");
        EXPECT_EQ(e.file, "LM_Phapi.cpp");
        EXPECT_EQ(theLM_Phapi.m_BoardType, 0);
        e = ReportOf([&] { theLM_Phapi.SetFPGAAccessWS(3); });
        EXPECT_EQ(e.code, 37u);
        EXPECT_EQ(e.text, "unknown Controller Board type");
    }
}

TEST_F(LM_PhapiTest, WaitStatesGoIntoTheScyFieldOnly) {
    const std::uint32_t before = prog.Board().OR(3);
    HostError e = ReportOf([&] { phapi.SetFPGAAccessWS(16); });
    EXPECT_EQ(e.code, 39u);
    EXPECT_EQ(prog.Board().OR(3), before) << "a refused wait state writes nothing";
    phapi.SetFPGAAccessWS(15);
    EXPECT_EQ(prog.Board().OR(3), (before & ~0xF0u) | 0xF0u);
    // A set 0x8000 bit in OR3 is patched away after the write.
    prog.Board().SetOR(3, before | 0x8000);
    phapi.SetFPGAAccessWS(0);
    EXPECT_EQ(prog.Board().OR(3), before & ~0xF0u);
    EXPECT_NE(
        ose::sim::DebugOutput().find("LM_Phapi::SetFPGAAccessWS: patching mem controller setup\n"),
        std::string::npos);
}

TEST_F(LM_PhapiTest, SocketMasksAndModesOnRegisterA) {
    prog.Board().SetRegA(0x5000);
    EXPECT_EQ(phapi.ActiveDUTMaskGet(), 0x5);
    EXPECT_EQ(phapi.ActiveSocketMaskGet(), 0xA);
    EXPECT_EQ(ActiveDUTMaskGet(), 0x5);

    prog.Board().SetRegA(0xF0FF);
    phapi.SetSingleSktMode(3);
    EXPECT_EQ(prog.Board().RegA(), 0x42FF);
    EXPECT_TRUE(prog.Board().RegB() & 0x0200);
    u16 dut = 0, socket = 0;
    EXPECT_TRUE(phapi.ActiveReadDUTGet(&dut));
    EXPECT_EQ(dut, 3);
    EXPECT_TRUE(phapi.ActiveReadSocketGet(&socket));
    EXPECT_EQ(socket, 2);
    prog.Board().SetRegA(0xF0FF);
    phapi.SetSingleSktMode(0);
    EXPECT_EQ(prog.Board().RegA(), 0x00FF);

    phapi.SetGangSktMode(0x9);
    EXPECT_EQ(prog.Board().RegA(), 0x90FF);
    EXPECT_FALSE(prog.Board().RegB() & 0x0200);
    EXPECT_FALSE(phapi.ActiveReadDUTGet(&dut));

    const u16 a = prog.Board().RegA(), b = prog.Board().RegB();
    EXPECT_EQ(ReportOf([&] { phapi.SetGangSktMode(16); }).code, 39u);
    EXPECT_EQ(ReportOf([&] { phapi.SetSingleSktMode(5); }).code, 39u);
    EXPECT_EQ(prog.Board().RegA(), a);
    EXPECT_EQ(prog.Board().RegB(), b);
}

TEST_F(LM_PhapiTest, BitSwitches) {
    auto& board = prog.Board();
    phapi.SetGNGWSBit(true);
    EXPECT_EQ(board.RegB(), 0x0080);
    phapi.SetGNGWSBit(false);
    EXPECT_EQ(board.RegB(), 0);
    phapi.SetNandLegacyMode(true);
    EXPECT_EQ(board.NandMode(), 0x0010);
    phapi.ScopePinSet(true);
    EXPECT_EQ(board.ScopeReg(), 0x0080);
    ScopePinSet(false);
    EXPECT_EQ(board.ScopeReg(), 0);
    // The address shift follows the byte-swap bit of register A.
    phapi.EnableHWByteSwap(false);
    phapi.EnableAddressShift(true);
    EXPECT_EQ(board.NandMode() & 0x2, 0);
    phapi.EnableHWByteSwap(true);
    EXPECT_EQ(board.RegA() & 0x0800, 0x0800);
    phapi.EnableAddressShift(true);
    EXPECT_EQ(board.NandMode() & 0x2, 0x2);
    const struct {
        int mode;
        u16 bits;
    } shifts[] = {{1, 0x0400}, {0, 0x0002}, {7, 0}};
    for (auto s : shifts) {
        phapi.Set32BitAddressShift(s.mode);
        EXPECT_EQ(board.NandMode() & 0x0402, s.bits) << "mode " << s.mode;
    }
    EXPECT_EQ(board.NandMode() & 0x0010, 0x0010) << "other bits kept";
}

TEST_F(LM_PhapiTest, OscillatorOnAndOff) {
    auto& board = prog.Board();
    board.Write32(addr::kFreqReg, 0xFF00FFFF);
    phapi.OSC_Control_A31(true, static_cast<AlgorithmTypes::OSC_FREQ_E>(0x42));
    EXPECT_EQ(board.OscCtrl() & 0x80000000u, 0u);
    EXPECT_EQ(board.FreqReg(), 0xFF42FFFFu);
    EXPECT_EQ(board.RegB() & 0x1000, 0x1000);
    phapi.OSC_Control_A31(false, static_cast<AlgorithmTypes::OSC_FREQ_E>(0));
    EXPECT_EQ(board.OscCtrl() & 0x80000000u, 0x80000000u);
    EXPECT_EQ(board.RegB() & 0x1000, 0);
}

TEST_F(LM_PhapiTest, SocketFailStatus) {
    phapi.SocketFailStatusSet(AlgorithmTypes::DEV_OP_PROGRAM, 0x5, 0x12345);
    AlgorithmTypes::DEV_OP_E op;
    u64 detail;
    const struct {
        int socket;
        AlgorithmTypes::DEV_OP_E op;
        u64 detail;
    } expected[] = {{0, AlgorithmTypes::DEV_OP_PROGRAM, 0x12345},
                    {1, AlgorithmTypes::DEV_OP_NONE, 0},
                    {2, AlgorithmTypes::DEV_OP_PROGRAM, 0x12345},
                    {3, AlgorithmTypes::DEV_OP_NONE, 0}};
    for (auto e : expected) {
        phapi.SocketFailStatusGet(e.socket, op, detail);
        EXPECT_EQ(op, e.op);
        EXPECT_EQ(detail, e.detail);
    }
    HostError low = ReportOf([&] { phapi.SocketFailStatusGet(-1, op, detail); });
    EXPECT_EQ(low.code, 32u);
    EXPECT_EQ(low.text, "assert failed: nDUT>=0");
    HostError high = ReportOf([&] { phapi.SocketFailStatusGet(4, op, detail); });
    EXPECT_EQ(high.text, "assert failed: nDUT<MAX_SOCKET_NUM");
    phapi.SocketFailStatusClear();
    phapi.SocketFailStatusGet(0, op, detail);
    EXPECT_EQ(op, AlgorithmTypes::DEV_OP_NONE);
}

TEST_F(LM_PhapiTest, EventLogLinesAreSplitAt85) {
    const std::string line200(200, 'x');
    Post2EvtLog(line200.c_str());
    Post2EvtLog("a\n\nb");
    Post2EvtLog("\r\nc\r\n\r\n");
    Post2EvtLog("");
    const std::vector<std::string> expected = {
        std::string(85, 'x'), std::string(85, 'x'), std::string(30, 'x'), "a", "b", "c"};
    EXPECT_EQ(prog.Host().EventLog(), expected);
}

TEST_F(LM_PhapiTest, ErrorsGoToTheHost) {
    HostError e = ReportOf([] { ExcErrorMsg(553, 77, "stdnand", "Missing parameter: x"); });
    EXPECT_EQ(e.code, 553u);
    EXPECT_EQ(e.line, 77u);
    EXPECT_EQ(e.file, "stdnand");
    EXPECT_EQ(ReportOf([] { LM_Phapi::ExceptionThrow(32, 5, "f", nullptr); }).text, "");
}

TEST(LM_PhapiNoHost, ErrorsWithoutHostArePrinted) {
    Programmer prog;  // no host registered
    ose::sim::DebugOutputClear();
    LM_Phapi::ExceptionThrow(31, 12, "somefile", "text here");
    LM_Phapi::ExceptionThrow(33, 40, "FlashAlg", nullptr);
    EXPECT_EQ(ose::sim::DebugOutput(),
              "Error at somefile line 12: text here\nError at FlashAlg line 40\n");
}

TEST(LM_PhapiNoHostDeathTest, ExcErrorMsgWithoutHostStopsInsteadOfReturning) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    Programmer prog;  // no host registered
    EXPECT_DEATH(
        {
            ose::sim::SetDebugEcho(true);
            ExcErrorMsg(32, 9, "somefile", "assert failed: x");
        },
        "Error at somefile line 9: assert failed: x");
}

TEST_F(LM_PhapiTest, GxPrintfGoesToDebugOrEventLog) {
    gx_printf("value %d\n", 5);
    EXPECT_EQ(ose::sim::DebugOutput(), "value 5\n");
    EXPECT_TRUE(prog.Host().EventLog().empty());

    prog.Host().SetOption("Debug Messages in Eventlog", 1);
    phapi.Initialize();
    const std::string longText(1500, 'y');
    const int n = gx_printf("%s", longText.c_str());
    EXPECT_EQ(n, 999) << "formatted into a 1000-byte buffer";
    ASSERT_EQ(prog.Host().EventLog().size(), 12u);  // 11 x 85 + 64
    EXPECT_EQ(prog.Host().EventLog().back(), std::string(999 - 11 * 85, 'y'));
}

TEST_F(LM_PhapiTest, ClockMSCountsAcrossTheMicrosecondWrap) {
    sim::SimClock::Reset();
    const u32 t0 = LM_Phapi::ClockMS();
    sim::SimClock::AdvanceUs(4294967295ull);  // the 32-bit microsecond clock is about to wrap
    const u32 t1 = LM_Phapi::ClockMS();
    sim::SimClock::AdvanceUs(2000);  // the clock now reads 1999 us
    const u32 t2 = LM_Phapi::ClockMS();
    EXPECT_EQ(t1 - t0, 4294967u);
    EXPECT_EQ(t2 - t0, 1u + 4294967u) << "1999 us / 1000, plus 4294967 ms for the wrap";
}

TEST(LM_PhapiTracker, AddRemoveDump) {
    ose::sim::DebugOutputClear();
    int a = 0, b = 0;
    LM_Phapi::AddMallocInfo(&a, 10, "one.cpp");
    LM_Phapi::AddMallocInfo(&b, 20, std::string(300, 'f').c_str());
    LM_Phapi::RemoveMallocInfo(&a);
    LM_Phapi::RemoveMallocInfo(&a);
    EXPECT_EQ(ose::sim::DebugOutput(), "DynPtrArray::Remove: element not in list\n");
    ose::sim::DebugOutputClear();
    LM_Phapi::DumpMallocInfo();
    const std::string out = ose::sim::DebugOutput();
    EXPECT_EQ(out.rfind("DumpMallocInfo:\nMALLOC: p=0x", 0), 0u);
    EXPECT_NE(out.find(", " + std::string(100, 'f') + " line 20\n"), std::string::npos)
        << "file names are kept to 100 characters";
    LM_Phapi::RemoveMallocInfo(&b);
}
