// Every usage or configuration problem is found before the job starts: status 2, a
// message on stderr that names the problem, nothing on stdout, no output files.
#include <sys/stat.h>

#include "JobFixture.h"

using namespace clitest;

namespace {

class UsageErrors : public Jobs {
  protected:
    void SetUp() override {
        Jobs::SetUp();
        WriteBytes("good.img", 2 * 2112);
        WriteBytes("odd.img", 2 * 2112 + 1);
        WriteBytes("main.img", 2048 + 5);
        std::ofstream(m_dir / "bad.opts") << "# comment\nSkip Free Pages=1\nVerify Level 25\n";
        std::ofstream(m_dir / "junk.opts") << "# comment\nSkip\x01\x1b[2J Free Pages\n";
        std::ofstream(m_dir / "long.opts") << "Skip Free Pages=" << std::string(1100, '1') << "\n";
        std::ofstream(m_dir / "huge.opts") << std::string((1 << 20) + 1, '#');
        ASSERT_EQ(::mkfifo((m_dir / "fifo").c_str(), 0600), 0);
    }

    void WriteBytes(const std::string& name, size_t bytes) {
        WriteImage(name, std::string(bytes, '\xFF'));
    }
    std::string P(const std::string& name) const { return (m_dir / name).string(); }
};

struct UsageCase {
    std::vector<std::string> args;  // after "run"; FILE: stands for a file of the fixture
    std::string message;            // part of the message on stderr
};

TEST_F(UsageErrors, AreReportedBeforeTheJobWithStatus2) {
    const UsageCase cases[] = {
        {{}, "--image is required"},
        {{"--image", "FILE:none.img"}, "cannot open"},
        {{"--image", "FILE:odd.img"}, "not a whole number of 2112-byte pages"},
        {{"--image", "FILE:main.img", "--main-only"}, "not a whole number of 2048-byte pages"},
        {{"--image", "FILE:good.img", "--scheme", "0x7777"}, "no scheme has ID 0x7777"},
        {{"--image", "FILE:good.img", "--scheme", "No Such Scheme"},
         "no scheme is named \"No Such Scheme\""},
        {{"--image", "FILE:good.img", "--scheme", "12abc"}, "--scheme"},
        {{"--image", "FILE:good.img", "--set", "Bad block handling type=0x7777"},
         "no scheme has ID 30583"},
        {{"--image", "FILE:good.img", "--scheme", "0", "--set", "Bad block handling type=0"},
         "both choose the scheme"},
        {{"--image", "FILE:good.img", "--sim", "stuckbusy"}, "expected SOCKET:FAULT"},
        {{"--image", "FILE:good.img", "--sim", "5:stuckbusy"}, "not a socket number 1 to 4"},
        {{"--image", "FILE:good.img", "--sim", "2:"}, "no fault after the colon"},
        {{"--image", "FILE:good.img", "--sim", "2:nosuchfault=1"}, "2:nosuchfault=1"},
        {{"--image", "FILE:good.img", "--sim", "2:badblocks=x"}, "2:badblocks=x"},
        {{"--image", "FILE:good.img", "--sockets", "1,3", "--sim", "2:stuckbusy"},
         "socket 2 is not in --sockets"},
        {{"--image", "FILE:good.img", "--sockets", "0"}, "not a socket number 1 to 4"},
        {{"--image", "FILE:good.img", "--sockets", "2,2"}, "socket 2 given twice"},
        {{"--image", "FILE:good.img", "--sockets", ""}, "not a socket number"},
        {{"--image", "FILE:good.img", "--ops", "erase,fly"}, "unknown operation \"fly\""},
        {{"--image", "FILE:good.img", "--ops", "read,read"}, "\"read\" given twice"},
        {{"--image", "FILE:good.img", "--on-fail", "retry"}, "neither continue nor stop"},
        {{"--image", "FILE:good.img", "--engine", "warp"}, "unknown engine \"warp\""},
        {{"--image", "FILE:good.img", "--fpga", "0xF116"}, "expected VERSION:REVISION"},
        {{"--image", "FILE:good.img", "--fpga", "0x1F116:2"}, "out of range"},
        {{"--image", "FILE:good.img", "--fpga", "0xF116:2", "--engine", "standard"}, "give one"},
        {{"--image", "FILE:good.img", "--source", "stream"},
         "--source stream needs the Super-Boost engine"},
        {{"--image", "FILE:good.img", "--engine", "standard", "--source", "stream"},
         "the chosen FPGA 0x0008 has no mass-storage stream"},
        {{"--image", "FILE:good.img", "--fpga", "0xF116:2", "--source", "stream"},
         "the chosen FPGA 0xF116 has no mass-storage stream"},
        {{"--image", "FILE:good.img", "--engine", "superboost", "--source", "disk"},
         "--source: \"disk\" is neither window nor stream"},
        {{"--image", "FILE:good.img", "--seed", "12x"}, "not a decimal or 0x hex number"},
        {{"--image", "FILE:good.img", "--seed", "18446744073709551616"}, "out of range"},
        {{"--image", "FILE:good.img", "--set", "Skip Free Pages"}, "is not NAME=VALUE"},
        {{"--image", "FILE:good.img", "--set", "=1"}, "has no option name"},
        {{"--image", "FILE:good.img", "--set", "Skip Free Pages=0x"}, "not a number"},
        {{"--image", "FILE:good.img", "--set", "Skip Free Pages=4294967296"}, "out of range"},
        {{"--image", "FILE:good.img", "--options", "FILE:none.opts"}, "cannot open"},
        {{"--image", "FILE:good.img", "--options", "FILE:bad.opts"}, "line 3"},
        {{"--image", "FILE:good.img", "--frobnicate"}, "frobnicate"},
        // Values that would silently stand for the default.
        {{"--image", "FILE:good.img", "--scheme", ""}, "--scheme: an empty value"},
        {{"--image", "FILE:good.img", "--ops", ""}, "--ops: an empty value"},
        {{"--image", "FILE:good.img", "--seed", ""}, "--seed: an empty value"},
        {{"--image", ""}, "--image: an empty value"},
        // Names several schemes share choose none of them.
        {{"--image", "FILE:good.img", "--scheme", "Skip with Partition style"}, "IDs 0x42, 0x"},
        // Files that are no image or options file, refused before any read.
        {{"--image", "FILE:."}, "is a directory, not a regular file"},
        {{"--image", "/dev/zero"}, "is a character device, not a regular file"},
        {{"--image", "FILE:fifo"}, "is a FIFO, not a regular file"},
        {{"--image", "FILE:good.img", "--options", "FILE:."}, "is a directory, not a regular file"},
        {{"--image", "FILE:good.img", "--options", "FILE:junk.opts"},
         "line 2: \"Skip\\x01\\x1B[2J"},
        {{"--image", "FILE:good.img", "--options", "FILE:long.opts"}, "line 1: longer than 1024"},
        {{"--image", "FILE:good.img", "--options", "FILE:huge.opts"}, "larger than 1048576 bytes"},
        // Values the module would keep cut to its option's width.
        {{"--image", "FILE:good.img", "--set", "Error bits allowed per sector=256"},
         "\"Error bits allowed per sector\": 256 does not fit the option's 8 bits"},
        {{"--image", "FILE:good.img", "--set", "extra ID: 2th ID value=0x10000"},
         "does not fit the option's 16 bits"},
        // Faults the chip model cannot honour, or would take forever over.
        {{"--image", "FILE:good.img", "--sim", "2:bitflips=4294967295"},
         "4294967295 bits, more than the page's 16896"},
        {{"--image", "FILE:good.img", "--sim", "2:bitflips=100000000"}, "more than the page's"},
        {{"--image", "FILE:good.img", "--sim", "2:markbytes=64"}, "spare byte 64 beyond"},
        {{"--image", "FILE:good.img", "--sim", "2:markpages=64"}, "page 64 beyond"},
        {{"--image", "FILE:good.img", "--sim", "2:seed=5"}, "take their seed from --seed"},
        {{"--image", "FILE:good.img", "--dumps", "5"}, "--dumps: \"5\" is neither"},
    };
    int n = 0;
    for (const UsageCase& c : cases) {
        const std::string out = P("out" + std::to_string(n++));
        std::vector<std::string> args = {"run", "--out", out};
        for (const std::string& a : c.args)
            args.push_back(a.rfind("FILE:", 0) == 0 ? P(a.substr(5)) : a);
        const clitest::ToolRun run = RunTool(args);
        std::string shown;
        for (const std::string& a : args) shown += " " + a;
        SCOPED_TRACE("nandprog" + shown);
        EXPECT_EQ(run.status, 2);
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        // What the user gave is shown escaped: no control byte reaches the terminal.
        EXPECT_EQ(std::count_if(run.err.begin(), run.err.end(),
                                [](char ch) {
                                    return static_cast<unsigned char>(ch) < 0x20 && ch != '\n';
                                }),
                  0)
            << run.err;
        EXPECT_NE(run.err.find("error!"), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "");
        EXPECT_FALSE(fs::exists(out));
    }
}

TEST_F(UsageErrors, NoSubcommandIsAUsageError) {
    const clitest::ToolRun run = RunTool({});
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("subcommand"), std::string::npos) << run.err;
}

TEST_F(UsageErrors, AnOutputDirectoryThatCannotBeMadeIsAUsageError) {
    WriteBytes("plainfile", 1);
    const clitest::ToolRun run =
        RunTool({"run", "--image", P("good.img"), "--out", P("plainfile") + "/sub"});
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("--out: cannot create directory"), std::string::npos) << run.err;
}

}  // namespace
