// Program + verify of the whole device (1024 blocks) on four sockets through
// the simulated programmer, on the processor-driven and the accelerated path:
// pages per second, the ratio to a plain memcpy of the same bytes, and bus
// accesses per page.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <random>
#include <vector>

#include "platform/hw/hw.h"
#include "sim/programmer/JobRunner.h"

namespace {

using sim::programmer::EngineVersion;
using sim::programmer::JobOp;
using sim::programmer::JobSpec;
using sim::programmer::JobStep;

constexpr u32 kPageBytes = 2112;
constexpr u32 kPagesPerDevice = 1024 * 64;
constexpr u32 kSockets = 4;

const std::vector<u8>& WholeDeviceImage() {
    static const std::vector<u8> image = [] {
        std::vector<u8> bytes(static_cast<std::size_t>(kPagesPerDevice) * kPageBytes);
        std::mt19937 rng(7001);
        for (u8& b : bytes) {
            b = static_cast<u8>(rng());
        }
        // Mark bytes (spare byte 0 of pages 0 and 1 of every block) stay 0xFF.
        for (u32 n = 0; n < kPagesPerDevice; ++n) {
            if (n % 64 < 2) {
                bytes[static_cast<std::size_t>(n) * kPageBytes + 2048] = 0xFF;
            }
        }
        return bytes;
    }();
    return image;
}

// Counts every register access of the module on the way to the bus in force.
class CountingBus : public hw::Bus {
  public:
    void Wrap(hw::Bus* inner) { m_inner = inner; }
    std::uint8_t Read8(std::uint32_t a) override { return ++m_count, m_inner->Read8(a); }
    std::uint16_t Read16(std::uint32_t a) override { return ++m_count, m_inner->Read16(a); }
    std::uint32_t Read32(std::uint32_t a) override { return ++m_count, m_inner->Read32(a); }
    void Write8(std::uint32_t a, std::uint8_t v) override { ++m_count, m_inner->Write8(a, v); }
    void Write16(std::uint32_t a, std::uint16_t v) override { ++m_count, m_inner->Write16(a, v); }
    void Write32(std::uint32_t a, std::uint32_t v) override { ++m_count, m_inner->Write32(a, v); }
    std::uint32_t ReadIMMR() override { return m_inner->ReadIMMR(); }
    std::uint64_t Count() const { return m_count; }

  private:
    hw::Bus* m_inner = nullptr;
    std::uint64_t m_count = 0;
};

// Bus accesses per page of one step, measured between its first and its last
// progress report (the counter goes in front of the job's bus at the first
// report).
struct StepCount {
    std::uint64_t firstCount = 0, lastCount = 0;
    u32 firstBlocks = 0, lastBlocks = 0;
    bool seen = false;
    double PerPage() const {
        const u32 blocks = lastBlocks - firstBlocks;
        return blocks == 0 ? 0.0 : static_cast<double>(lastCount - firstCount) / (blocks * 64.0);
    }
};

double MemcpySeconds(std::size_t bytes) {
    std::vector<u8> dst(bytes);
    const std::vector<u8>& src = WholeDeviceImage();
    const auto start = std::chrono::steady_clock::now();
    for (u32 s = 0; s < kSockets; ++s) {
        std::memcpy(dst.data(), src.data(), bytes);
        benchmark::DoNotOptimize(dst.data());
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void ProgramVerifyWholeDevice(benchmark::State& state, EngineVersion engine) {
    JobSpec jobSpec;
    jobSpec.image = WholeDeviceImage();
    jobSpec.scheme = 0;
    jobSpec.engine = engine;
    jobSpec.ops = {JobOp::Program, JobOp::Verify};
    jobSpec.windowBlocks = 64;
    double jobSeconds = 0;
    StepCount program, verify;
    for (auto _ : state) {
        CountingBus counter;
        program = verify = StepCount{};
        jobSpec.progress = [&](JobStep step, u32 done, u32) {
            if (hw::g_bus != &counter) {
                counter.Wrap(hw::g_bus);
                hw::SetBus(&counter);
            }
            StepCount* s = step == JobStep::Program  ? &program
                           : step == JobStep::Verify ? &verify
                                                     : nullptr;
            if (s == nullptr) {
                return;
            }
            if (!s->seen) {
                s->seen = true;
                s->firstCount = counter.Count();
                s->firstBlocks = done;
            }
            s->lastCount = counter.Count();
            s->lastBlocks = done;
        };
        const auto start = std::chrono::steady_clock::now();
        const auto result = sim::programmer::RunJob(jobSpec);
        jobSeconds +=
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!result.Passed()) {
            state.SkipWithError("the job failed");
            return;
        }
    }
    const double pages = static_cast<double>(kPagesPerDevice) * kSockets * state.iterations();
    state.counters["pages_per_s"] = benchmark::Counter(pages / jobSeconds);
    state.counters["x_memcpy"] =
        jobSeconds / state.iterations() / MemcpySeconds(WholeDeviceImage().size());
    state.counters["bus_per_page_program"] = program.PerPage();
    state.counters["bus_per_page_verify"] = verify.PerPage();
}

BENCHMARK_CAPTURE(ProgramVerifyWholeDevice, Standard, sim::programmer::kEngineStandard)
    ->Unit(benchmark::kSecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(ProgramVerifyWholeDevice, Accelerated, sim::programmer::kEngineAccelerated)
    ->Unit(benchmark::kSecond)
    ->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
