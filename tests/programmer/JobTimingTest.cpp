// The simulated time of a job is what its array operations take on the line at the
// chips' typical times, and the chips' factory marks sit where the job says.
#include <gtest/gtest.h>

#include <string>

#include "sim/nand/NandChip.h"
#include "sim/programmer/JobRunner.h"

using namespace sim::programmer;

namespace {

constexpr u32 kPage = 2112;
constexpr u32 kPagesPerBlock = 64;
constexpr u64 kBlockBytes = u64{kPage} * kPagesPerBlock;
constexpr u32 kSkip = 1;    // "Skip Bad Blocks"
constexpr u32 kDps = 0x54;  // "Skip with DPS": a block is bad when spare bytes 0 and 53 both are

// Typical times of a 2 Gbit SLC chip with 2 KiB pages, in nanoseconds.
constexpr double kReadNs = 25'000;
constexpr double kProgramNs = 250'000;
constexpr double kEraseNs = 2'000'000;
constexpr double kBusCycleNs = 25;
constexpr double kPageTransferNs = kPage * kBusCycleNs;

std::vector<u8> TestImage(u32 blocks) {
    std::vector<u8> image(blocks * kBlockBytes, 0xFF);
    for (size_t i = 0; i < image.size(); ++i)
        if (i % kPage < 2048) image[i] = static_cast<u8>(i * 13 + (i >> 11));
    return image;
}

u64 Count(const SocketResult& socket, const std::string& name) {
    for (const auto& [key, value] : socket.chip)
        if (key == name) return value;
    ADD_FAILURE() << "no chip counter " << name;
    return 0;
}

// The array time of one socket's chip: each erase, each program with its page moved in,
// each page verified with its page moved out, the other reads (the power-up scan's few
// mark bytes) without transfer.
double ArrayTimeUs(const SocketResult& socket, u64 pagesVerified) {
    const double erases = static_cast<double>(Count(socket, "erases"));
    const double programs = static_cast<double>(Count(socket, "pages_programmed"));
    const double reads = static_cast<double>(Count(socket, "pages_read"));
    const double verified = static_cast<double>(pagesVerified);
    return (erases * kEraseNs + programs * (kProgramNs + kPageTransferNs) +
            verified * (kReadNs + kPageTransferNs) + (reads - verified) * kReadNs) /
           1000;
}

TEST(JobTiming, SimulatedTimeIsTheArrayTimeOfTheJob) {
    struct Case {
        const char* what;
        std::vector<JobOp> ops;
        u32 imageBlocks;
        u64 pagesVerified;
    };
    const Case cases[] = {
        {"erase the whole device", {JobOp::Erase}, 1, 0},
        {"program and verify 16 blocks", {JobOp::Program, JobOp::Verify}, 16, 16 * kPagesPerBlock},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        JobSpec jobSpec;
        jobSpec.image = TestImage(c.imageBlocks);
        jobSpec.scheme = kSkip;
        jobSpec.socketMask = 0x1;
        jobSpec.ops = c.ops;
        const JobResult result = RunJob(jobSpec);
        ASSERT_TRUE(result.Passed());
        const double expected = ArrayTimeUs(result.sockets[0], c.pagesVerified);
        EXPECT_NEAR(static_cast<double>(result.simulatedTimeUs), expected, expected * 0.10);
    }
}

// Every data road pays the chips' array time: none finishes a program and verify sooner
// than its programs and reads take, and the processor-driven road, which moves each byte
// through the engine's port, takes longest.
TEST(JobTiming, EachDataRoadTakesAtLeastTheArrayTime) {
    struct Road {
        const char* what;
        EngineVersion engine;
        ImageSource source;
    };
    const Road roads[] = {
        {"standard", kEngineStandard, ImageSource::Window},
        {"accelerated", kEngineAccelerated, ImageSource::Window},
        {"super-boost stream", kEngineSuperBoost, ImageSource::Stream},
    };
    std::vector<u64> times;
    for (const Road& road : roads) {
        SCOPED_TRACE(road.what);
        JobSpec jobSpec;
        jobSpec.image = TestImage(8);
        jobSpec.scheme = kSkip;
        jobSpec.socketMask = 0x1;
        jobSpec.ops = {JobOp::Program, JobOp::Verify};
        jobSpec.engine = road.engine;
        jobSpec.source = road.source;
        const JobResult result = RunJob(jobSpec);
        ASSERT_TRUE(result.Passed());
        const SocketResult& socket = result.sockets[0];
        EXPECT_EQ(Count(socket, "pages_programmed"), 8u * kPagesPerBlock);
        const double arrayUs =
            (static_cast<double>(Count(socket, "pages_programmed")) * kProgramNs +
             static_cast<double>(Count(socket, "pages_read")) * kReadNs) /
            1000;
        EXPECT_GE(static_cast<double>(result.simulatedTimeUs), arrayUs);
        times.push_back(result.simulatedTimeUs);
    }
    EXPECT_GT(times[0], times[1]);
    EXPECT_GT(times[0], times[2]);
}

// The times come from the chips' record: a slower erase makes the erase job slower by
// exactly that much per block; the busy polls still count, so a chip that stays busy for
// more polls than the module allows fails its erases however little time they take.
TEST(JobTiming, TheChipRecordSetsTheTimesAndThePollsStillCount) {
    auto eraseJob = [](sim::nand::BusyTime erase) {
        JobSpec jobSpec;
        jobSpec.image = TestImage(1);
        jobSpec.scheme = kSkip;
        jobSpec.socketMask = 0x1;
        jobSpec.ops = {JobOp::Erase};
        jobSpec.chip.eraseBusy = erase;
        return RunJob(jobSpec);
    };
    const JobResult typical = eraseJob({3, 2000});
    const JobResult slow = eraseJob({3, 5000});
    ASSERT_TRUE(typical.Passed());
    ASSERT_TRUE(slow.Passed());
    const double extra = 1024.0 * 3000;
    EXPECT_NEAR(static_cast<double>(slow.simulatedTimeUs - typical.simulatedTimeUs), extra,
                extra * 0.01);

    const JobResult manyPolls = eraseJob({1000000, 0});
    EXPECT_EQ(manyPolls.sockets[0].Outcome(), SocketOutcome::Failed);
}

// A scheme whose mark list reads spare bytes 0 and 53 meets a factory-bad block only when
// the chip marks both; the plain skip reads byte 0 alone and meets it either way.
TEST(JobMarks, FactoryMarksSitWhereTheJobPutsThem) {
    struct Case {
        u32 scheme;
        const char* marks;  // fault text of the mark places; empty: the chip's own (byte 0)
        bool found;
    };
    const Case cases[] = {
        {kDps, "", false},
        {kDps, "markbytes=0,53", true},
        {kDps, "markbytes=all", true},
        {kDps, "markbytes=53", false},
        {kSkip, "markbytes=0,53", true},
        {kSkip, "markbytes=53", false},
        {kSkip, "markbytes=0 markpages=63", false},  // the scan reads pages 0 and 1
        {kSkip, "markbytes=0 markpages=1", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("scheme " + std::to_string(c.scheme) + " " + c.marks);
        JobSpec jobSpec;
        jobSpec.image = TestImage(2);
        jobSpec.scheme = c.scheme;
        jobSpec.socketMask = 0x2;
        jobSpec.ops = {};
        jobSpec.faults[1] = {"badblocks=7"};
        if (*c.marks) jobSpec.faults[1].push_back(c.marks);
        const JobResult result = RunJob(jobSpec);
        const std::vector<u32> expected = c.found ? std::vector<u32>{7} : std::vector<u32>{};
        EXPECT_EQ(result.sockets[1].badBlocks, expected);
    }
}

}  // namespace
