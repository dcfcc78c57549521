// Throughput of the shared codecs on the input sizes their users feed them, each next
// to its bit-serial reference for scale.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

#include "bbm/codec/Crc.h"
#include "bbm/codec/ImxNfcRs.h"
#include "bbm/codec/Monahans_BCH.h"
#include "tests/codec/CodecReference.h"

namespace {

std::vector<u8> RandomBytes(std::size_t n) {
    std::mt19937 rng(1);
    std::vector<u8> v(n);
    for (u8& b : v) {
        b = static_cast<u8>(rng());
    }
    return v;
}

void BM_BootRomBch_Table(benchmark::State& state) {
    const std::vector<u8> data = RandomBytes(BCH::kDataBytes);
    u8 ecc[BCH::kEccBytes];
    for (auto _ : state) {
        CalBootRomEcc(data.data(), ecc);
        benchmark::DoNotOptimize(ecc);
    }
    state.SetBytesProcessed(state.iterations() * BCH::kDataBytes);
}
BENCHMARK(BM_BootRomBch_Table);

// The class's bit-serial division over one array element per coefficient, with the
// spreading of the data bits that it needs.
void BM_BootRomBch_BitSerial(benchmark::State& state) {
    const std::vector<u8> data = RandomBytes(BCH::kDataBytes);
    const auto bch = std::make_unique<BCH>();
    std::vector<int> msg(BCH::kCodeBits);
    std::vector<int> parity(BCH::kParityBits);
    for (auto _ : state) {
        for (int j = 0; j < BCH::kDataBytes; ++j) {
            for (int k = 0; k < 8; ++k) {
                msg[BCH::kCodeBits - 1 - 8 * j - k] = (data[j] >> k) & 1;
            }
        }
        bch->encode(msg.data(), parity.data());
        benchmark::DoNotOptimize(parity.data());
    }
    state.SetBytesProcessed(state.iterations() * BCH::kDataBytes);
}
BENCHMARK(BM_BootRomBch_BitSerial);

void BM_ImxNfcRs_Table(benchmark::State& state) {
    const std::vector<u8> sector = RandomBytes(kImxNfcRsSectorBytes);
    u8 ecc[kImxNfcRsEccBytes];
    for (auto _ : state) {
        ImxNfcRsSectorEcc(sector.data(), ecc, 0);
        benchmark::DoNotOptimize(ecc);
    }
    state.SetBytesProcessed(state.iterations() * 512);
}
BENCHMARK(BM_ImxNfcRs_Table);

void BM_ImxNfcRs_BitSerial(benchmark::State& state) {
    const std::vector<u8> sector = RandomBytes(kImxNfcRsSectorBytes);
    u8 ecc[kImxNfcRsEccBytes];
    for (auto _ : state) {
        ref::ImxNfcRs(sector.data(), ecc);
        benchmark::DoNotOptimize(ecc);
    }
    state.SetBytesProcessed(state.iterations() * 512);
}
BENCHMARK(BM_ImxNfcRs_BitSerial);

template <const CrcEngine& Engine>
void BM_Crc_Table(benchmark::State& state) {
    const std::vector<u8> data = RandomBytes(2048);
    for (auto _ : state) {
        benchmark::DoNotOptimize(Engine.Compute(data.data(), data.size()));
    }
    state.SetBytesProcessed(state.iterations() * 2048);
}
BENCHMARK_TEMPLATE(BM_Crc_Table, kCrc32);
BENCHMARK_TEMPLATE(BM_Crc_Table, kCrc16CcittReflected);

template <const CrcEngine& Engine>
void BM_Crc_BitSerial(benchmark::State& state) {
    const std::vector<u8> data = RandomBytes(2048);
    for (auto _ : state) {
        benchmark::DoNotOptimize(ref::Crc(Engine.Params(), data.data(), data.size()));
    }
    state.SetBytesProcessed(state.iterations() * 2048);
}
BENCHMARK_TEMPLATE(BM_Crc_BitSerial, kCrc32);
BENCHMARK_TEMPLATE(BM_Crc_BitSerial, kCrc16CcittReflected);

}  // namespace

BENCHMARK_MAIN();
