// The "dBBM5.00" header schemes on the simulated programmer: four sockets with bad
// blocks in the user area, at the top of the device and inside the reserved area. Every
// image block at its own block or its replacement, the header page byte for byte from
// the definition (CRC-32 by the bit-serial reference), the Broadcom spare layout of the
// BCM5892 and Tera members, and the refusals of an "ECC store from" that leaves the
// spare area.
#include <gtest/gtest.h>

#include <map>

#include "kit/SchemeHarness.h"
#include "schemes/flashfx/FlashFxReference.h"
#include "sim/programmer/JobRunner.h"

namespace {

using namespace ffxref;
using namespace sim::programmer;

constexpr u32 kImageBlocks = 12;
constexpr u32 kType1 = 0x10000000;

TEST(HeaderCrc, ReferenceMatchesThePublishedCheckValue) {
    const std::string check = "123456789";
    EXPECT_EQ(Crc32Reflected(reinterpret_cast<const u8*>(check.data()), check.size(), 0xFFFFFFFF,
                             0xFFFFFFFF),
              0xCBF43926u);
}

struct HeaderSocket {
    std::vector<u32> bad;
    std::map<u32, u32> replacement;
    u32 h, h2;
    std::map<u32, u32> entries;  // entry index -> value
};

// The 512-byte Hamming code as NANDCalcSwEcc gives it: bit 2k / 2k + 1 the parity of
// the bits of the bytes whose index has bit k clear / set (k = 0 to 8), bits 18 + 2j /
// 19 + 2j the same over bit j of the bit index.
u32 Hamming24(const u8* data) {
    int lp[9][2] = {}, cp[3][2] = {};
    for (u32 i = 0; i < 512; ++i)
        for (int b = 0; b < 8; ++b) {
            const int bit = (data[i] >> b) & 1;
            for (int k = 0; k < 9; ++k) lp[k][(i >> k) & 1] ^= bit;
            for (int j = 0; j < 3; ++j) cp[j][(b >> j) & 1] ^= bit;
        }
    u32 v = 0;
    for (int k = 0; k < 9; ++k) v |= u32(lp[k][0]) << (2 * k) | u32(lp[k][1]) << (2 * k + 1);
    for (int j = 0; j < 3; ++j) v |= u32(cp[j][0]) << (18 + 2 * j) | u32(cp[j][1]) << (19 + 2 * j);
    return v;
}

// Marker and status in spare bytes 1-5, the complemented code of each sector from pos,
// then two bytes of the code of the first 32 spare bytes.
void BroadcomSpare(Bytes& page, u32 pos) {
    u8* spare = &page[kMain];
    spare[1] = 0x0F;
    const u8 marker[4] = {0x42, 0x64, 0xD9, 0x12};
    std::copy(marker, marker + 4, spare + 2);
    for (u32 i = 0; i < 4; ++i) {
        const u32 v = ~Hamming24(&page[512 * i]);
        for (u32 n = 0; n < 3; ++n) spare[pos + 3 * i + n] = static_cast<u8>(v >> (8 * n));
    }
    Bytes meta(512, 0xFF);
    std::copy(spare, spare + 32, meta.begin());
    const u32 v = ~Hamming24(meta.data());
    spare[pos + 12] = static_cast<u8>(v);
    spare[pos + 13] = static_cast<u8>((v >> 8 & 0xFF) >> 4 | (v >> 16 & 0xFF) << 4);
}

struct Member {
    const char* name;
    u32 id;
    u32 maxBad;         // B
    u32 headerLogical;  // data blocks - 2, or - 1
    std::vector<std::pair<std::string, u32>> options;
    int eccPos;  // -1: no spare data
};

const Member kMembers[] = {
    {"v33", 0xCE, 24, 1022, {{"Serial Number", 0x12345678}}, -1},
    {"bcm5892", 0xD0, 24, 1022, {{"ECC store from", 40}}, 40},
    {"tera", 0x107, 20, 1023, {{"ECC store from", 32}}, 32},
};

// Per socket: bad blocks, replacements, H and H2 and the remap entries.
const HeaderSocket kSockets[MAX_SOCKET_NUM] = {
    {{}, {}, 1023, 1022, {{0, kType1 + 1023}, {1, kType1 + 1022}}},
    {{5}, {{5, 1021}}, 1023, 1022, {{0, kType1 + 1023}, {1, kType1 + 1022}, {2, 5}}},
    {{1023}, {}, 1022, 1021, {{0, 1023}, {1, kType1 + 1022}, {2, kType1 + 1021}}},
    // Listed reserved blocks keep their numbers; the user block's search passes over H,
    // H2 and both of them.
    {{7, 1020, 1021},
     {{7, 1019}},
     1023,
     1022,
     {{0, kType1 + 1023}, {1, kType1 + 1022}, {2, 1021}, {3, 1020}, {4, 7}}},
};

Bytes Header(const Member& m, const HeaderSocket& s, u32 serial) {
    const u32 a = m.maxBad + 2;
    const u32 l = 4 * a + 48;
    Bytes h(l, 0xFF);
    const char sig[] = "dBBM5.00";
    std::copy(sig, sig + 8, h.begin());
    PutLE32(&h[8], serial);
    PutLE32(&h[12], 12);
    PutLE16(&h[16], 64);
    h[18] = 11;
    h[19] = 0;
    PutLE16(&h[20], a);
    PutLE16(&h[22], 0);
    PutLE32(&h[24], kDevBlocks - a);
    PutLE32(&h[28], a);
    PutLE32(&h[32], 1);
    PutLE32(&h[36], s.h);  // 3 bytes, then byte 39 = 0
    PutLE32(&h[40], 0);
    PutLE32(&h[44], 0);
    for (const auto& [k, v] : s.entries) PutLE32(&h[48 + 4 * k], v);
    PutLE32(&h[44], Crc32Reflected(h.data(), l, 0xFFFFFFFF, 0xFFFFFFFF));
    return h;
}

class HeaderJob : public ::testing::TestWithParam<Member> {};

TEST_P(HeaderJob, ImageReplacementsAndHeaderPage) {
    const Member& m = GetParam();
    JobSpec spec;
    spec.image = JobImage(kImageBlocks);
    spec.scheme = m.id;
    spec.options = m.options;
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s)
        if (!kSockets[s].bad.empty()) spec.faults[s] = {BadBlocksFault(kSockets[s].bad)};
    const JobResult r = RunJob(spec);
    ASSERT_TRUE(r.errors.empty()) << r.errors[0].text;
    const u32 serial = m.id == 0xCE ? 0x12345678 : 0;
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        SCOPED_TRACE("socket " + std::to_string(s));
        const SocketResult& sock = r.sockets[s];
        EXPECT_TRUE(sock.Passed());
        const HeaderSocket& hs = kSockets[s];
        for (u32 b = 0; b < kImageBlocks; ++b) {
            const auto it = hs.replacement.find(b);
            const u32 device = it == hs.replacement.end() ? b : it->second;
            for (u32 p : {0u, kPages - 1})
                ASSERT_EQ(DevicePage(sock, device, p), ImagePage(spec.image, b, p)) << b;
        }
        Bytes want(kPage, 0xFF);
        const Bytes header = Header(m, hs, serial);
        std::copy(header.begin(), header.end(), want.begin());
        if (m.eccPos >= 0) BroadcomSpare(want, static_cast<u32>(m.eccPos));
        EXPECT_EQ(DevicePage(sock, hs.h2, 0), want);
        EXPECT_EQ(DevicePage(sock, hs.h, 0), Bytes(kPage, 0xFF)) << "H itself holds nothing";
        EXPECT_EQ(Stat(sock, "double_writes"), 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(Members, HeaderJob, ::testing::ValuesIn(kMembers),
                         [](const auto& info) { return std::string(info.param.name); });

// A header block pair or a replacement the reserved area cannot give: that socket is
// failed with its line, the others are programmed.
TEST(HeaderJobLimits, SocketWithoutRoomFailsAlone) {
    std::vector<u32> top, full;
    for (u32 b = 1001; b < 1024; ++b) top.push_back(b);  // only block 1000 left
    for (u32 b = 1; b <= 22; ++b) full.push_back(b);     // 22 users, 22 free reserved
    full.push_back(1010);                                // one short
    JobSpec spec;
    spec.image = JobImage(2);
    spec.scheme = 0xCE;
    spec.faults[0] = {BadBlocksFault(top)};
    spec.faults[2] = {BadBlocksFault(full)};
    const JobResult r = RunJob(spec);
    ASSERT_TRUE(r.errors.empty()) << r.errors[0].text;
    EXPECT_FALSE(r.sockets[0].Passed());
    EXPECT_FALSE(r.sockets[2].Passed());
    EXPECT_TRUE(r.sockets[1].Passed());
    EXPECT_TRUE(r.sockets[3].Passed());
    EXPECT_TRUE(LogHas(r.eventLog, "FAILED to found m_HeaderPhyBlock at dut0"));
    EXPECT_TRUE(LogHas(r.eventLog, "Not enough reserved blocks at dut2"));
    for (u32 s : {0u, 2u}) EXPECT_EQ(Stat(r.sockets[s], "pages_programmed"), 0u);
}

// "ECC store from" values whose layout would run past the 64 spare bytes are refused
// (51 passes the 52-byte limit of BCM5892 but its last byte would be spare byte 64).
TEST(HeaderJobLimits, EccPositionPastTheSpareAreaIsRefused) {
    for (const auto& [id, pos] :
         std::vector<std::pair<u32, u32>>{{0xD0, 51}, {0x107, 51}, {0x107, 60}}) {
        JobSpec spec;
        spec.image = JobImage(2);
        spec.scheme = id;
        spec.options = {{"ECC store from", pos}};
        const JobResult r = RunJob(spec);
        ASSERT_FALSE(r.errors.empty()) << id << " at " << pos;
        EXPECT_EQ(r.errors[0].code, 553u);
    }
    JobSpec spec;
    spec.image = JobImage(2);
    spec.scheme = 0x107;
    const JobResult r = RunJob(spec);
    ASSERT_FALSE(r.errors.empty());
    EXPECT_EQ(r.errors[0].code, 545u);
    EXPECT_EQ(r.errors[0].line, 425u);
    EXPECT_EQ(r.errors[0].text, "<<ECC store from>> missed, check Database !!!");
}

// A second Initialize with a larger "BB: max allowed" makes the header longer than the
// buffers the first one took: the header pages still hold the whole header.
TEST(HeaderScheme, ALargerReservedAreaAtALaterInitializeGetsTheWholeHeader) {
    const kit::SchemeGeometry g{kDevBlocks, 4, kPages, 20, kMain, kPage - kMain, 8};
    kit::SchemeHarness h(g, 0xCE);
    h.Build();
    h.Host().SetOption("BB: max allowed", 4);
    h.Initialize();
    h.Host().SetOption("BB: max allowed", 600);  // a header of 4 x 602 + 48 bytes
    h.Initialize();
    h.PowerUp({});
    const Member m{"v33", 0xCE, 600, 2, {}, -1};
    const Bytes header =
        Header(m, HeaderSocket{{}, {}, 1023, 1022, {{0, kType1 + 1023}, {1, kType1 + 1022}}}, 0);
    Bytes want(2 * kMain, 0xFF);
    std::copy(header.begin(), header.end(), want.begin());
    std::vector<u8> image = kit::PatternImage(g, 4);
    ImagePageInfo window = h.WindowOver(image);
    for (u32 page = 0; page < 2; ++page) {
        const kit::PageData d = h.Page(2, page, window);
        for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
            ASSERT_TRUE(d.data[s].has_value()) << s;
            EXPECT_TRUE(std::equal(want.begin() + page * kMain, want.begin() + (page + 1) * kMain,
                                   d.data[s]->begin()))
                << "socket " << s << " page " << page;
        }
    }
}

}  // namespace
