// "Skip with DPS": the last four logical blocks on the four highest good blocks of each
// socket, page 0 of each patched per socket (block numbers over that socket's bad
// blocks, the bad-block count, the chunk ECC regenerated). Driven on its own through
// the scheme harness and as a program job on a small device.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "ByteOrder.h"
#include "kit/SchemeHarness.h"
#include "kit/TestSupport.h"
#include "schemes/skip/SmallJob.h"

namespace {

using kit::BadBlocks;

constexpr u32 kDps = 0x54;
constexpr u32 kPageBytes = 2112;

// The ECC of one 512-byte chunk from its definition: bit address a = 8 x byte + bit;
// for every address bit k the parity of the data bits with bit k clear (even) and set
// (odd), all inverted; pair k at E bits 16 + 2k (k 0-3) or 2 (k - 4) (k 4-11), even
// first.
u32 ReferenceEcc(const u8* chunk) {
    u32 parity[12][2] = {};
    for (u32 a = 0; a < 4096; ++a) {
        if (((chunk[a >> 3] >> (a & 7)) & 1) == 0) continue;
        for (u32 k = 0; k < 12; ++k) parity[k][(a >> k) & 1] ^= 1;
    }
    u32 e = 0;
    for (u32 k = 0; k < 12; ++k) {
        const u32 at = k < 4 ? 16 + 2 * k : 2 * (k - 4);
        e |= (1 - parity[k][0]) << at;
        e |= (1 - parity[k][1]) << (at + 1);
    }
    return e;
}

constexpr u32 TableOffset(u32 k) {
    return k < 9 ? 0x68 + 0x30 * k : 0x78 + 0x30 * k;
}

// A DPS page: the given fields over a pattern of bytes.
std::vector<u8> DpsPage(u32 block34, u32 count44, const std::vector<u32>& table, u32 seed) {
    std::vector<u8> page(kPageBytes);
    for (u32 i = 0; i < kPageBytes; ++i) page[i] = static_cast<u8>(i * 13 + seed);
    bo::PutLE32(page.data() + 0x34, block34);
    bo::PutLE32(page.data() + 0x44, count44);
    for (u32 k = 0; k < 16; ++k) bo::PutLE32(page.data() + TableOffset(k), table[k]);
    return page;
}

// What a socket must receive: the fields set, then every chunk's ECC from the
// reference.
std::vector<u8> Expected(std::vector<u8> page, u32 block34, u32 count44,
                         const std::vector<u32>& table) {
    bo::PutLE32(page.data() + 0x34, block34);
    bo::PutLE32(page.data() + 0x44, count44);
    for (u32 k = 0; k < 16; ++k) bo::PutLE32(page.data() + TableOffset(k), table[k]);
    for (u32 c = 0; c < 4; ++c) {
        const u32 e = ReferenceEcc(page.data() + 528 * c);
        page[528 * c + 518] = static_cast<u8>(e);
        page[528 * c + 519] = static_cast<u8>(e >> 8);
        page[528 * c + 520] = static_cast<u8>(e >> 16);
    }
    return page;
}

// 64 blocks of 4 pages, 8 allowed bad: n = 56, DPS blocks 52 to 55.
kit::SchemeGeometry SmallGeometry() {
    kit::SchemeGeometry g = kit::kThisDevice;
    g.DevBlocks = g.DataBlocks = 64;
    g.PagesPerBlock = 4;
    g.BlkBadMax = 8;
    return g;
}

TEST(SkipDpsEcc, ReferenceMatchesTheWorkedValues) {
    std::vector<u8> chunk(512, 0xFF);
    EXPECT_EQ(ReferenceEcc(chunk.data()), 0xFFFFFFu);
    std::fill(chunk.begin(), chunk.end(), 0);
    chunk[0] = 1;  // address 0: every even parity is 1, so every even bit of E is 0
    EXPECT_EQ(ReferenceEcc(chunk.data()), 0xAAAAAAu);
}

TEST(SkipDps, LastFourBlocksGoToTheHighestGoodBlocksCountedDown) {
    const BadBlocks bad{{}, {10, 63}, {60, 61, 62}, {5, 6, 7, 8, 9, 10, 11, 12}};
    kit::SchemeHarness h(SmallGeometry(), kDps);
    h.Build();
    h.Initialize();
    ASSERT_EQ(h.PowerUp(bad).readNotify, 0);
    EXPECT_EQ(h.Scheme().NumBlocksProgGet(), 56u);
    EXPECT_EQ(h.Scheme().NumBlocksReadGet(), 52u);
    const auto map = h.Translations();
    const std::vector<u32> dpsBlocks[MAX_SOCKET_NUM] = {
        {60, 61, 62, 63}, {59, 60, 61, 62}, {57, 58, 59, 63}, {60, 61, 62, 63}};
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        EXPECT_EQ(std::vector<u32>(map[s].begin() + 52, map[s].end()), dpsBlocks[s]) << s;
        // The front blocks as the plain skip places them.
        u32 device = 0;
        for (u32 l = 0; l < 52; ++l, ++device) {
            while (std::find(bad[s].begin(), bad[s].end(), device) != bad[s].end()) ++device;
            ASSERT_EQ(map[s][l], device) << "socket " << s << " logical " << l;
        }
    }
}

