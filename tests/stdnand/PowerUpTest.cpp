// Power-up, ID check, bad-block scan and power-down of the NAND algorithm on the
// simulated programmer: chips with factory marks and faults in, the information
// bytes, the scheme's calls, the event log and the host's socket failures out.
#include <gtest/gtest.h>

#include <cstdio>
#include <tuple>

#include "framework/LM_Phapi.h"
#include "kit/KitScanStyles.h"
#include "kit/KitSchemes.h"
#include "kit/NandRig.h"
#include "kit/TestDevices.h"
#include "nand/stdnand.h"

namespace {

using sim::host::SocketFailure;

// The tests put faults into four simulated chips, power the algorithm up through a rig and compare
// its bad-block table, log lines and reported failures with exact expected lists. Sockets appear
// as bit masks, index s being bit 1 << s, both in the table's entry for a block and in a failure.
// Scheme answers are registered before the rig loads or builds the algorithm, and the geometry is
// taken from the same device that is built. Power-down is called explicitly where its re-scan
// matters.
kit::RigOptions WithFaults(std::array<std::string, 4> faults, u32 scheme = 0) {
    kit::RigOptions o;
    o.faults = std::move(faults);
    o.options = {{"Bad block handling type", scheme}};
    return o;
}

// Reduces each failure to operation, socket mask, address and expected value, in report order.
// Comparing the whole vector therefore also catches an extra, missing or reordered failure.
std::vector<std::tuple<u32, u32, u32, u32>> Failures(sim::host::SimHost& host) {
    std::vector<std::tuple<u32, u32, u32, u32>> out;
    for (const SocketFailure& f : host.SocketFailures())
        out.emplace_back(static_cast<u32>(f.op), f.socketMask, f.address, f.expected);
    return out;
}

void ExpectNoMisuse(kit::NandRig& rig) {
    for (unsigned s = 0; s < MAX_SOCKET_NUM; ++s)
        EXPECT_EQ(rig.Chip(s).Stats().misuse.Total(), 0u)
            << "socket " << s << ": " << rig.Chip(s).Stats().misuse.Describe();
}

// ---- the whole power cycle ---------------------------------------------------------

TEST(PowerCycle, FourSocketsReportTheirBadBlocksInAscendingOrder) {
    std::vector<std::pair<u16, u32>> reported;
    kit::KitAnswers answers;
    // The hook records the call and then runs the base class version. The qualified name bypasses
    // virtual dispatch, so the call cannot come back into this hook, and the base bookkeeping
    // still takes place.
    answers.reportBadBlock = [&](BadBlockMgr& scheme, u16 mask, u32 block) {
        reported.emplace_back(mask, block);
        return scheme.BadBlockMgr::ReportBadBlock(mask, block);
    };
    kit::KitAnswersForNext(answers);
    kit::NandRig rig(
        WithFaults({"badblocks=5", "", "badblocks=5,700", "badblocks=1023"}, kit::kKitSchemeId));
    StdNand& alg = rig.Load();
    ASSERT_TRUE(rig.InitAndPowerUp());

    for (u32 b = 0; b < alg.m_DevBlocks; ++b) {
        // Block 5 is bad on indexes 0 and 2, giving 0x01 | 0x04 = 0x05. Block 700 is bad on index
        // 2 only (0x04) and block 1023 on index 3 only (0x08).
        const u8 expected = b == 5 ? 0x05 : b == 700 ? 0x04 : b == 1023 ? 0x08 : 0x00;
        ASSERT_EQ(alg.m_PrimaryBadBlockInfo_p[b], expected) << "block " << b;
    }
    // A block that is bad on several sockets reaches the scheme once with a combined mask: block 5
    // arrives as a single call with 0x5, not as two calls.
    EXPECT_EQ(reported, (std::vector<std::pair<u16, u32>>{{0x5, 5}, {0x4, 700}, {0x8, 1023}}));
    // Skt numbers run against the index, number = 4 - index. The lines start at index 0 (Skt4),
    // and a socket without bad blocks still gets its line with a count of 0.
    EXPECT_EQ(
        rig.LogLines("Skt"),
        (std::vector<std::string>{"Skt4 bad blocks= < 1> 5,", "Skt3 bad blocks= < 0>",
                                  "Skt2 bad blocks= < 2> 5, 700,", "Skt1 bad blocks= < 1> 1023,"}));
    EXPECT_TRUE(alg.IDCheck());
    ASSERT_TRUE(rig.Try([&] { alg.PowerDown(); }));
    EXPECT_TRUE(rig.Host().SocketFailures().empty());
    EXPECT_TRUE(rig.Host().ErrorReports().empty());
    EXPECT_TRUE(rig.LogLines("Inconsistent").empty());
    ExpectNoMisuse(rig);
}

TEST(PowerCycle, TooManyBadBlocksFailOnlyThatSocketWithTheSchemeMessage) {
    std::string many = "badblocks=";
    // Blocks 100 to 121 make 22 bad blocks, the number the scheme's message must quote. The comma
    // is left off after 121 so that the list has no empty last entry.
    for (u32 b = 100; b < 122; ++b) many += std::to_string(b) + (b < 121 ? "," : "");
    kit::KitAnswersForNext({});
    kit::NandRig rig(WithFaults({"", "", many, ""}, kit::kKitSchemeId));
    StdNand& alg = rig.Load();
    // Power-up as a whole succeeds even though one socket is over the limit; that socket is
    // reported through the host instead, as mask 0x4 for index 2.
    ASSERT_TRUE(rig.InitAndPowerUp());
    EXPECT_EQ(rig.LogLines("To many"),
              std::vector<std::string>{"To many bad blocks on Skt2, need:22 blocks"});
    EXPECT_EQ(Failures(rig.Host()), (std::vector<std::tuple<u32, u32, u32, u32>>{{6, 0x4, 0, 1}}));
    EXPECT_TRUE(alg.IDCheck());
    EXPECT_EQ(rig.Host().FailedSockets(), 0x4u);
}

TEST(PowerCycle, WrongMakerIdFailsThatSocketAtAddressZeroAndTheOthersGoOn) {
    // Only the first ID byte is wrong, on index 1. The failure therefore carries mask 0x2 and the
    // expected 0xAD, while the log calls the same socket 3 (4 - 1).
    kit::NandRig rig(WithFaults({"", "id_bytes=AC,A1", "", ""}));
    StdNand& alg = rig.Load();
    ASSERT_TRUE(rig.InitAndPowerUp());
    EXPECT_EQ(Failures(rig.Host()),
              (std::vector<std::tuple<u32, u32, u32, u32>>{{0, 0x2, 0, 0xAD}}));
    EXPECT_EQ(rig.LogLines("StdNand::IDCheckLoop(): failed"),
              std::vector<std::string>{"StdNand::IDCheckLoop(): failed on socket(s): 3, "});
    EXPECT_TRUE(alg.IDCheck());
    ASSERT_TRUE(rig.Try([&] { alg.PowerDown(); }));
    // The count is still 1 after a second ID check and the power-down, so a socket that has
    // already failed is not reported again.
    EXPECT_EQ(rig.Host().SocketFailures().size(), 1u);
}

TEST(PowerCycle, WrongExtraIdByteGivesItsAddress) {
    kit::RigOptions o = WithFaults({"id_bytes=AD,A1,10,95", "id_bytes=AD,A1,10,95",
                                    "id_bytes=AD,A1,10,95", "id_bytes=AD,A1,10,96"});
    // The value 2 is the number of extra ID bytes to compare and the next two options give them in
    // order. All chips answer 10,95 after the first two bytes, except index 3, which ends in 96.
    o.options.push_back({"extra ID: check extra IDs", 2});
    o.options.push_back({"extra ID: 1th ID value", 0x10});
    o.options.push_back({"extra ID: 2th ID value", 0x95});
    kit::NandRig rig(o);
    StdNand& alg = rig.Load();
    ASSERT_TRUE(rig.InitAndPowerUp());
    EXPECT_EQ(rig.LogLines("check #"), std::vector<std::string>{"check #2 extra IDs: _0x10_0x95"});
    // Power-up logs the extra IDs but does not fail the socket for them. The mismatch on index 3
    // comes out only with the explicit IDCheck call below, which still returns true.
    EXPECT_TRUE(rig.Host().SocketFailures().empty());
    EXPECT_TRUE(alg.IDCheck());
    EXPECT_EQ(Failures(rig.Host()),
              (std::vector<std::tuple<u32, u32, u32, u32>>{{0, 0x8, 0xED01, 0x95}}));
}

TEST(PowerCycle, ChipThatNeverBecomesReadyIsReportedAsReadWithItsAddress) {
    kit::NandRig rig(WithFaults({"stuckbusy", "", "", ""}));
    StdNand& alg = rig.Load();
    ASSERT_TRUE(rig.InitAndPowerUp());
    // The first wait is the reset of power-up: operation 6 at address 0.
    EXPECT_EQ(Failures(rig.Host()), (std::vector<std::tuple<u32, u32, u32, u32>>{{6, 0x1, 0, 0}}));
    // The ID check returns true although socket 0 has failed, because the other three sockets
    // remain in the job.
    EXPECT_TRUE(alg.IDCheck());
}

TEST(PowerCycle, MarkWrittenDuringTheJobIsReportedAtPowerDown) {
    kit::NandRig rig(WithFaults({"", "", "", "badblocks=9"}));
    StdNand& alg = rig.Load();
    ASSERT_TRUE(rig.InitAndPowerUp());
    // The mark is added behind the algorithm's back, after its table was filled. Block 9 was bad
    // on index 3 only (0x8); with index 0 added, the re-scan sees 0x8 | 0x1 = 0x9.
    rig.Chip(0).MarkFactoryBad(0, 9);
    ASSERT_TRUE(rig.Try([&] { alg.PowerDown(); }));
    EXPECT_EQ(
        rig.LogLines("Inconsistent"),
        std::vector<std::string>{"Inconsistent Bad Block Info: Block 9 was 0x8, now it's 0x9"});
    // Only the socket whose state changed fails: 0x8 and 0x9 differ in bit 0x1. Index 3, bad
    // before and after, is left alone.
    EXPECT_EQ(Failures(rig.Host()), (std::vector<std::tuple<u32, u32, u32, u32>>{{6, 0x1, 0, 0}}));
}

TEST(PowerCycle, WithoutMarkerCheckPowerDownReadsNothing) {
    kit::RigOptions o = WithFaults({"", "", "", ""});
    o.options.push_back({"Check BB Marker In DataFile", 0});
    kit::NandRig rig(o);
    StdNand& alg = rig.Load();
    ASSERT_TRUE(rig.InitAndPowerUp());
    // A mark added now would show up as an inconsistency if power-down scanned again, so the empty
    // log below proves that the scan was skipped. The read counter is taken after this line and
    // confirms it.
    rig.Chip(0).MarkFactoryBad(0, 9);
    const u64 readsBefore = rig.Chip(0).Stats().pagesRead;
    ASSERT_TRUE(rig.Try([&] { alg.PowerDown(); }));
    EXPECT_LE(rig.Chip(0).Stats().pagesRead, readsBefore + 1);  // the final reset's read
    EXPECT_TRUE(rig.LogLines("Inconsistent").empty());
    EXPECT_TRUE(rig.Host().SocketFailures().empty());
}

// ---- mark pages ----------------------------------------------------------------------

struct MarkPagesCase {
    u32 optionFlags;
    // Bit 4 selects page 63, bit 5 page 62 and bit 6 page 0; with none of them set, pages 0 and 1
    // are read. For example, 0x50 has bits 6 and 4 and gives {0, 63}.
    std::vector<u32> pagesRead;  // worked out from the OptionFlags rule, 64 pages a block
};

class MarkPages : public ::testing::TestWithParam<MarkPagesCase> {};

TEST_P(MarkPages, OptionFlagsBits4To6SelectThePagesScanned) {
    const MarkPagesCase& c = GetParam();
    // These are the pages any of the flag values can select. Each gets its own rig with the mark
    // on that page alone, so a page that is scanned wrongly or missed shows up by itself.
    for (u32 markPage : {0u, 1u, 62u, 63u}) {
        kit::TestDevice dev = kit::SmallDevice(8);
        dev.parms.OptionFlags = c.optionFlags;
        kit::RigOptions o = WithFaults({"", "", "badblocks=3", ""});
        o.geometry = dev.Geometry();
        // The geometry decides where the simulated chip puts its mark, while OptionFlags decides
        // where the algorithm looks. The block is found only when the two agree; otherwise its
        // entry stays 0x00.
        o.geometry.markPages = {markPage};
        kit::NandRig rig(o);
        StdNand& alg = rig.Build(dev);
        ASSERT_TRUE(rig.InitAndPowerUp());
        const bool scanned =
            std::find(c.pagesRead.begin(), c.pagesRead.end(), markPage) != c.pagesRead.end();
        EXPECT_EQ(alg.m_PrimaryBadBlockInfo_p[3], scanned ? 0x04 : 0x00)
            << "OptionFlags 0x" << std::hex << c.optionFlags << ", mark on page " << std::dec
            << markPage;
        EXPECT_EQ(alg.GetBBMarkPages(3), static_cast<int>(c.pagesRead.size()));
    }
}

INSTANTIATE_TEST_SUITE_P(
    OptionFlags, MarkPages,
    ::testing::Values(MarkPagesCase{0x00, {0, 1}}, MarkPagesCase{0x10, {63}},
                      MarkPagesCase{0x20, {62}}, MarkPagesCase{0x40, {0}},
                      MarkPagesCase{0x30, {62, 63}}, MarkPagesCase{0x50, {0, 63}},
                      MarkPagesCase{0x60, {0, 62}}, MarkPagesCase{0x70, {0, 62, 63}}),
    [](const auto& info) {
        // Test names may hold only letters, digits and underscores, so the flags are printed as
        // hex. A name such as Flags0x10 takes 9 characters and the terminator, which fits the 16
        // bytes.
        char name[16];
        std::snprintf(name, sizeof name, "Flags0x%02X", info.param.optionFlags);
        return std::string(name);
    });

// ---- scheme styles -------------------------------------------------------------------

TEST(SchemeScan, PageCheckStyleComparesTheSchemesWordsOnEveryBlock) {
    kit::TestDevice dev = kit::SmallDevice(16);
    auto record = std::make_shared<kit::PageCheckRecord>();
    kit::KitAnswersForNext(kit::PageCheckAnswers(16, 2112, 2048, 0, record));
    kit::RigOptions o = WithFaults({"badblocks=2", "", "badblocks=2,11", ""}, kit::kKitSchemeId);
    o.geometry = dev.Geometry();
    // With the value 1 the scan uses the style the scheme asks for, which the log line confirms.
    o.options.push_back({"bad block detection", 1});
    kit::NandRig rig(o);
    StdNand& alg = rig.Build(dev);
    ASSERT_TRUE(rig.InitAndPowerUp());
    EXPECT_EQ(rig.LogLines("BBM Use"),
              std::vector<std::string>{"BBM Use BBMARK_PAGECHECK BB mark style"});
    // One query for each of the 16 blocks, in ascending order; the size is asserted first because
    // the loop indexes the record.
    ASSERT_EQ(record->queried.size(), 16u);
    for (u32 b = 0; b < 16; ++b) {
        EXPECT_EQ(record->queried[b], std::make_pair(static_cast<int>(b), 0));
        EXPECT_EQ(alg.m_PrimaryBadBlockInfo_p[b], b == 2 ? 0x05 : b == 11 ? 0x04 : 0x00) << b;
    }
    EXPECT_TRUE(rig.Host().SocketFailures().empty());
    ExpectNoMisuse(rig);
}

TEST(SchemeScan, TableStyleHandsEachSocketsTablePageIntactToTheScheme) {
    kit::TestDevice dev = kit::SmallDevice(16);
    auto record = std::make_shared<kit::TableRecord>();
    // The scheme names two table pages, block 15 page 0 and block 14 page 3. Only the first is
    // loaded into the chips below, so the second must come back erased, as 0xFF in every byte.
    kit::KitAnswersForNext(kit::TableAnswers({{15, 0}, {14, 3}}, 2112, 16, record));
    kit::RigOptions o = WithFaults({"", "", "", ""}, kit::kKitSchemeId);
    o.geometry = dev.Geometry();
    o.options.push_back({"bad block detection", 1});
    kit::NandRig rig(o);
    const std::array<std::vector<u16>, 4> tables = {{{3}, {}, {3, 7}, {12}}};
    std::array<std::vector<u8>, 4> pages;
    for (unsigned s = 0; s < 4; ++s) {
        pages[s] = kit::TablePage(tables[s], 2112);
        // Tell the sockets' pages apart all the way through the spare area.
        for (u32 i = 64; i < 2112; ++i) pages[s][i] = static_cast<u8>(i * 7 + s * 31);
        rig.Chip(s).LoadPage(0, 15, 0, pages[s].data(), 2112);
    }
    StdNand& alg = rig.Build(dev);
    ASSERT_TRUE(rig.InitAndPowerUp());
    ASSERT_EQ(record->pages.size(), 2u);
    for (unsigned s = 0; s < 4; ++s) {
        ASSERT_EQ(record->pages[0][s].size(), 2112u);
        // The recorded elements are wider than a byte, so the mask compares the low eight bits,
        // which carry this socket's data.
        for (u32 w = 0; w < 2112; ++w)
            ASSERT_EQ(record->pages[0][s][w] & 0xFF, pages[s][w])
                << "socket " << s << " byte " << w;
        for (u32 w = 0; w < 2112; ++w) ASSERT_EQ(record->pages[1][s][w] & 0xFF, 0xFF);
    }
    // The four tables are merged by block: block 3 is listed by indexes 0 and 2 (0x05), block 7 by
    // index 2 (0x04) and block 12 by index 3 (0x08).
    EXPECT_EQ(alg.m_PrimaryBadBlockInfo_p[3], 0x05);
    EXPECT_EQ(alg.m_PrimaryBadBlockInfo_p[7], 0x04);
    EXPECT_EQ(alg.m_PrimaryBadBlockInfo_p[12], 0x08);
    EXPECT_EQ(alg.m_PrimaryBadBlockInfo_p[0], 0x00);
    ExpectNoMisuse(rig);
}

TEST(SchemeScan, FailingSchemeStyleFailsAllSocketsOrFallsBackToTheMarks) {
    // The same failing style is run under both settings. Value 1 makes the error final, so
    // power-up fails on all four sockets (mask 0xF); value 2 falls back to the marks and finds
    // block 4 on index 0.
    for (u32 detection : {1u, 2u}) {
        kit::TestDevice dev = kit::SmallDevice(8);
        kit::KitAnswers a;
        a.queryStyle = BadBlockMgr::BBMARK_TABLE;  // no table pages, no information
        kit::KitAnswersForNext(a);
        kit::RigOptions o = WithFaults({"badblocks=4", "", "", ""}, kit::kKitSchemeId);
        o.geometry = dev.Geometry();
        o.options.push_back({"bad block detection", detection});
        kit::NandRig rig(o);
        StdNand& alg = rig.Build(dev);
        const bool powered = rig.InitAndPowerUp();
        if (detection == 1) {
            EXPECT_FALSE(powered);
            EXPECT_EQ(rig.LogLines("BB mark style As"),
                      std::vector<std::string>{"BB mark style As error met"});
            EXPECT_EQ(Failures(rig.Host()),
                      (std::vector<std::tuple<u32, u32, u32, u32>>{{7, 0xF, 0, 0}}));
        } else {
            EXPECT_TRUE(powered);
            EXPECT_EQ(rig.LogLines("Use BBMARK_DEFAULT"),
                      std::vector<std::string>{"Use BBMARK_DEFAULT BB mark style As error met"});
            EXPECT_EQ(alg.m_PrimaryBadBlockInfo_p[4], 0x01);
        }
    }
}

}  // namespace

