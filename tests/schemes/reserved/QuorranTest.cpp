// "Quorran Bad Block Management": boot and DMSS code from block 0, data 1 from block 384,
// data 2 from block 1024, bad blocks skipped inside each region; block 0 pages 0-7 carry
// the file system's system block: parameter area, three drive bad-block lists, version
// texts, each 520 bytes stored with its groups of four reversed and 8 bytes of
// Reed-Solomon parity over 10-bit symbols.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bbm/codec/Gf1024Rs.h"
#include "kit/SchemeHarness.h"
#include "kit/TestSupport.h"
#include "schemes/rba/RangeJob.h"
#include "schemes/rba/RbaReference.h"
#include "sim/programmer/JobRunner.h"

namespace {

using rbaref::kMain;
using rbaref::kPageBytes;
using rbaref::kPages;
using rbatest::RangeJob;
using Bytes = std::vector<u8>;
using Lists = std::array<std::vector<u32>, 3>;  // bad blocks of drives 0, 1, 2

constexpr u32 kQuorran = 0x76;
constexpr u32 kBlocks = 1024;
constexpr const char* kBootSize = "Quorran_Skip: Boot and DMSS Size (in blocks)";
constexpr const char* kData1Size = "Quorran_Skip: Data 1 Size (in blocks)";
constexpr const char* kData2Size = "Quorran_Skip: Data 2 Size (in blocks)";
constexpr const char* kFile = "BBMgr_QuorranU6_Skip.cpp";

// ---------------------------------------------------------------------------
// References from the format's definitions

// GF(2^10) with x^10 + x^3 + 1 and generator 2: the antilog table over two periods and
// the log table, by repeated doubling.
struct Gf10 {
    u32 exp[2046];
    u32 log[1024] = {};
    Gf10() {
        u32 x = 1;
        for (u32 i = 0; i < 1023; ++i) {
            exp[i] = exp[i + 1023] = x;
            log[x] = i;
            x <<= 1;
            if (x & 0x400) x ^= 0x409;
        }
    }
    u32 Pow(u32 e) const { return exp[e % 1023]; }
    u32 Mul(u32 a, u32 b) const { return a && b ? exp[log[a] + log[b]] : 0; }
};
const Gf10 kGf;

// Byte b as a symbol: bit 9 = bit 0 of b ... bit 2 = bit 7, bits 1 and 0 clear.
u32 Symbol(u8 b) {
    u32 s = 0;
    for (u32 k = 0; k < 8; ++k)
        if (b >> k & 1) s |= 1u << (9 - k);
    return s;
}

// The chunk of 520 bytes: the bytes with each group of four reversed, then the six-stage
// encoder over their symbols, and the 60 register bits R0 bit 0 first packed into eight
// bytes from the most significant bit down, right-aligned (the first byte's low nibble
// takes the first four).
Bytes Chunk(const u8* in) {
    Bytes out(528, 0);
    for (u32 i = 0; i < 520; ++i) out[i] = in[i / 4 * 4 + 3 - i % 4];
    u32 r[6] = {};
    for (u32 i = 0; i < 520; ++i) {
        const u32 f = r[0] ^ Symbol(out[i]);
        if (f == 0) {
            for (u32 k = 0; k < 5; ++k) r[k] = r[k + 1];
            r[5] = 0;
            continue;
        }
        const u32 L = kGf.log[f];
        r[0] = kGf.Pow(L + 966) ^ r[1];
        r[1] = kGf.Pow(L + 303) ^ r[2];
        r[2] = kGf.Pow(L + 603) ^ r[3];
        r[3] = kGf.Pow(L + 308) ^ r[4];
        r[4] = kGf.Pow(L + 976) ^ r[5];
        r[5] = kGf.Pow(L + 15);
    }
    u32 bit = 4;  // 64 bits, the stream's 60 at the bottom
    for (u32 k = 0; k < 6; ++k)
        for (u32 b = 0; b < 10; ++b, ++bit)
            if (r[k] >> b & 1) out[520 + bit / 8] |= static_cast<u8>(0x80 >> (bit % 8));
    return out;
}

void PutText(Bytes& image, u32 at, const char* text) {
    std::memcpy(&image[at], text, std::strlen(text) + 1);
}

// The 0x4000-byte system image from its table, with these drive lists.
Bytes SystemImage(const Lists& lists) {
    Bytes image(0x4000, 0xFF);
    PutText(image, 0, "OKNFS_SYS_FAT_100S");
    PutText(image, 0x3E00, "OKNFS_SYS_FAT_100S");
    const std::pair<u32, u32> words[] = {
        {512, 3},       {516, 13},   {520, 11},    {528, 0x10001}, {532, 16},     {536, 6128},
        {692, 0x10001}, {696, 6144}, {700, 10240}, {856, 0x10001}, {860, 0x4000}, {864, 0x4000},
    };
    for (auto [at, v] : words) rbaref::PutLE32(&image[at], v);
    for (u32 d = 0; d < 3; ++d) {
        std::memcpy(&image[2560 + 2048 * d], "OKNFS1S0", 8);
        std::memcpy(&image[4600 + 2048 * d], "OKNFS1S0", 8);
        rbaref::PutLE32(&image[2568 + 2048 * d], static_cast<u32>(lists[d].size()));
        for (std::size_t n = 0; n < lists[d].size(); ++n)
            rbaref::PutLE32(&image[2572 + 2048 * d + 4 * n], lists[d][n] * 16);
    }
    return image;
}

// Page p (0-7) of the programmed system block: four chunks of image bytes 512c on, on
// pages 0 and 1 with image bytes 2000-2003 moved from chunk 3 to chunk 0's offset 512.
Bytes SystemPage(const Bytes& image, u32 p) {
    Bytes page;
    for (u32 c = 0; c < 4; ++c) {
        Bytes in(520, 0xFF);
        std::copy_n(&image[2048 * p + 512 * c], 512, in.begin());
        if (p < 2 && c == 0) std::copy_n(&image[2048 * p + 2000], 4, in.begin() + 512);
        if (p < 2 && c == 3) std::fill_n(in.begin() + 464, 4, 0xFF);
        const Bytes chunk = Chunk(in.data());
        page.insert(page.end(), chunk.begin(), chunk.end());
    }
    return page;
}

// c(x) at alpha^j of a stored chunk: the 520 data symbols from x^525 down, then R0..R5
// unpacked from the parity bytes as x^5 .. x^0.
u32 Syndrome(const Bytes& chunk, u32 j) {
    std::vector<u32> c;
    for (u32 i = 0; i < 520; ++i) c.push_back(Symbol(chunk[i]));
    for (u32 k = 0; k < 6; ++k) {
        u32 r = 0;
        for (u32 b = 0; b < 10; ++b) {
            const u32 bit = 4 + 10 * k + b;
            if (chunk[520 + bit / 8] & (0x80 >> (bit % 8))) r |= 1u << b;
        }
        c.push_back(r);
    }
    u32 v = 0;
    for (u32 x : c) v = kGf.Mul(v, kGf.Pow(j)) ^ x;
    return v;
}

TEST(QuorranCode, ChunksAreCodewordsOfTheRootsOneToAlphaFive) {
    const u32 seed = kit::TestSeed("Quorran chunk bytes");
    std::srand(seed);
    Bytes in(520);
    for (u8& b : in) b = static_cast<u8>(std::rand());
    const Bytes zero(520, 0);
    for (const Bytes& data : {in, zero}) {
        const Bytes chunk = Chunk(data.data());
        for (u32 j = 0; j < 6; ++j) EXPECT_EQ(Syndrome(chunk, j), 0u) << "root alpha^" << j;
    }
    const Bytes zeroChunk = Chunk(zero.data());
    EXPECT_EQ(Bytes(zeroChunk.begin() + 520, zeroChunk.end()), Bytes(8, 0));
}

// A single message symbol 1 leaves x^6 mod g(x): the generator's own coefficients.
TEST(QuorranCode, TheSharedEncoderHoldsTheGenerator) {
    const u16 one = 1;
    u16 parity[kGf1024Rs6ParitySymbols];
    Gf1024Rs6Encoder().Encode(&one, 1, parity);
    const u32 exponents[6] = {15, 976, 308, 603, 303, 966};
    for (u32 i = 0; i < 6; ++i) EXPECT_EQ(parity[i], kGf.Pow(exponents[i])) << "x^" << i;
}

// ---------------------------------------------------------------------------
// Jobs on the simulated programmer

// Per socket: the bad blocks, where each image block lands and the drive lists.
struct SocketCase {
    std::vector<u32> bad;
    std::map<u32, u32> moved;  // image block -> device block, where it is not in place
    Lists lists;
};

// Boot size 6, data 1 size 5: socket 1 has bad data blocks in both regions and one in
// region 0's unused tail (passed by no logical block, so not listed); socket 2 has the
// last boot block and the first block of data 1 bad, and a bad block at the end of data
// 1's walk; socket 3 has more bad blocks than the device allows and is refused, the
// others are served all the same.
const SocketCase kCases[MAX_SOCKET_NUM] = {
    {{}, {}, {}},
    {{2, 4, 200, 385},
     {{2, 3}, {3, 5}, {4, 6}, {5, 7}, {385, 386}, {386, 387}, {387, 388}, {388, 389}},
     {{{2, 4}, {385}, {}}}},
    {{5, 384, 389, 1000},
     {{5, 6}, {384, 385}, {385, 386}, {386, 387}, {387, 388}, {388, 390}},
     {{{5}, {384, 389}, {}}}},
    {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21}, {}, {}},
};
constexpr u32 kRefused = 3;

