// "Generic MPF NFC BBT ECC" as whole jobs on the simulated programmer: fresh devices
// get the table and its mirror of their own bad blocks, the table block programmed
// first; devices loaded with that job's contents but without their factory marks get
// their bad blocks back from the table; a gang of both kinds fails the fresh device.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "kit/QmpFixture.h"
#include "kit/QmpJobFixture.h"
#include "sim/nand/NandChip.h"
#include "sim/programmer/JobRunner.h"

namespace {

using namespace sim::programmer;
using qmptest::DevicePage;
using qmptest::Erased;
using qmptest::ExpectedTable;
using qmptest::ImagePage;
using qmptest::kBlockBytes;
using qmptest::kDevBlocks;
using qmptest::kPageBytes;
using qmptest::kPages;
using qmptest::Partition;
using qmptest::Statistic;

constexpr u32 kTableScheme = 0xDC;
constexpr u32 kTable = kDevBlocks - 1;
constexpr u32 kMirror = kDevBlocks - 2;

// Eight data blocks in each ordinary partition; the last partition holds the table
// and its mirror and nothing else, so either can move down among the last four blocks.
const std::vector<Partition> kParts{{0, 15, 8}, {16, 1019, 8}, {1020, 1023, 2}};

bool DataBlock(u32 b) {
    return b < 8 || (b >= 16 && b < 24) || b >= kMirror;
}

// The image of every data block and of both table blocks is data in every page; page
// 0 of the table blocks is what the table pages replace.
const std::vector<u8>& Image() {
    static const std::vector<u8> image =
        qmptest::StampedImage([](u32 b) { return DataBlock(b) ? kPages : 0u; });
    return image;
}

const std::array<std::vector<u32>, MAX_SOCKET_NUM> kBad{
    std::vector<u32>{}, {5, 1023}, {2, 3, 18}, {1022}};

// Where the table and its mirror lie on each socket: the highest good block of the
// last four, then the next good one below it.
constexpr u32 kTableAt[MAX_SOCKET_NUM][2] = {
    {1023, 1022}, {1022, 1021}, {1023, 1022}, {1023, 1021}};

JobSpec TableJob(u8 sockets, std::vector<JobOp> ops) {
    JobSpec jobSpec;
    jobSpec.image = Image();
    jobSpec.scheme = kTableScheme;
    jobSpec.options = qmptest::PartitionOptions(kParts);
    jobSpec.options.emplace_back("BBT Enabled", 0);
    // The table scan first, the factory marks on a device without a table.
    jobSpec.options.emplace_back("bad block detection", 2);
    jobSpec.socketMask = sockets;
    jobSpec.ops = std::move(ops);
    jobSpec.windowBlocks = 64;
    return jobSpec;
}

// The first page each socket's chip is told to program: the row address of the first
// program command in the chip trace.
struct FirstProgram {
    std::array<std::string, MAX_SOCKET_NUM> address;
    void Watch(unsigned socket, sim::nand::NandChip& chip) {
        auto seen = std::make_shared<bool>(false);
        chip.SetTrace([this, socket, seen](const std::string& line) {
            if (!address[socket].empty()) return;
            if (*seen && line.rfind("ADDR", 0) == 0) address[socket] = line;
            *seen = line == "CMD [0x80]";
        });
    }
};

// Every block of each socket's device: the table pages, the image's pages of the
// logical block the block holds, or nothing.
void ExpectFreshDevices(const JobResult& result) {
    const std::vector<u8>& image = Image();
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        SCOPED_TRACE("socket " + std::to_string(s));
        const SocketResult& socket = result.sockets[s];
        ASSERT_TRUE(socket.device);
        EXPECT_EQ(socket.badBlocks, kBad[s]);
        std::vector<u32> holder(kDevBlocks, qmptest::kUnused);
        const std::vector<u32> map =
            qmptest::ReferenceMap(kDevBlocks, {kParts[0], kParts[1]}, kBad[s]);
        for (u32 logical = 0; logical < 24; ++logical)
            if (DataBlock(logical)) holder[map[logical]] = logical;
        holder[kTableAt[s][0]] = kTable;
        holder[kTableAt[s][1]] = kMirror;
        u64 pages = 0;
        for (u32 d = 0; d < kDevBlocks; ++d) {
            for (u32 p = 0; p < kPages; ++p) {
                const std::vector<u8> bytes = DevicePage(*socket.device, d, p);
                const u32 logical = holder[d];
                if (logical == qmptest::kUnused) {
                    ASSERT_TRUE(Erased(bytes) || socket.device->IsFactoryBad(0, d))
                        << "block " << d << " page " << p << " holds data";
                    continue;
                }
                ++pages;
                std::vector<u8> expected = ImagePage(image, logical, p);
                if (p == 0 && logical == kTable) expected = ExpectedTable("Bbt0", kBad[s]);
                if (p == 0 && logical == kMirror) expected = ExpectedTable("1tbB", kBad[s]);
                ASSERT_EQ(bytes, expected)
                    << "block " << d << " page " << p << " logical " << logical;
            }
        }
        EXPECT_EQ(pages, u64{18} * kPages);
        EXPECT_EQ(Statistic(socket, "pages_programmed"), pages);
        EXPECT_EQ(Statistic(socket, "protocol_misuse"), 0u);
    }
}

