// "Skip_MX31": the data area skipped from block 0, the boot table of the image's
// fourth block from the end in the four topmost good blocks of every socket, with that
// socket's physical blocks, bad-block count and the controller's Hamming ECC of the
// first three pages.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ByteOrder.h"
#include "kit/ImxNfcReference.h"
#include "kit/SchemeHarness.h"
#include "kit/TestSupport.h"
#include "schemes/productskip/ProductSkipJob.h"

namespace {

using pstest::Bad;

constexpr u32 kMx31 = 0x86;
constexpr u32 kChunk = 528;

// Offset in the table pages of table offset t (data bytes of 512-byte chunks).
u32 At(u32 t) {
    return t < 513 ? t : t + 16;
}

struct Entry {
    u32 kind;
    u32 block;
};

// Writes the magic and the 16 entries into the image's table block.
void PutTable(std::vector<u8>& image, u32 tableBlock, u32 pageBytes,
              const std::vector<Entry>& entries, u32 pages = pstest::kPages) {
    u8* t = &image[u64{tableBlock} * pages * pageBytes];
    const u8 magic[] = {0xB1, 0xB1, 0x0D, 0x40};
    std::memcpy(t, magic, 4);
    for (u32 i = 0; i < 16; ++i) {
        const Entry e = i < entries.size() ? entries[i] : Entry{255, 0x1234};
        bo::PutLE32(t + At(96 + 48 * i + 4), e.kind);
        bo::PutLE32(t + At(96 + 48 * i + 8), e.block);
    }
}

// The eight table pages a socket must receive, from the image's pages: its block of
// logical D - M - 4 at 52, its bad-block count at 68, its block of every used entry's
// logical block (entries beyond the device keep theirs), then the ECC of the chunks of
// pages 0-2.
std::vector<u8> ExpectedTable(const std::vector<u8>& image, u32 devBlocks, u32 maxBad,
                              u32 pageBytes, u32 chunksPerPage, const std::vector<u32>& bad,
                              const std::vector<Entry>& entries, u32 pages = pstest::kPages) {
    const u64 at = u64{devBlocks - 4} * pages * pageBytes;
    std::vector<u8> t(image.begin() + static_cast<std::ptrdiff_t>(at),
                      image.begin() + static_cast<std::ptrdiff_t>(at + 8 * pageBytes));
    const auto physical = [&](u32 logical) {
        if (logical < devBlocks - maxBad) return pstest::NthGood(bad, logical);
        u32 b = devBlocks;  // the table blocks: counted down from the top
        for (u32 k = devBlocks - 1;; --k) {
            while (pstest::IsBad(bad, --b)) {
            }
            if (k == logical) return b;
        }
    };
    bo::PutLE32(&t[At(52)], physical(devBlocks - maxBad - 4));
    bo::PutLE32(&t[At(68)], static_cast<u32>(bad.size()));
    for (u32 i = 0; i < entries.size(); ++i)
        if (entries[i].kind != 255 && entries[i].block < devBlocks)
            bo::PutLE32(&t[At(96 + 48 * i + 8)], physical(entries[i].block));
    for (u32 c = 0; c < 3 * chunksPerPage; ++c) {
        u8* chunk = &t[kChunk * c];
        const u32 e = imxref::Reference512(chunk);
        const u32 s = imxref::Reference3(chunk + 512);
        chunk[518] = static_cast<u8>(e);
        chunk[519] = static_cast<u8>(e >> 8);
        chunk[520] = static_cast<u8>(e >> 16);
        chunk[521] = static_cast<u8>(s);
        chunk[522] = static_cast<u8>(s >> 8);
    }
    return t;
}

const std::vector<Entry> kEntries{{1, 5}, {255, 7}, {2, 62}, {3, 500}, {4, 39}};

// A 64-block device: data blocks 0 to 39 selected and skipped, 40 to 59 deselected,
// the table in the topmost good blocks; bad blocks inside the data, the deselected
// range and the table blocks.
TEST(Mx31Job, EverySocketGetsItsOwnTableInItsTopmostGoodBlocks) {
    const Bad bad{std::vector<u32>{}, {3, 62}, {10, 11, 61, 63}, {5, 45, 60}};
    pstest::DeviceJob job(64, kMx31, bad);
    std::vector<u8> image = pstest::StampedImage(64);
    PutTable(image, 60, pstest::kPageBytes, kEntries);
    ASSERT_TRUE(job.PowerUp(image));
    const auto [program, verify] = job.ProgramAndVerify(image);
    ASSERT_EQ(program, ALG_OK);
    ASSERT_EQ(verify, ALG_OK);
    EXPECT_TRUE(job.rig->Host().SocketFailures().empty());

    const std::vector<std::vector<u32>> tableBlocks{
        {63, 62, 61, 60}, {63, 61, 60, 59}, {62, 60, 59, 58}, {63, 62, 61, 59}};
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        SCOPED_TRACE("socket " + std::to_string(s));
        const std::vector<u8> table =
            ExpectedTable(image, 64, 20, pstest::kPageBytes, 4, bad[s], kEntries);
        for (u32 j = 0; j < 4; ++j) {
            const u32 device = tableBlocks[s][j];
            for (u32 p = 0; p < 8; ++p)
                ASSERT_EQ(job.Page(s, device, p),
                          std::vector<u8>(table.begin() + p * pstest::kPageBytes,
                                          table.begin() + (p + 1) * pstest::kPageBytes))
                    << "table block " << j << " page " << p;
            EXPECT_EQ(job.Page(s, device, 8), pstest::ImagePage(image, 63 - j, 8));
        }
        for (u32 logical : {0u, 4u, 12u, 39u})
            EXPECT_EQ(job.Page(s, pstest::NthGood(bad[s], logical), 3),
                      pstest::ImagePage(image, logical, 3))
                << "logical " << logical;
    }
    // Worked: socket 2 holds logical 40 (at 52) in block 42 and has four bad blocks.
    const std::vector<u8> page0 = job.Page(2, 62, 0);
    EXPECT_EQ(std::vector<u8>(page0.begin() + 52, page0.begin() + 56),
              (std::vector<u8>{42, 0, 0, 0}));
    EXPECT_EQ(std::vector<u8>(page0.begin() + 68, page0.begin() + 72),
              (std::vector<u8>{4, 0, 0, 0}));
    // Entry 2 names logical 62: block 60 there; the unused entry 1 keeps its 7.
    EXPECT_EQ(bo::GetLE32(&page0[96 + 96 + 8]), 60u);
    EXPECT_EQ(bo::GetLE32(&page0[96 + 48 + 8]), 7u);
    // The deselected range is not programmed.
    EXPECT_TRUE(job.Erased(0, 45, 0));
    EXPECT_EQ(job.rig->LogLines("Boot table entry 3 names block 500").size(), 1u);
    job.ExpectNoMisuse();
}

