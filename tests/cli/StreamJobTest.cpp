// Jobs whose image comes through the host's mass-storage stream (--source stream) on
// the Super-Boost engine, against the same jobs fed from the host's window buffer:
// the devices, the per-socket results and what the stream served.
#include "JobFixture.h"

using namespace clitest;

namespace {

// Per socket: whether it was in the job, its bad blocks, each step with its result and
// failures; everything of result.json a job's image source must not change.
std::string Outcome(const JsonValue& result) {
    std::string text;
    for (unsigned number = 1; number <= 4; ++number) {
        const JsonValue& socket = SocketEntry(result, number);
        text += "Skt" + std::to_string(number) + (socket["active"].AsBool() ? "" : " out") + " bad";
        for (const JsonValue& b : socket["bad_blocks"].AsArray())
            text += " " + std::to_string(b.AsUint());
        for (const JsonValue& step : socket["operations"].AsArray()) {
            text += "; " + step["op"].AsString() + "=" + std::to_string(step["result"].AsUint());
            for (const JsonValue& f : step["failures"].AsArray())
                text += " " + f["op"].AsString() + "@" + std::to_string(f["address"].AsUint()) +
                        "/" + std::to_string(f["device_block"].AsUint());
        }
        text += "\n";
    }
    return text;
}

// A pass over the stream that took [0, end) once, in order, and was told where the
// stream stood after each window without a mismatch.
void ExpectOnePassInOrder(const JsonValue& pass, size_t end, size_t pastEnd) {
    SCOPED_TRACE(pass["op"].AsString());
    ASSERT_EQ(pass["runs"].size(), 1u);
    EXPECT_EQ(pass["runs"][0]["start"].AsUint(), 0u);
    EXPECT_EQ(pass["runs"][0]["end"].AsUint(), end);
    EXPECT_EQ(pass["bytes"].AsUint(), end);
    EXPECT_EQ(pass["bytes_past_end"].AsUint(), pastEnd);
    EXPECT_GT(pass["advances"].AsUint(), 0u);
    EXPECT_EQ(pass["advance_mismatches"].AsUint(), 0u);
    EXPECT_EQ(pass["refused_seeks"].AsUint(), 0u);
    EXPECT_EQ(pass["bad_commands"].AsUint(), 0u);
}

// Six blocks and ten pages: the host's windows hold four blocks, so each pass spans two
// of them, and the last block's pages past the image come from the stream as erased
// bytes, as they stand erased in the window buffer.
constexpr size_t kImagePages = 6 * kPagesPerBlock + 10;
constexpr size_t kStreamed = 7 * kBlock;

TEST_F(Jobs, AStreamJobLeavesTheDevicesAndResultsOfAWindowJob) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int status;
        bool superBoost;  // false: a condition switches Super-Boost off
    };
    const Case cases[] = {
        // The scheme moves Skt2's blocks from 1 on up by one; Skt1's stay.
        {"bad block on Skt2",
         {"--engine", "superboost", "--sockets", "1,2", "--sim", "2:badblocks=1"},
         0,
         true},
        // Page 197 (block 3, page 5) fails its first program on Skt3; Skt4 goes on.
        {"program failure on Skt3",
         {"--engine", "superboost", "--sockets", "3,4", "--sim", "3:weakpages=197:0"},
         1,
         true},
        {"Super-Boost switched off",
         {"--fpga", "0xF112:2", "--sockets", "4", "--set", "Skip Free Pages=1"},
         0,
         false},
    };
    const std::string image = Image(kImagePages);
    const fs::path file = WriteImage("image.img", image);
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string window = "window" + std::to_string(n);
        const std::string stream = "stream" + std::to_string(n++);
        std::vector<std::string> args = {"--image", file.string(), "--ops", "program,verify"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const ToolRun byWindow = Run(window, args);
        args.insert(args.end(), {"--source", "stream"});
        const ToolRun byStream = Run(stream, args);
        EXPECT_EQ(byWindow.status, c.status) << byWindow.out << byWindow.err;
        ASSERT_EQ(byStream.status, c.status) << byStream.out << byStream.err;

        for (int number = 1; number <= 4; ++number) {
            const std::string dump = "skt" + std::to_string(number) + ".bin";
            EXPECT_TRUE(FilesEqual(m_dir / window / dump, m_dir / stream / dump)) << dump;
        }
        const JsonValue windowResult = Result(window);
        const JsonValue streamResult = Result(stream);
        EXPECT_EQ(Outcome(windowResult), Outcome(streamResult));
        EXPECT_EQ(windowResult["source"].AsString(), "window");
        EXPECT_EQ(windowResult["stream"].size(), 0u);
        EXPECT_EQ(streamResult["source"].AsString(), "stream");

        const JsonValue& passes = streamResult["stream"];
        ASSERT_EQ(passes.size(), 2u);
        EXPECT_EQ(passes[0]["op"].AsString(), "program");
        EXPECT_EQ(passes[1]["op"].AsString(), "verify");
        const std::string log = ReadFile(m_dir / stream / "eventlog.txt");
        if (c.superBoost) {
            for (const JsonValue& pass : passes.AsArray())
                ExpectOnePassInOrder(pass, kStreamed, kStreamed - image.size());
        } else {
            EXPECT_NE(log.find("Disable SB as Skip Free Pages enabled."), std::string::npos);
            for (const JsonValue& pass : passes.AsArray())
                EXPECT_EQ(pass["bytes"].AsUint(), 0u) << "the stream is left alone";
        }
    }
    // The failure is where the host was told, on Skt3 alone, through either source.
    const JsonValue failed = Result("stream1");
    const JsonValue* program = StepEntry(SocketEntry(failed, 3), "program");
    ASSERT_NE(program, nullptr);
    ASSERT_EQ((*program)["failures"].size(), 1u);
    EXPECT_EQ((*program)["failures"][0]["address"].AsUint(), 0x3005u);
}

}  // namespace
