// Program + verify of the whole device (1024 blocks) on four sockets through the
// simulated programmer, on the processor-driven and the accelerated road. Times are the
// process's CPU time, so that other load on the machine stays out of them; each figure
// is a ratio measured in the same run:
//   x_copy        the job's time over a memcpy plus a memcmp of each of the four
//                 devices' bytes, into memory already touched;
//   x_copy_fresh  the same over the copies into memory fresh from the system, which pays
//                 the first touch of every page as the devices' storage does;
//   peak_x_dev    the job's peak memory (resident set above what the process held before
//                 the job, the caller's image included) over the four devices' bytes;
//   bus_per_page  register accesses per page of the program and verify steps, and
//   bus_x_min     over the least the accelerated engine allows per page: the page's
//                 words, the address set, the count, the start and one result read;
//   module_ns     the module's CPU time per gang page of each step: the step's time less
//                 the time the simulated engine and chips take (the sequencer runs, timed
//                 where they start, and the register accesses at the cost per access
//                 measured on the same bus alone: ram_ns a page-RAM write, other_ns any
//                 other access, clock_ns the part of timing a sequencer start that the
//                 step pays outside the timed interval).
// job_wall_s, and from the jobs with the register accesses metered setup_s, program_s,
// verify_s and seq_us_*, show where the time goes. The figures of the metered jobs (bus
// counts, module time, step times) are medians over three jobs on the accelerated road
// (one on the processor-driven road), each with the access costs measured right after it:
// the module time is a small difference of large figures, which one job's pause or one
// slow round of the access costs would swing either way.
#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/hw/hw.h"
#include "sim/AddressMap.h"
#include "sim/board/Board.h"
#include "sim/fpga/FpgaEngine.h"
#include "sim/programmer/JobRunner.h"

namespace {

using sim::programmer::EngineVersion;
using sim::programmer::JobOp;
using sim::programmer::JobSpec;
using sim::programmer::JobStep;
using Clock = std::chrono::steady_clock;

// CPU time of the process (every thread, kernel time included), in seconds: the figures
// below are CPU times, so that other load on the machine does not enter them.
double CpuNow() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

constexpr u32 kPageBytes = 2112;
constexpr u32 kPagesPerBlock = 64;
constexpr u32 kPagesPerDevice = 1024 * kPagesPerBlock;
constexpr u32 kSockets = 4;
constexpr u64 kDeviceBytes = u64{kPagesPerDevice} * kPageBytes;
// The least the accelerated road can do per page: the page's words into the page RAM,
// the five words of the address set, the count, the start, one read of the result.
constexpr u32 kMinAccessesPerPage = kPageBytes / 4 + 5 + 3;
// The engine's page RAMs and its sequencer control register, on the bus.
constexpr u32 kPageRamFirst = sim::addr::kEngineBase + 0x10000;
constexpr u32 kPageRamEnd = sim::addr::kEngineBase + 0x16000;
constexpr u32 kSeqCtrl = sim::addr::kEngineBase + 0x80;

const std::vector<u8>& WholeDeviceImage() {
    static const std::vector<u8> image = [] {
        std::vector<u8> bytes(kDeviceBytes);
        std::mt19937 rng(7001);
        for (std::size_t i = 0; i + 4 <= bytes.size(); i += 4) {
            const u32 r = rng();
            std::memcpy(&bytes[i], &r, 4);
        }
        // Mark bytes (spare byte 0 of pages 0 and 1 of every block) stay 0xFF.
        for (u32 n = 0; n < kPagesPerDevice; ++n) {
            if (n % kPagesPerBlock < 2) {
                bytes[static_cast<std::size_t>(n) * kPageBytes + 2048] = 0xFF;
            }
        }
        return bytes;
    }();
    return image;
}

double Since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}
double CpuSince(double start) {
    return CpuNow() - start;
}

// Counts every register access of the module on the way to the bus in force, page-RAM
// writes apart, and times the accesses that start the sequencer (the engine and chips
// run the whole operation inside them).
class MeteringBus : public hw::Bus {
  public:
    void Wrap(hw::Bus* inner) { m_inner = inner; }
    std::uint8_t Read8(std::uint32_t a) override { return ++m_other, m_inner->Read8(a); }
    std::uint16_t Read16(std::uint32_t a) override { return ++m_other, m_inner->Read16(a); }
    std::uint32_t Read32(std::uint32_t a) override { return ++m_other, m_inner->Read32(a); }
    void Write8(std::uint32_t a, std::uint8_t v) override { ++m_other, m_inner->Write8(a, v); }
    void Write16(std::uint32_t a, std::uint16_t v) override { ++m_other, m_inner->Write16(a, v); }
    void Write32(std::uint32_t a, std::uint32_t v) override {
        if (a - kPageRamFirst < kPageRamEnd - kPageRamFirst) {
            ++m_ram;
            m_inner->Write32(a, v);
        } else if (a == kSeqCtrl) {
            ++m_other;
            const double start = CpuNow();
            m_inner->Write32(a, v);
            m_seqSeconds += CpuSince(start);
        } else {
            ++m_other;
            m_inner->Write32(a, v);
        }
    }
    std::uint32_t ReadIMMR() override { return m_inner->ReadIMMR(); }

