// Option values of nandprog: each parser checks its value whole and throws UsageError
// with a message that names the option and the problem. Numbers are decimal or 0x hex.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "sim/programmer/Job.h"

namespace nandprog {

// A usage or configuration error found before the job: exit status 2.
class UsageError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// `text` as a message shows it: at most `max` characters, quotes, backslashes and bytes
// outside printable ASCII escaped (\" \\ \xNN), "..." when cut.
std::string Shown(const std::string& text, size_t max = 60);

// UsageError unless `path` names a regular file (not a directory, FIFO or device).
void CheckRegularFile(const std::string& path, const std::string& what);

// UsageError when `value` does not fit the width the module keeps option `name` in.
void CheckOptionWidth(const std::string& name, std::uint32_t value, const std::string& where);

// Decimal or 0x hex, the whole text, within [0, max]. `what` names the value in the
// message.
std::uint64_t ParseNumber(const std::string& text, std::uint64_t max, const std::string& what);

// "1,2,3,4": socket numbers as the event log shows them; returns the internal mask.
std::uint8_t ParseSockets(const std::string& text);

// "SKT:FAULT": the socket's number and the fault text after the first colon, whole.
struct SimFault {
    unsigned number = 0;
    std::string fault;
};
SimFault ParseSimFault(const std::string& text);

// "erase,blank,program,verify,read" in any order; each name at most once.
std::vector<sim::programmer::JobOp> ParseOps(const std::string& text);

// "VERSION:REVISION" of the simulated FPGA.
sim::programmer::EngineVersion ParseFpga(const std::string& text);

// "NAME=VALUE": the name as written (inner spaces kept, outer ones trimmed); a value
// wider than the option's type is refused.
std::pair<std::string, std::uint32_t> ParseSetting(const std::string& text,
                                                   const std::string& where);

// One NAME=VALUE per line; blank lines and lines starting with # are left out. A regular
// file of at most 1 MiB with lines of at most 1024 bytes.
std::vector<std::pair<std::string, std::uint32_t>> ReadOptionsFile(const std::string& path);

}  // namespace nandprog
