// Cost of the skip translation: a program, verify or read job translates every logical
// block on four sockets, and every skipping scheme rests on the same per-socket core.
// Translating a whole 1024-block device should grow linearly with the bad blocks per
// socket (Complexity reports the fit); the lists are runs, the case that makes the
// pass-by-pass iteration chain once per bad block.
#include <benchmark/benchmark.h>

#include <array>

#include "bbm/BadBlockMgr.h"
#include "bbm/schemes/BBMgr_Skip.h"
#include "framework/LM_Phapi.h"
#include "platform/hw/hw.h"
#include "sim/board/Board.h"
#include "sim/host/SimHost.h"

namespace {

constexpr u32 kDevBlocks = 1024;
constexpr u32 kSkipId = 1;

// The scheme "Skip Bad Blocks" on a simulated host, after a power-up that reported
// `bad` bad blocks per socket: a run from a different block on each socket.
class SkipRig {
  public:
    explicit SkipRig(u32 bad) : m_host(m_board) {
        hw::SetBus(&m_board);
        LM_Phapi::ResetForLoad();
        LM_Phapi::LMRegisterAPI(&m_host);
        m_host.SetOption(BadBlockMgr::m_spec_func_BB_type, kSkipId);
        BadBlockMgr::BB_SCHEME_PARAMS p{kDevBlocks, kDevBlocks, 64, bad, 2048, 64, &m_host,
                                        8,          0,          0,  0,   0,    0};
        m_scheme = static_cast<BBMgr_Skip*>(BadBlockMgr::Construct(&p, nullptr));
        m_scheme->Initialize();
        m_scheme->NewDevicesNotify();
        for (u32 s = 0; s < MAX_SOCKET_NUM; ++s)
            for (u32 k = 0; k < bad; ++k)
                m_scheme->ReportBadBlock(static_cast<u16>(1u << s), 3 * s + k);
    }
    ~SkipRig() {
        m_scheme->DeleteObj();
        LM_Phapi::ResetForLoad();
        hw::SetBus(nullptr);
    }
    BBMgr_Skip& Scheme() { return *m_scheme; }

  private:
    sim::board::Board m_board;
    sim::host::SimHost m_host;
    BBMgr_Skip* m_scheme = nullptr;
};

void BM_TranslateWholeDevice(benchmark::State& state) {
    const u32 bad = static_cast<u32>(state.range(0));
    SkipRig rig(bad);
    BBMgr_Skip& scheme = rig.Scheme();
    const u32 blocks = scheme.NumBlocksProgGet();
    std::array<u32, MAX_SOCKET_NUM> device{};
    for (auto _ : state) {
        for (u32 l = 0; l < blocks; ++l) {
            scheme.BlockNumTranslate(l, device.data());
            benchmark::DoNotOptimize(device);
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * blocks);
    state.SetComplexityN(bad);
}
BENCHMARK(BM_TranslateWholeDevice)->RangeMultiplier(2)->Range(5, 160)->Complexity();

}  // namespace

BENCHMARK_MAIN();