    struct Tally {
        u64 ram = 0, other = 0;
        double seqSeconds = 0;
        double at = 0;
    };
    Tally Now() const { return {m_ram, m_other, m_seqSeconds, CpuNow()}; }

  private:
    hw::Bus* m_inner = nullptr;
    u64 m_ram = 0, m_other = 0;
    double m_seqSeconds = 0;
};

// One step between its first and its last progress report.
struct StepMeter {
    MeteringBus::Tally first, last;
    u32 firstBlocks = 0, lastBlocks = 0;
    bool seen = false;
    double Pages() const { return (lastBlocks - firstBlocks) * double{kPagesPerBlock}; }
    double BusPerPage() const {
        return Pages() == 0 ? 0 : (last.ram + last.other - first.ram - first.other) / Pages();
    }
    double Seconds() const { return last.at - first.at; }
    double SeqUsPerPage() const {
        return Pages() == 0 ? 0 : (last.seqSeconds - first.seqSeconds) * 1e6 / Pages();
    }
    // clockNs: the part of timing one sequencer start that falls outside the interval.
    double ModuleNsPerPage(double ramNs, double otherNs, double clockNs) const {
        if (Pages() == 0) return 0;
        const double seconds = Seconds() - (last.seqSeconds - first.seqSeconds);
        const double busNs = (last.ram - first.ram) * ramNs + (last.other - first.other) * otherNs;
        return (seconds * 1e9 - busNs) / Pages() - clockNs;
    }
};

// Cost of one page-RAM write and of one register read on the metered bus alone, board and
// engine included: what the job's register accesses cost the simulation; and the part of
// timing a sequencer start that lands outside the timed interval. The accesses go the
// module's way, through the bus in force (hw::g_bus): called on the meter object itself,
// the compiler sees its type and inlines the meter away, which leaves part of what an
// access costs in the job out of the figure. CPU time like the steps they are taken from,
// the median of several rounds, so that a pause of the machine in one round stays out.
void AccessCosts(double& ramNs, double& otherNs, double& clockNs) {
    sim::board::Board board;
    sim::fpga::FpgaEngine engine(sim::fpga::EngineKind::Accel(), board);
    board.AttachEngine(&engine);
    MeteringBus bus;
    bus.Wrap(&board);
    hw::Bus* const before = hw::g_bus;
    hw::SetBus(&bus);
    constexpr u32 kRounds = 2000;
    constexpr int kRepeats = 5;
    std::vector<double> ram, other;
    u32 sum = 0;
    for (int k = 0; k < kRepeats; ++k) {
        double start = CpuNow();
        for (u32 r = 0; r < kRounds; ++r) {
            for (u32 w = 0; w < kPageBytes / 4; ++w) hw::Write32(kPageRamFirst + 4 * w, r ^ w);
        }
        ram.push_back(CpuSince(start) * 1e9 / (kRounds * double{kPageBytes / 4}));
        start = CpuNow();
        for (u32 r = 0; r < kRounds * 100; ++r) sum += hw::Read32(kSeqCtrl);
        other.push_back(CpuSince(start) * 1e9 / (kRounds * 100.0));
    }
    hw::SetBus(before);
    benchmark::DoNotOptimize(sum);
    std::sort(ram.begin(), ram.end());
    std::sort(other.begin(), other.end());
    ramNs = ram[kRepeats / 2];
    otherNs = other[kRepeats / 2];
    double inside = 0;
    const double outer = CpuNow();
    for (u32 r = 0; r < kRounds * 10; ++r) {
        const double t = CpuNow();
        benchmark::ClobberMemory();
        inside += CpuSince(t);
    }
    clockNs = (CpuSince(outer) - inside) * 1e9 / (kRounds * 10.0);
}

// Resident set now and at its peak since the last reset, in bytes (Linux /proc).
u64 StatusBytes(const char* key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(key, 0) == 0) return std::stoull(line.substr(std::strlen(key))) * 1024;
    }
    return 0;
}
void ResetPeak() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

// A memcpy and a memcmp of each of the four devices' bytes: into memory already touched
// (warm), or into memory fresh from the system, which pays the first touch of every page
// as the devices' storage does.
double CopySeconds(bool fresh) {
    const std::vector<u8>& src = WholeDeviceImage();
    std::vector<u8> warm;
    if (!fresh) warm.assign(src.size(), 1);
    std::vector<std::unique_ptr<u8[]>> devices;
    const double start = CpuNow();
    int differ = 0;
    for (u32 s = 0; s < kSockets; ++s) {
        u8* dst = warm.data();
        if (fresh) {
            devices.emplace_back(new u8[src.size()]);
            dst = devices.back().get();
        }
        std::memcpy(dst, src.data(), src.size());
        benchmark::ClobberMemory();
        differ += std::memcmp(dst, src.data(), src.size()) != 0;
    }
    benchmark::DoNotOptimize(differ);
    return CpuSince(start);
}

