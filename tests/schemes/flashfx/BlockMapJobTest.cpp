// The FlashFX block-map schemes on the simulated programmer: four sockets with bad
// blocks in the user area, in the reserved area and where the map pair would go, and
// one with more bad blocks than the reserved area holds. Every image block must be at
// its own block or its replacement, both map pages must be the page the definition
// gives (byte for byte, with the member's spare data), the rest of the map blocks
// erased, verify must pass and the failed socket must get nothing.
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "schemes/flashfx/FlashFxReference.h"
#include "schemes/monahans/MonahansReference.h"
#include "sim/programmer/JobRunner.h"

namespace {

using namespace ffxref;
using namespace sim::programmer;

constexpr u32 kImageBlocks = 12;
constexpr u32 kReserved = 24;  // 1024 x 24 / 1024
constexpr u32 kUserBlocks = kDevBlocks - kReserved;

// What the rule makes of each socket's bad blocks: replaced user blocks, the map pair's
// lower block and the map entries from entry 0 (the block 1023) down.
struct SocketLayout {
    std::vector<u32> bad;
    std::map<u32, u32> replacement;
    u32 mapBlock;
    std::vector<u32> entries;
};
constexpr u32 kCopy = 0x7FFFFFFF, kBadReserved = 0x7FFFFFFE, kFree = 0xFFFFFFFF;
constexpr u32 Replaces(u32 b) {
    return 0x80000000u + b;
}

const SocketLayout kLayouts[MAX_SOCKET_NUM] = {
    // Two user blocks: replaced from the top below the map pair.
    {{5, 9}, {{5, 1021}, {9, 1020}}, 1022, {kCopy, kCopy, Replaces(5), Replaces(9)}},
    // The top block bad: the pair moves down, replacements start below it.
    {{5, 1023}, {{5, 1020}}, 1021, {kBadReserved, kCopy, kCopy, Replaces(5)}},
    // The second block bad: the pair moves below it, the top block replaces.
    {{500, 1022}, {{500, 1023}}, 1020, {Replaces(500), kBadReserved, kCopy, kCopy}},
    {},  // the refused socket (kTooMany)
};
constexpr u32 kRefused = 3;

// The sequential rule of the Marvell ECC variant gives up the top block with the one
// below it and takes replacements in sequence below the map pair.
const SocketLayout kSequentialLayouts[MAX_SOCKET_NUM] = {
    kLayouts[0],
    kLayouts[1],
    {{500, 1022}, {{500, 1019}}, 1020, {kBadReserved, kBadReserved, kCopy, kCopy, Replaces(500)}},
    {},
};

std::vector<u32> TooMany() {
    std::vector<u32> bad;
    for (u32 b = 10; b < 33; ++b) bad.push_back(b);  // 23 > 24 - 2
    return bad;
}

JobSpec Spec(u32 scheme, std::vector<std::pair<std::string, u32>> options = {}) {
    JobSpec spec;
    spec.image = JobImage(kImageBlocks);
    spec.scheme = scheme;
    spec.options = std::move(options);
    for (u32 s = 0; s < kRefused; ++s)
        spec.faults[s] = {BadBlocksFault(kLayouts[s].bad)};  // same bad blocks in either table
    spec.faults[kRefused] = {BadBlocksFault(TooMany())};
    return spec;
}

// The member's change to page 0 of a map block (the spare area).
using SpareRule = std::function<void(Bytes& page)>;

struct Member {
    const char* name;
    u32 id;
    std::vector<std::pair<std::string, u32>> options;
    SpareRule spare;
    const SocketLayout* layouts = kLayouts;
};

void NoSpare(Bytes&) {}

// 4.1 defaults: status 0x0F at spare byte 7, sector 0's ECC at spare bytes 8 and 12.
void V41Defaults(Bytes& page) {
    page[kMain + 7] = 0x0F;
    const auto e = DatalightEcc(page.data(), 512);
    std::copy(e.begin(), e.end(), page.begin() + kMain + 8);
    std::copy(e.begin(), e.end(), page.begin() + kMain + 12);
}

// Copies at 40 and 52: four sectors fit; the status byte (51) is overwritten by
// sector 3's ECC of the first copy.
void V41Wide(Bytes& page) {
    page[kMain + 51] = 0x0F;
    for (u32 i = 0; i < 4; ++i) {
        const auto e = DatalightEcc(page.data() + 512 * i, 512);
        std::copy(e.begin(), e.end(), page.begin() + kMain + 40 + 3 * i);
        std::copy(e.begin(), e.end(), page.begin() + kMain + 52 + 3 * i);
    }
}

void V41Hardware(Bytes& page) {
    page[kMain + 3] = 0x0F;
}

void Omap(Bytes& page) {
    page[kMain + 3] = 0x00;
}

// The 6-byte Monahans code of each 512-byte sector at spare byte 40 + 6k.
void MarvellEcc(Bytes& page) {
    for (u32 k = 0; k < 4; ++k) {
        const auto e = montest::SixByteEcc(page.data() + 512 * k, 1);
        std::copy(e.begin(), e.end(), page.begin() + kMain + 40 + 6 * k);
    }
}

const Member kMembers[] = {
    {"v3", 0x4C, {}, NoSpare},
    {"v41", 0xD2, {}, V41Defaults},
    {"v41_wide", 0xD2, {{"ECC1 store from", 40}, {"ECC2 store from", 52}}, V41Wide},
    {"v41_hardware_ecc", 0xD2, {{"Hardware ECC", 1}}, V41Hardware},
    {"v41_no_header_ecc", 0xD2, {{"FlashFX: Header ECC", 0}}, NoSpare},
    {"omap", 0xD4, {}, Omap},
    {"v3_marvell_ecc", 0x8E, {}, MarvellEcc, kSequentialLayouts},
};

class BlockMapJob : public ::testing::TestWithParam<Member> {};

TEST_P(BlockMapJob, ImageReplacementsAndMapPages) {
    const Member& m = GetParam();
    JobSpec spec = Spec(m.id, m.options);
    const JobResult r = RunJob(spec);
    ASSERT_TRUE(r.errors.empty()) << r.errors[0].text;

    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        SCOPED_TRACE("socket " + std::to_string(s));
        const SocketResult& sock = r.sockets[s];
        if (!ExpectSocketEnd(sock, s == kRefused)) continue;
        const SocketLayout& l = m.layouts[s];
        for (u32 b = 0; b < kImageBlocks; ++b) {
            const auto it = l.replacement.find(b);
            const u32 device = it == l.replacement.end() ? b : it->second;
            for (u32 p : {0u, 1u, kPages - 1})
                ASSERT_EQ(DevicePage(sock, device, p), ImagePage(spec.image, b, p))
                    << "logical " << b << " page " << p;
        }
        for (u32 copy = 0; copy < 2; ++copy) {
            Bytes want = MapPage({kUserBlocks, kReserved, copy, l.entries});
            m.spare(want);
            EXPECT_EQ(DevicePage(sock, l.mapBlock + copy, 0), want) << "map copy " << copy;
            for (u32 p : {1u, kPages - 1})
                EXPECT_EQ(DevicePage(sock, l.mapBlock + copy, p), Bytes(kPage, 0xFF));
        }
        EXPECT_EQ(Stat(sock, "double_writes"), 0u);
    }
    EXPECT_TRUE(LogHas(r.eventLog, "Reserved block array too small, need:23 blocks on DUT4 \n"));
    EXPECT_TRUE(LogHas(r.eventLog, "Max user data size = 135168000 bytes"));
}

