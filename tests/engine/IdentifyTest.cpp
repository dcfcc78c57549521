// Engine identification, the self-tests and the options read at Initialize.
#include "EngineExpect.h"

namespace enginetest {
namespace {

// An errorCode of 0 means that Initialize must succeed. The three flags are read only then; for a
// refused kind the test expects no speed-up whatever the row says, as with F112Sb1.
struct IdentCase {
    const char* name;
    EngineKind kind;
    const char* logLine;  // event-log line the kind posts
    u32 errorCode;        // 0: accepted
    u32 errorLine;
    const char* errorText;
    bool accelerated;
    bool bitErrRecords;
    bool superBoost;
};

// The rows sit on both sides of the acceptance limits: version 7 is refused and 8 accepted, and
// revision 1 of 0xF112 is refused and 2 accepted. The limit depends on the kind, since revision 2
// is obsolete for 0xF110 but accepted for 0xF116.
const IdentCase kIdentCases[] = {
    {"Version7", EngineKind::Standard(0x0007), "but this is version 0x7", ERR_RUNTIME, 218,
     "wrong FPGA version", false, false, false},
    {"Standard8", EngineKind::Standard(0x0008), "Using standard FPGA (0x8)", 0, 0, "", false, false,
     false},
    {"Nandx16", EngineKind::Nandx16(), "Using Nandx16 TSOP FPGA (0xF019)", 0, 0, "", false, false,
     false},
    {"F110Rev2", EngineKind::Accel(0xF110, 2), "Using Nand accelerated FPGA (0xF110; revision 2)",
     ERR_ASSERT, 247, "obsolete FPGA revision 0x2", false, false, false},
    {"F111Rev3", EngineKind::Accel(0xF111, 3), "Using Nand accelerated FPGA (0xF111; revision 3)",
     0, 0, "", true, false, false},
    {"F116Rev2", EngineKind::Accel(0xF116, 2), "Using Nand accelerated FPGA (0xF116; revision 2)",
     0, 0, "", true, true, false},
    {"F112Sb1", EngineKind::SuperBoostEngine(1), "Using Nand-SB FPGA (0xF112; revision 1)",
     ERR_ASSERT, 268, "obsolete FPGA revision 0x1", true, false, false},
    {"F112Sb2", EngineKind::SuperBoostEngine(2), "Using Nand-SB FPGA (0xF112; revision 2)", 0, 0,
     "", true, false, true},
};

class Identify : public ::testing::TestWithParam<IdentCase> {};

TEST_P(Identify, PostsItsLineAndAcceptsOrStops) {
    const IdentCase& c = GetParam();
    RigOptions o;
    o.kind = c.kind;
    EngineRig rig(o);
    if (c.errorCode != 0) {
        ExpectReport([&] { rig.api->Initialize(&rig.host, false); }, c.errorCode, c.errorLine,
                     c.errorText);
        // A refused engine must not be left marked as accelerated, even though its identification
        // line names an accelerated kind.
        EXPECT_FALSE(rig.api->SpeedUpInstalled());
    } else {
        ASSERT_EQ(rig.api->Initialize(&rig.host, false), 0);
        EXPECT_EQ(rig.api->SpeedUpInstalled(), c.accelerated);
        EXPECT_EQ(rig.api->IsExtBitErrCounters(), c.bitErrRecords);
        EXPECT_EQ(rig.api->IsSBSupported(), c.superBoost);
    }
    // Checked on both paths: the identification line has to be posted before a refusal is raised,
    // so that the log shows which engine was found.
    EXPECT_TRUE(rig.Logged(c.logLine)) << c.logLine;
    EXPECT_EQ(rig.Misuse(), "");
}

INSTANTIATE_TEST_SUITE_P(Kinds, Identify, ::testing::ValuesIn(kIdentCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A null host gives the return value 1 instead of an error report. The port write count is taken
// after the rig is built, so it covers Initialize alone.
TEST(Initialize, NullHostTouchesNoRegister) {
    EngineRig rig;
    const u32 writes = static_cast<u32>(rig.engine.Stats().portWrites);
    EXPECT_EQ(rig.api->Initialize(nullptr, false), 1);
    EXPECT_EQ(rig.engine.Stats().portWrites, writes);
    EXPECT_FALSE(rig.api->SpeedUpInstalled());
}

TEST(Initialize, SelfTestsLeaveTheRamsClearAndTheRegistersAsTheyWere) {
    EngineRig rig;
    // The self-test writes to these two registers, so they get recognisable values first; finding
    // them again shows that the test saves and restores what it overwrites.
    hw::Write16(sim::addr::kCompareData, 0x1234);
    hw::Write16(sim::addr::kAddrSource, 0x0002);
    ASSERT_EQ(rig.api->Initialize(&rig.host, false), 0);
    EXPECT_EQ(hw::Read16(sim::addr::kCompareData), 0x1234);
    EXPECT_EQ(hw::Read16(sim::addr::kAddrSource), 0x0002);
    // One word is sampled from each page RAM: word 100 of the first and word 2047 of the second,
    // at offset 0x14000 + 0x1FFC.
    EXPECT_EQ(hw::Read32(sim::addr::kEngineBase + 0x10000 + 4 * 100), 0u);
    EXPECT_EQ(hw::Read32(sim::addr::kEngineBase + 0x14000 + 4 * 2047), 0u);
    EXPECT_EQ(rig.host.OutstandingAllocations(), 0u);
    EXPECT_EQ(rig.Misuse(), "");
}

// ---- self-test failures ---------------------------------------------------------------

struct StuckCase {
    const char* name;
    u32 addr;
    u16 mask;
    bool high;
    u32 code;
};

// Code 1 stands for the compare data register, 2 + n for socket register n, and 6 for the address
// source. The socket registers are two bytes apart, so register 3 lies at offset 6 and gives code
// 5. Both stuck-high and stuck-low bits are covered.
const StuckCase kStuckCases[] = {
    {"CompareData", sim::addr::kCompareData, 0x0100, true, 1},
    {"SocketReg0", sim::addr::kSktAddr0, 0x0001, false, 2},
    {"SocketReg2", sim::addr::kSktAddr0 + 4, 0x8000, true, 4},
    {"SocketReg3", sim::addr::kSktAddr0 + 6, 0x0040, false, 5},
    {"AddrSource", sim::addr::kAddrSource, 0x0010, true, 6},
};

class StuckRegister : public ::testing::TestWithParam<StuckCase> {};

TEST_P(StuckRegister, FailsTheRegisterTestWithItsCode) {
    const StuckCase& c = GetParam();
    EngineRig rig;
    // The fault has to be in place before Initialize, which runs the register test itself.
    rig.engine.InjectStuckBits(c.addr, c.mask, c.high);
    // All the cases share one report line, so the code in the text is what identifies the
    // register.
    ExpectReport([&] { rig.api->Initialize(&rig.host, false); }, ERR_ASSERT, 2235,
                 "FPGARegisterTest failed - code " + std::to_string(c.code));
}

INSTANTIATE_TEST_SUITE_P(Registers, StuckRegister, ::testing::ValuesIn(kStuckCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The offset is a byte address, hence the factor 4 on the word index in the table. The flag high
// selects whether the masked bits are stuck at 1 or at 0.
struct RamCase {
    const char* name;
    EngineKind kind;
    u32 offset;  // E-relative word address
    u32 mask;
    bool high;
    u32 code;
};

// The same code can mean different memories: 2 is the second page RAM on 0xF116 and the ring on
// the SuperBoost engine.
const RamCase kRamCases[] = {
    // A stuck-high bit shows in the sequence test of the page RAM.
    {"PageRam", EngineKind::Accel(0xF116, 5), 0x10000 + 4 * 513, 0x00010000, true, 1},
    {"SecondPageRam", EngineKind::Accel(0xF116, 5), 0x14000 + 4 * 7, 0x80000000, true, 2},
    {"SuperBoostRing", EngineKind::SuperBoostEngine(2), 0x18000 + 4 * 4600, 0x1, true, 2},
    // The address RAM is not in the sequence test: its pattern test fails.
    {"AddressRam", EngineKind::Accel(0xF116, 5), 0x12000 + 4 * 3, 0x00000004, false, 51},
    {"AddressRamSb", EngineKind::SuperBoostEngine(2), 0x12000 + 4 * 15, 0x00000001, true, 51},
};

class FaultyRam : public ::testing::TestWithParam<RamCase> {};

TEST_P(FaultyRam, FailsThePageRamTestWithItsCode) {
    const RamCase& c = GetParam();
    RigOptions o;
    o.kind = c.kind;
    EngineRig rig(o);
    rig.engine.InjectRamFault(sim::addr::kEngineBase + c.offset, c.mask, c.high);
    ExpectReport([&] { rig.api->Initialize(&rig.host, false); }, ERR_ASSERT, 2414,
                 "Reset to solve: BRAM failed - code " + std::to_string(c.code));
    // The error report leaves Initialize as an exception, so the buffer has to be released before
    // the report is made.
    EXPECT_EQ(rig.host.OutstandingAllocations(), 0u) << "the test buffer is returned";
}

INSTANTIATE_TEST_SUITE_P(Rams, FaultyRam, ::testing::ValuesIn(kRamCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- options ----------------------------------------------------------------------------

TEST(Initialize, ErrorBitsPerSectorIsOneByteAndNeedsTheRecordTable) {
    {
        EngineRig rig;
        rig.host.SetOption("Error bits allowed per sector", 300);
        rig.host.SetOption("sector structure for error bits", 1);
        ASSERT_EQ(rig.api->Initialize(&rig.host, false), 0);
        // The option is cut to its low byte: 300 - 256 = 44.
        EXPECT_EQ(rig.api->ErrBitsAllowedPerSector(), 44);
        EXPECT_EQ(rig.api->SectorStructureForErrBits(), 1);
    }
    {
        RigOptions o;
        // Revision 5 passes the obsolete-revision check that stops revision 2, so Initialize gets
        // as far as the options. There a nonzero allowance is refused, and the stored value stays
        // 0.
        o.kind = EngineKind::Accel(0xF110, 5);
        EngineRig rig(o);
        rig.host.SetOption("Error bits allowed per sector", 2);
        ExpectReport([&] { rig.api->Initialize(&rig.host, false); }, ERR_RUNTIME, 298,
                     "can't support Error Bits for Sector");
        EXPECT_EQ(rig.api->ErrBitsAllowedPerSector(), 0);
    }
}

TEST(SmInitNandParameters, RejectsAnUnsupportedWidth) {
    EngineRig rig;
    ASSERT_EQ(rig.api->Initialize(&rig.host, false), 0);
    NAND_API_PARMS p;
    p.PageSize = kPageBytes;
    p.NumAddrBytes = 4;
    // Start() passes a width of 8; 12 is neither of the bus widths used in these tests, and the
    // other parameters keep their usual values so that the width is what gets reported.
    p.DataWidth = 12;
    ExpectReport([&] { rig.api->SM_InitNandParameters(&p); }, ERR_ASSERT, 1508,
                 "unsupported data width");
}

TEST(SmInitNandParameters, WritesTheParameterAndCountRegisters) {
    EngineRig rig;
    // Start() calls SM_InitNandParameters last, after SetFPGADefaults has cleared these registers,
    // so the values read here come from its parameters. Taking the 0x300 for x8 out of 0x314
    // leaves 0x14 for the address cycles and the two-byte read.
    rig.Start();
    // 4 address cycles, two-byte read, x8 (0x300), no wait states.
    EXPECT_EQ(hw::Read32(sim::addr::kEngineBase + 0x84), 0x314u);
    // The count register takes the page size in bytes, 2112, unchanged.
    EXPECT_EQ(hw::Read32(sim::addr::kEngineBase + 0x88), kPageBytes);
}

}  // namespace
}  // namespace enginetest