// The event-log line of the scan that finds socket s's table.
std::string TableFound(u32 s) {
    return "BB-Signature found in device: " + std::to_string(4 - s) +
           "  block: " + std::to_string(kTableAt[s][0]) +
           "  index: " + std::to_string(kTableAt[s][0] - (kDevBlocks - 4));
}

struct FreshRun {
    JobResult result;
    FirstProgram first;
};

// The first job, on fresh devices with factory marks; shared by the tests that load
// its devices.
const FreshRun& Fresh() {
    static const std::unique_ptr<FreshRun> run = [] {
        auto r = std::make_unique<FreshRun>();
        JobSpec jobSpec = TableJob(0x0F, {JobOp::Program, JobOp::Verify});
        for (u32 s = 0; s < MAX_SOCKET_NUM; ++s)
            jobSpec.faults[s] = {qmptest::BadBlocksFault(kBad[s])};
        jobSpec.prepareChip = [&r](unsigned s, sim::nand::NandChip& chip) { r->first.Watch(s, chip); };
        r->result = RunJob(jobSpec);
        return r;
    }();
    return *run;
}

// A chip given the contents of an earlier job's device from its dump, but with the
// blocks that carried factory marks erased: nothing on it tells them bad but a table.
void LoadDumpWithoutMarks(const sim::nand::NandChip& from, sim::nand::NandChip& to) {
    std::ostringstream dump;
    from.Dump(dump);
    const std::string bytes = dump.str();
    ASSERT_EQ(bytes.size(), kDevBlocks * kBlockBytes);
    for (u32 b = 0; b < kDevBlocks; ++b) {
        if (from.IsFactoryBad(0, b)) continue;
        for (u32 p = 0; p < kPages; ++p) {
            const auto* page =
                reinterpret_cast<const u8*>(bytes.data() + b * kBlockBytes + p * kPageBytes);
            if (!std::all_of(page, page + kPageBytes, [](u8 x) { return x == 0xFF; }))
                to.LoadPage(0, b, p, page, kPageBytes);
        }
    }
}

TEST(TableJob, FreshDevicesGetTheirTablesFirstAndTheImageAroundThem) {
    const JobResult& result = Fresh().result;
    ASSERT_TRUE(result.errors.empty()) << result.errors[0].text;
    EXPECT_TRUE(result.Passed());
    ExpectFreshDevices(result);
    // The re-scan at power-down reads back the tables just written, and they agree
    // with the factory marks.
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s)
        EXPECT_EQ(std::count(result.eventLog.begin(), result.eventLog.end(), TableFound(s)), 1)
            << "socket " << s;
    for (const std::string& line : result.eventLog)
        EXPECT_EQ(line.rfind("Inconsistent Bad Block Info", 0), std::string::npos) << line;

    // Worked from the format: a table without entries, sector 0's spare as the
    // controller's ECC gives it, the other sectors erased.
    const std::vector<u8> table = DevicePage(*result.sockets[0].device, 1023, 0);
    const std::vector<u8> mirror = DevicePage(*result.sockets[0].device, 1022, 0);
    const std::vector<u8> tableSpare{'B',  'b',  't',  '0',  0x01, 0xFF, 0xFF, 0xC8,
                                     0x7C, 0xA1, 0xAC, 0xF5, 0xD9, 0x62, 0xB7, 0xEB};
    const std::vector<u8> mirrorSpare{'1',  't',  'b',  'B',  0x01, 0xFF, 0xFF, 0xC8,
                                      0x2B, 0x8B, 0xC6, 0x30, 0x9A, 0xEB, 0x9B, 0x35};
    EXPECT_EQ(std::vector<u8>(table.begin() + 512, table.begin() + 528), tableSpare);
    EXPECT_EQ(std::vector<u8>(mirror.begin() + 512, mirror.begin() + 528), mirrorSpare);
    // An erased sector's ECC is nine 0xFF bytes: nothing else of either page is written.
    for (u32 i = 0; i < kPageBytes; ++i) {
        if (i >= 512 && i < 528) continue;
        ASSERT_EQ(table[i], 0xFF) << "table byte " << i;
        ASSERT_EQ(mirror[i], 0xFF) << "mirror byte " << i;
    }
    // Bad blocks 5 and 1023: table bytes 1 and 255 lose the pairs of those blocks.
    const std::vector<u8> table1 = DevicePage(*result.sockets[1].device, 1022, 0);
    EXPECT_EQ(table1[1], 0xF3);
    EXPECT_EQ(table1[255], 0x3F);
    // Bad blocks 2, 3 and 18: byte 0 loses its upper two pairs, byte 4 its third.
    const std::vector<u8> table2 = DevicePage(*result.sockets[2].device, 1023, 0);
    EXPECT_EQ(table2[0], 0x0F);
    EXPECT_EQ(table2[4], 0xCF);

    // The table block goes first, on each socket to its own device block: row address
    // block x 64 in the last three address cycles.
    const char* firstRow[MAX_SOCKET_NUM] = {"0xc0 0xff", "0x80 0xff", "0xc0 0xff", "0xc0 0xff"};
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s)
        EXPECT_EQ(Fresh().first.address[s],
                  std::string("ADDR [4 cyc: 0x00 0x00 ") + firstRow[s] + "]")
            << "socket " << s;
}

