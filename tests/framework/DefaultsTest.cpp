// Every "not supported" default reports code 33 with its file name and line, and
// returns its value when the report returns (no host registered).
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "FlashAlg64.h"
#include "ImagePageInfo.h"
#include "framework/LM_Phapi.h"
#include "kit/KitAlgorithm.h"
#include "sim/ose/OseSim.h"
#include "sim/programmer/Programmer.h"

using sim::host::HostError;

namespace {

// File name and line are compared exactly, so moving a default within its source file means
// changing its row here, even if its behaviour stays the same.
struct DefaultCase {
    const char* name;
    // Not the same for all rows: Program, Verify and Read without arguments end in FlashAlg's own
    // defaults even on a FlashAlg64 object, while the versions taking a window report from
    // FlashAlg64.
    const char* file;
    u32 line;
    // For operations without a return value the lambda itself returns -1, which lets one
    // comparison serve all rows.
    long result;  // -1: the operation returns nothing
    std::function<long(FlashAlg64&)> call;
};

// The paging calls need a window to refer to. A zeroed one will do, since the defaults under test
// just report.
ImagePageInfo g_window{};

// The views the host holds: the algorithm view (FlashAlg) and the image-paging view.
FlashAlg& View(FlashAlg64& a) {
    // The reference type picks the interface: on one and the same object, View(a).Program() and
    // Paging(a).Program(g_window) reach different defaults with different report lines.
    return a;
}
AlgImagePaging& Paging(FlashAlg64& a) {
    return a;
}

// Each call is wrapped in long{...}, which refuses narrowing: a return type that doesn't fit into
// long fails to compile instead of changing its value. The expected value is 2 for the device-wide
// operations, and 0 for IDCheck, the block operations and the Function and Op calls.
const DefaultCase kFlashAlg64Cases[] = {
    {"PowerUp", "FlashAlg64", 27, -1,
     [](FlashAlg64& a) {
         View(a).PowerUp();
         return -1L;
     }},
    {"PowerDown", "FlashAlg64", 33, -1,
     [](FlashAlg64& a) {
         View(a).PowerDown();
         return -1L;
     }},
    {"IDCheck", "FlashAlg64", 39, 0, [](FlashAlg64& a) { return long{View(a).IDCheck()}; }},
    {"BlankCheck", "FlashAlg64", 46, 2, [](FlashAlg64& a) { return long{View(a).BlankCheck()}; }},
    {"Erase", "FlashAlg64", 53, 2, [](FlashAlg64& a) { return long{View(a).Erase()}; }},
    {"Program", "FlashAlg", 61, 2, [](FlashAlg64& a) { return long{View(a).Program()}; }},
    {"Protect", "FlashAlg64", 67, 2, [](FlashAlg64& a) { return long{View(a).Protect()}; }},
    {"Verify", "FlashAlg", 75, 2, [](FlashAlg64& a) { return long{View(a).Verify()}; }},
    {"Read", "FlashAlg", 82, 2, [](FlashAlg64& a) { return long{View(a).Read()}; }},
    {"Function1", "FlashAlg64", 133, 0,
     [](FlashAlg64& a) { return long{View(a).Function1(nullptr, 0)}; }},
    {"Function2", "FlashAlg64", 142, 0,
     [](FlashAlg64& a) { return long{View(a).Function2(nullptr, 0)}; }},
    {"Function3", "FlashAlg64", 151, 0,
     [](FlashAlg64& a) { return long{View(a).Function3(nullptr, 0)}; }},
    {"Op1", "FlashAlg64", 160, 0, [](FlashAlg64& a) { return long{View(a).Op1(nullptr, 0)}; }},
    {"Op2", "FlashAlg64", 169, 0, [](FlashAlg64& a) { return long{View(a).Op2(nullptr, 0)}; }},
    {"Op3", "FlashAlg64", 178, 0, [](FlashAlg64& a) { return long{View(a).Op3(nullptr, 0)}; }},
    {"EraseBlock", "FlashAlg64", 108, 0, [](FlashAlg64& a) { return long{View(a).EraseBlock(1)}; }},
    {"ProgramBlock", "FlashAlg64", 116, 0,
     [](FlashAlg64& a) { return long{View(a).ProgramBlock(1)}; }},
    {"ProtectBlock", "FlashAlg64", 124, 0,
     [](FlashAlg64& a) { return long{View(a).ProtectBlock(1)}; }},
    {"paging Program", "FlashAlg64", 60, 2,
     [](FlashAlg64& a) { return long{Paging(a).Program(g_window)}; }},
    {"paging Verify", "FlashAlg64", 74, 2,
     [](FlashAlg64& a) { return long{Paging(a).Verify(g_window)}; }},
    {"paging Read", "FlashAlg64", 81, 2,
     [](FlashAlg64& a) { return long{Paging(a).Read(g_window)}; }},
    {"paging VerifySecProt", "FlashAlg64", 90, 2,
     [](FlashAlg64& a) { return long{Paging(a).VerifySecProt()}; }},
    {"ReadSecProt", "FlashAlg64", 96, 2, [](FlashAlg64& a) { return long{a.ReadSecProt()}; }},
};

// FlashAlg on its own: the defaults FlashAlg64 replaces.
struct FlashAlgCase {
    const char* name;
    u32 line;
    long result;
    std::function<long(FlashAlg&)> call;
};
// Program, Verify and Read are absent because the first table already reaches FlashAlg's defaults
// for them through View. The file name needs no column, since these rows all report as FlashAlg.
const FlashAlgCase kFlashAlgCases[] = {
    {"PowerUp", 28, -1,
     [](FlashAlg& a) {
         a.PowerUp();
         return -1L;
     }},
    {"PowerDown", 34, -1,
     [](FlashAlg& a) {
         a.PowerDown();
         return -1L;
     }},
    {"IDCheck", 40, 0, [](FlashAlg& a) { return long{a.IDCheck()}; }},
    {"BlankCheck", 47, 2, [](FlashAlg& a) { return long{a.BlankCheck()}; }},
    {"Erase", 54, 2, [](FlashAlg& a) { return long{a.Erase()}; }},
    {"Protect", 68, 2, [](FlashAlg& a) { return long{a.Protect()}; }},
    {"EraseBlock", 90, 0, [](FlashAlg& a) { return long{a.EraseBlock(0)}; }},
    {"ProgramBlock", 98, 0, [](FlashAlg& a) { return long{a.ProgramBlock(0)}; }},
    {"ProtectBlock", 106, 0, [](FlashAlg& a) { return long{a.ProtectBlock(0)}; }},
    {"Function1", 115, 0, [](FlashAlg& a) { return long{a.Function1(nullptr, 0)}; }},
    {"Function2", 124, 0, [](FlashAlg& a) { return long{a.Function2(nullptr, 0)}; }},
    {"Function3", 133, 0, [](FlashAlg& a) { return long{a.Function3(nullptr, 0)}; }},
    {"Op1", 142, 0, [](FlashAlg& a) { return long{a.Op1(nullptr, 0)}; }},
    {"Op2", 151, 0, [](FlashAlg& a) { return long{a.Op2(nullptr, 0)}; }},
    {"Op3", 160, 0, [](FlashAlg& a) { return long{a.Op3(nullptr, 0)}; }},
};

// The exact text a report leaves in the debug output while no host is registered. The comparison
// is for equality, so the line break counts too.
std::string Printed(const char* file, u32 line) {
    return "Error at " + std::string(file) + " line " + std::to_string(line) + "\n";
}

// With a host registered, a report leaves the operation by throwing HostError, so the value in the
// table is not reached. A call that returns normally is counted as a failure. An exception of
// another type isn't caught here and ends the test.
template <typename Call>
void ExpectReportToHost(const char* name, const char* file, u32 line, Call&& call) {
    try {
        call();
        ADD_FAILURE() << name << ": no error report";
    } catch (const HostError& e) {
        EXPECT_EQ(e.code, 33u) << name;
        EXPECT_EQ(e.file, file) << name;
        EXPECT_EQ(e.line, line) << name;
        EXPECT_EQ(e.text, "") << name;
    }
}

// Both algorithm objects are built on the same kit tables, so the getters can be checked by
// comparing pointers. Building the programmer doesn't register its host: that takes ProgApiPtrSet.
class DefaultsTest : public ::testing::Test {
  protected:
    sim::programmer::Programmer prog;
    FlashAlg64 alg64{&kit::g_kitParms, kit::g_kitPins, kit::g_kitSects};
    FlashAlg alg{&kit::g_kitParms, kit::g_kitPins, kit::g_kitSects};
};

}  // namespace

