// "ADI With HiFFS System" and "MTK_MTD_MP" (0xD6): HiFFS map sectors describing every
// reserved block, boot blocks that skip bad blocks, replacements from the top of the
// device, as programming jobs on this device with the map pages and their spare codes
// worked out here from the definitions; the layout limits through the scheme harness.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "kit/DevicePages.h"
#include "kit/SchemeHarness.h"
#include "kit/TestSupport.h"
#include "schemes/rba/RangeJob.h"
#include "schemes/rba/RbaReference.h"

namespace {

using kit::BadBlocks;
using rbaref::kMain;
using rbaref::kPageBytes;
using rbaref::kPages;
using rbatest::RangeJob;

constexpr u32 kAdi = 0xA3, kVx = 0xD6;
constexpr u32 kFree = 0xFFFFFF, kBad = 0xFFFFF9, kMapBlock = 0xFFFFFC;

using kit::ExpectDevice;

// ---- ADI With HiFFS System ----

// A map page: the sector, the rest 0xFF; spare bytes 8-10 the sector's 512-byte code,
// bytes 11, 12 and 14 the same code over spare bytes 0-10 (the rest of 512 taken as 0).
std::vector<u8> AdiMapPage(u32 sequence, const std::vector<u32>& entries) {
    std::vector<u8> page(kPageBytes, 0xFF);
    const std::vector<u8> sector = rbaref::HiffsSector(sequence, 0, entries);
    std::copy(sector.begin(), sector.end(), page.begin());
    u8* spare = &page[kMain];
    const auto code = rbaref::Hamming512Le(sector.data());
    std::copy(code.begin(), code.end(), spare + 8);
    std::vector<u8> block(512, 0);
    std::copy(spare, spare + 11, block.begin());
    const auto spareCode = rbaref::Hamming512Le(block.data());
    spare[11] = spareCode[0];
    spare[12] = spareCode[1];
    spare[14] = spareCode[2];
    return page;
}

// Boot code of 3 blocks, two map blocks: 22 reserved blocks from 1002, data up to 1001,
// the map blocks logical 1002 and 1003. Socket 3 has more bad boot blocks than the
// five the boot area can pad.
TEST(AdiHiffsJob, BootBlocksSkipMapBlocksMoveAndDataBlocksAreReplaced) {
    const std::array<std::vector<u32>, MAX_SOCKET_NUM> bad{
        std::vector<u32>{}, {2, 500, 1002}, {9, 10, 1010, 1023}, {1, 2, 3, 4, 5, 6}};
    RangeJob job(kAdi, 1024, bad, {{0, 12}, {1002, 2}},
                 {{"HiFFS Version", 0}, {"BootCode SizeBlock", 3}});
    ASSERT_TRUE(job.rig->InitAndPowerUp());
    EXPECT_TRUE(rbaref::LogHas(job.rig->Host().EventLog(),
                               "There are too many bad blocks in boot partition on the device "
                               "need:6 blocks of padding on DUT1 \n"));
    job.Run();

    struct Expect {
        std::vector<u32> boot;        // device blocks of logical 0-2
        std::map<u32, u32> replaced;  // data block -> device block
        u32 maps[2];
        std::map<u32, u32> codes;  // reserved index -> code other than free
    };
    const Expect expect[3] = {
        {{0, 1, 2}, {}, {1002, 1003}, {{0, kMapBlock}, {1, kMapBlock}}},
        {{0, 1, 3},
         {{500, 1023}},
         {1003, 1004},
         {{0, kBad}, {1, kMapBlock}, {2, kMapBlock}, {21, 500}}},
        {{0, 1, 2},
         {{9, 1022}, {10, 1021}},
         {1002, 1003},
         {{0, kMapBlock}, {1, kMapBlock}, {8, kBad}, {21, kBad}, {20, 9}, {19, 10}}},
    };
    for (u32 s = 0; s < 3; ++s) {
        const Expect& e = expect[s];
        std::vector<u32> entries(22, kFree);
        for (auto [i, code] : e.codes) entries[i] = code;
        std::map<u32, u32> holder;
        for (u32 l = 0; l < 3; ++l) holder[e.boot[l]] = l;
        for (u32 l = 8; l < 12; ++l) holder[e.replaced.count(l) ? e.replaced.at(l) : l] = l;
        holder[e.maps[0]] = 1002;
        holder[e.maps[1]] = 1003;
        ExpectDevice(job, s, holder, [&](u32 logical, u32 page) -> std::vector<u8> {
            if (logical < 1002) return {};
            if (page != 0) return std::vector<u8>(kPageBytes, 0xFF);
            return AdiMapPage(logical - 1002, entries);
        });
    }
}

// Entry i of the boot map is the i-th good block for all eight boot blocks, so a boot
// code of eight blocks has a block for logical block 7; a boot code beyond the boot
// area is refused.
TEST(AdiHiffsScheme, TheBootMapCoversEveryBootBlock) {
    struct Case {
        u32 bootCode;
        std::vector<u32> bad;
        std::vector<u32> boot;
    };
    const Case cases[] = {{8, {20}, {0, 1, 2, 3, 4, 5, 6, 7}}, {7, {3}, {0, 1, 2, 4, 5, 6, 7}}};
    for (const Case& c : cases) {
        kit::SchemeHarness h(kit::kThisDevice, kAdi);
        h.Host().SetOption("HiFFS Version", 2);
        h.Host().SetOption("BootCode SizeBlock", c.bootCode);
        h.Build();
        h.Initialize();
        ASSERT_EQ(h.PowerUp(BadBlocks{c.bad}).readNotify, 0);
        EXPECT_TRUE(h.Host().SocketFailures().empty());
        for (u32 l = 0; l < c.boot.size(); ++l) {
            u32 device[MAX_SOCKET_NUM];
            h.Scheme().BlockNumTranslate(l, device);
            EXPECT_EQ(device[0], c.boot[l]) << "boot code " << c.bootCode << " logical " << l;
        }
        // The logical block after the last map block is a data block again.
        u32 device[MAX_SOCKET_NUM];
        h.Scheme().BlockNumTranslate(1004, device);
        EXPECT_EQ(device[0], 1004u);
    }
    kit::SchemeHarness h(kit::kThisDevice, kAdi);
    h.Host().SetOption("HiFFS Version", 2);
    h.Host().SetOption("BootCode SizeBlock", 9);
    h.Build();
    const auto e = kit::CatchHostError([&] { h.Initialize(); });
    ASSERT_TRUE(e.has_value());
    EXPECT_EQ(e->code, 553u);
}

// On a 16-bit bus the finished map page is byte-swapped in 16-bit units unless the
// host swaps the bytes itself (host flag 8).
TEST(AdiHiffsScheme, SixteenBitMapPagesAreSwappedUnlessTheHostSwaps) {
    for (int hostSwaps : {0, 1}) {
        kit::SchemeHarness h(kit::kBus16Device, kAdi);
        h.Host().SetOption("HiFFS Version", 2);
        h.Host().SetOption("BootCode SizeBlock", 2);
        h.Host().SetHwFlag(8, hostSwaps);
        h.Build();
        h.Initialize();
        ASSERT_EQ(h.PowerUp(BadBlocks{}).readNotify, 0);
        std::vector<u8> image = kit::PatternImage(kit::kBus16Device, 1);
        ImagePageInfo window = h.WindowOver(image);
        std::vector<u32> entries(22, kFree);
        entries[0] = entries[1] = kMapBlock;
        std::vector<u8> want = AdiMapPage(1, entries);
        if (!hostSwaps)
            for (u32 i = 0; i < want.size(); i += 2) std::swap(want[i], want[i + 1]);
        EXPECT_EQ(*h.Page(1003, 0, window).data[0], want) << "host swaps " << hostSwaps;
    }
}

// ---- MTK_MTD_MP (VX HiFFS) ----

// Page 0 of a map copy: the sector, everything else 0xFF.
std::vector<u8> VxMapPage(u32 sequence, const std::vector<u32>& entries) {
    std::vector<u8> page(kPageBytes, 0xFF);
    const std::vector<u8> sector = rbaref::HiffsSector(sequence, 0, entries);
    std::copy(sector.begin(), sector.end(), page.begin());
    return page;
}

// M = 20: the map copies at logical 1003 (A) and 1002 (B), the reserved area 1002-1023,
// 22 entries; map copies from block 1002 up past bad blocks, replacements from 1023
// down, bad reserved blocks their own.
TEST(VxHiffsJob, TwoMapCopiesAndReplacementsFromTheTop) {
    const std::array<std::vector<u32>, MAX_SOCKET_NUM> bad{
        std::vector<u32>{}, {5, 1002}, {6, 7, 1023}, {8, 1010}};
    RangeJob job(kVx, 1024, bad, {{0, 12}, {1002, 2}});
    ASSERT_TRUE(job.rig->InitAndPowerUp());
    job.Run();
    struct Expect {
        u32 copyA, copyB;
        std::map<u32, u32> replaced;  // data block -> device block
        std::map<u32, u32> entries;   // index -> entry other than 0x00FFFFFF
    };
    const Expect expect[MAX_SOCKET_NUM] = {
        {1003, 1002, {}, {{0, 0xFFFFFC}, {1, 0xFFFFFC}}},
        {1004, 1003, {{5, 1023}}, {{0, 0xFFFFF9}, {1, 0xFFFFFC}, {2, 0xFFFFFC}, {21, 5}}},
        {1003,
         1002,
         {{6, 1022}, {7, 1021}},
         {{0, 0xFFFFFC}, {1, 0xFFFFFC}, {21, 0xFFFFF9}, {20, 6}, {19, 7}}},
        {1003, 1002, {{8, 1023}}, {{0, 0xFFFFFC}, {1, 0xFFFFFC}, {8, 0xFFFFF9}, {21, 8}}},
    };
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        const Expect& e = expect[s];
        std::vector<u32> entries(22, kFree);
        for (auto [i, v] : e.entries) entries[i] = v;
        std::map<u32, u32> holder;
        for (u32 l = 0; l < 12; ++l) holder[e.replaced.count(l) ? e.replaced.at(l) : l] = l;
        holder[e.copyA] = 1003;
        holder[e.copyB] = 1002;
        ExpectDevice(job, s, holder, [&](u32 logical, u32 page) -> std::vector<u8> {
            if (logical < 1002 || page != 0) return {};
            return VxMapPage(logical == 1002 ? 1 : 0, entries);
        });
    }
}

