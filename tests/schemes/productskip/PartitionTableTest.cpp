// "Skip in Partitions with Table": the table partition mapped in pairs of good blocks,
// the free blocks at the device end taking the pairs left over, and the table pages of
// the partition's first eight blocks rewritten per socket with block numbers, counts
// and the sector BCH code of data and first three spare bytes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ByteOrder.h"
#include "kit/SchemeHarness.h"
#include "kit/TestSupport.h"
#include "schemes/productskip/ProductSkipJob.h"

namespace {

constexpr u32 kSpwt = 0xB7;
// The device the layout is made for: 4096 blocks of 128 pages of 4096 + 224 bytes.
constexpr kit::SchemeGeometry kLarge{4096, 4096, 128, 200, 4096, 224, 8};
constexpr u32 kT = 64;
constexpr u32 kFreeFrom = 4096 - 208;
constexpr u32 kPageBytes = 4096 + 224;

bool Bad(const std::vector<u32>& bad, u32 b) {
    return pstest::IsBad(bad, b);
}

// The pair mapping as the layout defines it: logical T + 2i, T + 2i + 1 to the i-th
// pair m, m + 1 from T (m stepping by 2) with neither bad; then logical D - F + 2j to
// the pairs after those while they lie on the device.
std::vector<u32> ReferenceMap(const std::vector<u32>& bad, u32* extras) {
    std::vector<u32> map(4096, pstest::kNone);
    u32 m = kT;
    auto nextPair = [&]() -> u32 {
        while (m + 1 < 4096 && (Bad(bad, m) || Bad(bad, m + 1))) m += 2;
        const u32 found = m + 1 < 4096 ? m : pstest::kNone;
        m += 2;
        return found;
    };
    for (u32 l = kT; l < kT + 3776; l += 2) {
        const u32 p = nextPair();
        if (p == pstest::kNone) break;
        map[l] = p;
        map[l + 1] = p + 1;
    }
    *extras = 0;
    if (map[kT + 3775] == pstest::kNone) return map;
    for (u32 l = kFreeFrom; l < 4096; l += 2) {
        const u32 p = nextPair();
        if (p == pstest::kNone) break;
        map[l] = p;
        map[l + 1] = p + 1;
        ++*extras;
    }
    return map;
}

void Put(std::vector<u8>& page, u32 at, u32 value) {
    page[at] = static_cast<u8>(value);
    page[at + 1] = static_cast<u8>(value >> 8);
    page[at + 2] = page[at + 3] = 0;
}

void Code(std::vector<u8>& page, u32 k) {
    std::vector<u8> msg(page.begin() + 512 * k, page.begin() + 512 * k + 512);
    msg.insert(msg.end(), page.begin() + 4096 + 16 * k, page.begin() + 4096 + 16 * k + 3);
    const auto c = pstest::RefBch8(msg.data(), msg.size());
    std::copy(c.begin(), c.end(), page.begin() + 4096 + 16 * k + 3);
}

// A table page of a socket, from the image's page.
std::vector<u8> ExpectedTablePage(std::vector<u8> page, u32 block, u32 p,
                                  const std::vector<u32>& bad) {
    u32 extras = 0;
    const std::vector<u32> map = ReferenceMap(bad, &extras);
    if (p % 2 == 1) {
        Code(page, 0);
        return page;
    }
    u32 badPairs = 0;
    for (u32 b = kT; b < 4096; b += 2) badPairs += Bad(bad, b) || Bad(bad, b + 1);
    for (u32 m = 0; m < 24; ++m) Put(page, 12 + 4 * m, map[64 + 2 * m] & 0xFFFF);
    for (u32 m = 0; m < 8; ++m)
        Put(page, 1208 + 4 * m,
            map[112 + 2 * m + 16 * (p / 2) + 8 * 128 * ((block - kT) / 2)] & 0xFFFF);
    Put(page, 1804, map[block & ~1u]);
    Put(page, 3284, 4096 - kT - 2 * badPairs);
    Put(page, 3288, 2 * badPairs);
    if (block >= kT + 6 && p / 2 == 43) {
        Put(page, 2256, extras);
        for (u32 j = 0; j < extras; ++j) Put(page, 2260 + 4 * j, map[kFreeFrom + 2 * j]);
        for (u32 k = 0; k < 8; ++k) Code(page, k);
    } else {
        for (u32 k : {0u, 2u, 3u, 6u}) Code(page, k);
    }
    return page;
}

TEST(PartitionTableScheme, PairsTablePagesAndExtraPairs) {
    kit::SchemeHarness h(kLarge, kSpwt);
    h.Build();
    h.Initialize();
    EXPECT_EQ(h.Host().EventLog().back(),
              "Partition 1 nStart Block = 0x40, Length = 0xec0, Free Block Num = 0xD0, Data Start "
              "block = 0x70\n");
    for (u32 b : {0u, 63u}) EXPECT_FALSE(h.Host().BlockEnableGet(1, b));
    EXPECT_TRUE(h.Host().BlockEnableGet(1, 64));
    // 129 bad pairs: the partition's last pair would need block 4096.
    std::vector<u32> shortOf;
    for (u32 b = 200; b < 200 + 2 * 129; b += 2) shortOf.push_back(b);
    const kit::BadBlocks bad{{}, {kT + 1}, {70, 120, 121, 1000, 3850, 4095}, shortOf};
    ASSERT_EQ(h.PowerUp(bad).readNotify, 0);
    EXPECT_EQ(h.Host().FailedSockets(), 1u << 3);
    EXPECT_EQ(h.Host().EventLog().back(), "Not enough blocks in partition 1 on DUT1 \n");
    EXPECT_EQ(h.Scheme().NumBlocksProgGet(), kFreeFrom);

    const auto map = h.Translations();
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        u32 extras = 0;
        const std::vector<u32> want = ReferenceMap(bad[s], &extras);
        for (u32 l = 0; l < kFreeFrom; ++l)
            ASSERT_EQ(map[s][l], want[l]) << "socket " << s << " logical " << l;
    }
    // The whole pair moves: logical T and T + 1 to T + 2 and T + 3.
    EXPECT_EQ(map[1][kT], kT + 2);
    EXPECT_EQ(map[1][kT + 1], kT + 3);