// Pages of eight chunks: the fields keep their chunk offsets and the ECC covers the 24
// chunks of pages 0-2.
TEST(Mx31Scheme, LargePagesKeepTheChunkLayout) {
    const kit::SchemeGeometry g{128, 128, 16, 20, 4096, 128, 8};
    const u32 pageBytes = g.PageBytes();
    kit::SchemeHarness h(g, kMx31);
    std::vector<u8> image = pstest::StampedImage(128, pageBytes, 4096, 16);
    PutTable(image, 124, pageBytes, kEntries, 16);
    h.Host().SetImage(image);
    h.Build();
    h.Initialize();
    const kit::BadBlocks bad{{}, {127, 7}, {}, {100}};
    ASSERT_EQ(h.PowerUp(bad).readNotify, 0);
    ImagePageInfo window = h.WindowOver(image);
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        const std::vector<u8> want =
            ExpectedTable(image, 128, 20, pageBytes, 8, bad[s], kEntries, 16);
        for (u32 p : {0u, 2u, 7u}) {
            const kit::PageData page = h.Page(127, p, window);
            ASSERT_EQ(page.mode, BadBlockMgr::DATA_MODE_PER_SOCKET);
            EXPECT_EQ(*page.data[s], std::vector<u8>(want.begin() + p * pageBytes,
                                                     want.begin() + (p + 1) * pageBytes))
                << "socket " << s << " page " << p;
        }
    }
    const auto map = h.Translations();
    EXPECT_EQ(map[1][127], 126u);
    EXPECT_EQ(map[1][124], 123u);
    EXPECT_EQ(map[1][110], pstest::kNone);  // between the data and the table
    EXPECT_EQ(map[3][103], 104u);
}

TEST(Mx31Scheme, RefusalsNameTheirProblem) {
    struct Case {
        const char* what;
        kit::SchemeGeometry g;
        u32 workSpace;
        bool badMagic;
        bool markOffset;
        u32 code;
        const char* text;
    };
    const kit::SchemeGeometry tiny{24, 24, 64, 20, 2048, 64, 8};
    const kit::SchemeGeometry oddSpare{64, 64, 64, 20, 2048, 128, 8};
    const kit::SchemeGeometry small{64, 64, 64, 20, 2048, 64, 8};
    const Case cases[] = {
        {"magic", small, 0x40000, true, false, 40, ""},
        {"work space", small, 5 * 16896 - 1, false, false, 545,
         "Work Space not large enough, check Database !!!"},
        {"work space fits", small, 5 * 16896, false, false, 0, ""},
        {"table blocks", tiny, 0x40000, false, false, 553,
         "Device too small for the boot table blocks: check BB: max allowed"},
        {"chunks", oddSpare, 0x40000, false, false, 553,
         "Not supported NAND GEOMETRY: pages of 512 + 16 byte chunks required"},
        {"mark offset", kit::kBus16Device, 0x40000, false, true, 553,
         "Invalid setting for \"BB Marker Offset\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sim::host::HostConfig config;
        config.workSpaceBytes = c.workSpace;
        kit::SchemeHarness h(c.g, kMx31, config);
        std::vector<u8> image =
            pstest::StampedImage(c.g.DevBlocks, c.g.PageBytes(), c.g.MainWords * c.g.BusWidth / 8);
        if (!c.badMagic && c.g.DevBlocks >= 4)
            PutTable(image, c.g.DevBlocks - 4, c.g.PageBytes(), {});
        h.Host().SetImage(image);
        if (c.markOffset) h.Host().SetOption("Bad Block Marker Offset", 1);
        const auto err = kit::CatchHostError([&] {
            h.Build();
            h.Initialize();
        });
        if (c.code == 0) {
            EXPECT_FALSE(err.has_value());
            continue;
        }
        ASSERT_TRUE(err.has_value());
        EXPECT_EQ(err->code, c.code);
        EXPECT_EQ(err->text, c.text);
    }
    // The moved mark on 2048-byte pages.
    kit::SchemeHarness h(kit::kThisDevice, kMx31);
    h.Host().SetOption("Bad Block Marker Offset", 1);
    h.Build();
    EXPECT_EQ(h.Scheme().GetBadBlockMarkOffset(), 48u);
}

}  // namespace
