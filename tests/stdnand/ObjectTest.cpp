// The NAND algorithm object: construction forms, the options of Initialize and their
// errors, pool blocks and host memory, and the primitives' rules for sockets and
// blocks, on the simulated programmer.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <utility>

#include "KVAlgorithm.h"
#include "framework/LM_Phapi.h"
#include "kit/KitSchemes.h"
#include "kit/NandRig.h"
#include "kit/TestDevices.h"
#include "lm/AlgoCreate.h"
#include "nand/stdnand.h"

namespace {

// Default rig options; with them the algorithm ends up with bad block scheme ID 0, as the Lifetime
// test checks.
kit::RigOptions NoneScheme() {
    return kit::RigOptions{};
}

// The kit scheme with these answers, for the next rig built.
kit::RigOptions KitScheme(kit::KitAnswers answers) {
    // Only the scheme ID travels in the returned options. The answers are handed over separately,
    // so this call belongs directly before the rig that is to use them.
    kit::KitAnswersForNext(std::move(answers));
    kit::RigOptions o;
    o.options = {{"Bad block handling type", kit::kKitSchemeId}};
    return o;
}

// ---- option and record errors ------------------------------------------------------

struct InitErrorCase {
    // Also becomes the suffix of the generated test's name, so it has to be unique and made of
    // letters, digits or underscores.
    const char* name;
    // May change the rig's options, the device, or both; it runs before either is used.
    std::function<void(kit::RigOptions&, kit::TestDevice&)> setup;
    u32 code;
    const char* text;
    // Most errors are reported under this name; a case whose error comes from elsewhere overrides
    // it.
    const char* file = "stdnand";
};

class InitErrors : public ::testing::TestWithParam<InitErrorCase> {};

// Runs Initialize with one faulty setup and compares the single resulting report. A second report
// would fail the size check, so Initialize has to stop at its first error.
TEST_P(InitErrors, ReportTheirCodeAndText) {
    const InitErrorCase& c = GetParam();
    kit::RigOptions o = NoneScheme();
    kit::TestDevice dev = kit::SmallDevice(8);
    c.setup(o, dev);
    // Taken after the setup, so that a device changed by the case and the rig's geometry agree.
    o.geometry = dev.Geometry();
    kit::NandRig rig(o);
    StdNand& alg = rig.Build(dev);
    // Try gives false when the call was ended by a host error.
    EXPECT_FALSE(rig.Try([&] { alg.Initialize(); }));
    ASSERT_EQ(rig.Host().ErrorReports().size(), 1u);
    const sim::host::HostError& e = rig.Host().ErrorReports()[0];
    EXPECT_EQ(e.code, c.code);
    EXPECT_EQ(e.text, c.text);
    EXPECT_EQ(e.file, c.file);
}

// Appends to the option list, while the cases that choose a scheme replace the whole list.
void Opt(kit::RigOptions& o, const char* name, u32 value) {
    o.options.push_back({name, value});
}

INSTANTIATE_TEST_SUITE_P(
    Options, InitErrors,
    ::testing::Values(
        InitErrorCase{"ErrorBits",
                      [](auto& o, auto&) { Opt(o, "Error bits allowed in one page", 15); }, 553,
                      "Error bits allowed in one page exceeds maximum of 16"},
        InitErrorCase{"VerifyAfter", [](auto& o, auto&) { Opt(o, "Verify After Programming", 2); },
                      553, "Unexpected setting for Verify After Programming"},
        InitErrorCase{"VerifyLevel", [](auto& o, auto&) { Opt(o, "Verify Level", 30); }, 553,
                      "Unexpected setting for Verify Level"},
        InitErrorCase{"Fill00",
                      [](auto& o, auto&) {
                          // The error needs two settings together: the option switched on and a
                          // job other than a program job.
                          Opt(o, "Fill00 to Initial BB", 1);
                          o.jobType = 2;
                      },
                      553, "\"Fill00 to Initial BB\" can only be used in Program Job"},
        InitErrorCase{"ExtraIds", [](auto& o, auto&) { Opt(o, "extra ID: check extra IDs", 11); },
                      553, "Unexpected setting for extra ID: check extra IDs"},
        InitErrorCase{"MarkStyle",
                      [](auto& o, auto&) {
                          // The mark style is the scheme's answer and not an option, so this case
                          // selects the kit scheme and makes it answer 3.
                          kit::KitAnswers a;
                          a.queryStyle = 3;
                          kit::KitAnswersForNext(a);
                          o.options = {{"Bad block handling type", kit::kKitSchemeId},
                                       {"bad block detection", 1}};
                      },
                      553, "Error: Unknown BB MARK STYLE"},
        InitErrorCase{"AleStyle", [](auto&, auto& d) { d.params.AleStyle = 8; }, 552,
                      "m_AleStyle invalid"},
        InitErrorCase{"DiesWithoutTable",
                      [](auto&, auto& d) { d.parms.OptionFlags |= 1u << DEVPARMS_OPT_DIES_SHIFT; },
                      553, "Error: No die info while die numbers > 1"},
        InitErrorCase{"SchemeId",
                      [](auto& o, auto&) {
                          // The ID is looked up outside the algorithm object, so the report
                          // carries another file name and prints the ID in hexadecimal.
                          o.options = {{"Bad block handling type", 0x7777}};
                      },
                      553, "Unsupported Bad block handling type ID=0x7777",
                      "BBSchemeRegistry.cpp"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Construction, ObsoleteFormAndFixedSEPinReport552) {
    kit::NandRig rig(NoneScheme());
    // The objects are created here directly, without the rig's Build or Load, so the host is
    // registered by hand to receive the constructors' reports.
    LM_Phapi::LMRegisterAPI(&rig.Host());
    kit::TestDevice dev = kit::SmallDevice(8);
    StdNandParams old{8, 8, 64, 20, 2048, 64, 2, 500, 500};
    const u32 before = LM_Phapi::PoolBlocksOutstanding();
    EXPECT_FALSE(rig.Try([&] { StdNand::CreateObj(&dev.parms, dev.pins, dev.sects, &old); }));
    // On adapter 417 the constructor insists on pin SE being A9. The same device is accepted
    // further down, once PinSE is 0xA9.
    dev.parms.AdapterNumber = 417;
    EXPECT_FALSE(rig.Try([&] { dev.Create(); }));
    ASSERT_EQ(rig.Host().ErrorReports().size(), 2u);
    EXPECT_EQ(rig.Host().ErrorReports()[0].text,
              "Obsolete ctor used; please use Parameterset with Pins");
    EXPECT_EQ(rig.Host().ErrorReports()[1].text, "m_pinSE must be A9 on adapter Q417");
    EXPECT_EQ(rig.Host().ErrorReports()[1].code, 552u);
    // A constructor that reported gives its pool block back.
    EXPECT_EQ(LM_Phapi::PoolBlocksOutstanding(), before);
    dev.params.PinSE = 0xA9;
    StdNand* ok = dev.Create();
    ASSERT_NE(ok, nullptr);
    // Destruction goes through the FlashAlg view, as for an object made by AlgoCreate.
    KVAlgorithm::AlgorithmDestruct(static_cast<FlashAlg*>(ok));
}

TEST(Construction, FactoryGivesNullWhenThePoolIsFull) {
    kit::NandRig rig(NoneScheme());  // no host registered yet, as before the handshake
    // Uses up the pool, so that the factory finds no block for its object.
    for (u32 i = 0; i < LM_Phapi::kPoolMaxBlocks; ++i)
        ASSERT_NE(LM_Phapi::AlignedBufGet(4), nullptr);
    EXPECT_EQ(AlgoCreate(), nullptr);
    // The failed creation must leave the count as it was.
    EXPECT_EQ(LM_Phapi::PoolBlocksOutstanding(), LM_Phapi::kPoolMaxBlocks);
    // Each call gives one block back even for a null pointer, because the pool goes by its count;
    // that is why the pointers were not kept.
    for (u32 i = 0; i < LM_Phapi::kPoolMaxBlocks; ++i) LM_Phapi::AlignedBufFree(nullptr);
    FlashAlg* view = AlgoCreate();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->AlgoTypeGet(), 5u);
    KVAlgorithm::AlgorithmDestruct(view);
    EXPECT_EQ(LM_Phapi::PoolBlocksOutstanding(), 0u);
}

TEST(Construction, HostWithoutMemoryStopsInitialize) {
    kit::NandRig rig(NoneScheme());
    StdNand& alg = rig.Load();
    // Set after Load, so the refusal hits the first host allocation that Initialize makes.
    rig.Host().FailMallocAfter(0);
    EXPECT_FALSE(rig.Try([&] { alg.Initialize(); }));
    ASSERT_EQ(rig.Host().ErrorReports().size(), 1u);
    EXPECT_EQ(rig.Host().ErrorReports()[0].text, "No enough memory m_PrimaryBadBlockInfo_p");
}

// ---- pool and host memory ------------------------------------------------------------

TEST(Lifetime, ThreePoolBlocksAndAllHostMemoryAreReturned) {
    kit::NandRig rig(NoneScheme());
    StdNand& alg = rig.Load();
    EXPECT_EQ(alg.AlgoTypeGet(), 5u);
    // The algorithm object itself takes one pool block; by the end of initialisation and power-up
    // two more are in use.
    EXPECT_EQ(LM_Phapi::PoolBlocksOutstanding(), 1u);
    ASSERT_TRUE(rig.InitAndPowerUp());
    EXPECT_EQ(LM_Phapi::PoolBlocksOutstanding(), 3u);
    BadBlockMgr* scheme = alg.m_bb_mgr_p;
    // A second Initialize keeps the scheme, and the scheme's ID, whatever the option says now.
    rig.Host().SetOption("Bad block handling type", 1);
    ASSERT_TRUE(rig.Try([&] { alg.Initialize(); }));
    EXPECT_EQ(alg.m_bb_mgr_p, scheme);
    EXPECT_EQ(alg.m_BBSchemeID, 0u);
    EXPECT_EQ(LM_Phapi::PoolBlocksOutstanding(), 3u);
    ASSERT_TRUE(rig.Try([&] { alg.PowerUp(); }));
    ASSERT_TRUE(rig.Try([&] { alg.PowerDown(); }));
    // PowerDown keeps the host buffers. They go back when the object is destroyed, together with
    // the three pool blocks.
    EXPECT_GT(rig.Host().OutstandingAllocations(), 0u);
    rig.Destroy();
    EXPECT_EQ(LM_Phapi::PoolBlocksOutstanding(), 0u);
    EXPECT_EQ(rig.Host().OutstandingAllocations(), 0u);
    EXPECT_EQ(rig.Host().BadFrees(), 0u);
}

TEST(Lifetime, ImagePagingViewAndAlgorithmViewAreOneObject) {
    kit::NandRig rig(NoneScheme());
    StdNand& alg = rig.Load();
    AlgImagePaging* paging = &alg;
    // The base class pointers may hold different addresses for the same object, so both are cast
    // back to StdNand before they are compared.
    EXPECT_EQ(static_cast<StdNand*>(paging), static_cast<StdNand*>(rig.Programmer().Algorithm()));
    // Starts out non-null, so that the null expected below proves the call wrote to it.
    void* out = &alg;
    EXPECT_TRUE(paging->IsSupported(AlgorithmTypes::ALG_SUPPORT_IMAGE_PAGING, &out));
    EXPECT_EQ(out, nullptr);
}

// ---- sockets and blocks --------------------------------------------------------------

TEST(Primitives, EngineMaskInBothNibblesNamesSocketsByItsLowNibble) {
    kit::NandRig rig(NoneScheme());
    StdNand& alg = rig.Load();
    ASSERT_TRUE(rig.InitAndPowerUp());
    // 0x55 repeats the socket pattern 0101 in both nibbles; the report must carry it once, as 0x5.
    // The address 0x3005 is block 3, page 5.
    alg.MisCompare(AlgorithmTypes::DEV_OP_PROGRAM, 0x55, 0x3005, 0xC0);
    ASSERT_EQ(rig.Host().SocketFailures().size(), 1u);
    EXPECT_EQ(rig.Host().SocketFailures()[0].socketMask, 0x5u);
    AlgorithmTypes::DEV_OP_E op;
    u64 detail = 0;
    // Status is asked for by user socket number: user 1 is internal socket 3, which is not in mask
    // 0x5, and user 2 is internal socket 2, which is.
    theLM_Phapi.SocketFailStatusGet(1, op, detail);
    EXPECT_EQ(op, AlgorithmTypes::DEV_OP_NONE);
    theLM_Phapi.SocketFailStatusGet(2, op, detail);
    EXPECT_EQ(op, AlgorithmTypes::DEV_OP_PROGRAM);
    EXPECT_EQ(detail, 0x3005u);
}

// A scheme that puts logical block 7 on no block for socket 1 and past the device's end
// for socket 2.
TEST(Primitives, BlocksNotOnTheDeviceNeverReachTheBus) {
    kit::KitAnswers a;
    a.translate = [](BadBlockMgr&, u32 logical, u32* device) {
        for (unsigned s = 0; s < 4; ++s) device[s] = logical;
        if (logical == 7) {
            device[1] = StdNand::kNoBlock;
            // The first block number past the end; 1023 would still be valid.
            device[2] = 1024;
        }
    };
    kit::NandRig rig(KitScheme(a));
    StdNand& alg = rig.Load();
    ASSERT_TRUE(rig.InitAndPowerUp());
    for (unsigned s = 0; s < 4; ++s) rig.Chip(s).ClearStats();

    // Set by hand because no operation is running; a failure found during translation is recorded
    // under this operation.
    alg.m_CurOp = AlgorithmTypes::DEV_OP_READ;
    u32 physical[4] = {}, dieBlocks[4] = {}, dieIndex[4] = {};
    // Succeeds although socket 2 fails, since other sockets can go on. Sockets 1 and 2 both end up
    // with kNoBlock, but only the block past the end counts as a failure.
    EXPECT_EQ(alg.BlockNumTranslate(7, physical, dieBlocks, dieIndex), 1);
    EXPECT_EQ(dieBlocks[1], StdNand::kNoBlock);
    EXPECT_EQ(dieBlocks[2], StdNand::kNoBlock);
    EXPECT_EQ(dieIndex[2], StdNand::kNoDie);
    // The block past the end fails its socket for the running operation.
    ASSERT_EQ(rig.Host().SocketFailures().size(), 1u);
    EXPECT_EQ(rig.Host().SocketFailures()[0].socketMask, 0x4u);
    // Block 7, page 0: the block number sits above the low 12 bits.
    EXPECT_EQ(rig.Host().SocketFailures()[0].address, 0x7000u);
    EXPECT_EQ(rig.Host().SocketFailures()[0].op, AlgorithmTypes::DEV_OP_READ);

    // The socket without a block sits the block out and comes back afterwards; neither
    // it nor the failed socket sees the address.
    rig.Trace(true);
    // The two SwitchToDie calls bracket the address cycle. The first gets the die index of each
    // socket, with kNoDie for a socket that has none; after the closing one, without indices,
    // m_SuspendedSktMask must be back at 0.
    EXPECT_EQ(alg.SwitchToDie(0, dieIndex), 1);
    EXPECT_EQ(alg.BlkAddSet(StdNand::CMD_READ, false, 7, dieBlocks, 0, 500, false), 0);
    EXPECT_EQ(alg.SwitchToDie(0, nullptr), 1);
    // Pending trace entries have to be written out before the traces are read.
    for (unsigned s = 0; s < 4; ++s) rig.Chip(s).FlushTrace();
    rig.Trace(false);
    EXPECT_EQ(alg.m_SuspendedSktMask, 0u);
    EXPECT_EQ(rig.Host().IsSocketActive(3), 1);                      // socket index 1
    // The two column bytes come first, then the row with its low byte first: 0xC0, 0x01.
    const std::string block7 = "ADDR [4 cyc: 0x00 0x00 0xc0 0x01]";  // row 7 x 64 = 0x1C0
    auto addressed = [&](unsigned s) {
        const auto& t = rig.TraceOf(s);
        return std::count(t.begin(), t.end(), block7);
    };
    EXPECT_EQ(addressed(0), 1);
    EXPECT_EQ(addressed(3), 1);
    EXPECT_EQ(addressed(1), 0);
    EXPECT_EQ(addressed(2), 0);
    // The failed socket saw no traffic at all, whereas socket 1 is only required not to have seen
    // this address.
    EXPECT_TRUE(rig.TraceOf(2).empty());
    EXPECT_EQ(rig.Chip(2).Stats().misuse.addressOutOfRange, 0u);
}

// The logical form of BlkAddSet translates first: when the translation fails every
// socket (the scheme put the block past the device's end everywhere), it stops.
TEST(Primitives, LogicalBlkAddSetStopsWhenTheTranslationLeftNoSocket) {
    kit::KitAnswers a;
    a.translate = [](BadBlockMgr&, u32 logical, u32* device) {
        // Block 7 goes to 2000, past the end on all four sockets; other blocks map to themselves.
        for (unsigned s = 0; s < 4; ++s) device[s] = logical == 7 ? 2000 : logical;
    };
    kit::NandRig rig(KitScheme(a));
    StdNand& alg = rig.Load();
    ASSERT_TRUE(rig.InitAndPowerUp());
    alg.m_CurOp = AlgorithmTypes::DEV_OP_PROGRAM;
    // Block 6 shows that the call succeeds, with result 0, under the same scheme, so the 1 for
    // block 7 comes from its translation.
    EXPECT_EQ(alg.BlkAddSet(StdNand::CMD_PROGRAM, false, 6, 0, 700, false), 0);
    EXPECT_TRUE(rig.Host().SocketFailures().empty());
    EXPECT_EQ(alg.BlkAddSet(StdNand::CMD_PROGRAM, false, 7, 0, 700, false), 1);
    // One report covers all four sockets with mask 0xF.
    ASSERT_EQ(rig.Host().SocketFailures().size(), 1u);
    EXPECT_EQ(rig.Host().SocketFailures()[0].socketMask, 0xFu);
    EXPECT_EQ(rig.Host().SocketFailures()[0].address, 0x7000u);
    EXPECT_EQ(rig.Host().SocketFailures()[0].op, AlgorithmTypes::DEV_OP_PROGRAM);
}

TEST(Primitives, SmallHelpers) {
    // The block moves up by 12 bits and the page is added: 3 becomes 0x3000, plus 5.
    EXPECT_EQ(StdNand::DeviceAddrCompute(3, 5), 0x3005u);
    EXPECT_EQ(StdNand::GetNum512bPages(2048), 4);
    // Rounds up: 2112 bytes are four times 512 and 64 more, so a fifth unit is needed.
    EXPECT_EQ(StdNand::GetNum512bPages(2112), 5);
    EXPECT_EQ(StdNand::GetNum512bPages(0), 0);
    EXPECT_EQ(StdNand::GetSocketEnumFromWord(4), 4u);
    // The word 4 has a single bit set; 5 has two, names no single socket, and gives 0.
    EXPECT_EQ(StdNand::GetSocketEnumFromWord(5), 0u);
}

// Feeds code lists to EvalMarkCodes with a reader that returns prepared words. Odd codes AND their
// word into the result: 0x3 and 0x6 leave 0x2. Even codes OR it in: 0x1 and 0x8 make 0x9. Code 15
// ends the list.
TEST(Primitives, MarkCodeListsNarrowOnOddAndWidenOnEvenCodes) {
    // Words of one socket pattern per case: bit s of word[i] = socket s's word i is not all ones.
    struct Case {
        std::vector<u16> codes;
        std::vector<u16> bad;  // per word position
        u16 expected;
    };
    const Case cases[] = {
        {{1, 3, 15}, {0x3, 0x6}, 0x2},          // both words marked only on socket 1
        {{1, 3, 15}, {0x3, 0x0}, 0x0},          // AND with an empty word ends the list
        {{2, 4, 15}, {0x1, 0x8}, 0x9},          // OR widens
        {{0, 0, 3, 15}, {0xF, 0xF, 0x4}, 0x4},  // codes 0 pass over their words
        {{15, 1}, {0xF}, 0x0},                  // end before any code
    };
    for (const Case& c : cases) {
        std::size_t pos = 0;
        // The reader is called for codes 0 too, so pos moves past their words. In the fourth case
        // code 3 therefore meets the third word, 0x4, and as the first real code it starts the
        // result instead of being ANDed with zero.
        const u16 got = StdNand::EvalMarkCodes(c.codes.data(), 64, [&](u16 code) -> u16 {
            const u16 bad = pos < c.bad.size() ? c.bad[pos] : 0;
            ++pos;
            // Codes outside 1 to 6 mark no socket, whatever word stands at their position.
            return code >= 1 && code <= 6 ? bad : 0;
        });
        EXPECT_EQ(got, c.expected);
    }
}

}  // namespace