TEST(TableJob, DevicesWithoutMarksGetTheirBadBlocksBackFromTheTable) {
    const JobResult& fresh = Fresh().result;
    ASSERT_TRUE(fresh.Passed());
    JobSpec jobSpec = TableJob(0x0F, {JobOp::Erase, JobOp::Program, JobOp::Verify});
    jobSpec.prepareChip = [&fresh](unsigned s, sim::nand::NandChip& chip) {
        LoadDumpWithoutMarks(*fresh.sockets[s].device, chip);
    };
    const JobResult again = RunJob(jobSpec);
    ASSERT_TRUE(again.errors.empty()) << again.errors[0].text;
    EXPECT_TRUE(again.Passed());
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        SCOPED_TRACE("socket " + std::to_string(s));
        const SocketResult& socket = again.sockets[s];
        EXPECT_EQ(socket.badBlocks, kBad[s]);
        // Found by the power-up's scan and again by the re-scan at power-down.
        EXPECT_EQ(std::count(again.eventLog.begin(), again.eventLog.end(), TableFound(s)), 2);
        // The same devices as the first job left them, the bad blocks untouched.
        for (u32 d = 0; d < kDevBlocks; ++d) {
            const bool bad = std::find(kBad[s].begin(), kBad[s].end(), d) != kBad[s].end();
            for (u32 p = 0; p < kPages; ++p) {
                const std::vector<u8> now = DevicePage(*socket.device, d, p);
                if (bad) {
                    ASSERT_TRUE(Erased(now)) << "bad block " << d << " page " << p;
                    ASSERT_FALSE(socket.device->PageProgrammed(0, d, p)) << "bad block " << d;
                } else {
                    ASSERT_EQ(now, DevicePage(*fresh.sockets[s].device, d, p))
                        << "block " << d << " page " << p;
                }
            }
        }
    }
}

TEST(TableJob, AFreshDeviceInAGangWithAProgrammedOneFails) {
    const JobResult& fresh = Fresh().result;
    ASSERT_TRUE(fresh.Passed());
    // Socket 0 carries the first job's contents; socket 1 is fresh, with its marks.
    JobSpec jobSpec = TableJob(0x03, {JobOp::Erase, JobOp::Program, JobOp::Verify});
    jobSpec.faults[1] = {qmptest::BadBlocksFault(kBad[1])};
    jobSpec.prepareChip = [&fresh](unsigned s, sim::nand::NandChip& chip) {
        if (s == 0) LoadDumpWithoutMarks(*fresh.sockets[0].device, chip);
    };
    const JobResult mixed = RunJob(jobSpec);
    ASSERT_TRUE(mixed.errors.empty()) << mixed.errors[0].text;
    EXPECT_EQ(std::count(mixed.eventLog.begin(), mixed.eventLog.end(),
                         "Fresh and Reprogram devices are mixed 3"),
              1);
    const SocketResult& programmed = mixed.sockets[0];
    const SocketResult& freshOne = mixed.sockets[1];
    EXPECT_TRUE(programmed.Passed());
    EXPECT_FALSE(freshOne.Passed());
    ASSERT_GE(freshOne.steps.size(), 2u);
    EXPECT_EQ(freshOne.steps[1].step, JobStep::PowerUp);
    ASSERT_EQ(freshOne.steps[1].failures.size(), 1u);
    EXPECT_EQ(freshOne.steps[1].failures[0].address, 0x4242u);
    EXPECT_EQ(Statistic(freshOne, "pages_programmed"), 0u);
    EXPECT_EQ(Statistic(freshOne, "erases"), 0u);
    for (u32 d : {0u, 16u, 1022u, 1023u})
        for (u32 p : {0u, 63u})
            EXPECT_EQ(DevicePage(*programmed.device, d, p),
                      DevicePage(*fresh.sockets[0].device, d, p))
                << "block " << d << " page " << p;
}

}  // namespace