JobSpec WholeDeviceJob(EngineVersion engine) {
    JobSpec jobSpec;
    jobSpec.image = WholeDeviceImage();
    jobSpec.scheme = 0;
    jobSpec.engine = engine;
    jobSpec.ops = {JobOp::Program, JobOp::Verify};
    jobSpec.windowBlocks = 64;
    return jobSpec;
}

// A job with the register accesses metered (the metering's clock reads cost time of
// their own, so the timed jobs run without it).
struct Metered {
    StepMeter program, verify;
    double jobStart = 0;
};
bool RunMetered(EngineVersion engine, Metered& m) {
    JobSpec jobSpec = WholeDeviceJob(engine);
    MeteringBus meter;
    jobSpec.progress = [&](JobStep step, u32 done, u32) {
        if (hw::g_bus != &meter) {
            meter.Wrap(hw::g_bus);
            hw::SetBus(&meter);
        }
        StepMeter* s = step == JobStep::Program  ? &m.program
                       : step == JobStep::Verify ? &m.verify
                                                 : nullptr;
        if (s == nullptr) return;
        if (!s->seen) {
            s->seen = true;
            s->first = meter.Now();
            s->firstBlocks = done;
        }
        s->last = meter.Now();
        s->lastBlocks = done;
    };
    m.jobStart = CpuNow();
    return sim::programmer::RunJob(jobSpec).Passed();
}

void ProgramVerifyWholeDevice(benchmark::State& state, EngineVersion engine, int meteredJobs) {
    const JobSpec jobSpec = WholeDeviceJob(engine);
    double jobSeconds = 0, jobWall = 0, copySeconds = 0, freshSeconds = 0;
    u64 peak = 0;
    for (auto _ : state) {
        const u64 before = StatusBytes("VmRSS:");
        ResetPeak();
        const auto wall = Clock::now();
        const double start = CpuNow();
        const auto result = sim::programmer::RunJob(jobSpec);
        jobSeconds += CpuSince(start);
        jobWall += Since(wall);
        const u64 high = StatusBytes("VmHWM:");  // 0 where the kernel does not tell
        peak = std::max(peak, high > before ? high - before : 0);
        if (!result.Passed()) {
            state.SkipWithError("the job failed");
            return;
        }
        copySeconds += CopySeconds(false);
        freshSeconds += CopySeconds(true);
    }
    // The metered figures of each metered job, with the access costs measured right after
    // it, so that both meet the same load; each counter shows its median over the jobs.
    std::map<std::string, std::vector<double>> metered;
    for (int run = 0; run < meteredJobs; ++run) {
        Metered m;
        if (!RunMetered(engine, m)) {
            state.SkipWithError("the metered job failed");
            return;
        }
        double ramNs = 0, otherNs = 0, clockNs = 0;
        AccessCosts(ramNs, otherNs, clockNs);
        const StepMeter& program = m.program;
        const StepMeter& verify = m.verify;
        const std::pair<const char*, double> figures[] = {
            {"bus_per_page_program", program.BusPerPage()},
            {"bus_per_page_verify", verify.BusPerPage()},
            {"bus_x_min_program", program.BusPerPage() / kMinAccessesPerPage},
            {"bus_x_min_verify", verify.BusPerPage() / kMinAccessesPerPage},
            {"setup_s", program.first.at - m.jobStart},
            {"program_s", program.Seconds()},
            {"verify_s", verify.Seconds()},
            {"seq_us_program", program.SeqUsPerPage()},
            {"seq_us_verify", verify.SeqUsPerPage()},
            {"module_ns_program", program.ModuleNsPerPage(ramNs, otherNs, clockNs)},
            {"module_ns_verify", verify.ModuleNsPerPage(ramNs, otherNs, clockNs)},
            {"ram_ns", ramNs},
            {"other_ns", otherNs},
            {"clock_ns", clockNs},
        };
        for (const auto& [name, value] : figures) metered[name].push_back(value);
    }
    const double pages = double{kPagesPerDevice} * kSockets * state.iterations();
    state.counters["pages_per_s"] = benchmark::Counter(pages / jobSeconds);
    state.counters["x_copy"] = jobSeconds / copySeconds;
    state.counters["x_copy_fresh"] = jobSeconds / freshSeconds;
    state.counters["job_cpu_s"] = jobSeconds / state.iterations();
    state.counters["job_wall_s"] = jobWall / state.iterations();
    state.counters["peak_x_dev"] = static_cast<double>(peak) / (kSockets * kDeviceBytes);
    for (auto& [name, values] : metered) {
        std::sort(values.begin(), values.end());
        state.counters[name] = values[values.size() / 2];
    }
}

BENCHMARK_CAPTURE(ProgramVerifyWholeDevice, Accelerated, sim::programmer::kEngineAccelerated, 3)
    ->Unit(benchmark::kSecond)
    ->Iterations(3);
BENCHMARK_CAPTURE(ProgramVerifyWholeDevice, Standard, sim::programmer::kEngineStandard, 1)
    ->Unit(benchmark::kSecond)
    ->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
