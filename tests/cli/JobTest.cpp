// Whole jobs through the command line: image in; device dumps, event log, result.json
// and exit status out.
#include "JobFixture.h"

using namespace clitest;

namespace {

// Every page of `image` on the device at the same place, main and spare, and the page
// after the image erased.
void ExpectImageOnDevice(const fs::path& dump, const std::string& image) {
    // The ASSERT leaves only this helper, so a caller that loops over sockets still checks the
    // others.
    ASSERT_EQ(fs::file_size(dump), kDeviceBytes) << dump;
    // Compared as a bool, so that a mismatch prints the dump's path and not two binary strings of
    // the image's size.
    EXPECT_TRUE(ReadAt(dump, 0, image.size()) == image) << dump;
    EXPECT_EQ(ReadAt(dump, image.size(), kPage), std::string(kPage, '\xFF')) << dump;
}

TEST_F(Jobs, TheBundledExampleRunsCleanOnFourSockets) {
    // Goes two levels up from the tool's own path: for a tool at pkg/bin/tool the image is
    // pkg/example/example.img.
    const fs::path example =
        fs::path(clitest::ToolPath()).parent_path().parent_path() / "example" / "example.img";
    ASSERT_TRUE(fs::exists(example)) << example;
    const ToolRun run = Run("out", {"--image", example.string(), "--scheme", "1", "--sim",
                                    "2:badblocks=100,700", "--sim", "4:badblocks=1000"});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_NE(run.out.find("PASSED"), std::string::npos) << run.out;

    const std::string image = ReadFile(example);
    // One comparison serves all four sockets although Skt2 and Skt4 have bad blocks. It holds only
    // while the image ends before block 100, the lowest of them, so that no image block has to be
    // moved.
    for (int n = 1; n <= 4; ++n)
        ExpectImageOnDevice(m_dir / "out" / ("skt" + std::to_string(n) + ".bin"), image);
    // A factory mark stays on the device: spare byte 0 of block 100's first page.
    EXPECT_EQ(ReadAt(m_dir / "out" / "skt2.bin", 100 * kBlock + kMain, 1), std::string(1, '\0'));
    EXPECT_GT(fs::file_size(m_dir / "out" / "eventlog.txt"), 0u);
    // No read was asked for and the operations run by default do not include it, so there must be
    // no read-back file.
    EXPECT_FALSE(fs::exists(m_dir / "out" / "readback-skt1.bin"));

    const JsonValue result = Result("out");
    EXPECT_EQ(result["scheme"]["id"].AsUint(), 1u);
    EXPECT_EQ(result["scheme"]["name"].AsString(), "Skip Bad Blocks");
    EXPECT_TRUE(result["passed"].AsBool());
    EXPECT_EQ(result["errors"].size(), 0u);
    EXPECT_GT(result["simulated_time_us"].AsUint(), 0u);
    for (unsigned number = 1; number <= 4; ++number) {
        SCOPED_TRACE("Skt" + std::to_string(number));
        const JsonValue& socket = SocketEntry(result, number);
        // Internal numbering runs against the printed one: Skt1 is index 3 and Skt4 is index 0.
        EXPECT_EQ(socket["index"].AsUint(), 4 - number);
        EXPECT_TRUE(socket["active"].AsBool());
        for (const char* op :
             {"powerup", "idcheck", "erase", "blank", "program", "verify", "powerdown"}) {
            // StepEntry gives null for an operation that did not run, so the pointer is tested
            // before it is used.
            const JsonValue* step = StepEntry(socket, op);
            ASSERT_NE(step, nullptr) << op;
            EXPECT_EQ((*step)["result"].AsUint(), 0u) << op;
            EXPECT_EQ((*step)["failures"].size(), 0u) << op;
        }
        // Counted by the simulated chip, so a page written twice or a wrong command sequence shows
        // up even when the data ends up right.
        EXPECT_EQ(socket["chip"]["double_writes"].AsUint(), 0u);
        EXPECT_EQ(socket["chip"]["protocol_misuse"].AsUint(), 0u);
        // As many page programs as the image has pages: neither skipped pages nor extra writes go
        // unnoticed.
        EXPECT_EQ(socket["chip"]["pages_programmed"].AsUint(), image.size() / kPage);
    }
    // Keeps the order of the JSON array, so the comparisons below check ascending block order as
    // well as the contents.
    const auto blocks = [&](unsigned number) {
        std::vector<unsigned long long> list;
        for (const JsonValue& b : SocketEntry(result, number)["bad_blocks"].AsArray())
            list.push_back(b.AsUint());
        return list;
    };
    EXPECT_EQ(blocks(1), std::vector<unsigned long long>{});
    EXPECT_EQ(blocks(2), (std::vector<unsigned long long>{100, 700}));
    EXPECT_EQ(blocks(4), std::vector<unsigned long long>{1000});
}

// The image fed in several windows comes back through the read in every socket, main
// and spare; a main-only image gets erased spare areas; --pad fills a short last page.
TEST_F(Jobs, ImageLayoutsReachTheDevicesAndReadBack) {
    // `file` is what the tool is given and `expected` what the device must hold, always in pages
    // of 2112 bytes. The two differ as soon as the tool adds spare bytes or padding.
    struct Case {
        const char* name;
        std::string file;
        std::vector<std::string> flags;
        std::string expected;  // the image in device layout
    };
    // 3 blocks are 192 pages: 393,216 bytes in the file, but 405,504 on the device once each page
    // has its 64 spare bytes of 0xFF.
    std::string mainOnly;
    std::string mainOnlyExpected;
    for (size_t n = 0; n < 3 * kPagesPerBlock; ++n) {
        mainOnly += ImagePage(n, kMain);
        mainOnlyExpected += ImagePage(n, kMain) + std::string(kPage - kMain, '\xFF');
    }
    // 65 pages cut to one block and 700 bytes. The last page then lacks 2112 - 700 = 1412 bytes,
    // which --pad has to supply as 0xFF.
    const std::string padded = Image(kPagesPerBlock + 1).substr(0, kBlock + 700);
    const Case cases[] = {
        {"device layout, 9 blocks", Image(9 * kPagesPerBlock), {}, Image(9 * kPagesPerBlock)},
        {"main only", mainOnly, {"--main-only"}, mainOnlyExpected},
        {"padded", padded, {"--pad"}, padded + std::string(kPage - 700, '\xFF')},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string out = "out" + std::to_string(n++);
        // `read` stands first in the list, yet the read-back must equal the image. The operations
        // therefore have to run in the tool's order, with the read after the program step, and not
        // in the order given.
        std::vector<std::string> args = {"--image",   WriteImage(out + ".img", c.file).string(),
                                         "--ops",     "read,program,verify",
                                         "--sockets", "1,3"};
        args.insert(args.end(), c.flags.begin(), c.flags.end());
        const ToolRun run = Run(out, args);
        ASSERT_EQ(run.status, 0) << run.out << run.err;
        for (int socket : {1, 3}) {
            const std::string number = std::to_string(socket);
            ExpectImageOnDevice(m_dir / out / ("skt" + number + ".bin"), c.expected);
            // The read-back is as long as the image in device layout, whereas the dump checked
            // above covers the whole device.
            EXPECT_TRUE(ReadFile(m_dir / out / ("readback-skt" + number + ".bin")) == c.expected);
        }
        for (int socket : {2, 4}) {
            EXPECT_FALSE(fs::exists(m_dir / out / ("skt" + std::to_string(socket) + ".bin")));
            // Sockets left out of the job still need an entry in result.json; SocketEntry throws
            // when there is none.
            EXPECT_FALSE(
                SocketEntry(Result(out), static_cast<unsigned>(socket))["active"].AsBool());
        }
    }
}

TEST_F(Jobs, AProgramFailureOnOneSocketIsReportedThereAndSparesTheOthers) {
    const fs::path image = WriteImage("image.img", Image(6 * kPagesPerBlock));
    // The run without faults supplies the reference dumps for the three sockets that must not be
    // affected by Skt3.
    const ToolRun clean = Run("clean", {"--image", image.string(), "--ops", "program,verify"});
    ASSERT_EQ(clean.status, 0) << clean.out << clean.err;
    // Page 197 = block 3, page 5: its first program fails on Skt3 (internal socket 1).
    const ToolRun faulty = Run("faulty", {"--image", image.string(), "--ops", "program,verify",
                                          "--sim", "3:weakpages=197:0"});
    EXPECT_EQ(faulty.status, 1) << faulty.out << faulty.err;
    EXPECT_NE(faulty.out.find("Skt3: FAILED"), std::string::npos) << faulty.out;

    const JsonValue result = Result("faulty");
    EXPECT_FALSE(result["passed"].AsBool());
    const JsonValue& skt3 = SocketEntry(result, 3);
    EXPECT_EQ(skt3["index"].AsUint(), 1u);
    EXPECT_FALSE(skt3["passed"].AsBool());
    const JsonValue* program = StepEntry(skt3, "program");
    ASSERT_NE(program, nullptr);
    EXPECT_EQ((*program)["result"].AsUint(), 6u);
    // Exactly one entry, which also makes the index 0 below valid.
    ASSERT_EQ((*program)["failures"].size(), 1u);
    const JsonValue& failure = (*program)["failures"][0];
    EXPECT_EQ(failure["op"].AsString(), "program");
    // The address keeps the block above the low 12 bits and the page below: page 197 is 3 * 64 +
    // 5, so block 3 and page 5 give 0x3005, not the running number 0xC5.
    EXPECT_EQ(failure["address"].AsUint(), 0x3005u);
    EXPECT_EQ(failure["device_block"].AsUint(), 3u);
    // The failed socket takes no part in the rest of the job.
    EXPECT_EQ(StepEntry(skt3, "verify"), nullptr);
    // Shows that the injected fault did fire, so the failure is not owed to something else.
    EXPECT_GE(skt3["chip"]["faults_fired"].AsUint(), 1u);

    // `passed` alone would not show damage from the neighbour's failure, so the dumps are also
    // compared byte for byte with the clean run.
    for (unsigned number : {1u, 2u, 4u}) {
        SCOPED_TRACE("Skt" + std::to_string(number));
        EXPECT_TRUE(SocketEntry(result, number)["passed"].AsBool());
        const std::string dump = "skt" + std::to_string(number) + ".bin";
        EXPECT_TRUE(FilesEqual(m_dir / "clean" / dump, m_dir / "faulty" / dump));
    }
}

// With --on-fail stop the first failure ends the job: the failing socket shows it, the
// others show the operation aborted, and nothing after it runs.
TEST_F(Jobs, StopPolicyEndsTheJobAtTheFirstFailure) {
    // 6 blocks are 384 pages, so the failure at page 70 leaves most of the image still to be
    // programmed when the job stops.
    const fs::path image = WriteImage("image.img", Image(6 * kPagesPerBlock));
    const ToolRun run = Run("out", {"--image", image.string(), "--ops", "program,verify", "--sim",
                                    "1:weakpages=70:0", "--on-fail", "stop"});
    EXPECT_EQ(run.status, 1) << run.out << run.err;
    const JsonValue result = Result("out");
    const JsonValue* failed = StepEntry(SocketEntry(result, 1), "program");
    ASSERT_NE(failed, nullptr);
    // Page 70 is 1 * 64 + 6, so block 1 and page 6 give 0x1006.
    EXPECT_EQ((*failed)["failures"][0]["address"].AsUint(), 0x1006u);
    for (unsigned number : {2u, 3u, 4u}) {
        const JsonValue& socket = SocketEntry(result, number);
        const JsonValue* program = StepEntry(socket, "program");
        ASSERT_NE(program, nullptr);
        // Result 1 is ALG_ABORTED. The aborted sockets have the step but no failure entry, which
        // tells them from the socket that caused the stop.
        EXPECT_EQ((*program)["result"].AsUint(), 1u);
        EXPECT_EQ((*program)["failures"].size(), 0u);
        EXPECT_EQ(StepEntry(socket, "verify"), nullptr);
        // The stop drops verify but not the power-down, which still has to run on the sockets that
        // were aborted.
        EXPECT_NE(StepEntry(socket, "powerdown"), nullptr);
    }
}

// Progress goes to stderr only when it is a terminal and --quiet is not given; stdout
// carries the same summary in every case.
TEST_F(Jobs, ProgressOnlyOnATerminalAndNeverWhenQuiet) {
    // 9 blocks, so that finished progress reads 9/9, the text looked for below.
    const fs::path image = WriteImage("image.img", Image(9 * kPagesPerBlock));
    const std::vector<std::string> args = {"--image", image.string(), "--sockets",
                                           "2",       "--ops",        "program,verify"};
    std::vector<std::string> quiet = args;
    quiet.push_back("--quiet");
    const ToolRun piped = Run("a", args);
    // The last argument asks for a terminal; the two runs with it differ only in --quiet, so the
    // missing progress in the second is owed to that option alone.
    const ToolRun terminal = Run("b", args, true);
    const ToolRun quietTerminal = Run("c", quiet, true);
    ASSERT_EQ(piped.status, 0) << piped.err;
    ASSERT_EQ(terminal.status, 0) << terminal.err;
    ASSERT_EQ(quietTerminal.status, 0) << quietTerminal.err;
    EXPECT_EQ(piped.err, "");
    EXPECT_NE(terminal.err.find("program"), std::string::npos) << terminal.err;
    EXPECT_NE(terminal.err.find("9/9"), std::string::npos) << terminal.err;
    EXPECT_EQ(quietTerminal.err, "");
    // The summary names the output directory, which differs between the runs. The text is cut at
    // its first mention to make them comparable, and kept whole if the directory does not appear.
    const auto summary = [&](const ToolRun& run, const std::string& out) {
        std::string text = run.out;
        const size_t at = text.find((m_dir / out).string());
        return at == std::string::npos ? text : text.substr(0, at);
    };
    EXPECT_EQ(summary(piped, "a"), summary(terminal, "b"));
    EXPECT_EQ(summary(piped, "a"), summary(quietTerminal, "c"));
    // Progress must not have moved to stdout instead, where it would end up in piped output.
    EXPECT_EQ(piped.out.find("blocks"), std::string::npos) << piped.out;
}

TEST_F(Jobs, SchemesAreListedAndChosenByIdOrName) {
    // Calls RunTool directly, because Run would put the `run` command and --out in front.
    const ToolRun list = RunTool({"schemes"});
    ASSERT_EQ(list.status, 0) << list.err;
    EXPECT_NE(list.out.find("None"), std::string::npos) << list.out;
    const fs::path image = WriteImage("image.img", Image(kPagesPerBlock));
    // The same scheme as a decimal number, a hexadecimal number and a name.
    for (const char* scheme : {"0", "0x0", "None"}) {
        SCOPED_TRACE(scheme);
        const ToolRun run = Run("out", {"--image", image.string(), "--scheme", scheme, "--ops",
                                        "program", "--sockets", "4"});
        // All three runs write to the same directory, so this has to stop the test before an
        // earlier run's result.json could be taken for that of a failed one.
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(Result("out")["scheme"]["name"].AsString(), "None");
    }
}

// Options reach the module by name from --set and --options; the module's error report
// ends the job with status 1, on stderr and in result.json.
TEST_F(Jobs, OptionsReachTheModuleAndItsErrorsAreReported) {
    const fs::path image = WriteImage("image.img", Image(kPagesPerBlock));
    // Also covers the file's syntax: a comment line, spaces around the equals sign and a
    // hexadecimal value.
    std::ofstream(m_dir / "opts.txt") << "# verify level out of range\nVerify Level = 0x3\n";
    const ToolRun run = Run("out", {"--image", image.string(), "--options",
                                    (m_dir / "opts.txt").string(), "--sockets", "4"});
    EXPECT_EQ(run.status, 1) << run.out << run.err;
    EXPECT_NE(run.err.find("module error 553"), std::string::npos) << run.err;
    const JsonValue result = Result("out");
    // One error and no more, and the guard for the index 0 used below.
    ASSERT_EQ(result["errors"].size(), 1u);
    EXPECT_EQ(result["errors"][0]["code"].AsUint(), 553u);
    EXPECT_EQ(result["errors"][0]["text"].AsString(), "Unexpected setting for Verify Level");
    EXPECT_FALSE(result["errors"][0]["file"].AsString().empty());
    // The bad value is caught at Initialize, whose step carries result 2, ALG_FAIL.
    EXPECT_EQ((*StepEntry(SocketEntry(result, 4), "initialize"))["result"].AsUint(), 2u);

    // The same option with an accepted value passes, so the error above came from the value 3 and
    // not from the option's name. This time it is given through --set.
    const ToolRun valid = Run("valid", {"--image", image.string(), "--set", "Verify Level=25",
                                        "--sockets", "4", "--ops", "program,verify"});
    EXPECT_EQ(valid.status, 0) << valid.out << valid.err;
}

}  // namespace

