// Whole jobs through the command line: image in; device dumps, event log, result.json
// and exit status out.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "ToolProcess.h"
#include "kit/JsonValue.h"

namespace fs = std::filesystem;
using clitest::RunTool;
using clitest::ToolRun;
using testkit::JsonValue;

namespace {

constexpr size_t kMain = 2048;
constexpr size_t kPage = 2112;
constexpr size_t kPagesPerBlock = 64;
constexpr size_t kBlock = kPage * kPagesPerBlock;
constexpr size_t kDeviceBytes = 1024 * kBlock;

// Page n of a test image: a pattern that differs from page to page and byte to byte,
// spare bytes 0 and 1 (the bad-block mark) left 0xFF.
std::string ImagePage(size_t n, size_t bytes = kPage) {
    std::string page(bytes, '\xFF');
    for (size_t i = 0; i < std::min(bytes, kMain); ++i)
        page[i] = static_cast<char>((n * 37 + i * 11 + (i >> 7)) & 0xFF);
    for (size_t i = kMain + 2; i < bytes; ++i) page[i] = static_cast<char>((n + i) & 0xFF);
    return page;
}

std::string Image(size_t pages) {
    std::string image;
    for (size_t n = 0; n < pages; ++n) image += ImagePage(n);
    return image;
}

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// `bytes` bytes of a file from `offset` on.
std::string ReadAt(const fs::path& path, size_t offset, size_t bytes) {
    std::ifstream in(path, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(offset));
    std::string data(bytes, '\0');
    in.read(data.data(), static_cast<std::streamsize>(bytes));
    data.resize(static_cast<size_t>(in.gcount()));
    return data;
}

bool FilesEqual(const fs::path& a, const fs::path& b) {
    std::ifstream fa(a, std::ios::binary);
    std::ifstream fb(b, std::ios::binary);
    std::vector<char> ba(1 << 20);
    std::vector<char> bb(1 << 20);
    for (;;) {
        fa.read(ba.data(), static_cast<std::streamsize>(ba.size()));
        fb.read(bb.data(), static_cast<std::streamsize>(bb.size()));
        if (fa.gcount() != fb.gcount()) return false;
        if (!std::equal(ba.begin(), ba.begin() + fa.gcount(), bb.begin())) return false;
        if (fa.gcount() == 0) return true;
    }
}

const JsonValue& SocketEntry(const JsonValue& result, unsigned number) {
    for (const JsonValue& s : result["sockets"].AsArray())
        if (s["socket"].AsUint() == number) return s;
    throw std::runtime_error("no socket " + std::to_string(number) + " in result.json");
}

const JsonValue* StepEntry(const JsonValue& socket, const std::string& op) {
    for (const JsonValue& s : socket["operations"].AsArray())
        if (s["op"].AsString() == op) return &s;
    return nullptr;
}

class Jobs : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir = fs::path(::testing::TempDir()) /
                ("nandprog-job-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
    }
    void TearDown() override { fs::remove_all(m_dir); }

    fs::path WriteImage(const std::string& name, const std::string& bytes) {
        std::ofstream(m_dir / name, std::ios::binary) << bytes;
        return m_dir / name;
    }

    // Runs the tool with --out DIR/out and the given arguments.
    ToolRun Run(const std::string& out, std::vector<std::string> args, bool terminal = false) {
        args.insert(args.begin(), {"run", "--out", (m_dir / out).string()});
        return RunTool(args, terminal);
    }

    JsonValue Result(const std::string& out) {
        return JsonValue::Parse(ReadFile(m_dir / out / "result.json"));
    }

    fs::path m_dir;
};

// Every page of `image` on the device at the same place, main and spare, and the page
// after the image erased.
void ExpectImageOnDevice(const fs::path& dump, const std::string& image) {
    ASSERT_EQ(fs::file_size(dump), kDeviceBytes) << dump;
    EXPECT_TRUE(ReadAt(dump, 0, image.size()) == image) << dump;
    EXPECT_EQ(ReadAt(dump, image.size(), kPage), std::string(kPage, '\xFF')) << dump;
}

