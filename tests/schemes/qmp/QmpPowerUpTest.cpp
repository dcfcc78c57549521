// The QMP and table schemes under the NAND algorithm's own power-up: chips with
// factory marks and preloaded table pages in, bad-block information, the scheme's
// maps, the event log and the host's socket failures out.
#include <gtest/gtest.h>

#include "kit/NandRig.h"
#include "nand/stdnand.h"
#include "kit/QmpFixture.h"

namespace {

using qmptest::Partition;

// 2048 main and 64 spare bytes, the length of each table page loaded into a chip.
constexpr u32 kPage = 2112;

// Builds the rig's setup: one fault string per socket, then the scheme id, the partition options
// and the test's own extras in that order. The parameters are taken by value so that their strings
// can be moved into the result.
kit::RigOptions Options(u32 scheme, const std::vector<Partition>& parts,
                        std::array<std::string, 4> faults,
                        std::vector<std::pair<std::string, u32>> more = {}) {
    kit::RigOptions o;
    o.faults = std::move(faults);
    o.options = {{"Bad block handling type", scheme}};
    for (auto& option : qmptest::PartitionOptions(parts)) o.options.push_back(std::move(option));
    for (auto& m : more) o.options.push_back(std::move(m));
    return o;
}

// Translates every logical block through the running manager and keeps one socket's column. The
// manager has to be powered up before, as its maps come from the bad blocks found then.
std::vector<u32> Map(StdNand& alg, u32 socket) {
    std::vector<u32> out;
    for (u32 b = 0; b < 1024; ++b) {
        u32 device[4];
        alg.m_bb_mgr_p->BlockNumTranslate(b, device);
        out.push_back(device[socket]);
    }
    return out;
}

TEST(QmpPowerUp, FactoryMarksDrivePerPartitionSkipOnEachSocket) {
    const std::vector<Partition> parts{{0, 99, 90}, {100, 599, 480}, {600, 1023, 400}};
    kit::NandRig rig(Options(0x1A, parts,
                             {"", "badblocks=10,11,12,100",
                              "badblocks=20,21,22,23,24,25,26,27,28,29,30", "badblocks=1023"}));
    StdNand& alg = rig.Load();
    ASSERT_TRUE(rig.InitAndPowerUp());
    // Socket 2 has 11 bad blocks in partition 0, which has 100 - 90 = 10 to spare, so this socket
    // alone must be failed.
    EXPECT_EQ(rig.LogLines("Not enough"),
              std::vector<std::string>{"Not enough blocks in partition 0 on SKT 2 \n"});
    ASSERT_EQ(rig.Host().SocketFailures().size(), 1u);
    EXPECT_EQ(rig.Host().SocketFailures()[0].socketMask, 1u << 2);

    const std::vector<u32> socket1 = Map(alg, 1);
    EXPECT_EQ(socket1[10], 13u);
    // Block 100 is bad, so partition 1 starts at 101. The three bad blocks of partition 0 must not
    // push it any further.
    EXPECT_EQ(socket1[100], 101u);
    EXPECT_EQ(socket1, qmptest::ReferenceMap(1024, parts, {10, 11, 12, 100}));
    EXPECT_EQ(Map(alg, 3), qmptest::ReferenceMap(1024, parts, {1023}));
    // Samples both edges of each spare range: 90 to 99, 580 to 599 and 1000 to 1023 are left out
    // of programming.
    for (u32 b : {90u, 99u, 580u, 599u, 1000u, 1023u})
        EXPECT_FALSE(rig.Host().BlockEnableGet(1, b)) << b;
    for (u32 b : {89u, 100u, 579u, 600u, 999u}) EXPECT_TRUE(rig.Host().BlockEnableGet(1, b)) << b;
}

// A table page as the reader expects it.
std::vector<u8> TablePage(const std::vector<std::pair<u32, u8>>& pairs) {
    return qmptest::TablePage("Bbt0", pairs);
}

const std::vector<Partition> kTableParts{{0, 99, 90}, {100, 1019, 900}, {1020, 1023, 2}};

TEST(TablePowerUp, TablesOnTheDevicesReplaceTheMarkScan) {
    kit::NandRig rig(Options(0xDC, kTableParts, {"", "", "", ""},
                             {{"BBT Enabled", 0}, {"bad block detection", 2}}));
    StdNand& alg = rig.Load();
    // Socket 0: a table with a worn pair (10) at block 77; socket 1 its table in the
    // block below a bad last block; socket 2 and 3 tables without entries.
    rig.Chip(0).LoadPage(0, 1023, 0, TablePage({{5, 0}, {77, 2}}).data(), kPage);
    // This table lists its own socket's block 1023 as bad, which is why it is stored one block
    // lower.
    rig.Chip(1).LoadPage(0, 1022, 0, TablePage({{1023, 0}, {300, 0}}).data(), kPage);
    rig.Chip(2).LoadPage(0, 1023, 0, TablePage({}).data(), kPage);
    // Nothing marks 1022 or 1023 as bad here, so the search has to go on downwards past good
    // blocks without a table.
    rig.Chip(3).LoadPage(0, 1021, 0, TablePage({}).data(), kPage);
    ASSERT_TRUE(rig.InitAndPowerUp());
    EXPECT_TRUE(rig.Host().SocketFailures().empty());
    for (u32 b = 0; b < 1024; ++b) {
        // The info byte has one bit per socket: 0x01 for socket 0 and 0x02 for socket 1. Both
        // kinds of pair, {5, 0} and {77, 2}, must come out as bad.
        const u8 expected = b == 5 || b == 77 ? 0x01 : b == 1023 || b == 300 ? 0x02 : 0x00;
        ASSERT_EQ(alg.m_PrimaryBadBlockInfo_p[b], expected) << "block " << b;
    }
    const std::vector<u32> socket1 = Map(alg, 1);
    // The device's last blocks are handed out from the top down: with 1023 bad, logical 1023 takes
    // 1022 and logical 1022 takes 1021.
    EXPECT_EQ(socket1[1023], 1022u);
    EXPECT_EQ(socket1[1022], 1021u);
    EXPECT_EQ(socket1[300], 301u);
}

TEST(TablePowerUp, FreshDevicesFallBackToTheMarksAndMixedGangsFailTheFreshOnes) {
    {
        kit::NandRig rig(Options(0xDC, kTableParts, {"badblocks=7", "", "", ""},
                                 {{"BBT Enabled", 0}, {"bad block detection", 2}}));
        StdNand& alg = rig.Load();
        ASSERT_TRUE(rig.InitAndPowerUp());
        // No chip holds a table, so the factory mark on block 7 is what fills the info.
        EXPECT_EQ(alg.m_PrimaryBadBlockInfo_p[7], 0x01);
        EXPECT_TRUE(rig.Host().SocketFailures().empty());
    }
    {
        kit::NandRig rig(Options(0xDC, kTableParts, {"", "", "", "badblocks=9"},
                                 {{"BBT Enabled", 0}, {"bad block detection", 2}}));
        StdNand& alg = rig.Load();
        // Only socket 0 gets a table. The mix with three fresh sockets is what has to be refused.
        rig.Chip(0).LoadPage(0, 1023, 0, TablePage({{4, 0}}).data(), kPage);
        ASSERT_TRUE(rig.InitAndPowerUp());
        EXPECT_EQ(rig.LogLines("Fresh and Reprogram"),
                  std::vector<std::string>(3, "Fresh and Reprogram devices are mixed 3"));
        u32 failed = 0;
        for (const auto& f : rig.Host().SocketFailures()) {
            failed |= f.socketMask;
            EXPECT_EQ(f.address, 0x4242u);
        }
        // 0xE is bits 1 to 3, the three sockets without a table; socket 0 goes on with its block 4
        // taken from the table.
        EXPECT_EQ(failed, 0xEu);
        EXPECT_EQ(alg.m_PrimaryBadBlockInfo_p[4], 0x01);
    }
}

}  // namespace
