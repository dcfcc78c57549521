// "Skip Lumicor": the plain skip with each socket's bad-block list in page 15 of
// logical block 0, closed by a shift-in CRC-32 of the main area in the spare area, and
// sockets with more than two bad blocks among the first four refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "ImagePageInfo.h"
#include "bbm/codec/Crc.h"
#include "kit/NandRig.h"
#include "kit/SchemeHarness.h"
#include "kit/TestDevices.h"
#include "kit/TestSupport.h"
#include "nand/stdnand.h"
#include "sim/ose/OseSim.h"
#include "schemes/skip/SkipTablesSupport.h"

namespace {

using kit::BadBlocks;

constexpr u32 kLumicor = 0x27;

// The checksum as its definition states it, bit by bit: the first four bytes,
// complemented and read big-endian, are the register; each further byte is shifted
// in one bit at a time, the polynomial 0x04C11DB7 added whenever a one falls out of
// the top; the result is complemented.
u32 ShiftInReference(const std::vector<u8>& d, std::size_t n) {
    u32 r = ~((u32{d[0]} << 24) | (u32{d[1]} << 16) | (u32{d[2]} << 8) | d[3]);
    for (std::size_t i = 4; i < n; ++i) {
        for (int bit = 7; bit >= 0; --bit) {
            const bool out = r & 0x80000000u;
            r = (r << 1) | ((d[i] >> bit) & 1u);
            if (out) r ^= 0x04C11DB7u;
        }
    }
    return ~r;
}

TEST(LumicorCrc, ShiftInChecksumFromTheSharedEngine) {
    const std::string text = "abcdefgh";
    EXPECT_EQ(Crc32ShiftIn(reinterpret_cast<const u8*>(text.data()), 8), 0x582A5423u);
    const u8 four[] = {0x12, 0x34, 0x56, 0x78};
    EXPECT_EQ(Crc32ShiftIn(four, 4), 0x12345678u);
    const u32 seed = kit::TestSeed("shift-in CRC against the bitwise definition");
    std::mt19937 rng(seed);
    std::vector<u8> data(2048);
    for (int round = 0; round < 50; ++round) {
        for (u8& b : data) b = static_cast<u8>(rng());
        const std::size_t n = 4 + rng() % (data.size() - 3);
        ASSERT_EQ(Crc32ShiftIn(data.data(), n), ShiftInReference(data, n))
            << "seed " << seed << " round " << round << " length " << n;
    }
    EXPECT_EQ(ShiftInReference({'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'}, 8), 0x582A5423u);
}

// The list page from the format: little-endian 0xBAADFACE, n, the blocks ascending,
// 0xCAFEDEAF, 0xFF; the CRC of the main area little-endian at spare byte 1 (2048-byte
// pages) or 0.
std::vector<u8> ListPage(std::vector<u32> bad, u32 mainBytes, u32 spareBytes) {
    std::sort(bad.begin(), bad.end());
    std::vector<u8> page(mainBytes + spareBytes, 0xFF);
    auto put = [&](std::size_t at, u32 v) {
        for (int i = 0; i < 4; ++i) page[at + i] = static_cast<u8>(v >> (8 * i));
    };
    put(0, 0xBAADFACE);
    put(4, static_cast<u32>(bad.size()));
    for (std::size_t k = 0; k < bad.size(); ++k) put(8 + 4 * k, bad[k]);
    put(8 + 4 * bad.size(), 0xCAFEDEAF);
    put(mainBytes + (mainBytes == 2048 ? 1 : 0), ShiftInReference(page, mainBytes));
    return page;
}

std::vector<u8> SocketListPage(kit::SchemeHarness& h, u32 socket) {
    std::vector<u8> none;
    ImagePageInfo w = h.WindowOver(none);
    const kit::PageData pd = h.Page(0, 15, w);
    EXPECT_EQ(pd.mode, BadBlockMgr::DATA_MODE_PER_SOCKET);
    return pd.data[socket].value_or(std::vector<u8>{});
}

TEST(LumicorScheme, ListPageBytes) {
    const BadBlocks bad{{}, {700, 1, 2}, {}, {1023}};
    kit::SchemeHarness h(kit::kThisDevice, kLumicor);
    h.Build();
    h.Initialize();
    EXPECT_EQ(h.Scheme().GetBadBlockMarkOffset(), 0u);
    ASSERT_EQ(h.PowerUp(bad).readNotify, 0);
    // Worked by hand: socket 0 has none, socket 1 three entries in ascending order.
    const std::vector<u8> empty = SocketListPage(h, 0);
    EXPECT_EQ(std::vector<u8>(empty.begin(), empty.begin() + 13),
              (std::vector<u8>{0xCE, 0xFA, 0xAD, 0xBA, 0, 0, 0, 0, 0xAF, 0xDE, 0xFE, 0xCA, 0xFF}));
    const std::vector<u8> three = SocketListPage(h, 1);
    EXPECT_EQ(std::vector<u8>(three.begin(), three.begin() + 25),
              (std::vector<u8>{0xCE, 0xFA, 0xAD, 0xBA, 3, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 0xBC,
                               0x02, 0, 0, 0xAF, 0xDE, 0xFE, 0xCA, 0xFF}));
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        const std::vector<u8> page = SocketListPage(h, s);
        EXPECT_EQ(page, ListPage(bad[s], 2048, 64)) << "socket " << s;
        EXPECT_EQ(page[2048], 0xFF) << "the mark byte stays erased";
    }
}