TEST_F(Jobs, TheBundledExampleRunsCleanOnFourSockets) {
    const fs::path example = fs::path(clitest::ToolPath()).parent_path().parent_path() /
                             "example" / "example.img";
    ASSERT_TRUE(fs::exists(example)) << example;
    const ToolRun run =
        Run("out", {"--image", example.string(), "--sim", "2:badblocks=100,700", "--sim",
                    "4:badblocks=1000"});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_NE(run.out.find("PASSED"), std::string::npos) << run.out;

    const std::string image = ReadFile(example);
    for (int n = 1; n <= 4; ++n)
        ExpectImageOnDevice(m_dir / "out" / ("skt" + std::to_string(n) + ".bin"), image);
    // A factory mark stays on the device: spare byte 0 of block 100's first page.
    EXPECT_EQ(ReadAt(m_dir / "out" / "skt2.bin", 100 * kBlock + kMain, 1), std::string(1, '\0'));
    EXPECT_GT(fs::file_size(m_dir / "out" / "eventlog.txt"), 0u);
    EXPECT_FALSE(fs::exists(m_dir / "out" / "readback-skt1.bin"));

    const JsonValue result = Result("out");
    EXPECT_EQ(result["scheme"]["id"].AsUint(), 0u);
    EXPECT_EQ(result["scheme"]["name"].AsString(), "None");
    EXPECT_TRUE(result["passed"].AsBool());
    EXPECT_EQ(result["errors"].size(), 0u);
    EXPECT_GT(result["simulated_time_us"].AsUint(), 0u);
    for (unsigned number = 1; number <= 4; ++number) {
        SCOPED_TRACE("Skt" + std::to_string(number));
        const JsonValue& socket = SocketEntry(result, number);
        EXPECT_EQ(socket["index"].AsUint(), 4 - number);
        EXPECT_TRUE(socket["active"].AsBool());
        for (const char* op : {"powerup", "idcheck", "erase", "blank", "program", "verify",
                               "powerdown"}) {
            const JsonValue* step = StepEntry(socket, op);
            ASSERT_NE(step, nullptr) << op;
            EXPECT_EQ((*step)["result"].AsUint(), 0u) << op;
            EXPECT_EQ((*step)["failures"].size(), 0u) << op;
        }
        EXPECT_EQ(socket["chip"]["double_writes"].AsUint(), 0u);
        EXPECT_EQ(socket["chip"]["protocol_misuse"].AsUint(), 0u);
        EXPECT_EQ(socket["chip"]["pages_programmed"].AsUint(), image.size() / kPage);
    }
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
    struct Case {
        const char* name;
        std::string file;
        std::vector<std::string> flags;
        std::string expected;  // the image in device layout
    };
    std::string mainOnly;
    std::string mainOnlyExpected;
    for (size_t n = 0; n < 3 * kPagesPerBlock; ++n) {
        mainOnly += ImagePage(n, kMain);
        mainOnlyExpected += ImagePage(n, kMain) + std::string(kPage - kMain, '\xFF');
    }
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
        std::vector<std::string> args = {"--image", WriteImage(out + ".img", c.file).string(),
                                         "--ops", "read,program,verify", "--sockets", "1,3"};
        args.insert(args.end(), c.flags.begin(), c.flags.end());
        const ToolRun run = Run(out, args);
        ASSERT_EQ(run.status, 0) << run.out << run.err;
        for (int socket : {1, 3}) {
            const std::string number = std::to_string(socket);
            ExpectImageOnDevice(m_dir / out / ("skt" + number + ".bin"), c.expected);
            EXPECT_TRUE(ReadFile(m_dir / out / ("readback-skt" + number + ".bin")) == c.expected);
        }
        for (int socket : {2, 4}) {
            EXPECT_FALSE(fs::exists(m_dir / out / ("skt" + std::to_string(socket) + ".bin")));
            EXPECT_FALSE(SocketEntry(Result(out), static_cast<unsigned>(socket))["active"].AsBool());
        }
    }
}

TEST_F(Jobs, AProgramFailureOnOneSocketIsReportedThereAndSparesTheOthers) {
    const fs::path image = WriteImage("image.img", Image(6 * kPagesPerBlock));
    const ToolRun clean = Run("clean", {"--image", image.string()});
    ASSERT_EQ(clean.status, 0) << clean.out << clean.err;
    // Page 197 = block 3, page 5: its first program fails on Skt3 (internal socket 1).
    const ToolRun faulty = Run("faulty", {"--image", image.string(), "--sim", "3:weakpages=197:0"});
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
    ASSERT_EQ((*program)["failures"].size(), 1u);
    const JsonValue& failure = (*program)["failures"][0];
    EXPECT_EQ(failure["op"].AsString(), "program");
    EXPECT_EQ(failure["address"].AsUint(), 0x3005u);
    EXPECT_EQ(failure["device_block"].AsUint(), 3u);
    // The failed socket takes no part in the rest of the job.
    EXPECT_EQ(StepEntry(skt3, "verify"), nullptr);
    EXPECT_GE(skt3["chip"]["faults_fired"].AsUint(), 1u);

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
    const fs::path image = WriteImage("image.img", Image(6 * kPagesPerBlock));
    const ToolRun run = Run("out", {"--image", image.string(), "--sim", "1:weakpages=70:0",
                                    "--on-fail", "stop"});
    EXPECT_EQ(run.status, 1) << run.out << run.err;
    const JsonValue result = Result("out");
    const JsonValue* failed = StepEntry(SocketEntry(result, 1), "program");
    ASSERT_NE(failed, nullptr);
    EXPECT_EQ((*failed)["failures"][0]["address"].AsUint(), 0x1006u);
    for (unsigned number : {2u, 3u, 4u}) {
        const JsonValue& socket = SocketEntry(result, number);
        const JsonValue* program = StepEntry(socket, "program");
        ASSERT_NE(program, nullptr);
        EXPECT_EQ((*program)["result"].AsUint(), 1u);
        EXPECT_EQ((*program)["failures"].size(), 0u);
        EXPECT_EQ(StepEntry(socket, "verify"), nullptr);
        EXPECT_NE(StepEntry(socket, "powerdown"), nullptr);
    }
}