TEST(SkipDps, PageZeroOfEachDpsBlockIsPatchedPerSocket) {
    const kit::SchemeGeometry g = SmallGeometry();
    // Entries 0-3 increase and entry 4 is smaller: only 0-3 are block numbers.
    const std::vector<u32> table{5, 20, 30, 40, 2, 100, 101, 102, 103, 104, 105, 106, 107, 108, 109,
                                 63};
    // Entries 0-14 all increase: entries 0-13 move, 14 never does.
    const std::vector<u32> rising{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 62};
    struct Case {
        std::vector<u32> bad;
        const std::vector<u32>* table;
        u32 block34, want34;
        std::vector<u32> want;
    };
    const Case cases[] = {
        // No bad blocks: only the ECC may change.
        {{}, &table, 15, 15, table},
        // 10 and 63 bad: a table entry of 20 becomes 21, the area end 63 becomes 62.
        {{10, 63}, &table, 15, 16, {5, 21, 31, 41, 2, 100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 62}},
        // 3, 4 and 5 bad (listed out of order): 5 is the 5th good block from 0, so it
        // becomes 8; 15 passes all three.
        {{5, 3, 4}, &table, 15, 18, {8, 23, 33, 43, 2, 100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 63}},
        {{3, 60, 62}, &rising, 2, 2,
         {0, 1, 2, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 14, 61}},
    };
    for (const Case& c : cases) {
        kit::SchemeHarness h(g, kDps);
        h.Build();
        h.Initialize();
        ASSERT_EQ(h.PowerUp(BadBlocks{{}, c.bad}).readNotify, 0);
        std::vector<u8> image = kit::PatternImage(g, 56);
        for (u32 b = 52; b < 56; ++b) {
            const std::vector<u8> dps = DpsPage(c.block34, 0x77, *c.table, b);
            std::copy(dps.begin(), dps.end(), image.begin() + b * 4 * kPageBytes);
        }
        ImagePageInfo window = h.WindowOver(image);
        const std::vector<u8> before = image;
        for (u32 b = 52; b < 56; ++b) {
            const kit::PageData page = h.Page(b, 0, window);
            ASSERT_EQ(page.mode, BadBlockMgr::DATA_MODE_PER_SOCKET);
            const std::vector<u8> dps = DpsPage(c.block34, 0x77, *c.table, b);
            EXPECT_EQ(*page.data[0], Expected(dps, c.block34, 0, *c.table)) << b;
            EXPECT_EQ(*page.data[1], Expected(dps, c.want34, static_cast<u32>(c.bad.size()), c.want))
                << b;
            // Pages behind page 0 and the read-back page are the image's own.
            for (u32 p = 1; p < 4; ++p) {
                const kit::PageData rest = h.Page(b, p, window);
                EXPECT_EQ(rest.mode, BadBlockMgr::DATA_MODE_SHARED);
                EXPECT_TRUE(std::equal(rest.data[1]->begin(), rest.data[1]->end(),
                                       image.begin() + (b * 4 + p) * kPageBytes));
            }
            u8* read = nullptr;
            h.Scheme().PageDataGetRead(b, 0, read, window);
            EXPECT_EQ(read, image.data() + b * 4 * kPageBytes);
        }
        EXPECT_EQ(image, before) << "the host's image must not change";
        EXPECT_EQ(h.Page(51, 0, window).mode, BadBlockMgr::DATA_MODE_SHARED);
    }
}

