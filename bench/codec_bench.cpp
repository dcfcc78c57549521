// Throughput of the shared codecs on the input sizes their users feed them, each next
// to its bit-serial reference for scale.
#include <benchmark/benchmark.h>

#include <functional>
#include <memory>
#include <random>
#include <vector>

#include "bbm/codec/Crc.h"
#include "bbm/codec/GaloisField.h"
#include "bbm/codec/ImxNfcRs.h"
#include "bbm/codec/Monahans_BCH.h"
#include "bbm/codec/ReedSolomon.h"
#include "bench/PairedRates.h"
#include "tests/codec/CodecReference.h"

#if NAND_BENCH_ZLIB
#include <zlib.h>
#endif
#if NAND_BENCH_LIBFEC
extern "C" {
#include <fec.h>
}
#endif

namespace {

// The fixed seed gives the same bytes on every run, so a table benchmark and its bit-serial
// partner work on identical input.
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
    // The same input as the table version, but encode takes one int per bit, so msg and parity are
    // arrays of coefficients and not packed bytes.
    const std::vector<u8> data = RandomBytes(BCH::kDataBytes);
    const auto bch = std::make_unique<BCH>();
    std::vector<int> msg(BCH::kCodeBits);
    std::vector<int> parity(BCH::kParityBits);
    for (auto _ : state) {
        // The spreading is timed too, since a caller holding bytes would have to pay for it.
        for (int j = 0; j < BCH::kDataBytes; ++j) {
            for (int k = 0; k < 8; ++k) {
                // Bits go in from the top index down, least significant bit of each byte first:
                // bit 0 of byte 0 lands at kCodeBits - 1, bit 7 at kCodeBits - 8, and bit 0 of
                // byte 1 at kCodeBits - 9. Indexes below kCodeBits - 8 * kDataBytes are not
                // written by this loop.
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
    // The rate counts 512 bytes per call and not kImxNfcRsSectorBytes; the bit-serial version does
    // the same, so the two stay comparable.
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

// The engine is a template argument, so each CRC gets its own instantiation and its own benchmark
// name. It must be an object with static storage, as a reference argument requires.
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
        // The reference takes its parameters from the engine under test, so both sides compute the
        // same CRC definition.
        benchmark::DoNotOptimize(ref::Crc(Engine.Params(), data.data(), data.size()));
    }
    state.SetBytesProcessed(state.iterations() * 2048);
}
BENCHMARK_TEMPLATE(BM_Crc_BitSerial, kCrc32);
BENCHMARK_TEMPLATE(BM_Crc_BitSerial, kCrc16CcittReflected);

// ---- goals: a codec against its yardstick, measured side by side in one run ----------
// The paired rates, and our bytes per second.
void Paired(benchmark::State& state, const char* name, double bytes,
            const std::function<void()>& ours, const std::function<void()>& theirs) {
    // PairedRates runs the benchmark loop itself, so callers must not iterate over state as well.
    bench::PairedRates(state, name, bytes, ours, theirs);
    // bytes may be fractional, so the product is formed as a double and truncated at the end. This
    // figure rests on the benchmark loop alone, while the paired counters come from the longer
    // timings.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

#if NAND_BENCH_ZLIB
void BM_Goal_Crc32_2KiB_VsZlib(benchmark::State& state) {
    const std::vector<u8> data = RandomBytes(2048);
    // A rate against zlib means something only if both give the same result, so this is checked
    // once before anything is timed.
    if (kCrc32.Compute(data.data(), data.size()) != crc32(0L, data.data(), 2048)) {
        state.SkipWithError("not the same CRC as zlib's");
        return;
    }
    // Both sides fold their results into sink, which is kept alive after the timings, so neither
    // computation can be dropped as unused.
    u32 sink = 0;
    Paired(
        state, "zlib", 2048, [&] { sink ^= kCrc32.Compute(data.data(), data.size()); },
        [&] { sink ^= static_cast<u32>(crc32(0L, data.data(), 2048)); });
    benchmark::DoNotOptimize(sink);
}
// One iteration is enough, because PairedRates does its own timing: seven rounds of at least 20 ms
// for each side, 0.28 s or more in all.
BENCHMARK(BM_Goal_Crc32_2KiB_VsZlib)->Iterations(1);
#endif

#if NAND_BENCH_LIBFEC
// The same code on both sides: GF(2^9) by x^9 + x^4 + 1, eight parity symbols from the
// roots alpha^1 .. alpha^8, 462 message symbols (the i.MX controller's sector code).
void BM_Goal_ReedSolomon_462x9bit_VsLibfec(benchmark::State& state) {
    constexpr unsigned kSymbols = 462, kParity = 8;
    // 0x211 has bits 9, 4 and 0 set, which is the polynomial x^9 + x^4 + 1.
    const GaloisField field(9, 0x211);
    const ReedSolomonEncoder ours(field, ReedSolomonEncoder::RootsGenerator(field, 1, kParity));
    // The arguments are symbol size, polynomial, first root, root step, parity count and padding.
    // A full code word has 511 symbols; 511 - 8 - 462 = 41 of them are padding, which shortens the
    // code to our message length.
    void* fec = init_rs_int(9, 0x211, 1, 1, kParity, 511 - kParity - kSymbols);
    std::mt19937 rng(3);
    std::vector<u16> message(kSymbols);
    std::vector<unsigned> fecMessage(kSymbols);
    // Both arrays hold the same 9-bit symbols; libfec's int interface needs them in wider
    // elements.
    for (unsigned i = 0; i < kSymbols; ++i) fecMessage[i] = message[i] = rng() & 0x1FF;
    u16 parity[kParity];
    unsigned fecParity[kParity];
    ours.Encode(message.data(), kSymbols, parity);
    encode_rs_int(fec, fecMessage.data(), fecParity);
    for (unsigned i = 0; i < kParity; ++i) {
        // Our parity runs from the lowest degree up, so parity[7] is compared with fecParity[0]
        // and parity[0] with fecParity[7].
        if (parity[kParity - 1 - i] != fecParity[i]) {  // libfec: highest degree first
            state.SkipWithError("not the same code as libfec's");
            // The codec handle is owned here and has to be released on this early return too.
            free_rs_int(fec);
            return;
        }
    }
    // 462 symbols of 9 bits are 519.75 bytes, hence the division by 8.0 and not by 8.
    Paired(
        state, "libfec", kSymbols * 9 / 8.0,
        [&] {
            ours.Encode(message.data(), kSymbols, parity);
            benchmark::DoNotOptimize(parity);
        },
        [&] {
            encode_rs_int(fec, fecMessage.data(), fecParity);
            benchmark::DoNotOptimize(fecParity);
        });
    // Released only after Paired returns, since the reference lambda uses the handle in every
    // round.
    free_rs_int(fec);
}
BENCHMARK(BM_Goal_ReedSolomon_462x9bit_VsLibfec)->Iterations(1);
#endif

// BCH t = 16 over GF(2^15) on its 2080-byte unit against the class's bit-serial division.
void BM_Goal_Bch16_VsBitSerial(benchmark::State& state) {
    const std::vector<u8> data = RandomBytes(BCH::kDataBytes);
    const auto bch = std::make_unique<BCH>();
    std::vector<int> msg(BCH::kCodeBits);
    std::vector<int> parity(BCH::kParityBits);
    u8 ecc[BCH::kEccBytes];
    // The lambdas hold the buffers by reference; Paired finishes all its calls before returning,
    // so locals are enough.
    Paired(
        state, "bit_serial", BCH::kDataBytes,
        [&] {
            CalBootRomEcc(data.data(), ecc);
            benchmark::DoNotOptimize(ecc);
        },
        [&] {
            // The spreading of bytes into coefficients is part of the reference's time, as our
            // side starts from packed bytes.
            for (int j = 0; j < BCH::kDataBytes; ++j) {
                for (int k = 0; k < 8; ++k) {
                    msg[BCH::kCodeBits - 1 - 8 * j - k] = (data[j] >> k) & 1;
                }
            }
            bch->encode(msg.data(), parity.data());
            benchmark::DoNotOptimize(parity.data());
        });
}
BENCHMARK(BM_Goal_Bch16_VsBitSerial)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
