// What power-up tells per socket: the bad blocks found, ID failures with their address
// and expected value, by the socket numbers the event log shows.
#include "JobFixture.h"

using namespace clitest;

namespace {

TEST_F(Jobs, PowerUpReportsBadBlocksAndAWrongMakerPerSocket) {
    const fs::path image = WriteImage("image.img", Image(kPagesPerBlock));
    // Skt2 answers maker 0xEC; Skt3 (internal socket 1) has two factory bad blocks.
    const ToolRun run = Run("out", {"--image", image.string(), "--ops", "erase", "--sim",
                                    "2:id_bytes=EC,A1", "--sim", "3:badblocks=5,1023"});
    EXPECT_EQ(run.status, 1) << run.out << run.err;
    EXPECT_NE(run.out.find("Skt2: FAILED"), std::string::npos) << run.out;
    const JsonValue result = Result("out");

    const JsonValue& skt2 = SocketEntry(result, 2);
    EXPECT_EQ(skt2["index"].AsUint(), 2u);
    EXPECT_FALSE(skt2["passed"].AsBool());
    std::vector<const JsonValue*> idFailures;
    for (const JsonValue& step : skt2["operations"].AsArray())
        for (const JsonValue& f : step["failures"].AsArray())
            if (f["op"].AsString() == "idcheck") idFailures.push_back(&f);
    ASSERT_FALSE(idFailures.empty());
    EXPECT_EQ((*idFailures[0])["address"].AsUint(), 0u);
    EXPECT_EQ((*idFailures[0])["expected"].AsUint(), 0xADu);
    // A failed socket takes no part in the rest of the job.
    EXPECT_EQ(StepEntry(skt2, "erase"), nullptr);

    const JsonValue& skt3 = SocketEntry(result, 3);
    EXPECT_EQ(skt3["index"].AsUint(), 1u);
    ASSERT_EQ(skt3["bad_blocks"].size(), 2u);
    EXPECT_EQ(skt3["bad_blocks"][0].AsUint(), 5u);
    EXPECT_EQ(skt3["bad_blocks"][1].AsUint(), 1023u);
    for (unsigned number : {1u, 3u, 4u}) {
        SCOPED_TRACE("Skt" + std::to_string(number));
        const JsonValue& socket = SocketEntry(result, number);
        for (const char* op : {"initialize", "powerup", "idcheck", "powerdown"}) {
            const JsonValue* step = StepEntry(socket, op);
            ASSERT_NE(step, nullptr) << op;
            EXPECT_EQ((*step)["result"].AsUint(), 0u) << op;
            EXPECT_EQ((*step)["failures"].size(), 0u) << op;
        }
        if (number != 3) {
            EXPECT_EQ(socket["bad_blocks"].size(), 0u);
        }
    }
    const std::string log = ReadFile(m_dir / "out" / "eventlog.txt");
    EXPECT_NE(log.find("Skt3 bad blocks="), std::string::npos) << log;
}

}  // namespace