namespace {

TEST(PowerCycle, TwoDiesAreScannedAndIdentifiedEachByItsOwnCode) {
    // Blocks are numbered through both dies with 8 blocks each, so block 11 is 8 + 3, the fourth
    // block of die 1.
    kit::TestDevice dev = kit::MultiDieDevice(2, 8, 8);
    kit::RigOptions o = WithFaults({"", "badblocks=11", "", "badblocks=2"});
    o.geometry = dev.Geometry();
    o.wiring.diePins = {8, 9};
    kit::NandRig rig(o);
    // Chip enables idle high (deasserted) until the algorithm selects a die.
    rig.Host().PinStateSet(9, 1, 0, 0);
    StdNand& alg = rig.Build(dev);
    ASSERT_TRUE(rig.InitAndPowerUp());
    EXPECT_EQ(alg.m_PrimaryBadBlockInfo_p[11], 0x02);  // die 1, its block 3
    EXPECT_EQ(alg.m_PrimaryBadBlockInfo_p[2], 0x08);
    EXPECT_TRUE(alg.IDCheck());
    EXPECT_TRUE(rig.Host().SocketFailures().empty());
    // The algorithm changes DeviceID in the device parameters as it moves between dies, so the
    // value after the check shows which die it was left on.
    EXPECT_EQ(dev.parms.DeviceID, 0xA1);  // back on die 0
    ExpectNoMisuse(rig);
}

}  // namespace

