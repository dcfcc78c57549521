/*
 * Formats a finished JobResult as JSON and as event-log text, without changing it. ResultJson
 * opens the outer object and passes one JsonWriter through the helper functions, each adding its
 * part at the writer's current place, so the order of calls is the order of fields. A helper that
 * begins an object or array also ends it, which keeps the nesting right for the caller.
 */
#include "sim/programmer/JobReport.h"

#include "sim/programmer/JsonWriter.h"

namespace sim::programmer {
namespace {

constexpr int kIndent = 2;

// A result code and its name side by side.
void WriteResult(JsonWriter& json, u32 result) {
    // Adds two fields to the object the caller has open; for a code ResultName does not know, the
    // name is empty and the number still tells.
    json.Key("result").Number(result);
    json.Key("result_name").String(ResultName(result));
}

void WriteFailure(JsonWriter& json, const SocketFailure& failure) {
    json.BeginObject();
    json.Key("op").String(DevOpName(failure.devOp));
    json.Key("dev_op").Number(failure.devOp);
    // The packed value goes out as one decimal number: block 5, page 3 is 5 << 12 | 3, written as
    // 20483.
    json.Key("address").Number(failure.address);
    json.Key("device_block").Number(failure.deviceBlock);
    json.Key("expected").Number(failure.expected);
    json.Key("cause").String(failure.cause);
    json.EndObject();
}

void WriteStep(JsonWriter& json, const StepResult& step) {
    json.BeginObject();
    json.Key("op").String(StepName(step.step));
    WriteResult(json, step.result);
    json.Key("failures").BeginArray();
    for (const SocketFailure& failure : step.failures) WriteFailure(json, failure);
    json.EndArray();
    json.EndObject();
}

void WriteSocket(JsonWriter& json, const SocketResult& socket) {
    json.BeginObject();
    json.Key("socket").Number(SocketNumber(socket.index));
    json.Key("index").Number(socket.index);
    json.Key("active").Bool(socket.active);
    // False for a socket outside the job too, as its outcome is NotInJob; the outcome field tells
    // that apart from a failure.
    json.Key("passed").Bool(socket.Passed());
    json.Key("outcome").String(OutcomeName(socket.Outcome()));
    json.Key("bad_blocks").BeginArray();
    for (u32 block : socket.badBlocks) json.Number(block);
    json.EndArray();
    json.Key("operations").BeginArray();
    for (const StepResult& step : socket.steps) WriteStep(json, step);
    json.EndArray();
    json.Key("chip").BeginObject();
    // The statistic names become the keys, so a new statistic appears here without a change to
    // this function.
    for (const auto& [name, value] : socket.chip) json.Key(name).Number(value);
    json.EndObject();
    json.EndObject();
}

void WriteStreamPass(JsonWriter& json, const StreamPass& pass) {
    const host::StreamCheck& check = pass.check;
    json.BeginObject();
    json.Key("op").String(StepName(pass.step));
    json.Key("runs").BeginArray();
    for (const host::StreamRun& run : check.runs) {
        json.BeginObject();
        json.Key("start").Number(run.start);
        json.Key("end").Number(run.end);
        json.EndObject();
    }
    json.EndArray();
    json.Key("loads").Number(check.loads);
    json.Key("bytes").Number(check.bytes);
    json.Key("bytes_past_end").Number(check.bytesPastEnd);
    json.Key("seeks").Number(check.seeks);
    json.Key("refused_seeks").Number(check.refusedSeeks);
    json.Key("advances").Number(check.advances);
    json.Key("advance_mismatches").Number(check.advanceMismatches);
    json.Key("bad_commands").Number(check.badCommands);
    json.EndObject();
}

void WriteError(JsonWriter& json, const ErrorRecord& error) {
    json.BeginObject();
    json.Key("code").Number(error.code);
    json.Key("line").Number(error.line);
    json.Key("file").String(error.file);
    json.Key("text").String(error.text);
    json.EndObject();
}

}  // namespace

std::string ResultJson(const JobResult& result) {
    JsonWriter json(kIndent);
    json.BeginObject();
    json.Key("format_version").Number(kResultFormatVersion);
    json.Key("scheme").BeginObject();
    json.Key("id").Number(result.schemeId);
    json.Key("name").String(result.schemeName);
    json.EndObject();
    json.Key("passed").Bool(result.Passed());
    // The key is left out when the job had no seed, so a seed of 0 stays distinct from none.
    if (result.seed) json.Key("seed").Number(*result.seed);
    json.Key("source").String(SourceName(result.source));
    json.Key("sockets").BeginArray();
    // Counts by the number people see, which runs against the index: number 1 is sockets[3] and
    // number 4 is sockets[0].
    for (unsigned number = 1; number <= MAX_SOCKET_NUM; ++number)
        WriteSocket(json, result.sockets[SocketIndex(number)]);
    json.EndArray();
    json.Key("errors").BeginArray();
    for (const ErrorRecord& error : result.errors) WriteError(json, error);
    json.EndArray();
    json.Key("unread_options").BeginArray();
    for (const std::string& name : result.unreadOptions) json.String(name);
    json.EndArray();
    json.Key("stream").BeginArray();
    for (const StreamPass& pass : result.stream) WriteStreamPass(json, pass);
    json.EndArray();
    json.Key("simulated_time_us").Number(result.simulatedTimeUs);
    json.EndObject();
    return json.Text() + "\n";
}

std::string EventLogText(const JobResult& result) {
    std::string text;
    for (const std::string& line : result.eventLog) {
        text += line;
        // A line that brings its own line feed gets no second one, and an empty line becomes a
        // lone line feed. The empty() test has to come first, since back() on an empty string is
        // undefined.
        if (line.empty() || line.back() != '\n') text += '\n';
    }
    return text;
}

}  // namespace sim::programmer
