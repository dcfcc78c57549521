// "Samsung PocketMory Filesystem" (0x6F) as a programming job on four sockets: the
// areas' blocks, the replacements from area 6, the VFL context page with its BCH spare
// (a bit-serial division by the generator, written here), erased image pages left
// unprogrammed; the flag page on 128-page blocks, the refusals and failing sockets
// through the scheme harness.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "kit/SchemeHarness.h"
#include "kit/TestSupport.h"
#include "schemes/mtk/MtkReference.h"

namespace {

using mtkref::kBlockBytes;
using mtkref::kMain;
using mtkref::kPageBytes;
using mtkref::PutLE16;
using mtkref::PutLE32;

constexpr u32 kPocketMory = 0x6F;

struct Area {
    u32 start, end, length, option;
};
// Areas 1-7 on one bank of one plane: TOC 10-19 (4 blocks), area 3 pairs 20-31, area 4
// 40-50, area 5 60-67, the reserve (area 6) 68-99, area 7 from 100.
const Area kAreas[7] = {{1, 9, 5, 0},   {10, 19, 4, 0},  {20, 39, 10, 0},    {40, 59, 10, 0},
                        {60, 67, 4, 0}, {68, 99, 20, 0}, {100, 1023, 900, 0}};

std::vector<std::pair<std::string, u32>> Options(const Area (&areas)[7]) {
    std::vector<std::pair<std::string, u32>> o;
    for (u32 n = 0; n < 7; ++n) {
        const std::string p = "PocketMory " + std::to_string(n + 1) + " ";
        o.push_back({p + "Start", areas[n].start});
        o.push_back({p + "End", areas[n].end});
        o.push_back({p + "Length", areas[n].length});
        o.push_back({p + "Option", areas[n].option});
    }
    return o;
}

// The remainder of d(x) x^53 by g(x) = 0x3CF650C4FC8BFD, one bit at a time, most
// significant data bit first; 53 bits left-aligned in 7 bytes.
std::array<u8, 7> Parity53(const u8* data, std::size_t len) {
    const u64 g = 0x3CF650C4FC8BFDull;
    u64 r = 0;  // bits 52..0
    for (std::size_t i = 0; i < len; ++i)
        for (int b = 7; b >= 0; --b) {
            const u64 in = (data[i] >> b) & 1;
            const u64 top = (r >> 52) & 1;
            r = (r << 1) & ((u64{1} << 53) - 1);
            if (top ^ in) r ^= g & ((u64{1} << 53) - 1);
        }
    const u64 aligned = r << 3;  // 56 bits
    std::array<u8, 7> out{};
    for (int i = 0; i < 7; ++i) out[i] = static_cast<u8>(aligned >> (48 - 8 * i));
    return out;
}

// The spare of a generated page on a 2048-byte main area.
void PocketSpare(std::vector<u8>& page, u32 kind) {
    std::vector<u8> w(512, 0xFF);
    w[4] = kind == 0 ? 0xFF : 0x00;
    for (u32 i = 0; i < 4; ++i) {
        const auto p = Parity53(&page[512 * i], 512);
        std::copy(p.begin(), p.end(), &w[12 + 8 * i]);
        w[19 + 8 * i] = 0x00;
    }
    u8* spare = &page[kMain];
    const u8 prefix[4] = {0xFF, 0x00, 0xFF, 0xFF};
    std::copy(prefix, prefix + 4, spare);
    std::copy(w.begin(), w.begin() + 44, spare + 4);
    const auto p = Parity53(w.data(), 512);
    std::copy(p.begin(), p.end(), spare + 48);
    spare[55] = 0;
    std::copy(spare + 48, spare + 56, spare + 56);
}

TEST(PocketMoryParity, SeventhByteKeepsItsLowBitsClearAndOneBitGivesTheGenerator) {
    // A single 1 as the last data bit leaves x^53 mod g = g's low 53 bits.
    std::vector<u8> data(512, 0);
    data[511] = 0x01;
    const auto p = Parity53(data.data(), data.size());
    const u64 low = 0x3CF650C4FC8BFDull & ((u64{1} << 53) - 1);
    u64 got = 0;
    for (u8 b : p) got = (got << 8) | b;
    EXPECT_EQ(got >> 3, low);
    EXPECT_EQ(p[6] & 0x07, 0);
}

// The context of one socket from the definition: bad blocks of areas 4 and from area 7
// to the device end listed from entry 0, area 6's entries 0 / 0xFFFF behind them.
std::vector<u8> ContextPage(const std::vector<u32>& bad, u32 area5Pick) {
    auto isBad = [&](u32 b) { return std::find(bad.begin(), bad.end(), b) != bad.end(); };
    std::vector<u8> page(kPageBytes, 0xFF);
    std::fill(page.begin(), page.begin() + kMain, 0x00);
    PutLE32(&page[0], 0);
    for (u32 i = 0; i < 65; ++i) PutLE16(&page[4 + 2 * i], i < 10 ? 100 + i : 0xFFFF);
    PutLE16(&page[134], 0);
    PutLE32(&page[136], 0xFFFFFFFF);
    PutLE32(&page[140], (area5Pick + 3) % 4);
    u32 count = 0;
    for (u32 b = 68; b < 100; ++b) {
        PutLE16(&page[152 + 2 * (b - 68)], isBad(b) ? 0xFFFF : 0);
        count += isBad(b);
    }
    for (u32 k = 0; k < 800; ++k)
        if (k >= 32) PutLE16(&page[152 + 2 * k], 0);
    std::fill(page.begin() + 1752, page.begin() + 2008, 0xFF);
    u32 index = 0;
    for (u32 b : bad)
        if ((b >= 40 && b < 60) || b >= 100) {
            PutLE16(&page[152 + 2 * index++], b);
            page[1752 + b / 64] &= static_cast<u8>(~(0x80 >> ((b / 8) % 8)));
            ++count;
        }
    for (u32 f = 0; f < 4; ++f) {
        page[2008 + f] = isBad(60 + 2 * f) || isBad(61 + 2 * f);
        count += isBad(60 + 2 * f) + isBad(61 + 2 * f);
    }
    PutLE16(&page[144], count);
    PutLE16(&page[146], 0);
    PutLE16(&page[148], 0);
    PutLE16(&page[150], count);
    PocketSpare(page, 1);
    return page;
}

TEST(PocketMoryJob, AreasReplacementsAndTheContextPageOnFourSockets) {
    // Socket 1: an area-4 and an area-7 block bad; 2: an area-3 block and a reserve
    // block; 3: the TOC's first block, area 5's first block and one past area 7.
    const std::array<std::vector<u32>, MAX_SOCKET_NUM> bad{
        std::vector<u32>{}, {42, 500}, {23, 80}, {10, 60, 1010}};
    std::vector<u8> image = rbaref::StampedImage(110);
    // Areas 5 and 6 are erased in the image (their blocks take the context and the
    // replacements); an erased page is not programmed.
    std::fill(image.begin() + 60 * kBlockBytes, image.begin() + 100 * kBlockBytes, 0xFF);
    // Likewise the TOC area behind its first block, which moves onto them when bad.
    std::fill(image.begin() + 11 * kBlockBytes, image.begin() + 14 * kBlockBytes, 0xFF);
    std::fill_n(image.begin() + 45 * kBlockBytes + 3 * kPageBytes, kPageBytes, 0xFF);
    mtkref::MtkJob job(kPocketMory, bad, image, Options(kAreas));
    ASSERT_TRUE(job.rig->InitAndPowerUp());
    job.Run();
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        SCOPED_TRACE(s);
        // logical -> device for the blocks that move; the rest keep their place.
        std::map<u32, u32> moved;
        if (s == 1) moved = {{42, 68}, {500, 69}};
        if (s == 2)
            moved = {{22, 24}, {23, 25}, {24, 26}, {25, 27},
                     {26, 28}, {27, 29}, {28, 30}, {29, 31}};
        if (s == 3) moved = {{10, 11}, {60, 61}};  // flag 1 names block 60 + 1
        const sim::nand::NandChip& chip = job.rig->Chip(s);
        auto selected = [](u32 b) {
            const bool pad = (b >= 6 && b < 10) || (b >= 14 && b < 20) || (b >= 30 && b < 40) ||
                             (b >= 50 && b < 60) || (b >= 64 && b < 68);
            return !pad && (b < 11 || b >= 14) && (b < 61 || b >= 100);
        };
        for (u32 logical = 0; logical < 110; ++logical) {
            if (!selected(logical)) continue;
            const auto m = moved.find(logical);
            const u32 device = m == moved.end() ? logical : m->second;
            if (std::find(bad[s].begin(), bad[s].end(), device) != bad[s].end()) continue;
            for (u32 p = 0; p < 64; ++p) {
                SCOPED_TRACE("logical " + std::to_string(logical) + " page " + std::to_string(p));
                if ((logical == 45 && p == 3) || (logical == 60 && p != 0)) {
                    EXPECT_FALSE(chip.PageProgrammed(0, device, p));
                    continue;
                }
                std::vector<u8> want = job.ImagePage(logical, p);
                if (logical == 60 && p == 0) want = ContextPage(bad[s], s == 3 ? 1 : 0);
                ASSERT_EQ(rbaref::DevicePage(chip, device, p), want);
            }
        }
        EXPECT_EQ(chip.Stats().misuse.Total(), 0u) << chip.Stats().misuse.Describe();
    }
}