namespace {

// --engine and --fpga choose the simulated FPGA the module identifies at Initialize.
TEST_F(Jobs, EngineChoicesReachTheModule) {
    // One block is enough here, since the test looks only at the exit status and the log.
    const fs::path image = WriteImage("image.img", Image(kPagesPerBlock));
    struct Case {
        std::vector<std::string> args;
        int status;
        // A part of the event log, not a whole line; it also names the case in failure messages.
        std::string logLine;
    };
    // The row without arguments expects the same line as "accelerated", which makes that the
    // default engine. --fpga takes ID:REVISION, with the ID in hexadecimal or decimal: 7:0 is
    // logged as 0x7.
    const Case cases[] = {
        {{"--engine", "standard"}, 0, "FPGA version (0x8; revision 0)"},
        {{"--engine", "accelerated"}, 0, "Using Nand accelerated FPGA (0xF116; revision 5)"},
        {{}, 0, "Using Nand accelerated FPGA (0xF116; revision 5)"},
        {{"--engine", "superboost"}, 0, "Using Nand-SB FPGA (0xF112; revision 2)"},
        {{"--fpga", "0xF116:2"}, 0, "Using Nand accelerated FPGA (0xF116; revision 2)"},
        {{"--fpga", "7:0"}, 1, "FPGA version (0x7; revision 0)"},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string out = "out" + std::to_string(n++);
        std::vector<std::string> args = {"--image", image.string(), "--sockets",
                                         "4",       "--ops",        "program,verify"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        SCOPED_TRACE(c.logLine);
        const ToolRun run = Run(out, args);
        EXPECT_EQ(run.status, c.status) << run.out << run.err;
        // Read whatever the status was: a job that ends with 1 over its FPGA still has to leave a
        // log naming the FPGA it found.
        const std::string log = ReadFile(m_dir / out / "eventlog.txt");
        EXPECT_NE(log.find(c.logLine), std::string::npos) << log;
    }
}

// The randomised fault mode replays from its seed: the seed is printed and recorded, and
// the same seed gives the same job.
TEST_F(Jobs, RandomFaultsReplayFromTheirSeed) {
    const fs::path image = WriteImage("image.img", Image(2 * kPagesPerBlock));
    const std::vector<std::string> args = {"--image", image.string(), "--sockets",
                                           "2",       "--ops",        "program,verify",
                                           "--sim",   "2:bitflips=3"};
    // The seed is given as 0x2A and must come back in decimal, as 42, on stdout and in
    // result.json.
    std::vector<std::string> seeded = args;
    seeded.insert(seeded.end(), {"--seed", "0x2A"});
    const ToolRun first = Run("a", seeded);
    const ToolRun second = Run("b", seeded);
    EXPECT_NE(first.out.find("fault seed 42"), std::string::npos) << first.out;
    EXPECT_EQ(Result("a")["seed"].AsUint(), 42u);
    // The two statuses are compared with each other and not with 0, as nothing here requires the
    // job to survive its bit flips.
    EXPECT_EQ(first.status, second.status);
    // Byte for byte, although the runs use different directories: result.json must therefore hold
    // nothing that changes from run to run, such as the output path or the time of day.
    EXPECT_EQ(ReadFile(m_dir / "a" / "result.json"), ReadFile(m_dir / "b" / "result.json"));

    // Without --seed the tool draws one and says which.
    const ToolRun drawn = Run("c", args);
    // The status of this run is left unchecked, because its seed and so its faults differ each
    // time.
    const JsonValue result = Result("c");
    ASSERT_TRUE(result.Has("seed"));
    const std::string seed = std::to_string(result["seed"].AsUint());
    // A drawn seed is announced on stderr, while a given one is looked for on stdout above.
    EXPECT_NE(drawn.err.find("fault seed " + seed), std::string::npos) << drawn.err;
}

}  // namespace

namespace {

// Each socket is read back on its own through the single-socket port: a page that reads
// wrong on one socket shows in that socket's read-back only.
TEST_F(Jobs, ReadBackSelectsEachSocketInTurn) {
    const std::string image = Image(2 * kPagesPerBlock);
    const fs::path file = WriteImage("image.img", image);
    // Verify is left out on purpose: Skt3's page 70 must program without an error and only read
    // back wrong, and the job is expected to end with 0.
    const ToolRun run = Run("out", {"--image", file.string(), "--ops", "program,read", "--sim",
                                    "3:gravepages=70:0"});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    for (int number = 1; number <= 4; ++number) {
        SCOPED_TRACE("Skt" + std::to_string(number));
        const std::string back =
            ReadFile(m_dir / "out" / ("readback-skt" + std::to_string(number) + ".bin"));
        // The comparisons below use offsets up to page 70, and compare throws when its position
        // lies past the end of the string.
        ASSERT_EQ(back.size(), image.size());
        // Page 70 starts at byte 70 * 2112 = 147,840 in both strings.
        const bool page70Same = back.compare(70 * kPage, kPage, image, 70 * kPage, kPage) == 0;
        EXPECT_EQ(page70Same, number != 3);
        // Checked for Skt3 as well: the fault must not reach back into the pages before 70. The
        // pages after it are not compared.
        EXPECT_EQ(back.compare(0, 70 * kPage, image, 0, 70 * kPage), 0);
    }
}

}  // namespace
