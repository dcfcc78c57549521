// Jobs through the command line that run: what each leaves in its output directory, on
// stdout and on stderr, and that result.json is the one its document describes.
#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <sstream>

#include "JobFixture.h"

using namespace clitest;

namespace {

// Adds nothing to Jobs but a suite name of its own; the directory per test and the helpers come
// from the base.
class JobOutputs : public Jobs {};

// Filled by position, so a new field in the middle shifts the values of the rows below. The two
// functions come last with empty defaults, which lets a row stop after `absent`.
struct OutputCase {
    const char* what;
    // An argument of the form FILE:name stands for that file in the test's directory, whose path
    // is not known when the table is written.
    std::vector<std::string> args;  // after --out (and --image five.img unless they give one)
    int status;
    std::string out;                 // part of stdout ("" = no check)
    std::string err;                 // part of stderr ("" = no check)
    std::vector<std::string> files;  // present in the output directory afterwards
    std::vector<std::string> absent;
    std::function<void(const fs::path& out)> before = {};  // prepares the output directory
    // Gets the parsed result.json once the run is over. A row whose job leaves no result.json has
    // to leave this empty, as there is nothing to parse.
    std::function<void(const JsonValue& result)> check = {};
};

// An earlier job's files in `out`: what a stale directory holds.
void EarlierJob(const fs::path& out) {
    // The fixture makes only the test's own directory, and an ofstream does not create missing
    // parents: without this the files below would silently not be written.
    fs::create_directories(out);
    for (const char* name : {"result.json", "eventlog.txt", "skt1.bin", "skt2.bin", "skt3.bin",
                             "skt4.bin", "readback-skt1.bin"})
        std::ofstream(out / name) << "from an earlier job";
}

TEST_F(JobOutputs, EachJobLeavesItsOwnFilesAndSaysWhatHappened) {
    // Serves as the absent list of jobs with --dumps none. Together with EarlierJob it shows that
    // old dumps are removed, not merely that no new ones are written.
    const std::vector<std::string> kAllDumps = {"skt1.bin", "skt2.bin", "skt3.bin", "skt4.bin"};
    const OutputCase cases[] = {
        {"a scheme name that starts with a digit",
         {"--scheme", "1000 Logical Block Skip", "--dumps", "none"},
         0,
         "scheme 21 \"1000 Logical Block Skip\"",
         "",
         {"result.json", "eventlog.txt"},
         kAllDumps},
        {"a misspelt option is named, on stderr and in result.json",
         {"--set", "Bad blok handling type=0", "--dumps", "none"},
         0,
         "PASSED",
         "nothing in the job read the option \"Bad blok handling type\"",
         {"result.json"},
         {},
         nullptr,
         [](const JsonValue& r) {
             // A failed ASSERT leaves only this lambda, so the remaining rows still run; it also
             // keeps the next line from indexing an empty array.
             ASSERT_EQ(r["unread_options"].size(), 1u);
             EXPECT_EQ(r["unread_options"][0].AsString(), "Bad blok handling type");
         }},
        {"dumps of the chosen sockets only, the others' stale ones gone",
         {"--dumps", "1,3"},
         0,
         "PASSED",
         "",
         {"skt1.bin", "skt3.bin", "result.json"},
         {"skt2.bin", "skt4.bin", "readback-skt1.bin"},
         EarlierJob},
        {"sockets not in the job neither passed nor failed",
         {"--sockets", "1,2", "--dumps", "none"},
         0,
         "Skt2: passed",
         "",
         {"result.json"},
         kAllDumps,
         EarlierJob,
         [](const JsonValue& r) {
             // `passed` is false for a failed socket as well, so only `outcome` tells a socket
             // that was left out from one that failed.
             EXPECT_FALSE(SocketEntry(r, 4)["passed"].AsBool());
             EXPECT_EQ(SocketEntry(r, 4)["outcome"].AsString(), "not in job");
             EXPECT_EQ(SocketEntry(r, 1)["outcome"].AsString(), "passed");
         }},
        {"stop on a failure: the others aborted, not failed",
         {"--on-fail", "stop", "--sim", "3:weakpages=70", "--dumps", "none"},
         1,
         "Skt1: aborted program (result 1 ALG_ABORTED)",
         "",
         {"result.json"},
         {},
         nullptr,
         [](const JsonValue& r) {
             // Page 70 is block 1, page 6 of the image, so the program step reaches it on Skt3
             // while the other sockets still have work left to abort.
             EXPECT_EQ(SocketEntry(r, 3)["outcome"].AsString(), "failed");
             EXPECT_EQ(SocketEntry(r, 4)["outcome"].AsString(), "aborted");
             EXPECT_EQ((*StepEntry(SocketEntry(r, 3), "program"))["result_name"].AsString(),
                       "ALG_PROG_FAIL");
         }},
        {"a power-up failure names its cause",
         {"--sim", "2:badblocks=0", "--sim", "1:stuckbusy", "--dumps", "none"},
         1,
         "Block 0 is bad on Skt2)",
         "",
         {"result.json"},
         {}},
        {"a stuck chip is told apart from a bad block 0",
         {"--sim", "1:stuckbusy", "--dumps", "none"},
         1,
         "Skt1: FAILED powerup (result 2 ALG_FAIL, read at 0x0 device block 0: the device stayed "
         "busy)",
         "",
         {"result.json"},
         {}},
        {"a program step that wrote no page says so",
         {"--set", "Skip Free Pages=1", "--ops", "program", "--image", "FILE:erased.img", "--dumps",
          "none"},
         0,
         "Skt1: passed (the program step wrote no page)",
         "",
         {"result.json"},
         {}},
        {"a failed write leaves no result.json and names the file and the reason",
         {"--dumps", "1"},
         1,
         "",
         "skt1.bin.tmp\": Is a directory",
         {},
         {"result.json"},
         [](const fs::path& out) {
             // The old result.json is put there first, so its absence afterwards shows that the
             // run removed it.
             EarlierJob(out);
             // A directory under the temporary file's name makes opening that file for writing
             // fail, even for a user whom file permissions would not stop.
             fs::create_directories(out / "skt1.bin.tmp");
         }},
    };
    // 5 blocks of 64 pages are 320 pages, enough to contain page 70, which the fault rows use.
    WriteImage("five.img", Image(5 * kPagesPerBlock));
    // One block with main and spare all 0xFF, so that with Skip Free Pages=1 no page is left to
    // program.
    WriteImage("erased.img", std::string(kBlock, '\xFF'));
    int n = 0;
    for (const OutputCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh directory for each row (out0, out1, ...), so files left by one job cannot
        // satisfy or spoil the checks of the next.
        const std::string out = "out" + std::to_string(n++);
        if (c.before) c.before(m_dir / out);
        std::vector<std::string> args = {"--quiet"};
        // Only an argument that is exactly --image counts, and the default image is added only
        // when the row names none.
        if (std::find(c.args.begin(), c.args.end(), "--image") == c.args.end())
            args.insert(args.end(), {"--image", (m_dir / "five.img").string()});
        // rfind with position 0 is a prefix test: FILE:erased.img becomes the test directory plus
        // erased.img, and other arguments pass through unchanged.
        for (const std::string& a : c.args)
            args.push_back(a.rfind("FILE:", 0) == 0 ? (m_dir / a.substr(5)).string() : a);
        const ToolRun run = Run(out, args);
        // EXPECT rather than ASSERT from here on, so one bad row does not hide the results of the
        // rows after it.
        EXPECT_EQ(run.status, c.status) << run.out << run.err;
        // An empty string is found at position 0, which is how "" comes to mean no check.
        EXPECT_NE(run.out.find(c.out), std::string::npos) << run.out;
        EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
        for (const std::string& f : c.files) EXPECT_TRUE(fs::exists(m_dir / out / f)) << f;
        for (const std::string& f : c.absent) EXPECT_FALSE(fs::exists(m_dir / out / f)) << f;
        if (c.check) c.check(Result(out));
    }
}

// The dump is the device page after page with its spare area: the image's pages where
// the image went, 0xFF elsewhere, 2112 bytes a page over the whole device.
TEST_F(JobOutputs, ADumpIsTheWholeDevicePageByPage) {
    const std::string image = Image(2 * kPagesPerBlock);
    WriteImage("two.img", image);
    const ToolRun run =
        Run("out", {"--image", (m_dir / "two.img").string(), "--dumps", "2", "--quiet"});
    ASSERT_EQ(run.status, 0) << run.err;
    const fs::path dump = m_dir / "out" / "skt2.bin";
    // 1024 blocks of 64 pages of 2112 bytes are 138,412,032 bytes. The reads below take offsets
    // from this size, so a wrong one ends the test here.
    ASSERT_EQ(fs::file_size(dump), kDeviceBytes);
    EXPECT_EQ(ReadAt(dump, 0, image.size()), image);
    // Samples the block right after the image and then the device's last page instead of loading
    // the whole dump. ReadAt shortens its result at the end of the file, so missing bytes fail the
    // comparison too.
    EXPECT_EQ(ReadAt(dump, image.size(), kBlock), std::string(kBlock, '\xFF'));
    EXPECT_EQ(ReadAt(dump, kDeviceBytes - kPage, kPage), std::string(kPage, '\xFF'));
}

// ---- result.json against its document ---------------------------------------------------

// The field tables of docs/result-json.md: after each "<!-- fields: NAME -->" marker, the
// first column of the table's rows, each `name` with its type.
std::map<std::string, std::map<std::string, std::string>> DocumentedFields() {
    // If the document cannot be opened the loop never runs and the map stays empty;
    // ExpectDocumented then reports the missing table.
    std::ifstream in(std::string(NAND_SOURCE_DIR) + "/docs/result-json.md");
    std::map<std::string, std::map<std::string, std::string>> tables;
    std::string line;
    std::string table;
    while (std::getline(in, line)) {
        const std::string marker = "<!-- fields: ";
        if (line.rfind(marker, 0) == 0) {
            // The name runs from the end of the marker to the next space: in "<!-- fields: top
            // -->" it starts at 13 and ends before 16, giving "top".
            table = line.substr(marker.size(), line.find(' ', marker.size()) - marker.size());
            continue;
        }
        if (table.empty()) continue;
        // Header and separator rows have no backtick after the bar, so they are passed over along
        // with ordinary text.
        if (line.rfind("| `", 0) != 0) {
            // A blank line ends the table only once it has a row; blank lines between the marker
            // and the table are allowed.
            if (line.empty() && !tables[table].empty()) table.clear();
            continue;
        }
        // In a row such as "| `seed` | number |" the name is at 3 to 6, its closing backtick at 7
        // and the type at 11. Only the type's first word is kept, up to the next space.
        const size_t nameEnd = line.find('`', 3);
        const size_t typeStart = line.find("| ", nameEnd) + 2;
        const std::string type = line.substr(typeStart, line.find(' ', typeStart) - typeStart);
        tables[table][line.substr(3, nameEnd - 3)] = type;
    }
    return tables;
}

// The words have to match those in the type column of the document, since ExpectDocumented
// compares them as text.
const char* KindName(const JsonValue& v) {
    switch (v.kind()) {
        case JsonValue::Kind::Null:
            return "null";
        case JsonValue::Kind::Bool:
            return "bool";
        case JsonValue::Kind::Number:
            return "number";
        case JsonValue::Kind::String:
            return "string";
        case JsonValue::Kind::Array:
            return "array";
        case JsonValue::Kind::Object:
            return "object";
    }
    // Reached only for a kind outside the cases above.
    return "?";
}

// Every field of `object` is in the table and has its type; every field the table lists
// is there (but those the document calls optional).
void ExpectDocumented(const JsonValue& object, const std::map<std::string, std::string>& table,
                      const std::string& where, const std::set<std::string>& optional = {}) {
    // Callers look tables up with operator[], which yields an empty map for an unknown name; this
    // turns a missing marker into a failure. The ASSERT returns from this helper only, and the
    // caller goes on.
    ASSERT_FALSE(table.empty()) << "no field table for " << where;
    for (const std::string& key : object.Keys()) {
        const auto it = table.find(key);
        if (it == table.end()) {
            ADD_FAILURE() << where << "." << key << " is not in the document";
            // The iterator is at the end here, so the type comparison below must be skipped.
            continue;
        }
        EXPECT_EQ(KindName(object[key]), it->second) << where << "." << key;
    }
    for (const auto& [key, type] : table)
        if (!optional.count(key)) {
            EXPECT_TRUE(object.Has(key)) << where << "." << key << " missing";
        }
}

TEST_F(JobOutputs, ResultJsonFollowsItsDocument) {
    // Not const, because the lookups by name below use operator[].
    auto tables = DocumentedFields();
    WriteImage("five.img", Image(5 * kPagesPerBlock));
    // A job that fills every part: a failure with its cause, a module error report (an
    // ID check that fails on no socket left is one), a stream pass, a seed.
    const ToolRun run =
        Run("out", {"--image", (m_dir / "five.img").string(), "--engine", "superboost", "--source",
                    "stream", "--sim", "3:weakpages=70", "--sim", "2:bitflips=1", "--seed", "7",
                    "--set", "No such option=1", "--dumps", "none", "--quiet"});
    // The injected faults have to make the job fail; with status 0 there would be no failure entry
    // to compare.
    ASSERT_EQ(run.status, 1) << run.err;
    const JsonValue r = Result("out");
    ExpectDocumented(r, tables["top"], "result");
    EXPECT_EQ(r["format_version"].AsUint(), 1u);
    ExpectDocumented(r["scheme"], tables["scheme"], "scheme");
    ASSERT_EQ(r["sockets"].size(), 4u);
    // The loop over failures passes without checking anything when the lists are empty, so the
    // flag demands at least one entry.
    bool sawFailure = false;
    for (const JsonValue& socket : r["sockets"].AsArray()) {
        ExpectDocumented(socket, tables["socket"], "socket");
        ExpectDocumented(socket["chip"], tables["chip"], "chip");
        for (const JsonValue& step : socket["operations"].AsArray()) {
            ExpectDocumented(step, tables["step"], "step");
            for (const JsonValue& failure : step["failures"].AsArray()) {
                ExpectDocumented(failure, tables["failure"], "failure");
                sawFailure = true;
            }
        }
    }
    EXPECT_TRUE(sawFailure);
    // Same guard for the stream passes: an empty array would leave their table untested.
    ASSERT_GE(r["stream"].size(), 1u);
    for (const JsonValue& pass : r["stream"].AsArray())
        ExpectDocumented(pass, tables["stream"], "stream");
    // The number of errors is not checked, so this loop may run zero times; the last assertion
    // still requires the error table to be in the document.
    for (const JsonValue& error : r["errors"].AsArray())
        ExpectDocumented(error, tables["error"], "error");
    ASSERT_GE(tables["error"].size(), 4u);
}

}  // namespace