TEST(PocketMoryPages, TheFlagPageOfEachSocketOn128PageBlocks) {
    kit::SchemeHarness h(kit::SchemeGeometry{1024, 1024, 128, 20, 2048, 64, 8}, kPocketMory);
    for (auto& [name, value] : Options(kAreas)) h.Host().SetOption(name, value);
    h.Build();
    h.Initialize();
    h.PowerUp({{}, {62}, {}, {60, 63}});
    std::vector<u8> image(u64{2} * 128 * kPageBytes, 0x5A);
    ImagePageInfo w = h.WindowOver(image);
    const kit::PageData page = h.Page(0, 126, w);
    ASSERT_EQ(page.mode, BadBlockMgr::DATA_MODE_PER_SOCKET);
    const u8 flags[4][4] = {{0, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 0, 0}, {1, 1, 0, 0}};
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        std::vector<u8> want(kPageBytes, 0xFF);
        std::copy(flags[s], flags[s] + 4, want.begin());
        PocketSpare(want, 0);
        ASSERT_TRUE(page.data[s]);
        EXPECT_EQ(*page.data[s], want) << "socket " << s;
    }
}

TEST(PocketMoryOptions, AreasOutsideTheDeviceAreRefused) {
    struct Case {
        const char* what;
        u32 area, field;  // field 0 start, 1 end, 2 length
        u32 value;
        const char* text;
    };
    const Case cases[] = {
        {"end at the device's block count", 6, 1, 1024,
         "Partition End Address exceeds device size."},
        {"end beyond it", 2, 1, 4000, "Partition End Address exceeds device size."},
        {"start at the device's block count", 3, 0, 1024,
         "Partition Start Address exceeds device size."},
        {"start + length beyond it", 6, 2, 925, "Partition Length exceeds device size."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Area areas[7];
        std::copy(std::begin(kAreas), std::end(kAreas), areas);
        u32* field[] = {&areas[c.area].start, &areas[c.area].end, &areas[c.area].length};
        *field[c.field] = c.value;
        kit::SchemeHarness h(kit::kThisDevice, kPocketMory);
        for (auto& [name, value] : Options(areas)) h.Host().SetOption(name, value);
        h.Build();
        const auto err = kit::CatchHostError([&] { h.Initialize(); });
        ASSERT_TRUE(err);
        EXPECT_EQ(err->code, 553u);
        EXPECT_EQ(err->text, c.text);
    }
}

TEST(PocketMoryPowerUp, SocketsThatDoNotFitFailWithTheirLine) {
    struct Case {
        const char* what;
        kit::BadBlocks bad;
        std::string line;
    };
    std::vector<u32> toc = {10, 11, 12, 13, 14, 15, 16};  // 7 of 10 bad, 6 may be
    const Case cases[] = {
        {"the TOC area", {toc}, "Not enough blocks in TOC on DUT4 \n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kit::SchemeHarness h(kit::kThisDevice, kPocketMory);
        for (auto& [name, value] : Options(kAreas)) h.Host().SetOption(name, value);
        h.Build();
        h.Initialize();
        const kit::PowerUpResult up = h.PowerUp(c.bad);
        EXPECT_EQ(up.readNotify, 0);
        EXPECT_TRUE(rbaref::LogHas(h.Host().EventLog(), c.line));
        ASSERT_EQ(h.Host().SocketFailures().size(), 1u);
        EXPECT_EQ(h.Host().SocketFailures()[0].socketMask, 1u);
    }
}

}  // namespace
