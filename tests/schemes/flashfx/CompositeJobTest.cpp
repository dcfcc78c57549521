// The composite schemes on the simulated programmer. "Monahans_FX41_MIX" with its
// defaults: "Monahans BBM" places the six front blocks and writes its relocation table
// over the whole device, "Datalight FlashFX Pro 4.1" sees the 1013 blocks from block 6
// to the Monahans reserved area (R = 23, U = 990) and its map copies carry the composite's
// spare marker. Bad blocks in the front area go to the Monahans scheme alone, those
// between to both, those of the Monahans reserved area to it alone.
#include <gtest/gtest.h>

#include <map>

#include "schemes/flashfx/FlashFxReference.h"
#include "schemes/monahans/MonahansReference.h"
#include "sim/programmer/JobRunner.h"

namespace {

using namespace ffxref;
using namespace sim::programmer;

constexpr u32 kFront = 6;                              // M
constexpr u32 kMonRes = 5;                             // MR
constexpr u32 kFxDev = kDevBlocks - kFront - kMonRes;  // 1013
constexpr u32 kFxRes = kFxDev * 24 / 1024;             // 23
constexpr u32 kFxUser = kFxDev - kFxRes;               // 990
constexpr u32 kImageBlocks = 12;
constexpr u32 kCopy = 0x7FFFFFFF;

struct MixSocket {
    std::vector<u32> bad;
    std::map<u32, u32> device;             // logical -> device, where moved
    std::vector<montest::Entry> monahans;  // its relocation table
    std::vector<u32> fxEntries;            // the FlashFX map
    u32 fxMapBlock;                        // device block of map copy 0
};

const MixSocket kSockets[MAX_SOCKET_NUM] = {
    {{3}, {{3, 1023}}, {{3, 1023}}, {kCopy, kCopy}, kFront + kFxDev - 2},
    // Block 500 is the FlashFX scheme's 494: replaced from its top below the map pair;
    // the Monahans table lists it too.
    {{500},
     {{500, kFront + kFxDev - 3}},
     {{500, 1023}},
     {kCopy, kCopy, 0x80000000u + 494},
     kFront + kFxDev - 2},
    {{}, {}, {}, {kCopy, kCopy}, kFront + kFxDev - 2},
    {{1020}, {}, {{1020, 0xFFFF}}, {kCopy, kCopy}, kFront + kFxDev - 2},
};

TEST(MonahansFx41Mix, EachInnerSchemePlacesItsPart) {
    JobSpec spec;
    spec.image = JobImage(kImageBlocks);
    spec.scheme = 0xEC;
    spec.options = {{"MON: Number of Reserved blocks", kMonRes}};
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s)
        if (!kSockets[s].bad.empty()) spec.faults[s] = {BadBlocksFault(kSockets[s].bad)};
    const JobResult r = RunJob(spec);
    ASSERT_TRUE(r.errors.empty()) << r.errors[0].text;
    EXPECT_TRUE(LogHas(r.eventLog, "Bad blocking scheme = Monahans BBM"));
    EXPECT_TRUE(LogHas(r.eventLog, "Bad blocking scheme = Datalight FlashFX Pro 4.1"));
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        SCOPED_TRACE("socket " + std::to_string(s));
        const SocketResult& sock = r.sockets[s];
        EXPECT_TRUE(sock.Passed());
        const MixSocket& m = kSockets[s];
        for (u32 b = 0; b < kImageBlocks; ++b) {
            const auto it = m.device.find(b);
            const u32 device = it == m.device.end() ? b : it->second;
            for (u32 p : {0u, 1u}) {
                const Bytes want = ImagePage(spec.image, b, p);
                ASSERT_EQ(DevicePage(sock, device, p), want) << "logical " << b << " page " << p;
            }
        }
        Bytes table = ImagePage(spec.image, 0, kPages - 1);
        const Bytes entries = montest::Table(m.monahans, kMonRes, false);
        std::copy(entries.begin(), entries.end(), table.begin());
        montest::ApplyTableEcc(table, montest::TableEcc::None, false);
        EXPECT_EQ(DevicePage(sock, 0, kPages - 1), table) << "Monahans table";
        for (u32 copy = 0; copy < 2; ++copy) {
            Bytes want = MapPage({kFxUser, kFxRes, copy, m.fxEntries});
            // The FlashFX 4.1 spare data, then the composite's marker over bytes 0-7.
            const auto e = DatalightEcc(want.data(), 512);
            std::copy(e.begin(), e.end(), want.begin() + kMain + 8);
            std::copy(e.begin(), e.end(), want.begin() + kMain + 12);
            const u8 marker[8] = {0xFF, 0xFF, 0x8A, 0x0C, 0x13, 0x0F, 0xBB, 0xBB};
            std::copy(marker, marker + 8, want.begin() + kMain);
            EXPECT_EQ(DevicePage(sock, m.fxMapBlock + copy, 0), want) << "map copy " << copy;
        }
        EXPECT_EQ(Stat(sock, "double_writes"), 0u);
    }
}

}  // namespace

