#include "Outputs.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "Args.h"
#include "sim/nand/NandChip.h"
#include "sim/programmer/JobReport.h"

namespace nandprog {
namespace {

namespace fs = std::filesystem;
using sim::programmer::SocketNumber;

void WriteFile(const fs::path& path, const void* data, std::size_t bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(bytes));
    out.close();
    if (!out) throw std::runtime_error("cannot write \"" + path.string() + "\"");
}

void WriteText(const fs::path& path, const std::string& text) {
    WriteFile(path, text.data(), text.size());
}

void RemoveStale(const fs::path& path) {
    std::error_code ignored;
    fs::remove(path, ignored);
}

void WriteDump(const fs::path& path, const sim::nand::NandChip& device) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    device.Dump(out);
    out.close();
    if (!out) throw std::runtime_error("cannot write \"" + path.string() + "\"");
}

std::string Hex(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", value);
    return text;
}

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

std::string StepText(const sim::programmer::StepResult& step) {
    std::string text = std::string(sim::programmer::StepName(step.step)) + " (result " +
                       std::to_string(step.result);
    const char* name = sim::programmer::ResultName(step.result);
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

std::string SocketLine(const sim::programmer::SocketResult& socket) {
    using sim::programmer::SocketOutcome;
    std::string line = "Skt" + std::to_string(SocketNumber(socket.index)) + ": ";
    switch (socket.Outcome()) {
        case SocketOutcome::Passed:
            line += "passed";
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
        if (step.result == ALG_OK && step.failures.empty()) continue;
        line += " " + StepText(step);
    }
    return line + "\n";
}

}  // namespace

void OutputDir::Prepare() {
    std::error_code error;
    fs::create_directories(m_path, error);
    if (error || !fs::is_directory(m_path))
        throw UsageError("--out: cannot create directory \"" + m_path.string() + "\"");
    const fs::path probe = m_path / ".nandprog-write-test";
    {
        std::ofstream out(probe);
        if (!out) throw UsageError("--out: cannot write into \"" + m_path.string() + "\"");
    }
    fs::remove(probe, error);
}

void OutputDir::Write(const sim::programmer::JobResult& result) {
    for (const sim::programmer::SocketResult& socket : result.sockets) {
        const std::string n = std::to_string(SocketNumber(socket.index));
        const fs::path dump = m_path / ("skt" + n + ".bin");
        const fs::path readback = m_path / ("readback-skt" + n + ".bin");
        if (socket.device)
            WriteDump(dump, *socket.device);
        else
            RemoveStale(dump);
        if (!socket.readback.empty())
            WriteFile(readback, socket.readback.data(), socket.readback.size());
        else
            RemoveStale(readback);
    }
    WriteText(m_path / "eventlog.txt", sim::programmer::EventLogText(result));
    WriteText(m_path / "result.json", sim::programmer::ResultJson(result));
}

std::string ErrorLine(const sim::programmer::ErrorRecord& error) {
    if (error.file == sim::programmer::kJobErrorFile) return "job error: " + error.text;
    return "module error " + std::to_string(error.code) + " (" + error.file + " line " +
           std::to_string(error.line) + ")" + (error.text.empty() ? "" : ": ") + error.text;
}

std::string Summary(const sim::programmer::JobResult& result, const fs::path& out) {
    std::ostringstream text;
    text << "scheme " << result.schemeId << " \"" << result.schemeName << "\"";
    if (result.seed) text << ", fault seed " << *result.seed;
    text << "\n";
    for (unsigned number = 1; number <= MAX_SOCKET_NUM; ++number) {
        const sim::programmer::SocketResult& socket =
            result.sockets[sim::programmer::SocketIndex(number)];
        if (socket.active) text << SocketLine(socket);
    }
    for (const sim::programmer::ErrorRecord& error : result.errors) text << ErrorLine(error) << "\n";
    text << "simulated time " << result.simulatedTimeUs << " us\n";
    text << (result.Passed() ? "PASSED" : "FAILED") << "; dumps, eventlog.txt and result.json in "
         << out.string() << "\n";
    return text.str();
}

}  // namespace nandprog
