// Whole jobs through the job runner itself.
#include <gtest/gtest.h>

#include "sim/nand/NandChip.h"
#include "sim/programmer/JobRunner.h"

using namespace sim::programmer;

namespace {

constexpr u32 kPage = 2112;
constexpr u32 kPagesPerBlock = 64;

std::vector<u8> TestImage(u32 blocks) {
    std::vector<u8> image(u64{blocks} * kPagesPerBlock * kPage, 0xFF);
    for (size_t i = 0; i < image.size(); ++i) {
        const size_t inPage = i % kPage;
        // Spare bytes 0 and 1 hold the bad-block mark: an image leaves them erased.
        if (inPage == 2048 || inPage == 2049) continue;
        image[i] = static_cast<u8>((i / kPage) * 29 + inPage * 3 + (inPage >> 9));
    }
    return image;
}

// The image lands page for page whatever window size the host feeds it in: a window's
// offset, first block or end taken wrongly shifts or cuts the data.
TEST(JobRunner, WindowSizesLeaveTheSameDevicesAndReadBack) {
    const std::vector<u8> image = TestImage(7);
    for (u32 windowBlocks : {1u, 3u, 7u, 64u}) {
        SCOPED_TRACE("window of " + std::to_string(windowBlocks) + " blocks");
        JobSpec jobSpec;
        jobSpec.image = image;
        jobSpec.socketMask = 0x5;
        jobSpec.ops = {JobOp::Read, JobOp::Program, JobOp::Verify};
        jobSpec.windowBlocks = windowBlocks;
        const JobResult result = RunJob(jobSpec);
        ASSERT_TRUE(result.Passed()) << (result.errors.empty() ? "" : result.errors[0].text);
        for (unsigned socket : {0u, 2u}) {
            const SocketResult& s = result.sockets[socket];
            ASSERT_TRUE(s.device);
            std::vector<u8> page(kPage);
            for (u32 n = 0; n < image.size() / kPage; ++n) {
                s.device->ReadPage(0, n / kPagesPerBlock, n % kPagesPerBlock, page.data());
                ASSERT_TRUE(std::equal(page.begin(), page.end(), image.begin() + u64{n} * kPage))
                    << "socket " << socket << " page " << n;
            }
            EXPECT_TRUE(s.readback == image) << "socket " << socket;
            // Program, verify and read ran in production order whatever order was asked.
            std::vector<JobStep> steps;
            for (const StepResult& step : s.steps) steps.push_back(step.step);
            const std::vector<JobStep> expected = {
                JobStep::Initialize, JobStep::PowerUp, JobStep::IdCheck,  JobStep::Program,
                JobStep::Verify,     JobStep::Read,    JobStep::PowerDown};
            EXPECT_EQ(steps, expected);
        }
        EXPECT_FALSE(result.sockets[1].device);
        EXPECT_TRUE(result.sockets[1].steps.empty());
    }
}

// A stream job hands each window to the module marked as streamed; whatever the window
// size, one pass takes the image from the stream once and in order (a window that
// started the stream at the wrong place shows as a second run) and leaves it on the
// devices page for page.
TEST(JobRunner, StreamJobsTakeTheImageOnceInOrderWhateverTheWindows) {
    constexpr u32 kBlocks = 7;
    const std::vector<u8> image = TestImage(kBlocks);
    const sim::host::StreamRun whole{0, image.size()};
    for (u32 windowBlocks : {1u, 3u, 64u}) {
        SCOPED_TRACE("window of " + std::to_string(windowBlocks) + " blocks");
        JobSpec jobSpec;
        jobSpec.image = image;
        jobSpec.socketMask = 0x9;
        jobSpec.ops = {JobOp::Program, JobOp::Verify};
        jobSpec.engine = kEngineSuperBoost;
        jobSpec.source = ImageSource::Stream;
        jobSpec.windowBlocks = windowBlocks;
        const JobResult result = RunJob(jobSpec);
        ASSERT_TRUE(result.Passed()) << (result.errors.empty() ? "" : result.errors[0].text);
        ASSERT_EQ(result.stream.size(), 2u);
        for (const StreamPass& pass : result.stream) {
            SCOPED_TRACE(StepName(pass.step));
            EXPECT_EQ(pass.check.runs, std::vector<sim::host::StreamRun>{whole});
            EXPECT_EQ(pass.check.advanceMismatches, 0u);
            EXPECT_EQ(pass.check.refusedSeeks, 0u);
        }
        EXPECT_EQ(result.stream[0].step, JobStep::Program);
        EXPECT_EQ(result.stream[1].step, JobStep::Verify);
        for (unsigned socket : {0u, 3u}) {
            std::vector<u8> page(kPage);
            for (u32 n = 0; n < image.size() / kPage; ++n) {
                result.sockets[socket].device->ReadPage(0, n / kPagesPerBlock, n % kPagesPerBlock,
                                                        page.data());
                ASSERT_TRUE(std::equal(page.begin(), page.end(), image.begin() + u64{n} * kPage))
                    << "socket " << socket << " page " << n;
            }
        }
    }
}

}  // namespace
