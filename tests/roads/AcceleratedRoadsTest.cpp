// What only the accelerated engine (0xF116, with bit-error records) offers: the
// per-sector and per-block error-bit budgets, "Verify Level" and the
// interleaved "Verify After Programming".
#include <algorithm>

#include "kit/KitSchemes.h"
#include "roads/RoadsFixture.h"

using namespace roads;
using sim::programmer::kEngineAccelerated;
using sim::programmer::kEngineStandard;
using sim::programmer::RunJob;

namespace {

bool LogHas(const JobResult& result, const std::string& text) {
    return EventLogText(result).find(text) != std::string::npos;
}

std::string Flip(u32 block, u32 page, u32 bits) {
    return "flipbits=" + std::to_string(PageOf(block, page)) + ":" + std::to_string(bits);
}

// The chip spreads flipped bits evenly over the page from bit 0: 4 bits fall
// one into each of the first four 528-byte sectors, 5 put two into sector 0.
TEST(AcceleratedRoads, SectorBudgetFailsTheSocketWithTwoErrorsInOneSector) {
    JobSpec jobSpec = JobOf(kEngineAccelerated, MakeImage(3, 6101), {JobOp::Program, JobOp::Verify});
    jobSpec.options.push_back({"Error bits allowed in one page", 8});
    jobSpec.options.push_back({"Error bits allowed per sector", 1});
    jobSpec.faults[1].push_back(Flip(1, 2, 4));
    jobSpec.faults[2].push_back(Flip(1, 2, 5));
    const JobResult result = RunJob(jobSpec);
    EXPECT_TRUE(result.sockets[1].Passed()) << EventLogText(result);
    const std::vector<SocketFailure> failures = FailuresOf(result.sockets[2], JobStep::Verify);
    ASSERT_EQ(failures.size(), 1u) << EventLogText(result);
    EXPECT_EQ(failures[0].address, AddressOf(1, 2));
    EXPECT_TRUE(LogHas(result, "Verify blk 1 page 2 sector 0 - fail Skt2 (2 bit-errors)"));
}

kit::KitAnswers BlockBudget(u32 block, int budget) {
    kit::KitAnswers answers;
    answers.totalErrorBitsInBlock = [block, budget](int b) {
        return static_cast<u32>(b) == block ? budget : -1;
    };
    return answers;
}

// A block budget of 5 with 4 allowed per page: 3 bit errors in page 0 pass and
// leave 2, 3 more in page 1 fail the socket there.
TEST(AcceleratedRoads, BlockBudgetIsChargedPageByPage) {
    kit::KitAnswersForNext(BlockBudget(1, 5));
    JobSpec jobSpec = JobOf(kEngineAccelerated, MakeImage(3, 6102), {JobOp::Program, JobOp::Verify});
    jobSpec.scheme = kit::kKitSchemeId;
    jobSpec.options.push_back({"Error bits allowed in one page", 4});
    jobSpec.faults[0].push_back(Flip(1, 0, 3));
    jobSpec.faults[0].push_back(Flip(1, 1, 3));
    jobSpec.faults[3].push_back(Flip(2, 0, 3));
    jobSpec.faults[3].push_back(Flip(2, 1, 3));
    const JobResult result = RunJob(jobSpec);
    const std::vector<SocketFailure> failures = FailuresOf(result.sockets[0], JobStep::Verify);
    ASSERT_EQ(failures.size(), 1u) << EventLogText(result);
    EXPECT_EQ(failures[0].address, AddressOf(1, 1));
    // The event log takes lines of at most 85 characters: the message goes on in
    // the next.
    EXPECT_TRUE(LogHas(result,
                       "Verify blk 1 page 1 - fail Skt4 (3 bit-errors, only 2 bit-errors "
                       "left allowed"))
        << EventLogText(result);
    EXPECT_TRUE(result.sockets[3].Passed()) << "block 2 has no budget";
}

// The processor path cannot charge a block budget: such a scheme stops the
// verify.
TEST(AcceleratedRoads, BlockBudgetOnTheProcessorPathIsRefused) {
    kit::KitAnswersForNext(BlockBudget(0, 5));
    JobSpec jobSpec = JobOf(kEngineStandard, MakeImage(1, 6103), {JobOp::Program, JobOp::Verify});
    jobSpec.scheme = kit::kKitSchemeId;
    const JobResult result = RunJob(jobSpec);
    ASSERT_EQ(result.errors.size(), 1u);
    EXPECT_EQ(result.errors[0].code, 552u);
    EXPECT_EQ(result.errors[0].text, "TotallyErrorBitsAllowedInBlock not supported on GXI");
}

// "Verify Level" 25 verifies pages 0 to 15 of each block: a bad read at page 15
// is seen, one at page 16 is not.
TEST(AcceleratedRoads, VerifyLevelChecksTheFirstPagesOfEachBlock) {
    JobSpec jobSpec = JobOf(kEngineAccelerated, MakeImage(2, 6104), {JobOp::Program, JobOp::Verify});
    jobSpec.options.push_back({"Verify Level", 25});
    jobSpec.faults[1].push_back("gravepages=" + std::to_string(PageOf(1, 15)));
    jobSpec.faults[2].push_back("gravepages=" + std::to_string(PageOf(1, 16)));
    const JobResult result = RunJob(jobSpec);
    const std::vector<SocketFailure> failures = FailuresOf(result.sockets[1], JobStep::Verify);
    ASSERT_EQ(failures.size(), 1u) << EventLogText(result);
    EXPECT_EQ(failures[0].address, AddressOf(1, 15));
    EXPECT_TRUE(result.sockets[2].Passed());
}

// "Verify After Programming": the sequencer compares every page right after
// programming it, and the separate verify of a program-and-verify job is left
// out. A page that reads back wrong at once fails its socket at that page in
// the program step (the engine reports it, uncounted, on the sockets' status
// channel, as it does a failed program); a page that reads wrong only from its
// second read on passes, since no separate verify reads it again.
TEST(AcceleratedRoads, VerifyAfterProgrammingComparesWhileProgramming) {
    const std::vector<u8> image = MakeImage(3, 6105);
    JobSpec jobSpec = JobOf(kEngineAccelerated, image, {JobOp::Program, JobOp::Verify});
    jobSpec.options.push_back({"Verify After Programming", 1});
    jobSpec.options.push_back({"Error bits allowed in one page", 4});
    jobSpec.faults[0].push_back("gravepages=" + std::to_string(PageOf(2, 5)));
    jobSpec.faults[1].push_back("gravepages=" + std::to_string(PageOf(2, 5)) + ":1");
    const JobResult result = RunJob(jobSpec);

    const std::vector<SocketFailure> failures = FailuresOf(result.sockets[0], JobStep::Program);
    ASSERT_EQ(failures.size(), 1u) << EventLogText(result);
    EXPECT_EQ(failures[0].devOp, 3u);
    EXPECT_EQ(failures[0].address, AddressOf(2, 5));
    EXPECT_TRUE(FailuresOf(result.sockets[0], JobStep::Verify).empty());
    EXPECT_TRUE(result.sockets[1].Passed()) << EventLogText(result);
    for (unsigned i : {1u, 2u, 3u}) {
        EXPECT_EQ(DeviceDiffers(result.sockets[i], image), "");
    }
}

}  // namespace
