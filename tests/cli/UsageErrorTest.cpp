// Every usage or configuration problem is found before the job starts: status 2, a
// message on stderr that names the problem, nothing on stdout, no output files.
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