namespace {

// "Qualcomm V2.1 FlashFXPro 4" with the last partition from block S = 100 and no data
// offset: blocks 0-99 follow the multi-partition scheme (a bad block skipped inside its
// partition), block 100 is the FlashFX scheme's block 0 (924 blocks: R = 21, U = 903,
// map copies on its top blocks 922 and 923 = device 1022 and 1023).
TEST(QualcommFx4, FrontPartitionsAndTheFlashFxArea) {
    constexpr u32 kS = 100;
    constexpr u32 kFx = kDevBlocks - kS;
    constexpr u32 kR = kFx * 24 / 1024;
    constexpr u32 kBlocks = 152;
    JobSpec spec;
    spec.image = JobImage(kBlocks);
    spec.scheme = 0x117;
    spec.options = {{"QMP Max Partitions", 2},       {"QMP Partition 0 Start", 0},
                    {"QMP Partition 0 End", kS - 1}, {"QMP Partition 0 Length", 90},
                    {"QMP Partition 1 Start", kS},   {"QMP Partition 1 End", kDevBlocks - 1},
                    {"QMP Partition 1 Length", 900}, {"QMP Data Offset", 0}};
    spec.faults[0] = {BadBlocksFault({5})};
    spec.faults[1] = {BadBlocksFault({kS + 50})};
    const JobResult r = RunJob(spec);
    ASSERT_TRUE(r.errors.empty()) << r.errors[0].text;
    const std::map<u32, u32> moved[MAX_SOCKET_NUM] = {
        {{5, 6}, {6, 7}, {11, 12}}, {{kS + 50, kDevBlocks - 3}}, {}, {}};
    const std::vector<u32> entries[MAX_SOCKET_NUM] = {
        {kCopy, kCopy}, {kCopy, kCopy, 0x80000000u + 50}, {kCopy, kCopy}, {kCopy, kCopy}};
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        SCOPED_TRACE("socket " + std::to_string(s));
        const SocketResult& sock = r.sockets[s];
        EXPECT_TRUE(sock.Passed());
        for (u32 b : {0u, 4u, 5u, 6u, 11u, kS, kS + 1, kS + 50, kBlocks - 1}) {
            const auto it = moved[s].find(b);
            const u32 device = it == moved[s].end() ? b : it->second;
            EXPECT_EQ(DevicePage(sock, device, 1), ImagePage(spec.image, b, 1)) << "logical " << b;
        }
        for (u32 copy = 0; copy < 2; ++copy) {
            Bytes want = MapPage({kFx - kR, kR, copy, entries[s]});
            const auto e = DatalightEcc(want.data(), 512);
            std::copy(e.begin(), e.end(), want.begin() + kMain + 8);
            std::copy(e.begin(), e.end(), want.begin() + kMain + 12);
            const u8 marker[8] = {0xFF, 0xFF, 0x8A, 0x0C, 0x13, 0x0F, 0xBB, 0xBB};
            std::copy(marker, marker + 8, want.begin() + kMain);
            EXPECT_EQ(DevicePage(sock, kDevBlocks - 2 + copy, 0), want) << "map copy " << copy;
        }
    }
}

}  // namespace