TEST(SkipDps, MarkCodeListAndConfigurationErrors) {
    {
        kit::SchemeHarness h(kit::kThisDevice, kDps);
        h.Build();
        h.Initialize();
        ASSERT_EQ(h.Scheme().HasSpecialBBmark(), 1);
        const u16* list = h.Scheme().GetSpecialBBmark();
        for (u32 i = 0; i < 56; ++i)
            EXPECT_EQ(list[i], i == 0 || i == 53 ? 3 : i == 54 ? 15 : 0) << i;
    }
    {
        // The host gives no memory for the list (the first allocation after the base's
        // own): no list is used.
        kit::SchemeHarness h(kit::kThisDevice, kDps);
        h.Build();
        h.Host().FailMallocAfter(0);
        h.Initialize();
        EXPECT_EQ(h.Scheme().HasSpecialBBmark(), 0);
    }
    struct Case {
        kit::SchemeGeometry g;
        u32 mallocSkip;  // ~0u: no allocation fails
        const char* text;
    };
    kit::SchemeGeometry smallPage = kit::kThisDevice;
    smallPage.MainWords = 512;
    smallPage.SpareWords = 16;
    const Case cases[] = {
        {kit::kBus16Device, ~0u, "device data width specified niether 16 nor 8!?"},
        {smallPage, ~0u, "DPS patching needs pages of 2112 bytes or more"},
        {kit::kThisDevice, 2, "Allocation of DPS Failed."},
    };
    for (const Case& c : cases) {
        kit::SchemeHarness h(c.g, kDps);
        h.Build();
        if (c.mallocSkip != ~0u) h.Host().FailMallocAfter(c.mallocSkip);
        const auto err = kit::CatchHostError([&] { h.Initialize(); });
        ASSERT_TRUE(err.has_value()) << c.text;
        EXPECT_EQ(err->code, 553u);
        EXPECT_EQ(err->text, c.text);
        EXPECT_EQ(err->file, "BBMgr_Skip_DPS.cpp");
    }
}

// A program job on the small device (DPS blocks 8 to 11): the socket with bad blocks 3
// and 31 gets the DPS blocks on 27 to 30, patched; verify passes on every socket.
TEST(SkipDpsJob, ProgramsPatchedDpsPagesOnTheTopBlocksAndVerifies) {
    using skipmore::kJobPages;
    // The scheme's mark list asks for both marks: the low bytes of spare words 0 and 53.
    skipmore::SmallJob job(kDps, {"", "badblocks=3,31", "", ""}, {0, 53});
    ASSERT_TRUE(job.rig->InitAndPowerUp());
    std::vector<u8> image = job.Image("DPS job image", {53});
    const std::vector<u32> table{1, 2, 4, 8, 16, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 31};
    for (u32 b = 8; b < 12; ++b) {
        std::vector<u8> dps = DpsPage(2, 9, table, b);
        skipmore::SmallJob::EraseMarks(dps.data(), {53});
        std::copy(dps.begin(), dps.end(), image.begin() + b * kJobPages * kPageBytes);
    }
    job.ProgramAndVerify(image);

    for (u32 b = 8; b < 12; ++b) {
        const std::vector<u8> dps = skipmore::SmallJob::ImagePage(image, b * kJobPages);
        EXPECT_EQ(job.Page(0, 20 + b, 0), Expected(dps, 2, 0, table)) << b;
        EXPECT_EQ(job.Page(1, 19 + b, 0),
                  Expected(dps, 2, 2, {1, 2, 5, 9, 17, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 30}))
            << b;
        EXPECT_EQ(job.Page(1, 19 + b, 1), skipmore::SmallJob::ImagePage(image, b * kJobPages + 1));
    }
    job.ExpectNoMisuse();
}

}  // namespace
