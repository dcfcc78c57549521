// "Qualcomm Multiple Partition style" as a whole job on the simulated programmer: an
// image in device layout in, per socket the device blocks that hold each logical
// block, the event log and the socket results out.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "kit/QmpFixture.h"
#include "kit/QmpJobFixture.h"
#include "sim/nand/NandChip.h"
#include "sim/programmer/JobRunner.h"

namespace {

using namespace sim::programmer;
using qmptest::kBlockBytes;
using qmptest::kDevBlocks;
using qmptest::kMainBytes;
using qmptest::kPageBytes;
using qmptest::kPages;
using qmptest::Partition;
using qmptest::Statistic;

constexpr u32 kQmpScheme = 0x1A;

const std::vector<Partition> kParts{{0, 99, 90}, {100, 599, 480}, {600, 1023, 400}};

// Blocks whose every page carries data; every other block carries data in page 0 only.
constexpr u32 kFullBlocks[] = {10, 89, 100, 579, 999};

std::vector<u8> Image() {
    return qmptest::StampedImage([](u32 b) {
        return std::find(std::begin(kFullBlocks), std::end(kFullBlocks), b) != std::end(kFullBlocks)
                   ? kPages
                   : 1u;
    });
}

std::vector<u32> BlockRun(u32 from, u32 count) {
    std::vector<u32> v(count);
    for (u32 i = 0; i < count; ++i) v[i] = from + i;
    return v;
}

bool Selected(u32 logical) {
    for (const Partition& p : kParts)
        if (logical >= p.start && logical < p.start + p.length) return true;
    return false;
}

// Logical block whose data device block d of a socket with bad blocks `bad` must hold,
// or kUnused: the inverse of the per-partition skip over the selected blocks.
std::vector<u32> Holders(const std::vector<u32>& bad) {
    const std::vector<u32> map = qmptest::ReferenceMap(kDevBlocks, kParts, bad);
    std::vector<u32> holder(kDevBlocks, qmptest::kUnused);
    for (u32 logical = 0; logical < kDevBlocks; ++logical)
        if (Selected(logical) && map[logical] != qmptest::kUnused) holder[map[logical]] = logical;
    return holder;
}

TEST(QmpJob, EachPartitionSkipsItsOwnBadBlocksAndGapsGetNothing) {
    const std::array<std::vector<u32>, MAX_SOCKET_NUM> bad{
        std::vector<u32>{}, {10, 11, 12, 100}, BlockRun(20, 11), {1023}};
    JobSpec jobSpec;
    jobSpec.image = Image();
    const std::vector<u8>& image = jobSpec.image;
    jobSpec.scheme = kQmpScheme;
    jobSpec.options = qmptest::PartitionOptions(kParts);
    jobSpec.ops = {JobOp::Program, JobOp::Verify};
    jobSpec.windowBlocks = 64;
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) jobSpec.faults[s] = {qmptest::BadBlocksFault(bad[s])};
    const JobResult result = RunJob(jobSpec);
    ASSERT_TRUE(result.errors.empty()) << result.errors[0].text;

    EXPECT_EQ(std::count(result.eventLog.begin(), result.eventLog.end(),
                         "Not enough blocks in partition 0 on SKT 2 \n"),
              1);
    for (u32 s : {0u, 1u, 3u}) EXPECT_TRUE(result.sockets[s].Passed()) << "socket " << s;
    const SocketResult& short2 = result.sockets[2];
    EXPECT_FALSE(short2.Passed());
    ASSERT_GE(short2.steps.size(), 2u);
    EXPECT_EQ(short2.steps[1].step, JobStep::PowerUp);
    EXPECT_EQ(short2.steps[1].failures.size(), 1u);
    EXPECT_EQ(Statistic(short2, "pages_programmed"), 0u) << "the short socket got data";

    // Worked by hand on the socket with {10, 11, 12, 100}: the run of three moves
    // logical 10 to 13 and logical 89 to 92; logical 100 moves to 101 and 579 to 580.
    const std::vector<u32> holder1 = Holders(bad[1]);
    EXPECT_EQ(holder1[13], 10u);
    EXPECT_EQ(holder1[92], 89u);
    EXPECT_EQ(holder1[101], 100u);
    EXPECT_EQ(holder1[580], 579u);

    std::vector<u8> page(kPageBytes);
    for (u32 s : {0u, 1u, 3u}) {
        const SocketResult& socket = result.sockets[s];
        ASSERT_TRUE(socket.device);
        EXPECT_EQ(socket.badBlocks, bad[s]);
        const std::vector<u32> holder = Holders(bad[s]);
        u64 pages = 0;
        for (u32 d = 0; d < kDevBlocks; ++d) {
            const u32 logical = holder[d];
            for (u32 p = 0; p < kPages; ++p) {
                socket.device->ReadPage(0, d, p, page.data());
                if (logical == qmptest::kUnused) {
                    // Bad, a gap (logical 90-99, 580-599, 1000-1023 are not selected) or
                    // spare blocks behind a partition's data.
                    ASSERT_TRUE(std::all_of(page.begin(), page.begin() + kMainBytes,
                                            [](u8 x) { return x == 0xFF; }))
                        << "socket " << s << " block " << d << " page " << p << " holds data";
                    continue;
                }
                ++pages;
                ASSERT_TRUE(std::equal(page.begin(), page.end(),
                                       image.begin() + logical * kBlockBytes + p * kPageBytes))
                    << "socket " << s << " block " << d << " page " << p << " should hold logical "
                    << logical;
            }
        }
        EXPECT_EQ(pages, u64{970} * kPages);
        EXPECT_EQ(Statistic(socket, "pages_programmed"), pages) << "socket " << s;
        EXPECT_EQ(Statistic(socket, "protocol_misuse"), 0u) << "socket " << s;
    }
}

TEST(QmpJob, TheFirstMissingOptionEndsTheJob) {
    struct Case {
        std::vector<std::string> missing;
        std::string reported;
    };
    const Case cases[] = {
        {{"QMP Partition 5 Start", "QMP Partition 2 End"}, "QMP Partition 2 End"},
        {{"QMP Partition 1 Length", "QMP Partition 1 End"}, "QMP Partition 1 End"},
        {{"QMP Partition 16 Length"}, "QMP Partition 16 Length"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reported);
        JobSpec jobSpec;
        jobSpec.image.assign(2 * kBlockBytes, 0x3C);
        jobSpec.scheme = kQmpScheme;
        for (auto& option : qmptest::PartitionOptions(kParts))
            if (std::find(c.missing.begin(), c.missing.end(), option.first) == c.missing.end())
                jobSpec.options.push_back(option);
        jobSpec.ops = {JobOp::Program};
        const JobResult result = RunJob(jobSpec);
        ASSERT_EQ(result.errors.size(), 1u);
        EXPECT_EQ(result.errors[0].code, 553u);
        EXPECT_EQ(result.errors[0].text, "Missing parameter: " + c.reported);
        EXPECT_FALSE(result.Passed());
        for (const SocketResult& socket : result.sockets)
            EXPECT_EQ(Statistic(socket, "pages_programmed"), 0u);
    }
}

}  // namespace