// The image blocks programmed end where they would reach the reserved area; an image
// that ends below it is programmed whole. More than 118 bad blocks would leave the
// sector no room for the reserved area's entries.
TEST(VxHiffsScheme, TheImageStopsAtTheReservedAreaAndTheSectorLimitsM) {
    struct Case {
        u32 dataBlocks, badMax, blocks;
    };
    const Case cases[] = {{1024, 20, 1004}, {900, 20, 900}, {1023, 20, 1003}, {1024, 118, 906}};
    for (const Case& c : cases) {
        kit::SchemeGeometry g{1024, c.dataBlocks, 64, c.badMax, 2048, 64, 8};
        kit::SchemeHarness h(g, kVx);
        h.Build();
        h.Initialize();
        EXPECT_EQ(h.Scheme().NumBlocksProgGet(), c.blocks) << c.dataBlocks << "/" << c.badMax;
    }
    kit::SchemeGeometry g{1024, 1024, 64, 119, 2048, 64, 8};
    kit::SchemeHarness h(g, kVx);
    h.Build();
    const auto e = kit::CatchHostError([&] { h.Initialize(); });
    ASSERT_TRUE(e.has_value());
    EXPECT_EQ(e->code, 553u);
    EXPECT_EQ(e->text, "Too many bad block allowed");
}

}  // namespace
