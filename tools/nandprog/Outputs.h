// The files a job leaves in its output directory: sktN.bin (raw device contents, every
// page with its spare area in page order, as nanddump writes them), readback-sktN.bin
// (the image as read back through the scheme), eventlog.txt and result.json. N is the
// socket number the event log shows.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "sim/programmer/Job.h"

namespace nandprog {

class OutputDir {
  public:
    explicit OutputDir(std::filesystem::path path) : m_path(std::move(path)) {}

    // Before the job: creates the directory and checks that files can be written in
    // it (UsageError otherwise).
    void Prepare();
    // The sockets whose device dumps Write writes (bit i = internal socket i); all four
    // by default.
    void SetDumps(std::uint8_t mask) { m_dumps = mask; }
    // After the job: writes every file under a temporary name, then renames them into
    // place, result.json last; dumps and read-backs this job did not write are removed,
    // so the directory holds only this job's results. On a write error nothing of an
    // earlier job's result.json is left, and the error (naming the file and the system's
    // reason) is thrown.
    void Write(const sim::programmer::JobResult& result);
    const std::filesystem::path& Path() const { return m_path; }

  private:
    std::filesystem::path m_path;
    std::uint8_t m_dumps = 0x0F;
};

// One error of the job: a module's error report (code, file, line, text) or the job
// runner's own ("job error: ...").
std::string ErrorLine(const sim::programmer::ErrorRecord& error);

// The result summary for stdout: the scheme, one line per selected socket (passed, or
// its failing steps with their first failure), the errors, the verdict.
std::string Summary(const sim::programmer::JobResult& result, const std::filesystem::path& out);

}  // namespace nandprog