// Holds only while no host is registered, since otherwise the first call would throw instead of
// returning its value.
TEST_F(DefaultsTest, BeforeTheHandshakeTheyPrintAndReturnTheirValue) {
    for (const DefaultCase& c : kFlashAlg64Cases) {
        // The output accumulates, so it is cleared before each call. The comparison then also
        // shows that the call printed one report and nothing else.
        ose::sim::DebugOutputClear();
        EXPECT_EQ(c.call(alg64), c.result) << c.name;
        EXPECT_EQ(ose::sim::DebugOutput(), Printed(c.file, c.line)) << c.name;
    }
    for (const FlashAlgCase& c : kFlashAlgCases) {
        ose::sim::DebugOutputClear();
        EXPECT_EQ(c.call(alg), c.result) << c.name;
        EXPECT_EQ(ose::sim::DebugOutput(), Printed("FlashAlg", c.line)) << c.name;
    }
}

TEST_F(DefaultsTest, AfterTheHandshakeTheyReportToTheHost) {
    // The host is set through alg64 alone, yet the cases on alg below report to it as well: the
    // registration is shared by the objects, not kept in each.
    View(alg64).ProgApiPtrSet(&prog.Host());
    for (const DefaultCase& c : kFlashAlg64Cases)
        ExpectReportToHost(c.name, c.file, c.line, [&] { c.call(alg64); });
    for (const FlashAlgCase& c : kFlashAlgCases)
        ExpectReportToHost(c.name, "FlashAlg", c.line, [&] { c.call(alg); });
    // One report per row: an operation whose default called another reporting default would raise
    // the total.
    EXPECT_EQ(prog.Host().ErrorReports().size(),
              std::size(kFlashAlg64Cases) + std::size(kFlashAlgCases));
}

