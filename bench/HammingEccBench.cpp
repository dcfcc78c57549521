// Throughput of the software Hamming generators: schemes call EccGen3 up to four
// times per programmed page, so one 2048-byte page costs four sectors.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <functional>

#include "bbm/codec/HammingEcc.h"
#include "bench/PairedRates.h"
#include "tests/codec/CodecReference.h"

namespace {

std::array<u8, 2048> Page() {
    std::array<u8, 2048> page{};
    for (std::size_t i = 0; i < page.size(); ++i) page[i] = static_cast<u8>(i * 131 + 7);
    return page;
}

void BM_EccGen3_Page(benchmark::State& state) {
    const auto page = Page();
    for (auto _ : state) {
        for (std::size_t s = 0; s < page.size(); s += 512) {
            EccGen3(page.data() + s, true);
            benchmark::DoNotOptimize(ecc_gen);
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 2048);
}
BENCHMARK(BM_EccGen3_Page);

void BM_make_ecc_512(benchmark::State& state) {
    const auto page = Page();
    for (auto _ : state) {
        make_ecc_512(page.data());
        benchmark::DoNotOptimize(ecc_gen);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 512);
}
BENCHMARK(BM_make_ecc_512);

void BM_EccGen_ZUL6B(benchmark::State& state) {
    const auto page = Page();
    std::array<u16, 256> words{};
    for (std::size_t i = 0; i < words.size(); ++i)
        words[i] = static_cast<u16>(page[2 * i] << 8 | page[2 * i + 1]);
    u8 out[16];
    for (auto _ : state) {
        EccGen_ZUL6B(words.data(), out);
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 512);
}
BENCHMARK(BM_EccGen_ZUL6B);

// The 512-byte code against its definition computed a bit at a time, side by side in
// one run (medians of seven timings taken in turn): x_bit_serial is our rate over its.
void BM_Goal_Hamming512_VsBitSerial(benchmark::State& state) {
    const auto page = Page();
    u32 sink = 0;
    const std::function<void()> ours = [&] {
        EccGen3(page.data(), false);
        sink ^= ecc_gen[0];
    };
    const std::function<void()> reference = [&] {
        sink ^= ref::HammingParityPairs(page.data(), 512, 9, 0);
    };
    bench::PairedRates(state, "bit_serial", 512, ours, reference);
    benchmark::DoNotOptimize(sink);
}
BENCHMARK(BM_Goal_Hamming512_VsBitSerial)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
