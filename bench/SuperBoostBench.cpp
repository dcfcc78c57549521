// Program + verify of the whole device (1024 blocks) on four sockets through the
// module: Super-Boost from the host's mass-storage stream against the accelerated
// path from the host's buffer. Reports device pages per second (pages of one socket's
// device programmed and verified).
#include <benchmark/benchmark.h>

#include <array>
#include <memory>
#include <vector>

#include "AlgImagePaging.h"
#include "FlashAlg.h"
#include "ImagePageInfo.h"
#include "nand/stdnand.h"
#include "sim/fpga/FpgaEngine.h"
#include "sim/nand/NandChip.h"
#include "sim/programmer/Programmer.h"

namespace {

// The device is 1024 blocks of 135168 bytes, 138412032 in all, and is handled as 16 windows of 64
// blocks.
constexpr u32 kBlocks = 1024;
constexpr u32 kPages = 64;
constexpr u32 kPageBytes = 2112;
constexpr u32 kBlockBytes = kPages * kPageBytes;
constexpr u32 kWindowBlocks = 64;

std::vector<u8> Image() {
    std::vector<u8> image(u64{kBlocks} * kBlockBytes);
    // i * 7 alone repeats every 256 bytes, which would make every fourth 2112-byte page identical;
    // the i >> 11 term, which grows by one each 2048 bytes, makes them differ.
    for (u64 i = 0; i < image.size(); ++i) image[i] = static_cast<u8>(i * 7 + (i >> 11));
    for (u64 p = 0; p < u64{kBlocks} * kPages; ++p)
        image[p * kPageBytes + 2048] = 0xFF;  // no marks
    return image;
}

// The programmer with this device's module, an engine of the given kind and four chips.
struct Bench {
    // Declared before the engine, which is built on its board, so that it is destroyed after the
    // engine.
    sim::programmer::Programmer programmer;
    std::unique_ptr<sim::fpga::FpgaEngine> engine;
    std::array<std::unique_ptr<sim::nand::NandChip>, MAX_SOCKET_NUM> chips;
    // Borrowed from the programmer and not freed here.
    StdNand* alg = nullptr;

    // The engine, chips and callbacks are wired up before Load and Handshake, so the module finds
    // a complete board when it starts. The algorithm can be fetched only after that.
    explicit Bench(const sim::fpga::EngineKind& kind) : programmer(Config(kind)) {
        engine = std::make_unique<sim::fpga::FpgaEngine>(kind, programmer.Board());
        programmer.Board().AttachEngine(engine.get());
        for (unsigned s = 0; s < MAX_SOCKET_NUM; ++s) {
            chips[s] = std::make_unique<sim::nand::NandChip>(sim::nand::ChipGeometry{});
            engine->AttachChip(s, chips[s].get());
        }
        sim::host::SimHost& host = programmer.Host();
        engine->SetMassStorageSource(host.MassStorage().Source());
        // Both callbacks capture this, so a Bench must stay at one address; ProgramVerify keeps it
        // on the heap.
        host.OnPin([this](u32 pin, u32 level) { engine->PinLevel(pin, level); });
        host.OnSupply([this](unsigned, u16) { engine->Power(programmer.Host().Powered()); });
        host.SetOption("Bad block handling type", 0);
        host.ApplySocketMask();
        programmer.Load();
        programmer.Handshake();
        // The cast is unchecked: the loaded module must supply a StdNand.
        alg = static_cast<StdNand*>(programmer.Algorithm());
        alg->Initialize();
        alg->PowerUp();
    }
    // The module is destroyed while the engine is still attached; the board then drops its pointer
    // before the engine member is freed.
    ~Bench() {
        programmer.Destroy();
        programmer.Board().AttachEngine(nullptr);
    }
    // Static because it runs while the first member is being constructed. It gives the board the
    // version word of the engine kind that will be attached.
    static sim::programmer::ProgrammerConfig Config(const sim::fpga::EngineKind& kind) {
        sim::programmer::ProgrammerConfig c;
        c.board.fpgaVersion = kind.VersionWord();
        return c;
    }
    // Program and verify the image window by window; true when every call passed.
    bool Run(std::vector<u8>& image, bool stream) {
        sim::host::SimHost& host = programmer.Host();
        bool ok = true;
        for (const int op : {sim::host::CUR_OP_PROGRAM, sim::host::CUR_OP_VERIFY}) {
            host.SetCurOperation(op);
            // After a failure ok stays false, which ends this pass and keeps the verify pass from
            // making any call.
            for (u32 first = 0; first < kBlocks && ok; first += kWindowBlocks) {
                ImagePageInfo w;
                w.pData = image.data() + u64{first} * kBlockBytes;
                // pDataLast is inclusive. For first = 64 the window covers image bytes 8650752 to
                // 17301503.
                w.pDataLast = w.pData + u64{kWindowBlocks} * kBlockBytes - 1;
                w.ImageOffsetLo = first * kBlockBytes;
                w.FirstBlock = first;
                w.NumBlocks = kWindowBlocks;
                if (stream) w.SourceKind = ImagePageInfo::SOURCE_MASS_STORAGE;
                // Going through this base selects the Program and Verify that take a window.
                AlgImagePaging& paging = *alg;
                ok = (op == sim::host::CUR_OP_PROGRAM ? paging.Program(w) : paging.Verify(w)) ==
                     ALG_OK;
            }
        }
        host.SetCurOperation(sim::host::CUR_OP_NONE);
        return ok;
    }
};

void ProgramVerify(benchmark::State& state, const sim::fpga::EngineKind& kind, bool stream) {
    std::vector<u8> image = Image();
    // Each iteration gets a new Bench, so programming starts on new chips. Building it and tearing
    // it down happen with the timer paused.
    for (auto _ : state) {
        state.PauseTiming();
        auto bench = std::make_unique<Bench>(kind);
        bench->programmer.Host().SetImage(image);
        if (stream) bench->programmer.Host().OpenMassStorage();
        state.ResumeTiming();
        if (!bench->Run(image, stream)) state.SkipWithError("program or verify failed");
        state.PauseTiming();
        bench.reset();
        state.ResumeTiming();
    }
    // One iteration counts 1024 * 64 = 65536 pages, whatever the number of sockets; kIsRate
    // divides by the elapsed time, so 2 s would show 32768.
    state.counters["pages/s"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * kBlocks * kPages, benchmark::Counter::kIsRate);
}

void BM_ProgramVerifySuperBoost(benchmark::State& state) {
    ProgramVerify(state, sim::fpga::EngineKind::SuperBoostEngine(2), true);
}
void BM_ProgramVerifyAccelerated(benchmark::State& state) {
    ProgramVerify(state, sim::fpga::EngineKind::Accel(), false);
}

BENCHMARK(BM_ProgramVerifySuperBoost)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ProgramVerifyAccelerated)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
