// Whole jobs without data operations through the job runner: initialise, power up,
// ID check, power down; per-socket results, bad blocks and the event log out.
#include <gtest/gtest.h>

#include <algorithm>

#include "sim/programmer/JobRunner.h"

namespace {

using sim::programmer::JobResult;
using sim::programmer::JobSpec;
using sim::programmer::JobStep;

// Each test turns fault strings into a job without operations, runs it once, and checks the result
// from the outside in: errors first, then sockets, their steps and the log. Fault lists are
// indexed by socket, so a fault in slot 2 must show in r.sockets[2] and leave the other sockets
// passing.
JobSpec PowerCycleOnly(std::array<std::vector<std::string>, MAX_SOCKET_NUM> faults) {
    JobSpec jobSpec;
    jobSpec.ops = {};
    jobSpec.scheme = 0;
    jobSpec.faults = std::move(faults);
    return jobSpec;
}

bool Logged(const JobResult& r, const std::string& line) {
    return std::find(r.eventLog.begin(), r.eventLog.end(), line) != r.eventLog.end();
}

TEST(PowerJob, FourSocketsWithTheirBadBlocksAllPass) {
    const JobResult r = sim::programmer::RunJob(
        PowerCycleOnly({{{"badblocks=5"}, {}, {"badblocks=5,700"}, {"badblocks=1023"}}}));
    // The streamed text is evaluated only when the assertion fails, so errors[0] is read only if
    // the list has an entry.
    ASSERT_TRUE(r.errors.empty()) << r.errors[0].text;
    EXPECT_TRUE(r.Passed());
    EXPECT_EQ(r.sockets[0].badBlocks, std::vector<u32>{5});
    EXPECT_TRUE(r.sockets[1].badBlocks.empty());
    EXPECT_EQ(r.sockets[2].badBlocks, (std::vector<u32>{5, 700}));
    EXPECT_EQ(r.sockets[3].badBlocks, std::vector<u32>{1023});
    // The log numbers sockets from the other end: index 0 is Skt4 and index 3 is Skt1, so blocks 5
    // and 700 of index 2 appear under Skt2.
    for (const char* line : {"Skt4 bad blocks= < 1> 5,", "Skt3 bad blocks= < 0>",
                             "Skt2 bad blocks= < 2> 5, 700,", "Skt1 bad blocks= < 1> 1023,"})
        EXPECT_TRUE(Logged(r, line)) << line;
    for (const auto& socket : r.sockets) {
        std::vector<JobStep> steps;
        for (const auto& step : socket.steps) {
            steps.push_back(step.step);
            EXPECT_EQ(step.result, ALG_OK);
            EXPECT_TRUE(step.failures.empty());
        }
        EXPECT_EQ(steps, (std::vector<JobStep>{JobStep::Initialize, JobStep::PowerUp,
                                               JobStep::IdCheck, JobStep::PowerDown}));
    }
}

TEST(PowerJob, WrongMakerIdFailsOnlyThatSocket) {
    const JobResult r = sim::programmer::RunJob(PowerCycleOnly({{{}, {}, {"id_bytes=EC,A1"}, {}}}));
    ASSERT_TRUE(r.errors.empty());
    EXPECT_FALSE(r.Passed());
    const auto& failed = r.sockets[2];
    // Two steps mean Initialize and PowerUp, so steps[1] below is the power-up; the size must be
    // asserted before indexing.
    ASSERT_EQ(failed.steps.size(), 2u);  // out of the job after power-up
    ASSERT_EQ(failed.steps[1].failures.size(), 1u);
    EXPECT_EQ(failed.steps[1].failures[0].devOp, 0u);
    EXPECT_EQ(failed.steps[1].failures[0].address, 0u);
    EXPECT_EQ(failed.steps[1].failures[0].expected, 0xADu);
    for (unsigned s : {0u, 1u, 3u}) EXPECT_TRUE(r.sockets[s].Passed()) << s;
}

}  // namespace
