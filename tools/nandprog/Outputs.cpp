/*
 * Prepares the output directory, writes a job's files into it and builds the text that reports the
 * job. OutputDir::Write completes every file under a temporary name through PendingFile and only
 * then renames them one by one, result.json last. It does not create the directory, so Prepare has
 * to come first if the directory may not exist. Summary joins the lines made by SocketLine and
 * ErrorLine, and SocketLine uses StepText for the steps that went wrong.
 */
#include "Outputs.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <utility>
#include <vector>

#include "Args.h"
#include "sim/nand/NandChip.h"
#include "sim/programmer/JobReport.h"

namespace nandprog {
namespace {

namespace fs = std::filesystem;
using sim::programmer::SocketNumber;

// Best effort: a missing file or a failed removal is not reported. The PendingFile destructor
// relies on this, as it must not throw.
void RemoveStale(const fs::path& path) {
    std::error_code ignored;
    fs::remove(path, ignored);
}

// A file written under a temporary name beside its own, renamed into place by Commit;
// one left uncommitted is removed. Every failure names the file and the system's reason.
class PendingFile {
  public:
    explicit PendingFile(fs::path path) : m_path(std::move(path)), m_temp(m_path) {
        m_temp += ".tmp";
        m_file = std::fopen(m_temp.c_str(), "wb");
        if (m_file == nullptr) Fail("cannot create");
    }
    // Covers a failure at any stage, a failed Commit included. The file is closed before its
    // temporary name is removed.
    ~PendingFile() {
        if (m_file != nullptr) std::fclose(m_file);
        if (!m_committed) RemoveStale(m_temp);
    }
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    // Valid only before Close, which clears m_file. With zero bytes the data pointer is not used,
    // so it may be null.
    void Write(const void* data, std::size_t bytes) {
        if (bytes != 0 && std::fwrite(data, 1, bytes, m_file) != bytes) Fail("cannot write");
    }
    // Flushed and closed; renamed over the file of the same name.
    void Close() {
        // m_file is cleared first because fclose gives up the stream even when it fails; the
        // destructor would otherwise close it a second time. Buffered bytes are flushed here, so a
        // full disk may show only now.
        std::FILE* file = std::exchange(m_file, nullptr);
        if (std::fclose(file) != 0) Fail("cannot write");
    }
    void Commit() {
        // Call after Close, or the renamed file could still lack buffered bytes.
        if (std::rename(m_temp.c_str(), m_path.c_str()) != 0) Fail("cannot rename into place");
        m_committed = true;
    }

  private:
    [[noreturn]] void Fail(const char* what) {
        // Saved first, since building the message may change errno.
        const int error = errno;
        throw std::runtime_error(std::string(what) + " \"" + m_temp.string() +
                                 "\": " + std::strerror(error));
    }

