// The job's result as the files a person or a script reads: result.json and the
// event log text.
#pragma once

#include <string>

#include "sim/programmer/Job.h"

namespace sim::programmer {

// The format of result.json, raised whenever a field changes its meaning or goes away
// (docs/result-json.md describes every field of this version).
constexpr unsigned kResultFormatVersion = 1;

// result.json: its format version, the scheme, then the four sockets in the order of their numbers (1 to 4),
// each with its steps and their failures, its bad blocks and its chip statistics;
// then the module's error reports, what each program or verify pass of a stream job
// took from the mass-storage stream (its runs of consumed bytes and counters), and
// the simulated time. Numbers are decimal.
std::string ResultJson(const JobResult& result);

// The event log, one line per posted line, each ending with a line feed.
std::string EventLogText(const JobResult& result);

}  // namespace sim::programmer