// Pages of 512 + 16 bytes: the CRC opens the spare area and the mark moves to byte 5.
TEST(LumicorScheme, SmallPagesMoveTheCrcAndTheMark) {
    const kit::SchemeGeometry small{1024, 1024, 32, 20, 512, 16, 8};
    kit::SchemeHarness h(small, kLumicor);
    h.Build();
    EXPECT_EQ(h.Scheme().GetBadBlockMarkOffset(), 0u) << "no override before Initialize";
    h.Initialize();
    EXPECT_EQ(h.Scheme().GetBadBlockMarkOffset(), 5u);
    ASSERT_EQ(h.PowerUp(BadBlocks{{9}}).readNotify, 0);
    const std::vector<u8> page = SocketListPage(h, 0);
    EXPECT_EQ(page, ListPage({9}, 512, 16));
    EXPECT_EQ(page[512 + 5], 0xFF);
}

TEST(LumicorScheme, OnlyPageFifteenOfLogicalBlockZeroIsReplaced) {
    constexpr kit::SchemeGeometry g{64, 8, 32, 8, 2048, 64, 8};
    kit::SchemeHarness h(g, kLumicor);
    h.Build();
    h.Initialize();
    ASSERT_EQ(h.PowerUp(BadBlocks{{}, {1, 2}}).readNotify, 0);
    std::vector<u8> image = kit::PatternImage(g, g.DataBlocks);
    const kit::DeviceContents out = h.Program(image);
    const u32 pageBytes = g.PageBytes();
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        for (const auto& [devicePage, bytes] : out[s]) {
            const u32 block = devicePage / g.PagesPerBlock, page = devicePage % g.PagesPerBlock;
            if (block == 0 && page == 15) {
                EXPECT_EQ(bytes, ListPage(s == 1 ? std::vector<u32>{1, 2} : std::vector<u32>{},
                                          2048, 64));
                continue;
            }
            // Logical block 1 is device block 3 on socket 1.
            const u32 logical = s == 1 && block >= 3 ? block - 2 : block;
            const auto from = image.begin() + (logical * g.PagesPerBlock + page) * pageBytes;
            ASSERT_TRUE(std::equal(bytes.begin(), bytes.end(), from))
                << "socket " << s << " block " << block << " page " << page;
        }
    }
    EXPECT_EQ(out[1].count(1 * g.PagesPerBlock + 15), 0u);
    EXPECT_EQ(out[1].count(3 * g.PagesPerBlock + 15), 1u);
}

TEST(LumicorScheme, EarlyBadBlocks) {
    struct Case {
        std::vector<u32> bad;  // on socket 2
        std::vector<std::string> log;
        std::size_t failures;
    };
    const Case cases[] = {
        {{1, 2, 9}, {}, 0},
        {{1, 2, 3}, {"Too many early bad blocks on Skt2"}, 1},
        // Block 0 is the base's refusal; the early rule adds its own for the third and
        // the fourth early block.
        {{0, 1, 2, 3},
         {"Block 0 is bad on Skt2", "Too many early bad blocks on Skt2",
          "Too many early bad blocks on Skt2"},
         3},
    };
    for (const Case& c : cases) {
        kit::SchemeHarness h(kit::kThisDevice, kLumicor);
        h.Build();
        h.Initialize();
        const std::size_t logBefore = h.Host().EventLog().size();
        EXPECT_EQ(h.PowerUp(BadBlocks{{}, {}, c.bad, {}}).readNotify, 0);
        std::vector<std::string> log;
        for (std::size_t i = logBefore; i < h.Host().EventLog().size(); ++i) {
            const std::string& line = h.Host().EventLog()[i];
            if (line.rfind("Too many", 0) == 0 || line.rfind("Block 0", 0) == 0) log.push_back(line);
        }
        EXPECT_EQ(log, c.log);
        ASSERT_EQ(h.Host().SocketFailures().size(), c.failures);
        for (const auto& f : h.Host().SocketFailures()) {
            EXPECT_EQ(f.socketMask, 1u << 2);
            EXPECT_EQ(f.op, AlgorithmTypes::DEV_OP_READ);
        }
    }
}

TEST(LumicorScheme, ListPagesAreKeptAcrossInitializeAndFreedAtTheEnd) {
    kit::SchemeHarness h(kit::kThisDevice, kLumicor);
    EXPECT_EQ(skiptables::DeletedSchemeTrace(h, kLumicor, 4),
              "BBMgr_Skip_Lumicor: dtor\nBadBlockMgr: dtor\n");
}

// Through the NAND algorithm: the list page on each chip, the image everywhere else.
TEST(LumicorJob, ListPageOnTheChips) {
    const std::array<std::vector<u32>, MAX_SOCKET_NUM> bad{
        std::vector<u32>{}, {1, 2}, {5}, {12, 13}};
    skiptables::SmallJob job(kLumicor, bad);
    ASSERT_TRUE(job.poweredUp);
    const std::vector<u8> image = job.ProgramRandom(3, 3, "lumicor job image");
    ASSERT_EQ(job.programResult, ALG_OK);
    constexpr u32 kPageBytes = skiptables::SmallJob::kPageBytes;
    std::vector<u8> bytes;
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        EXPECT_EQ(job.Page(s, 0, 15), ListPage(bad[s], 2048, 64)) << "socket " << s;
        for (u32 p : {14u, 16u}) {
            bytes = job.Page(s, 0, p);
            EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), image.begin() + p * kPageBytes))
                << "socket " << s << " page " << p;
        }
        const auto& misuse = job.rig->Chip(s).Stats().misuse;
        EXPECT_EQ(misuse.Total(), 0u) << "socket " << s << ": " << misuse.Describe();
    }
    EXPECT_TRUE(job.rig->Host().SocketFailures().empty());
}

}  // namespace