TEST(QuorranJob, ImageBlocksInTheirRegionsAndTheSystemBlockOnBlockZero) {
    std::array<std::vector<u32>, MAX_SOCKET_NUM> bad;
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) bad[s] = kCases[s].bad;
    RangeJob job(kQuorran, kBlocks, bad, {{0, 6}, {384, 5}}, {{kBootSize, 6}, {kData1Size, 5}});
    job.rig->InitAndPowerUp();
    const auto& log = job.rig->Host().EventLog();
    EXPECT_TRUE(rbaref::LogHas(log, "Reserved block array too small, need:21 blocks on DUT1 \n"));
    job.Run();
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        SCOPED_TRACE("socket " + std::to_string(s));
        const sim::nand::NandChip& chip = job.rig->Chip(s);
        EXPECT_EQ(chip.Stats().misuse.Total(), 0u) << chip.Stats().misuse.Describe();
        std::map<u32, u32> holder;  // device block -> image block
        if (s != kRefused)
            for (u32 l : {0u, 1u, 2u, 3u, 4u, 5u, 384u, 385u, 386u, 387u, 388u})
                holder[kCases[s].moved.count(l) ? kCases[s].moved.at(l) : l] = l;
        const Bytes image = SystemImage(kCases[s].lists);
        for (u32 d = 0; d < kBlocks; ++d) {
            const auto h = holder.find(d);
            if (h == holder.end()) {
                ASSERT_FALSE(chip.PageProgrammed(0, d, 0)) << "block " << d;
                continue;
            }
            for (u32 p = 0; p < kPages; ++p) {
                const Bytes want =
                    h->second == 0 && p < 8 ? SystemPage(image, p) : job.ImagePage(h->second, p);
                ASSERT_EQ(rbaref::DevicePage(chip, d, p), want) << "block " << d << " page " << p;
            }
        }
    }
}

