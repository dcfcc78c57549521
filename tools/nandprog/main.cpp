// nandprog: runs a programming job on the simulated four-socket programmer.
//
//   nandprog run --image FILE [options]   program, verify, read ... and write the dumps,
//                                         the event log and result.json
//   nandprog schemes                      list the bad-block schemes (ID and name)
//
// Every option and combination is checked before the job starts; a problem found
// there ends the tool with status 2 and a message naming it. Status 1: a socket failed
// or the module reported an error. Status 0: every selected socket passed. Results go
// to stdout, everything else (progress, errors) to stderr.
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cstdio>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "Args.h"
#include "Image.h"
#include "Outputs.h"
#include "sim/programmer/Faults.h"
#include "sim/programmer/JobRunner.h"
#include "sim/programmer/ModuleView.h"

namespace nandprog {
namespace {

// Run and main turn outcomes into these. A UsageError raised while the job is being built, or a
// command line the parser rejects, gives 2; a failed job, or results that could not be written
// after it, gives 1.
constexpr int kExitPassed = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

// The option that selects the scheme (this device's record names no other).
const char* const kSchemeOption = sim::programmer::SchemeOptionName();
// The scheme a job uses when none is chosen.
constexpr std::uint32_t kDefaultScheme = 1;  // "Skip Bad Blocks"

// The command line as typed, before any checking. For scheme, optionsFile, seed, ops, engine and
// fpga an empty string means "not given"; RefuseEmptyValues keeps that unambiguous by rejecting an
// explicit empty value. Fields with a non-empty initial value carry their default as text, so a
// default goes through the same parsing as a typed value.
struct RunArgs {
    std::string image;
    bool mainOnly = false;
    bool pad = false;
    std::string scheme;
    std::vector<std::string> settings;
    std::string optionsFile;
    std::string sockets = "1,2,3,4";
    std::vector<std::string> sims;
    std::string seed;
    std::string ops;
    std::string onFail = "continue";
    std::string engine;
    std::string fpga;
    std::string source = "window";
    std::string out = "nandprog-out";
    std::string dumps = "1,2,3,4";
    bool quiet = false;
};

// Unpadded upper-case hex, so 31 becomes "0x1F". The longest 32-bit result has ten characters,
// which fits the buffer with its terminator.
std::string HexId(std::uint32_t id) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", id);
    return text;
}

// A name first (some begin with a digit, "1000 Logical Block Skip"), then an ID. A name
// that several schemes share does not choose one.
sim::programmer::SchemeEntry ResolveScheme(const std::string& text) {
    // Collects the distinct IDs that carry this exact, case-sensitive name. An entry registered
    // twice under one ID counts once, so a repeat does not make the name ambiguous.
    std::vector<sim::programmer::SchemeEntry> named;
    for (const auto& entry : sim::programmer::RegisteredSchemes()) {
        if (entry.name != text) continue;
        bool seen = false;
        for (const auto& n : named) seen = seen || n.id == entry.id;
        if (!seen) named.push_back(entry);
    }
    if (named.size() == 1) return named.front();
    if (named.size() > 1) {
        std::string ids;
        // Builds a list such as "0x3, 0x1F" for the message, so the user can copy one of the IDs.
        for (const auto& n : named) ids += (ids.empty() ? "" : ", ") + HexId(n.id);
        throw UsageError("--scheme: \"" + Shown(text) + "\" names " + std::to_string(named.size()) +
                         " schemes (IDs " + ids + "); choose one by its ID");
    }
    // Reached only when no name matched. The cast is needed because isdigit is undefined for
    // negative char values, which non-ASCII text can produce. Text that doesn't start with a digit
    // skips the number parser and gets the "no scheme is named" message.
    if (!text.empty() && std::isdigit(static_cast<unsigned char>(text[0]))) {
        // The limit passed to ParseNumber is the largest 32-bit value, to match the cast that
        // narrows the result to an ID.
        const auto id = static_cast<std::uint32_t>(ParseNumber(text, 0xFFFFFFFFu, "--scheme"));
        if (auto found = sim::programmer::FindScheme(id)) return *found;
        throw UsageError("--scheme: no scheme has ID " + Shown(text) +
                         " (\"nandprog schemes\" lists them)");
    }
    throw UsageError("--scheme: no scheme is named \"" + Shown(text) +
                     "\" (\"nandprog schemes\" lists them)");
}

sim::programmer::EngineVersion ResolveEngine(const RunArgs& args) {
    // Giving both options is refused even when they would name the same engine, so neither has to
    // take precedence over the other.
    if (!args.fpga.empty()) {
        if (!args.engine.empty())
            throw UsageError("--engine and --fpga both choose the FPGA; give one");
        return ParseFpga(args.fpga);
    }
    // Accelerated is the default, and can also be asked for by name.
    if (args.engine.empty() || args.engine == "accelerated")
        return sim::programmer::kEngineAccelerated;
    if (args.engine == "standard") return sim::programmer::kEngineStandard;
    if (args.engine == "superboost") return sim::programmer::kEngineSuperBoost;
    throw UsageError("--engine: unknown engine \"" + Shown(args.engine) +
                     "\" (standard, accelerated, superboost)");
}

// Streaming feeds the engine's mass-storage buffer, which only the Super-Boost engine
// has; on any other engine the option would silently change nothing.
sim::programmer::ImageSource ResolveSource(const RunArgs& args,
                                           const sim::programmer::EngineVersion& engine) {
    // The window source works with whatever engine was chosen, so it returns before the engine is
    // looked at.
    if (args.source == "window") return sim::programmer::ImageSource::Window;
    if (args.source != "stream")
        throw UsageError("--source: \"" + Shown(args.source) + "\" is neither window nor stream");
    // Tests the resolved engine, not the option text, so an FPGA chosen through --fpga is judged
    // by the same rule as one chosen through --engine.
    if (!engine.SuperBoost()) {
        char version[8];
        std::snprintf(version, sizeof version, "0x%04X", engine.version);
        throw UsageError(std::string("--source stream needs the Super-Boost engine (--engine "
                                     "superboost); the chosen FPGA ") +
                         version + " has no mass-storage stream");
    }
    return sim::programmer::ImageSource::Stream;
}

// The host options of the job: --options file first, then --set in order; the scheme
// option only through --scheme or one of them, not both.
void CollectOptions(const RunArgs& args, sim::programmer::JobSpec& jobSpec) {
    // The assignment replaces the whole list, so it has to come before the loop that appends the
    // --set values.
    if (!args.optionsFile.empty()) jobSpec.options = ReadOptionsFile(args.optionsFile);
    for (const std::string& setting : args.settings)
        jobSpec.options.push_back(ParseSetting(setting, "--set"));

    std::string schemeText = args.scheme;
    // Moves the scheme option out of the list and into jobSpec.scheme, so the job gets the scheme
    // in one place only. The iterator advances only for entries that stay, because erase already
    // returns the next one.
    for (auto it = jobSpec.options.begin(); it != jobSpec.options.end();) {
        if (it->first != kSchemeOption) {
            ++it;
            continue;
        }
        if (!args.scheme.empty())
            throw UsageError(std::string("--scheme and an option \"") + kSchemeOption +
                             "\" both choose the scheme; give one");
        // When the option occurs more than once the last one wins: 2 in the options file followed
        // by 5 from --set leaves "5". The number goes back to text so that it passes through
        // ResolveScheme like a --scheme value.
        schemeText = std::to_string(it->second);
        it = jobSpec.options.erase(it);
    }
    jobSpec.scheme = schemeText.empty() ? kDefaultScheme : ResolveScheme(schemeText).id;
    // The default ID does not go through ResolveScheme, so its registration is checked here; a
    // chosen scheme has been looked up already.
    if (schemeText.empty() && !sim::programmer::FindScheme(jobSpec.scheme))
        throw UsageError("the default scheme " + std::to_string(jobSpec.scheme) +
                         " is not registered");
}

// Needs jobSpec.socketMask to be set already. Faults are added in command-line order, and several
// may go to the same socket.
void CollectFaults(const RunArgs& args, sim::programmer::JobSpec& jobSpec) {
    for (const std::string& text : args.sims) {
        const SimFault fault = ParseSimFault(text);
        // The user gives the event log's socket number, while the mask and the faults array use
        // the internal index. With index 2 the tested bit is 4, so a mask of 0x03 rejects the
        // fault.
        const unsigned index = sim::programmer::SocketIndex(fault.number);
        if (!(jobSpec.socketMask & (1u << index)))
            throw UsageError("--sim \"" + text + "\": socket " + std::to_string(fault.number) +
                             " is not in --sockets");
        // An empty string from CheckFault means the fault is acceptable; otherwise the text is the
        // reason shown to the user.
        const std::string problem = sim::programmer::CheckFault(fault.fault);
        if (!problem.empty()) throw UsageError("--sim \"" + Shown(text) + "\": " + problem);
        // One seed replays the whole job, and the tool prints it: a socket of its own
        // would make the printed seed replay a different run.
        if (sim::programmer::FaultHasSeed(fault.fault))
            throw UsageError("--sim \"" + Shown(text) +
                             "\": the randomised faults take their seed from --seed (one seed "
                             "replays every socket)");
        jobSpec.faults[index].push_back(fault.fault);
    }
}

// Turns the typed arguments into a job, throwing UsageError at the first problem. The order
// matters: the socket mask comes before the faults that are checked against it, and the engine
// before the source that depends on it.
sim::programmer::JobSpec BuildSpec(const RunArgs& args, const sim::nand::ChipGeometry& device) {
    sim::programmer::JobSpec jobSpec;
    jobSpec.socketMask = ParseSockets(args.sockets);
    // Without --ops the operations keep the value a new JobSpec has.
    if (!args.ops.empty()) jobSpec.ops = ParseOps(args.ops);
    if (args.onFail == "continue") {
        jobSpec.onFail = sim::programmer::FailPolicy::Continue;
    } else if (args.onFail == "stop") {
        jobSpec.onFail = sim::programmer::FailPolicy::Stop;
    } else {
        throw UsageError("--on-fail: \"" + Shown(args.onFail) + "\" is neither continue nor stop");
    }
    jobSpec.engine = ResolveEngine(args);
    jobSpec.source = ResolveSource(args, jobSpec.engine);
    if (!args.seed.empty()) jobSpec.seed = ParseNumber(args.seed, ~std::uint64_t{0}, "--seed");
    CollectOptions(args, jobSpec);
    CollectFaults(args, jobSpec);
    // Draws a seed only if a fault needs one and none was given. The test is for presence, not
    // value, so --seed 0 is kept. It has to follow CollectFaults, which fills the faults it looks
    // at.
    if (!jobSpec.seed && sim::programmer::FaultsNeedSeed(jobSpec.faults))
        jobSpec.seed = std::random_device{}();
    // Loaded last, so a mistake in another argument is reported before the image file is read.
    jobSpec.image = LoadImage(args.image, ImageLayout{args.mainOnly, args.pad}, device);
    return jobSpec;
}

// Progress of whole-device operations, one updating line on a terminal.
class Progress {
  public:
    explicit Progress(bool enabled) : m_enabled(enabled) {}
    void operator()(sim::programmer::JobStep step, std::uint32_t done, std::uint32_t total) {
        if (!m_enabled) return;
        // The carriage return rewrites the same line on each call, and the fixed field widths let
        // a new count cover the previous one. Only the call where done reaches total ends the
        // line, so later messages start on a fresh one.
        std::fprintf(stderr, "\r%-10s %5u/%-5u blocks", sim::programmer::StepName(step), done,
                     total);
        if (done >= total) std::fputc('\n', stderr);
        std::fflush(stderr);
    }