    std::vector<u8> image = pstest::StampedImage(kT + 8, kPageBytes, 4096, 128);
    ImagePageInfo window = h.WindowOver(image);
    for (u32 block : {kT, kT + 3, kT + 6, kT + 7})
        for (u32 p : {0u, 1u, 2u, 86u, 87u}) {
            const kit::PageData page = h.Page(block, p, window);
            ASSERT_EQ(page.mode, BadBlockMgr::DATA_MODE_PER_SOCKET);
            for (u32 s = 0; s < 3; ++s)
                ASSERT_EQ(*page.data[s],
                          ExpectedTablePage(pstest::ImagePage(image, block, p, kPageBytes, 128),
                                            block, p, bad[s]))
                    << "block " << block << " page " << p << " socket " << s;
        }
    // Pages of the last pair from page 88 on are the image's, shared.
    const kit::PageData late = h.Page(kT + 6, 88, window);
    EXPECT_EQ(late.mode, BadBlockMgr::DATA_MODE_SHARED);
    EXPECT_EQ(*late.data[0], pstest::ImagePage(image, kT + 6, 88, kPageBytes, 128));
    // Worked: socket 0 has 104 extra pairs, the first at block 3840.
    const std::vector<u8> extra = *h.Page(kT + 6, 86, window).data[0];
    EXPECT_EQ(std::vector<u8>(extra.begin() + 2256, extra.begin() + 2264),
              (std::vector<u8>{104, 0, 0, 0, 0x00, 0x0F, 0, 0}));
    // A read compares with the image's own page.
    u8* read = nullptr;
    h.Scheme().PageDataGetRead(kT, 0, read, window);
    EXPECT_EQ(std::vector<u8>(read, read + kPageBytes),
              pstest::ImagePage(image, kT, 0, kPageBytes, 128));
}

TEST(PartitionTableScheme, RefusesPagesThatCannotHoldTheTable) {
    struct Case {
        kit::SchemeGeometry g;
        const char* text;
    };
    const Case cases[] = {
        {kit::kThisDevice, "Not supported NAND GEOMETRY: the table pages need 4096-byte pages"},
        {{2048, 2048, 128, 100, 4096, 224, 8}, "SPWT partition settings exceed the device size."},
    };
    for (const Case& c : cases) {
        kit::SchemeHarness h(c.g, kSpwt);
        h.Build();
        const auto err = kit::CatchHostError([&] { h.Initialize(); });
        ASSERT_TRUE(err.has_value());
        EXPECT_EQ(err->code, 553u);
        EXPECT_EQ(err->text, c.text);
    }
}

}  // namespace