sim::programmer::JobSpec ReadBackSpec(const Bytes& image) {
    sim::programmer::JobSpec spec;
    spec.image = image;
    spec.scheme = kQuorran;
    spec.options = {{kBootSize, 6}};
    const std::vector<u32> bad[MAX_SOCKET_NUM] = {{}, {3}, {1, 5}, {300}};
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) spec.faults[s] = {rbaref::BadBlocksFault(bad[s])};
    spec.faults[0].clear();
    return spec;
}

// A later job reads through the scheme what an earlier one wrote: block 0 pages 0-7 as
// the system block stands on the device, the image blocks from where the skip put them.
TEST(QuorranJob, AReadJobFindsWhatTheProgramJobWrote) {
    const Bytes image = rbaref::StampedImage(6);
    const sim::programmer::JobResult written = sim::programmer::RunJob(ReadBackSpec(image));
    ASSERT_TRUE(written.Passed()) << (written.errors.empty() ? "" : written.errors[0].text);
    sim::programmer::JobSpec read = ReadBackSpec(image);
    read.ops = {sim::programmer::JobOp::Read};
    read.prepareChip = [&](unsigned s, sim::nand::NandChip& chip) {
        rbaref::LoadWithoutMarks(*written.sockets[s].device, chip, kBlocks);
    };
    const sim::programmer::JobResult back = sim::programmer::RunJob(read);
    ASSERT_TRUE(back.Passed()) << (back.errors.empty() ? "" : back.errors[0].text);
    const Lists lists[MAX_SOCKET_NUM] = {{}, {{{3}, {}, {}}}, {{{1, 5}, {}, {}}}, {}};
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        SCOPED_TRACE("socket " + std::to_string(s));
        const Bytes& got = back.sockets[s].readback;
        ASSERT_EQ(got.size(), image.size());
        const Bytes system = SystemImage(lists[s]);
        for (u32 b = 0; b < 6; ++b)
            for (u32 p = 0; p < kPages; ++p) {
                const Bytes want =
                    b == 0 && p < 8 ? SystemPage(system, p) : rbaref::ImagePage(image, b, p);
                ASSERT_EQ(rbaref::ImagePage(got, b, p), want) << "block " << b << " page " << p;
            }
    }
}