INSTANTIATE_TEST_SUITE_P(Members, BlockMapJob, ::testing::ValuesIn(kMembers),
                         [](const auto& info) { return std::string(info.param.name); });

// Twelve bad reserved blocks, every second one from the top: 12 listed blocks fit the
// count limit, but no two adjacent good blocks are left for the map pair. That socket
// is failed with its line and nothing is written to it; the others are programmed.
TEST(BlockMapJobLimits, NoAdjacentPairFailsOnlyThatSocket) {
    JobSpec spec;
    spec.image = JobImage(2);
    spec.scheme = 0x4C;
    std::vector<u32> alternate;
    for (u32 b = 1023; b >= 1001; b -= 2) alternate.push_back(b);
    std::sort(alternate.begin(), alternate.end());
    spec.faults[1] = {BadBlocksFault(alternate)};
    const JobResult r = RunJob(spec);
    ASSERT_TRUE(r.errors.empty()) << r.errors[0].text;
    EXPECT_FALSE(r.sockets[1].Passed());
    EXPECT_EQ(Stat(r.sockets[1], "pages_programmed"), 0u);
    EXPECT_TRUE(LogHas(r.eventLog, "No two adjacent good blocks for the block map on DUT2 \n"));
    for (u32 s : {0u, 2u, 3u}) {
        EXPECT_TRUE(r.sockets[s].Passed());
        EXPECT_EQ(DevicePage(r.sockets[s], 1022, 0),
                  MapPage({kUserBlocks, kReserved, 0, {kCopy, kCopy}}));
    }
}

}  // namespace