namespace {

TEST(PowerCycle, Fill00WritesZerosIntoTheMarkPagesOfBadBlocksOnTheirSocketsOnly) {
    kit::TestDevice dev = kit::SmallDevice(8);
    kit::RigOptions o = WithFaults({"badblocks=4", "", "badblocks=4,6", ""});
    o.geometry = dev.Geometry();
    o.options.push_back({"Fill00 to Initial BB", 1});
    kit::NandRig rig(o);
    StdNand& alg = rig.Build(dev);
    ASSERT_TRUE(rig.InitAndPowerUp());
    EXPECT_EQ(alg.m_PrimaryBadBlockInfo_p[4], 0x05);
    std::vector<u8> page(2112);
    for (unsigned s = 0; s < 4; ++s)
        for (u32 block = 0; block < 8; ++block)
            for (u32 p = 0; p < 64; ++p) {
                // Block 4 is bad on indexes 0 and 2, block 6 on index 2 only. In these blocks
                // pages 0 and 1 must be zero over all 2112 bytes, spare area included; any other
                // page must still be erased.
                const bool bad = (s == 0 && block == 4) || (s == 2 && (block == 4 || block == 6));
                rig.Chip(s).ReadPage(0, block, p, page.data());
                const u8 expected = bad && p < 2 ? 0x00 : 0xFF;
                ASSERT_EQ(std::count(page.begin(), page.end(), expected), 2112)
                    << "socket " << s << " block " << block << " page " << p;
            }
    EXPECT_TRUE(rig.Host().SocketFailures().empty());
}

}  // namespace