// ---------------------------------------------------------------------------
// The scheme on its own

struct Built {
    std::unique_ptr<kit::SchemeHarness> h;
    std::optional<sim::host::HostError> error;  // of Initialize or the power-up
    int readNotify = 0;
};

Built PowerUp(const kit::SchemeGeometry& g, const std::vector<std::pair<const char*, u32>>& options,
              const kit::BadBlocks& bad) {
    Built b;
    b.h = std::make_unique<kit::SchemeHarness>(g, kQuorran);
    for (auto [name, value] : options) b.h->Host().SetOption(name, value);
    b.h->Build();
    b.error = kit::CatchHostError([&] {
        b.h->Initialize();
        b.readNotify = b.h->PowerUp(bad).readNotify;
    });
    return b;
}

u32 Translate(kit::SchemeHarness& h, u32 socket, u32 logical) {
    u32 device[MAX_SOCKET_NUM] = {};
    h.Scheme().BlockNumTranslate(logical, device);
    return device[socket];
}

// The eight system pages each socket is served, empty for a socket served none.
std::array<std::vector<Bytes>, MAX_SOCKET_NUM> ServedSystemPages(kit::SchemeHarness& h) {
    Bytes block0(u64{kPages} * kPageBytes, 0xFF);
    ImagePageInfo w = h.WindowOver(block0);
    std::array<std::vector<Bytes>, MAX_SOCKET_NUM> pages;
    for (u32 p = 0; p < 8; ++p) {
        const kit::PageData pd = h.Page(0, p, w);
        EXPECT_EQ(pd.mode, BadBlockMgr::DATA_MODE_PER_SOCKET);
        for (u32 s = 0; s < MAX_SOCKET_NUM; ++s)
            if (pd.data[s]) pages[s].push_back(*pd.data[s]);
    }
    return pages;
}

void ExpectSystemBlock(const std::vector<Bytes>& served, const Lists& lists) {
    ASSERT_EQ(served.size(), 8u);
    const Bytes image = SystemImage(lists);
    for (u32 p = 0; p < 8; ++p) EXPECT_EQ(served[p], SystemPage(image, p)) << "page " << p;
}

TEST(QuorranScheme, RegionSizesAboveTheirAreasAreRefused) {
    struct Case {
        const char* option;
        u32 value;
        const char* text;  // null: accepted
    };
    const Case cases[] = {
        {kBootSize, 384, nullptr},   {kBootSize, 385, "Too many bytes in Boot and DMSS Code"},
        {kData1Size, 640, nullptr},  {kData1Size, 641, "Data 1 Size too large"},
        {kData2Size, 1023, nullptr}, {kData2Size, 1024, "Data 2 Size too large"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.option) + " = " + std::to_string(c.value));
        kit::SchemeHarness h(kit::kThisDevice, kQuorran);
        h.Host().SetOption(c.option, c.value);
        h.Build();
        const auto e = kit::CatchHostError([&] { h.Initialize(); });
        ASSERT_EQ(e.has_value(), c.text != nullptr);
        if (!e) continue;
        EXPECT_EQ(e->code, 553u);
        EXPECT_EQ(e->text, c.text);
        EXPECT_EQ(e->file, kFile);
    }
}

