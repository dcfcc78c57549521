// Cost of the simulated programmer's NAND data path: pages per second through the
// engine driver and the engine model, processor-driven and by the sequencer, on one
// and on four sockets; and the accelerated Initialize with its register and page-RAM
// self-tests, which every job pays.
#include <benchmark/benchmark.h>

#include "tests/engine/EngineRig.h"

namespace {

using enginetest::EngineRig;
using enginetest::kPageBytes;
using enginetest::RigOptions;

// Rows are numbered across blocks, so row / 64 is the block and row % 64 the page inside it.
constexpr u32 kPagesPerBlock = 64;

// sockets is a mask with one bit per socket: 1 selects a single socket, 0xF all four.
RigOptions Options(u32 sockets,
                   const sim::fpga::EngineKind& kind = sim::fpga::EngineKind::Accel()) {
    RigOptions o;
    o.kind = kind;
    o.sockets = sockets;
    return o;
}

// Next page to program; erases its block on entering it, so every page is programmed once.
u32 NextRow(EngineRig& rig, u32& row) {
    // The row wraps after 1024 blocks of 64 pages, so row 65536 is row 0 again and its block is
    // erased anew. The u32 counter may overflow without a jump, because 2^32 is a multiple of
    // 65536.
    const u32 r = row++ % (1024 * kPagesPerBlock);
    if (r % kPagesPerBlock == 0) {
        rig.api->CommandWrite(0x60);
        // Two row cycles, low byte first: row 320 (0x0140) sends 0x40, then 0x01. Erase takes no
        // column cycles.
        for (unsigned c = 0; c < 2; ++c) {
            const u16 b = static_cast<u16>(r >> (8 * c) & 0xFF);
            // One byte per socket; all sockets get the same row.
            const u16 bytes[4] = {b, b, b, b};
            rig.api->AddrWriteSet(bytes);
        }
        rig.api->CommandWrite(0xD0);
        rig.Ready();
    }
    return r;
}

// Gives the sequencer the five address cycles, one word each: two zero column cycles, the row's
// low and high bytes, and a zero fifth. Multiplying by 0x01010101 copies a byte into all four
// lanes, so row 0x0140 gives 0x40404040 and 0x01010101.
void SetAddress(EngineRig& rig, u32 row) {
    const u32 words[5] = {0, 0, (row & 0xFF) * 0x01010101u, (row >> 8 & 0xFF) * 0x01010101u, 0};
    rig.api->SM_SetNandAddr(words, false);
}

void BM_ProgramProcessor(benchmark::State& state) {
    EngineRig rig(Options(static_cast<u32>(state.range(0))));
    rig.Start();
    const std::vector<u8> page = enginetest::Pattern(1);
    u32 row = 0;
    // One iteration in 64 also pays for the block erase inside NextRow, so the rate is that of
    // programming with its erases.
    for (auto _ : state) rig.ProgramPage(NextRow(rig, row), page.data(), kPageBytes);
    state.SetItemsProcessed(state.iterations());
}

void BM_VerifyProcessor(benchmark::State& state) {
    EngineRig rig(Options(static_cast<u32>(state.range(0))));
    rig.Start();
    const std::vector<u8> page = enginetest::Pattern(2);
    // Row 0 is written once without an erase, which relies on the rig being new.
    rig.ProgramPage(0, page.data(), kPageBytes);
    for (auto _ : state) {
        rig.ReadPage(0u);
        benchmark::DoNotOptimize(rig.api->DataCompareBuff8(page.data(), kPageBytes));
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_ProgramSequencer(benchmark::State& state) {
    EngineRig rig(Options(static_cast<u32>(state.range(0))));
    rig.Start();
    const std::vector<u8> page = enginetest::Pattern(3);
    rig.api->SM_SetSwitchMask(0, 0);
    u32 row = 0;
    for (auto _ : state) {
        // NextRow runs first and may issue an erase by direct commands, so the sequencer's address
        // is set after it. The page must be in the page RAM before the write is started.
        SetAddress(rig, NextRow(rig, row));
        rig.api->CopyData2BRAM(page.data(), false, kPageBytes);
        rig.api->SM_DataWriteBuff8(kPageBytes, false);
        benchmark::DoNotOptimize(rig.api->SM_ProgData_GetResult());
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_VerifySequencer(benchmark::State& state) {
    EngineRig rig(Options(static_cast<u32>(state.range(0))));
    rig.Start();
    const std::vector<u8> page = enginetest::Pattern(4);
    rig.ProgramPage(0, page.data(), kPageBytes);
    rig.api->SM_SetSwitchMask(2, 1);
    // Each iteration verifies row 0 again, so the address is set once, outside the timed loop.
    SetAddress(rig, 0);
    for (auto _ : state) {
        rig.api->CopyData2BRAM(page.data(), false, kPageBytes);
        rig.api->SM_DataCompareBuff8(kPageBytes, false, false);
        benchmark::DoNotOptimize(rig.api->SM_VerData_GetResult());
    }
    state.SetItemsProcessed(state.iterations());
}

// The rig is not started here: Initialize itself is the work being timed, repeated on one rig.
void BM_InitializeAccelerated(benchmark::State& state) {
    const sim::fpga::EngineKind kind = state.range(0) == 0
                                           ? sim::fpga::EngineKind::Accel()
                                           : sim::fpga::EngineKind::SuperBoostEngine();
    EngineRig rig(Options(0xF, kind));
    for (auto _ : state) benchmark::DoNotOptimize(rig.api->Initialize(&rig.host, false));
}

BENCHMARK(BM_ProgramProcessor)->Arg(1)->Arg(0xF)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_VerifyProcessor)->Arg(1)->Arg(0xF)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ProgramSequencer)->Arg(1)->Arg(0xF)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_VerifySequencer)->Arg(1)->Arg(0xF)->Unit(benchmark::kMicrosecond);
// 0: engine 0xF116 revision 5 (two page RAMs); 1: Super-Boost engine.
BENCHMARK(BM_InitializeAccelerated)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