namespace {

// A block the scheme declares newly bad on socket index 3 gets its mark at the first
// program call; the power-down re-scan must find that mark, and a mark that did not
// land (the chip failed both programs of the block's mark pages) fails the socket.
TEST(PowerCycle, MarksWrittenForDeclaredBadBlocksAreCheckedAtPowerDown) {
    struct Case {
        const char* fault;  // socket index 3
        bool inconsistent;
    };
    constexpr u32 kPageBytes = 2112;
    // Block 9 starts at device page 9 * 64 = 576, so 576 and 577 are the two pages that take the
    // mark. Making both weak leaves no readable mark behind.
    for (const Case& c : {Case{"", false}, Case{"weakpages=576,577", true}}) {
        kit::TestDevice dev = kit::SmallDevice(16);
        kit::KitAnswers a;
        kit::MarkBadAnswer mark;
        mark.result = 0;
        mark.lists[3] = {9};
        mark.markPage.assign(kPageBytes, 0xFF);
        mark.markPage[2048] = 0x00;  // spare byte 0, where the scan looks
        mark.pages = 2;
        a.blocksToMarkBad = mark;
        kit::KitAnswersForNext(a);
        kit::RigOptions o = WithFaults({"", "", "", c.fault}, kit::kKitSchemeId);
        o.geometry = dev.Geometry();
        kit::NandRig rig(o);
        StdNand& alg = rig.Build(dev);
        ASSERT_TRUE(rig.InitAndPowerUp());
        // The declared block is in the table straight after power-up, before any mark is on the
        // chip. That entry is what power-down compares with.
        EXPECT_EQ(alg.m_PrimaryBadBlockInfo_p[9], 0x08);

        std::vector<u8> image(64 * kPageBytes, 0xFF);
        image[100] = 0x12;
        ImagePageInfo window;
        window.pData = image.data();
        // pDataLast points at the last byte of the window, not one past it.
        window.pDataLast = image.data() + image.size() - 1;
        window.FirstBlock = 0;
        window.NumBlocks = 1;
        // The call succeeds and no socket fails even when the chip refuses the marks; in that case
        // the loss comes out only at power-down, as 0x8 turning into 0x0.
        ASSERT_TRUE(rig.Try([&] { EXPECT_EQ(alg.Program(window), ALG_OK); }));
        ASSERT_TRUE(rig.Host().SocketFailures().empty());

        ASSERT_TRUE(rig.Try([&] { alg.PowerDown(); }));
        if (c.inconsistent) {
            EXPECT_EQ(rig.LogLines("Inconsistent"),
                      std::vector<std::string>{
                          "Inconsistent Bad Block Info: Block 9 was 0x8, now it's 0x0"});
            EXPECT_EQ(Failures(rig.Host()),
                      (std::vector<std::tuple<u32, u32, u32, u32>>{{6, 0x8, 0, 0}}));
        } else {
            EXPECT_TRUE(rig.LogLines("Inconsistent").empty());
            EXPECT_TRUE(rig.Host().SocketFailures().empty());
        }
    }
}

}  // namespace