TEST_F(DefaultsTest, ProvidedOperationsOfTheBases) {
    EXPECT_EQ(View(alg64).GetNumSectors(), 1024u);
    EXPECT_EQ(View(alg64).GetDevSectors(), kit::g_kitSects);
    EXPECT_EQ(View(alg64).GetDevParms(), &kit::g_kitParms);
    EXPECT_EQ(View(alg64).GetDevPins(), kit::g_kitPins);
    EXPECT_EQ(View(alg64).AlgoTypeGet(), 2u);
    EXPECT_EQ(View(alg64).APITypeGet(), AlgorithmTypes::PROG_API_FLASH);
    // These two getters are reached through the Alg64 base and give null here, so a caller has to
    // check before using either.
    Alg64& descriptions = alg64;
    EXPECT_EQ(descriptions.GetDevSectorGroups(), nullptr);
    EXPECT_EQ(descriptions.GetDevParms64(), nullptr);

    // The variable's own address is a handy non-null start value. Finding null afterwards proves
    // that IsSupported wrote to it.
    void* out = &out;
    EXPECT_TRUE(Paging(alg64).IsSupported(AlgorithmTypes::ALG_SUPPORT_IMAGE_PAGING, &out));
    EXPECT_EQ(out, nullptr);
    out = &out;
    // The output is set to null for an unsupported feature as well, so a caller can't be left with
    // an old pointer.
    EXPECT_FALSE(Paging(alg64).IsSupported(AlgorithmTypes::ALG_SUPPORT_SUPER_BOOST, &out));
    EXPECT_EQ(out, nullptr);
    // A caller that wants only the yes or no may pass null for the output.
    EXPECT_TRUE(Paging(alg64).IsSupported(AlgorithmTypes::ALG_SUPPORT_IMAGE_PAGING, nullptr));
}

TEST_F(DefaultsTest, InitializeAndPowerOfThePlainBase) {
    // KVAlgorithm's own PowerUp/PowerDown drive the record's supplies.
    struct Plain : KVAlgorithm {
        Plain()
            : KVAlgorithm(&kit::g_kitParms, kit::g_kitPins, ALGO_TYPE_KVALGORITHM, PROG_API_FLASH) {
        }
        // The compare addresses are members a test can't read from outside, so the derived struct
        // passes them on.
        u32 CompareData() const { return m_CompareDataAddr; }
        u32 CompareMask() const { return m_CompareMaskAddr; }
    } plain;
    ose::sim::DebugOutputClear();
    // Called before the host is set, Initialize returns quietly. It has to be called again
    // afterwards to fetch the compare addresses.
    plain.Initialize();
    EXPECT_EQ(ose::sim::DebugOutput(), "") << "no host: nothing";
    plain.ProgApiPtrSet(&prog.Host());
    // Setting the host on an algorithm also registers it with LM_Phapi, whose flag is static and
    // so shared by the whole process.
    EXPECT_TRUE(LM_Phapi::m_initialized) << "a flash host is registered with the platform layer";
    plain.Initialize();
    EXPECT_EQ(plain.CompareData(), prog.Host().CompareDataAddr());
    EXPECT_EQ(plain.CompareMask(), prog.Host().CompareMaskAddr());
    // A search rather than an equality test, because the output may hold other lines from the
    // registration before it.
    EXPECT_NE(ose::sim::DebugOutput().find("KVAlgorithm Initialized\n"), std::string::npos);
    plain.PowerUp();
    // Host supplies count from 0 and the record's fields from 1, so supply 0 takes Supply1Value.
    EXPECT_EQ(prog.Host().SupplyValue(0), kit::g_kitParms.Supply1Value);
    EXPECT_EQ(prog.Host().SupplyValue(1), kit::g_kitParms.Supply2Value);
    EXPECT_EQ(prog.Host().SupplyValue(2), kit::g_kitParms.Supply3Value);
    plain.PowerDown();
    EXPECT_FALSE(prog.Host().Powered());
}