TEST_F(Jobs, AWrongMakerIdFailsThatSocketAtPowerUp) {
    const fs::path image = WriteImage("image.img", Image(kPagesPerBlock));
    const ToolRun run = Run("out", {"--image", image.string(), "--sim", "2:id_bytes=EC,A1"});
    EXPECT_EQ(run.status, 1) << run.out << run.err;
    const JsonValue result = Result("out");
    const JsonValue& skt2 = SocketEntry(result, 2);
    EXPECT_FALSE(skt2["passed"].AsBool());
    bool found = false;
    for (const JsonValue& step : skt2["operations"].AsArray())
        for (const JsonValue& f : step["failures"].AsArray())
            if (f["op"].AsString() == "idcheck") {
                found = true;
                EXPECT_EQ(f["address"].AsUint(), 0u);
                EXPECT_EQ(f["expected"].AsUint(), 0xADu);
            }
    EXPECT_TRUE(found);
    for (unsigned number : {1u, 3u, 4u}) EXPECT_TRUE(SocketEntry(result, number)["passed"].AsBool());
}

// Progress goes to stderr only when it is a terminal and --quiet is not given; stdout
// carries the same summary in every case.
TEST_F(Jobs, ProgressOnlyOnATerminalAndNeverWhenQuiet) {
    const fs::path image = WriteImage("image.img", Image(9 * kPagesPerBlock));
    const std::vector<std::string> args = {"--image", image.string(), "--sockets", "2"};
    std::vector<std::string> quiet = args;
    quiet.push_back("--quiet");
    const ToolRun piped = Run("a", args);
    const ToolRun terminal = Run("b", args, true);
    const ToolRun quietTerminal = Run("c", quiet, true);
    ASSERT_EQ(piped.status, 0) << piped.err;
    ASSERT_EQ(terminal.status, 0) << terminal.err;
    ASSERT_EQ(quietTerminal.status, 0) << quietTerminal.err;
    EXPECT_EQ(piped.err, "");
    EXPECT_NE(terminal.err.find("program"), std::string::npos) << terminal.err;
    EXPECT_NE(terminal.err.find("9/9"), std::string::npos) << terminal.err;
    EXPECT_EQ(quietTerminal.err, "");
    const auto summary = [&](const ToolRun& run, const std::string& out) {
        std::string text = run.out;
        const size_t at = text.find((m_dir / out).string());
        return at == std::string::npos ? text : text.substr(0, at);
    };
    EXPECT_EQ(summary(piped, "a"), summary(terminal, "b"));
    EXPECT_EQ(summary(piped, "a"), summary(quietTerminal, "c"));
    EXPECT_EQ(piped.out.find("blocks"), std::string::npos) << piped.out;
}

TEST_F(Jobs, SchemesAreListedAndChosenByIdOrName) {
    const ToolRun list = RunTool({"schemes"});
    ASSERT_EQ(list.status, 0) << list.err;
    EXPECT_NE(list.out.find("None"), std::string::npos) << list.out;
    const fs::path image = WriteImage("image.img", Image(kPagesPerBlock));
    for (const char* scheme : {"0", "0x0", "None"}) {
        SCOPED_TRACE(scheme);
        const ToolRun run = Run("out", {"--image", image.string(), "--scheme", scheme,
                                        "--ops", "program", "--sockets", "4"});
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(Result("out")["scheme"]["name"].AsString(), "None");
    }
}

// Options reach the module by name from --set and --options; the module's error report
// ends the job with status 1, on stderr and in result.json.
TEST_F(Jobs, OptionsReachTheModuleAndItsErrorsAreReported) {
    const fs::path image = WriteImage("image.img", Image(kPagesPerBlock));
    std::ofstream(m_dir / "opts.txt") << "# verify level out of range\nVerify Level = 0x3\n";
    const ToolRun run = Run("out", {"--image", image.string(), "--options",
                                    (m_dir / "opts.txt").string(), "--sockets", "4"});
    EXPECT_EQ(run.status, 1) << run.out << run.err;
    EXPECT_NE(run.err.find("module error"), std::string::npos) << run.err;
    const JsonValue result = Result("out");
    ASSERT_GE(result["errors"].size(), 1u);
    EXPECT_NE(result["errors"][0]["code"].AsUint(), 0u);
    EXPECT_FALSE(result["errors"][0]["file"].AsString().empty());
}

}  // namespace