  private:
    bool m_enabled;
};

// "1,2,3,4" (sockets as the event log numbers them) or "none".
std::uint8_t ParseDumps(const std::string& text) {
    // An empty mask: no socket's device dump is written.
    if (text == "none") return 0;
    // The syntax is that of --sockets, so its parser is reused; the error is caught and thrown
    // again so that the message names --dumps.
    try {
        return ParseSockets(text);
    } catch (const UsageError&) {
        throw UsageError("--dumps: \"" + Shown(text) +
                         "\" is neither socket numbers 1 to 4 (1,2,3,4) nor none");
    }
}

// Runs in three stages: check everything, run the job, write the results. Only the first stage can
// return the usage status.
int Run(const RunArgs& args) {
    const sim::nand::ChipGeometry device;
    sim::programmer::JobSpec jobSpec;
    OutputDir out(args.out);
    try {
        jobSpec = BuildSpec(args, device);
        out.SetDumps(ParseDumps(args.dumps));
        // Comes after the other checks, so a rejected command line does not create an output
        // directory.
        out.Prepare();
    } catch (const UsageError& error) {
        std::cerr << "nandprog: error! " << error.what() << "\n";
        return kExitUsage;
    }
    // Printed before the job starts, so a drawn seed is on record for a replay with --seed however
    // the run ends.
    if (jobSpec.seed) std::cerr << "nandprog: fault seed " << *jobSpec.seed << "\n";
    // The progress line relies on carriage returns, so it is left out when stderr is redirected to
    // a file or pipe, even without --quiet.
    const bool showProgress = !args.quiet && isatty(STDERR_FILENO);
    jobSpec.progress = Progress(showProgress);

    const sim::programmer::JobResult result = sim::programmer::RunJob(jobSpec);
    for (const sim::programmer::ErrorRecord& error : result.errors)
        std::cerr << "nandprog: " << ErrorLine(error) << "\n";
    // A warning only: an unread option does not change the exit status.
    for (const std::string& name : result.unreadOptions)
        std::cerr << "nandprog: warning: nothing in the job read the option \"" << Shown(name)
                  << "\" (a misspelt name, or one this scheme does not use)\n";
    try {
        // The summary is printed only once the files are in place. If writing fails, stdout stays
        // empty and the status is 1, even if every socket passed.
        out.Write(result);
    } catch (const std::exception& error) {
        std::cerr << "nandprog: error! " << error.what() << "\n";
        return kExitFailed;
    }
    std::cout << Summary(result, out.Path());
    return result.Passed() ? kExitPassed : kExitFailed;
}

// Prints each ID in decimal and hex, the two forms --scheme accepts. ID 31 appears as "   31
// 0x1F", followed by its name.
int ListSchemes() {
    for (const auto& entry : sim::programmer::RegisteredSchemes())
        std::printf("%5u  0x%-4X  %s\n", entry.id, entry.id, entry.name.c_str());
    return kExitPassed;
}

// Binds each option to a field of args, which the parser fills during parse; args must therefore
// outlive the parse. A field whose option is absent keeps its initial value.
void AddRunOptions(CLI::App& run, RunArgs& args) {
    run.add_option("--image", args.image, "image file in device layout (2112-byte pages)")
        ->required();
    run.add_flag("--main-only", args.mainOnly,
                 "image pages hold main bytes only (2048); spare = 0xFF");
    run.add_flag("--pad", args.pad, "fill a short last page with 0xFF");
    run.add_option(
        "--scheme", args.scheme,
        "bad-block scheme by ID (decimal or 0x hex) or name; default 1, \"Skip Bad Blocks\"");
    run.add_option("--set", args.settings, "host option NAME=VALUE (repeatable)")->take_all();
    run.add_option("--options", args.optionsFile, "file of NAME=VALUE lines (# comments)");
    run.add_option("--sockets", args.sockets, "sockets in the job, as the event log numbers them");
    run.add_option("--sim", args.sims, "SOCKET:FAULT for the chip model (repeatable)")->take_all();
    run.add_option("--seed", args.seed, "seed of the randomised fault mode");
    run.add_option("--ops", args.ops, "operations: erase,blank,program,verify,read");
    run.add_option("--on-fail", args.onFail, "answer to a socket failure: continue or stop");
    run.add_option("--engine", args.engine, "simulated FPGA: standard, accelerated, superboost");
    run.add_option("--fpga", args.fpga, "simulated FPGA VERSION:REVISION");
    run.add_option("--source", args.source,
                   "program and verify from the host's window buffer (window, the default) or "
                   "through the mass-storage stream (stream; Super-Boost engine only)");
    run.add_option("--out", args.out, "directory for dumps, event log and result.json");
    run.add_option("--dumps", args.dumps,
                   "sockets whose whole-device dumps are written (1,2,3,4, the default, or none)");
    run.add_flag("--quiet", args.quiet, "no progress output");
}

// An option given with an empty value would otherwise stand for its default.
void RefuseEmptyValues(const CLI::App& run) {
    static const char* const kValued[] = {"--image",  "--scheme",  "--options", "--seed",
                                          "--ops",    "--on-fail", "--engine",  "--fpga",
                                          "--source", "--out",     "--dumps"};
    for (const char* name : kValued) {
        // get_option throws for a name that was never registered, so each entry in the table must
        // match one in AddRunOptions. An option that was not given has no results and passes,
        // which also makes this check harmless for the schemes command.
        const CLI::Option* option = run.get_option(name);
        for (const std::string& value : option->results())
            if (value.empty())
                throw UsageError(option->get_name() +
                                 ": an empty value (give one, or leave the "
                                 "option out for its default)");
    }
}

}  // namespace
}  // namespace nandprog

int main(int argc, char** argv) {
    using namespace nandprog;
    CLI::App app{"Runs a programming job on the simulated four-socket NAND programmer."};
    // Exactly one subcommand must be given, which is why the end of main can treat "not schemes"
    // as "run".
    app.require_subcommand(1);
    RunArgs args;
    CLI::App* run =
        app.add_subcommand("run", "run a job and write dumps, event log and result.json");
    AddRunOptions(*run, args);
    CLI::App* schemes = app.add_subcommand("schemes", "list the bad-block schemes (ID and name)");
    try {
        app.parse(argc, argv);
        RefuseEmptyValues(*run);
    } catch (const CLI::CallForHelp& help) {
        return app.exit(help);
    } catch (const CLI::ParseError& error) {
        std::cerr << "nandprog: error! " << error.what() << "\n";
        return kExitUsage;
    } catch (const UsageError& error) {
        std::cerr << "nandprog: error! " << error.what() << "\n";
        return kExitUsage;
    }
    // A subcommand converts to true when it was the one parsed.
    if (*schemes) return ListSchemes();
    return Run(args);
}
