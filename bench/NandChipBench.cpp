// Cost of the chip model alone, cycle by cycle as the engine model drives it: pages
// programmed and read per second, and the memory four fully written devices take.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "sim/nand/NandChip.h"

namespace {

using sim::nand::ChipGeometry;
using sim::nand::NandChip;

void Addr(NandChip& chip, std::uint32_t row) {
    chip.Address(0);
    chip.Address(0);
    chip.Address(row & 0xFF);
    chip.Address(row >> 8 & 0xFF);
}

void WaitReady(NandChip& chip) {
    chip.Command(0x70);
    while (!(chip.DataOut() & 0x40)) {
    }
}

void ProgramPage(NandChip& chip, std::uint32_t row, const std::vector<std::uint8_t>& data) {
    chip.Command(0x80);
    Addr(chip, row);
    for (std::uint8_t b : data) chip.DataIn(b);
    chip.Command(0x10);
    WaitReady(chip);
}

std::uint32_t ReadPage(NandChip& chip, std::uint32_t row, std::uint32_t bytes) {
    chip.Command(0x00);
    Addr(chip, row);
    chip.Command(0x30);
    WaitReady(chip);
    chip.Command(0x00);
    std::uint32_t sum = 0;
    for (std::uint32_t i = 0; i < bytes; ++i) sum += chip.DataOut();
    return sum;
}

std::unique_ptr<NandChip> PoweredChip() {
    auto chip = std::make_unique<NandChip>(ChipGeometry{});
    chip->Power(true);
    chip->ChipEnable(0, true);
    return chip;
}

void BM_ChipProgramPage(benchmark::State& state) {
    auto chip = PoweredChip();
    const std::vector<std::uint8_t> data(2112, 0x5A);
    std::uint32_t row = 0;
    for (auto _ : state) {
        if (row % 64 == 0) {  // erase ahead, so that no page is programmed twice
            chip->Command(0x60);
            chip->Address(row & 0xFF);
            chip->Address(row >> 8 & 0xFF);
            chip->Command(0xD0);
            WaitReady(*chip);
        }
        ProgramPage(*chip, row, data);
        row = (row + 1) % (1024 * 64);
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * 2112);
}
BENCHMARK(BM_ChipProgramPage);

void BM_ChipReadPage(benchmark::State& state) {
    auto chip = PoweredChip();
    const std::vector<std::uint8_t> data(2112, 0x5A);
    for (std::uint32_t row = 0; row < 64; ++row) ProgramPage(*chip, row, data);
    std::uint32_t row = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(ReadPage(*chip, row, 2112));
        row = (row + 1) % 64;
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * 2112);
}
BENCHMARK(BM_ChipReadPage);

// Four sockets' devices with every page written: the storage must stay near the raw
// 4 x 132 MiB and building it must take seconds, not minutes.
void BM_FourFullDevices(benchmark::State& state) {
    const std::vector<std::uint8_t> data(2112, 0x00);
    for (auto _ : state) {
        std::vector<std::unique_ptr<NandChip>> chips;
        for (int s = 0; s < 4; ++s) {
            chips.push_back(PoweredChip());
            for (std::uint32_t b = 0; b < 1024; ++b) {
                for (std::uint32_t p = 0; p < 64; ++p)
                    chips.back()->LoadPage(0, b, p, data.data(), 2112);
            }
        }
        benchmark::DoNotOptimize(chips.data());
    }
    state.SetBytesProcessed(state.iterations() * 4 * 1024 * 64 * 2112);
}
BENCHMARK(BM_FourFullDevices)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