// Regions 0 and 1 end at 384 and 1024: a map that would pass them is error 553; a bad
// block beyond the last block a region needs changes nothing.
TEST(QuorranScheme, BootAndData1MapsStopAtTheirRegionEnds) {
    const char* kPast = "Device Block in block map exceeds device FS start.";
    struct Case {
        u32 boot, data1;
        std::vector<u32> bad;
        const char* text;
    };
    const Case cases[] = {
        {0, 640, {1000}, kPast},  {0, 639, {1000}, nullptr}, {384, 0, {100}, kPast},
        {384, 0, {384}, nullptr}, {383, 0, {100}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("boot " + std::to_string(c.boot) + " data 1 " + std::to_string(c.data1));
        Built b = PowerUp(kit::kThisDevice, {{kBootSize, c.boot}, {kData1Size, c.data1}},
                          kit::BadBlocks{{}, c.bad, {}, {}});
        ASSERT_EQ(b.error.has_value(), c.text != nullptr);
        if (b.error) {
            EXPECT_EQ(b.error->code, 553u);
            EXPECT_EQ(b.error->text, kPast);
            continue;
        }
        EXPECT_TRUE(b.h->Host().SocketFailures().empty());
    }
}

// Data 2 from block 1024 on a 2048-block device: its logical blocks must stay below block
// 2047 (a socket whose bad blocks push them on is failed); the logical blocks after data 2
// follow on, and the bad blocks they pass are listed too.
TEST(QuorranScheme, Data2EndsBeforeBlock2047) {
    const kit::SchemeGeometry g{2048, 2048, 64, 1, 2048, 64, 8};  // 2047 logical blocks
    struct Case {
        u32 data2;
        u32 bad;
        bool refused;
        std::map<u32, u32> map;  // logical -> device
    };
    const Case cases[] = {
        {1023, 1500, true, {}},
        {1022, 1500, false, {{1499, 1499}, {1500, 1501}, {2045, 2046}, {2046, 2047}}},
        {10, 1500, false, {{1033, 1033}, {1034, 1034}, {1500, 1501}, {2046, 2047}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("data 2 " + std::to_string(c.data2));
        Built b = PowerUp(g, {{kBootSize, 1}, {kData2Size, c.data2}},
                          kit::BadBlocks{{}, {c.bad}, {}, {}});
        ASSERT_FALSE(b.error) << b.error->text;
        EXPECT_EQ(b.readNotify, 0);
        EXPECT_EQ(rbaref::LogHas(b.h->Host().EventLog(),
                                 "Device Block in block map exceeds data 2 area on DUT3 \n"),
                  c.refused);
        ASSERT_EQ(b.h->Host().SocketFailures().size(), c.refused ? 1u : 0u);
        const auto served = ServedSystemPages(*b.h);
        EXPECT_EQ(served[1].empty(), c.refused);
        ExpectSystemBlock(served[0], {});
        if (c.refused) continue;
        ExpectSystemBlock(served[1], {{{}, {}, {c.bad}}});
        for (auto [l, d] : c.map) EXPECT_EQ(Translate(*b.h, 1, l), d) << "logical " << l;
        EXPECT_EQ(Translate(*b.h, 0, 1024 + c.data2 - 1), 1024 + c.data2 - 1);
    }
}

// A drive's list holds 507 entries before its closing signature: one bad block more and
// the socket is failed and served no system block; when that leaves no socket, the
// power-up stops. A list of 370 entries or more reaches image bytes 2000-2003 of page 1,
// which move to chunk 0.
TEST(QuorranScheme, ADriveListHolds507BadBlocks) {
    const kit::SchemeGeometry g{1024, 1024, 64, 600, 2048, 64, 8};
    std::vector<u32> full, over, boot;
    for (u32 b = 384; b < 384 + 507; ++b) full.push_back(b);
    over = full;
    over.push_back(384 + 507);
    for (u32 b = 1; b <= 370; ++b) boot.push_back(b);
    const char* kFull = "Bad block list of drive 1 exceeds 507 entries on DUT";
    const std::vector<std::pair<const char*, u32>> sizes = {{kBootSize, 10}, {kData1Size, 100}};
    {
        Built b = PowerUp(g, sizes, kit::BadBlocks{boot, full, over, {}});
        ASSERT_FALSE(b.error) << b.error->text;
        EXPECT_EQ(b.readNotify, 0);
        EXPECT_TRUE(rbaref::LogHas(b.h->Host().EventLog(), std::string(kFull) + "2 \n"));
        ASSERT_EQ(b.h->Host().SocketFailures().size(), 1u);
        EXPECT_EQ(b.h->Host().SocketFailures()[0].socketMask, 1u << 2);
        const auto served = ServedSystemPages(*b.h);
        EXPECT_TRUE(served[2].empty());
        ExpectSystemBlock(served[0], {{boot, {}, {}}});
        ExpectSystemBlock(served[1], {{{}, full, {}}});
        ExpectSystemBlock(served[3], {});
        EXPECT_EQ(Translate(*b.h, 0, 1), 371u);
        EXPECT_EQ(Translate(*b.h, 1, 384), 891u);
        EXPECT_EQ(Translate(*b.h, 1, 483), 990u);
    }
    Built b = PowerUp(g, sizes, kit::BadBlocks{over, over, over, over});
    ASSERT_FALSE(b.error) << b.error->text;
    EXPECT_NE(b.readNotify, 0);
    EXPECT_EQ(b.h->Host().SocketFailures().size(), 4u);
}

// A refused socket keeps every block in place and is served nothing; the others get
// their maps, also beside a socket the base check refused (block 0 bad). The host's
// answer that no socket is left stops the power-up.
TEST(QuorranScheme, RefusedSocketsLeaveTheOthersServed) {
    std::vector<u32> many;
    for (u32 b = 1; b <= 21; ++b) many.push_back(b);
    {
        Built b = PowerUp(kit::kThisDevice, {{kBootSize, 30}}, kit::BadBlocks{{}, {7}, many, {0}});
        ASSERT_FALSE(b.error) << b.error->text;
        EXPECT_EQ(b.readNotify, 0);
        EXPECT_TRUE(rbaref::LogHas(b.h->Host().EventLog(),
                                   "Reserved block array too small, need:21 blocks on DUT2 \n"));
        EXPECT_TRUE(rbaref::LogHas(b.h->Host().EventLog(), "Block 0 is bad on Skt1"));
        const auto served = ServedSystemPages(*b.h);
        ExpectSystemBlock(served[0], {});
        ExpectSystemBlock(served[1], {{{7}, {}, {}}});
        EXPECT_TRUE(served[2].empty());
        EXPECT_EQ(Translate(*b.h, 1, 7), 8u);
        EXPECT_EQ(Translate(*b.h, 2, 7), 7u);
    }
    Built b = PowerUp(kit::kThisDevice, {{kBootSize, 30}}, kit::BadBlocks{many, many, many, many});
    ASSERT_FALSE(b.error) << b.error->text;
    EXPECT_NE(b.readNotify, 0);
}

// Blocks no region gives a logical block to are not translated; logical block 0 is the
// system block's even with no boot blocks. On this device data 2 gets no logical block.
TEST(QuorranScheme, UnusedRegionTailsAreNotTranslated) {
    Built b = PowerUp(kit::kThisDevice, {{kData1Size, 10}, {kData2Size, 100}}, kit::BadBlocks{});
    ASSERT_FALSE(b.error) << b.error->text;
    EXPECT_EQ(b.h->Scheme().NumBlocksProgGet(), 1004u);
    EXPECT_EQ(Translate(*b.h, 0, 0), 0u);
    EXPECT_EQ(Translate(*b.h, 3, 393), 393u);
    for (u32 l : {1u, 383u, 394u, 1003u}) {
        const auto e = kit::CatchHostError([&] { Translate(*b.h, 0, l); });
        ASSERT_TRUE(e) << "logical " << l;
        EXPECT_EQ(e->code, 553u);
        EXPECT_EQ(e->text, "A bad block (unused) padding sector is being translated.");
    }
}

TEST(QuorranScheme, OtherPageSizesAreRefused) {
    const kit::SchemeGeometry small{1024, 1024, 32, 20, 512, 16, 8};
    Built b = PowerUp(small, {{kBootSize, 4}}, kit::BadBlocks{});
    ASSERT_TRUE(b.error);
    EXPECT_EQ(b.error->code, 553u);
    EXPECT_EQ(b.error->file, kFile);
    // The same 2112 bytes on a 16-bit bus are taken.
    Built wide = PowerUp(kit::kBus16Device, {{kBootSize, 4}}, kit::BadBlocks{});
    EXPECT_FALSE(wide.error);
}

}  // namespace