    // Must stay declared before m_temp, which the constructor initialises from it.
    fs::path m_path;
    fs::path m_temp;
    std::FILE* m_file = nullptr;
    bool m_committed = false;
};

// The whole device, page after page with its spare area, one block a write; blocks that
// hold nothing (no page written, no factory mark) come from one shared erased block.
void WriteDump(PendingFile& out, const sim::nand::NandChip& device) {
    const sim::nand::ChipGeometry& g = device.Geometry();
    const std::size_t pageBytes = g.PageBytes();
    // With 2112-byte pages and 64 pages a block, one write is 135168 bytes.
    const std::size_t blockBytes = pageBytes * g.pagesPerBlock;
    const std::vector<std::uint8_t> erased(blockBytes, 0xFF);
    std::vector<std::uint8_t> block(blockBytes);
    for (std::uint32_t die = 0; die < g.dies; ++die) {
        for (std::uint32_t b = 0; b < g.blocks; ++b) {
            // A factory-bad block carries its marks whether or not a page was written.
            bool written = device.IsFactoryBad(die, b);
            // Stops at the first programmed page; one is enough to have the whole block read.
            for (std::uint32_t p = 0; p < g.pagesPerBlock && !written; ++p)
                written = device.PageProgrammed(die, b, p);
            if (!written) {
                out.Write(erased.data(), blockBytes);
                continue;
            }
            // Each page has its own slot, so the loop refills the whole buffer and nothing of the
            // previous block remains.
            for (std::uint32_t p = 0; p < g.pagesPerBlock; ++p)
                device.ReadPage(die, b, p, block.data() + p * pageBytes);
            out.Write(block.data(), blockBytes);
        }
    }
}

std::string Hex(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", value);
    return text;
}

// A missing name also gives 0, so the caller cannot tell it from a count of zero.
std::uint64_t ChipCount(const sim::programmer::SocketResult& socket, const std::string& name) {
    for (const auto& [key, value] : socket.chip)
        if (key == name) return value;
    return 0;
}

bool RanProgram(const sim::programmer::SocketResult& socket) {
    for (const sim::programmer::StepResult& step : socket.steps)
        if (step.step == sim::programmer::JobStep::Program && step.result == ALG_OK) return true;
    return false;
}

// Details only the first failure and counts the others: three failures end in "; and 2 more".
std::string StepText(const sim::programmer::StepResult& step) {
    std::string text = std::string(sim::programmer::StepName(step.step)) + " (result " +
                       std::to_string(step.result);
    const char* name = sim::programmer::ResultName(step.result);
    // An empty name means there is none to show, so the number stands alone.
    if (*name != '\0') text += std::string(" ") + name;
    if (!step.failures.empty()) {
        const sim::programmer::SocketFailure& first = step.failures.front();
        text += std::string(", ") + sim::programmer::DevOpName(first.devOp) + " at " +
                Hex(first.address) + " device block " + std::to_string(first.deviceBlock);
        if (!first.cause.empty()) text += ": " + first.cause;
        if (step.failures.size() > 1)
            text += "; and " + std::to_string(step.failures.size() - 1) + " more";
    }
    return text + ")";
}

// Passed sockets and those not in the job return from the switch; aborted and failed ones leave it
// to have their steps listed.
std::string SocketLine(const sim::programmer::SocketResult& socket) {
    using sim::programmer::SocketOutcome;
    std::string line = "Skt" + std::to_string(SocketNumber(socket.index)) + ": ";
    switch (socket.Outcome()) {
        case SocketOutcome::Passed:
            line += "passed";
            // A program step can succeed without writing a page, and a bare "passed" would hide
            // that.
            if (RanProgram(socket) && ChipCount(socket, "pages_programmed") == 0)
                line += " (the program step wrote no page)";
            return line + "\n";
        case SocketOutcome::Aborted:
            line += "aborted";
            break;
        case SocketOutcome::Failed:
            line += "FAILED";
            break;
        case SocketOutcome::NotInJob:
            return line + "not in the job\n";
    }
    for (const sim::programmer::StepResult& step : socket.steps) {
        // A step that ended in ALG_OK is still listed if it recorded failures.
        if (step.result == ALG_OK && step.failures.empty()) continue;
        line += " " + StepText(step);
    }
    return line + "\n";
}

}  // namespace

void OutputDir::Prepare() {
    std::error_code error;
    fs::create_directories(m_path, error);
    const std::string shown = Shown(m_path.string(), 256);
    // The error code may be clear while the path is still no directory, so both are tested; the
    // system's reason is added only when there is one.
    if (error || !fs::is_directory(m_path))
        throw UsageError("--out: cannot create directory \"" + shown + "\"" +
                         (error ? ": " + error.message() : ""));
    // An existing directory passes the checks above even if it cannot be written to, so a file is
    // created as a trial. The inner block closes it before it is removed.
    const fs::path probe = m_path / ".nandprog-write-test";
    {
        std::ofstream out(probe);
        if (!out)
            throw UsageError("--out: cannot write into \"" + shown + "\": " + std::strerror(errno));
    }
    fs::remove(probe, error);
}

void OutputDir::Write(const sim::programmer::JobResult& result) {
    const fs::path json = m_path / "result.json";
    // result.json goes last and is the one file a script trusts: an earlier job's must not
    // stand beside files of this one, nor survive a write that failed.
    RemoveStale(json);
    // Pointers keep the references handed out by pending valid while the vector grows. When an
    // exception leaves this method, destroying the vector removes the temporary files not yet
    // renamed.
    std::vector<std::unique_ptr<PendingFile>> files;
    auto pending = [&](const fs::path& path) -> PendingFile& {
        files.push_back(std::make_unique<PendingFile>(path));
        return *files.back();
    };
    try {
        for (const sim::programmer::SocketResult& socket : result.sockets) {
            const std::string n = std::to_string(SocketNumber(socket.index));
            const fs::path dump = m_path / ("skt" + n + ".bin");
            const fs::path readback = m_path / ("readback-skt" + n + ".bin");
            // Done for each socket in the result, even one that gets no file this time, so that an
            // earlier job's dump is not taken for this one's.
            RemoveStale(dump);
            RemoveStale(readback);
            // The shift binds tighter than &, so this tests the bit at the socket's index: a mask
            // of 5 selects indexes 0 and 2.
            if (socket.device && (m_dumps >> socket.index & 1)) {
                PendingFile& file = pending(dump);
                WriteDump(file, *socket.device);
                file.Close();
            }
            if (!socket.readback.empty()) {
                PendingFile& file = pending(readback);
                file.Write(socket.readback.data(), socket.readback.size());
                file.Close();
            }
        }
        const std::string log = sim::programmer::EventLogText(result);
        PendingFile& logFile = pending(m_path / "eventlog.txt");
        logFile.Write(log.data(), log.size());
        logFile.Close();
        const std::string text = sim::programmer::ResultJson(result);
        PendingFile& jsonFile = pending(json);
        jsonFile.Write(text.data(), text.size());
        jsonFile.Close();
        // Runs in the order the files were added, which is why result.json must be added last. If
        // a rename fails, files already renamed stay, but there is no new result.json to vouch for
        // them.
        for (auto& file : files) file->Commit();
    } catch (...) {
        RemoveStale(json);
        throw;
    }
}

// Errors marked with kJobErrorFile are shown by text alone; the others carry code, file and line,
// and the colon is dropped when there is no text.
std::string ErrorLine(const sim::programmer::ErrorRecord& error) {
    if (error.file == sim::programmer::kJobErrorFile) return "job error: " + error.text;
    return "module error " + std::to_string(error.code) + " (" + error.file + " line " +
           std::to_string(error.line) + ")" + (error.text.empty() ? "" : ": ") + error.text;
}

std::string Summary(const sim::programmer::JobResult& result, const fs::path& out) {
    std::ostringstream text;
    text << "scheme " << result.schemeId << " \"" << result.schemeName << "\"";
    // Tests whether a seed is present, not its value, so a seed of 0 is printed too.
    if (result.seed) text << ", fault seed " << *result.seed;
    text << "\n";
    // Counts by socket number and converts to the index, so the lines follow the numbers the user
    // sees, whatever the storage order.
    for (unsigned number = 1; number <= MAX_SOCKET_NUM; ++number) {
        const sim::programmer::SocketResult& socket =
            result.sockets[sim::programmer::SocketIndex(number)];
        if (socket.active) text << SocketLine(socket);
    }
    for (const sim::programmer::ErrorRecord& error : result.errors)
        text << ErrorLine(error) << "\n";
    char seconds[32];
    // Rounded to milliseconds: 1234567 us is shown as 1.235 s, beside the exact count.
    std::snprintf(seconds, sizeof seconds, "%.3f",
                  static_cast<double>(result.simulatedTimeUs) / 1e6);
    text << "simulated time " << result.simulatedTimeUs << " us (" << seconds << " s)\n";
    text << (result.Passed() ? "PASSED" : "FAILED") << "; dumps, eventlog.txt and result.json in "
         << out.string() << "\n";
    return text.str();
}

}  // namespace nandprog
