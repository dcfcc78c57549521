// "MTK QJV/RA4/TB8 Style" (0xB2) and its V306 revision (0xB9) with FMD 5.x images, as
// programming jobs on four sockets: the code area skipped from block 0, the FOTA
// super-block, the file-system data blocks at their homes in the 256-block groups or
// on the group's reserved blocks, the remap table page with each socket's records;
// then the image's refusals, a socket running out of reserved blocks, a code area
// running into the file system, and records that start afresh at every power-up.
#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "kit/TestSupport.h"
#include "schemes/mtk/QjvReference.h"

namespace {

using namespace qjvref;

constexpr u32 kQjv = 0xB2;
constexpr u32 kV306 = 0xB9;
constexpr u32 kMaxBad = 20;

// Partitions 0 (0-2), 1 (3-4, the super-block), 2 (5-8, block table, 40 blocks of
// fixed extent), 3 (9-11). The file system's logical blocks from 100 (six data blocks,
// the remap table block 106), its two groups from device block 200 (homes 200-443 and
// 456-699, reserved blocks 444-455 and 700-711); the map table in image block 107.
constexpr u32 kFsStart = 100, kFsPhys = 200, kGroups = 2, kTableBlock = 106, kMapTable = 107;
const std::vector<Part> kParts = {{0, 3, 0, 0}, {3, 2, 0, 0}, {5, 4, 1, 40}, {9, 3, 0, 0}};
// Homes 200, 205, 443 (group 0's last), 456 (group 1's first), 512, 699.
const std::vector<u32> kValues = {0, 5, 243, 244, 300, 487};

Options Fmd5Options(u32 ecc) {
    return JobOptions({{"FMD Version", 0x500},
                       {"ECC Version", ecc},
                       {"Feature set", 0},
                       {"Map Table Offset", kMapTable * kBlockBytes},
                       {"FielSystem Start Block", kFsStart},
                       {"FielSystem Start Physical Block", kFsPhys},
                       {"FileSystem Physical number of Blocks", 256 * kGroups}},
                      kParts);
}

std::vector<u8> Fmd5Image(const std::vector<u32>& values = kValues) {
    std::vector<u8> image = rbaref::StampedImage(kMapTable + 1);
    PutMapTable(image, kMapTable, values);
    return image;
}

class QjvFmd5Job : public ::testing::TestWithParam<std::tuple<u32, u32>> {};

// Bad blocks in the code area (1, 5, 6, 30), in the super-block's first block (3), at
// homes of data blocks (200, 205, 456, 699), at a home no data block uses (300), at
// the remap table's first candidate (444) and in a reserve (711).
TEST_P(QjvFmd5Job, DataAtHomesOrReservedBlocksAndTheRemapTableOnEverySocket) {
    const auto [scheme, ecc] = GetParam();
    const std::array<std::vector<u32>, MAX_SOCKET_NUM> bad{
        std::vector<u32>{}, {1, 6, 205, 300}, {5, 444, 456, 711}, {3, 30, 200, 699}};
    mtkref::MtkJob job(scheme, bad, Fmd5Image(), Fmd5Options(ecc));
    ASSERT_TRUE(job.rig->InitAndPowerUp());
    job.Run();
    auto normalSpare = [&](std::vector<u8>& p) {
        if (ecc == 2)
            mtkref::ChunkSpare(p, false);
        else
            mtkref::NormalSpare(p);
    };
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        const Fmd5Remap remap = Fmd5Reference(bad[s], kFsPhys, kGroups);
        ASSERT_TRUE(remap.placed);
        std::map<u32, u32> m;
        for (u32 i = 0; i < 12; ++i) m[i] = mtkref::NthGood(bad[s], 0, i);
        for (u32 k = 0; k < kValues.size(); ++k)
            m[kFsStart + k] = remap.device.at(remap.Home(kFsPhys, kValues[k]));
        m[kTableBlock] = remap.table;
        std::map<u32, u32> holder;
        for (auto [logical, device] : m) holder[device] = logical;
        mtkref::ExpectDevice(job, s, holder, [&](u32 logical, u32 page) {
            std::vector<u8> p = job.ImagePage(logical, page);
            if (logical == 3 && page == 0)
                std::copy_n("MTK_FOTA_SUPER_BLOCK_HEADER_V01", 31, p.begin());
            else if (logical == 3 && page == 1)
                PutListPage(p, kParts, m);
            else if (logical == 3 && page == 2)
                PutSpacePage(p, kParts, m, bad[s]);
            else if (logical == 5 && page == 0)
                for (u32 idx = 0; idx < 4; ++idx) PutLE32(&p[4 * idx], m.at(6 + idx));
            else if (logical == kTableBlock && page == 0)
                PutRemapTable(p, remap, kMaxBad);
            else
                return std::vector<u8>{};
            normalSpare(p);
            return p;
        });
    }
}

INSTANTIATE_TEST_SUITE_P(SchemesAndEccVersions, QjvFmd5Job,
                         ::testing::Combine(::testing::Values(kQjv, kV306),
                                            ::testing::Values(1u, 2u)));

TEST(QjvFmd5Image, ValuesWithoutAHomeAndAreasWithoutAGroupAreRefusedAtInitialize) {
    struct Case {
        const char* what;
        Options options;
        std::vector<u32> values;
        const char* text;
    };
    const Case cases[] = {
        {"a value past the groups' homes",
         Fmd5Options(1),
         {0, 1, 488},
         "FS block table entry 2 lies outside the FS area."},
        {"an all-ones value",
         Fmd5Options(1),
         {0, 0xFFFFFFFF},
         "FS block table entry 1 lies outside the FS area."},
        {"a repeated home",
         Fmd5Options(1),
         {7, 3, 9, 3},
         "FS block table entry 3 repeats entry 1."},
        // Logical blocks from 1004 (device blocks - maximum bad blocks) are never
        // programmed: the remap table at 998 + 6 would be one of them, and so would
        // FMD 4.x's second region header at 997 + 6 + 1.
        {"a remap table past the blocks programmed",
         With(Fmd5Options(1), "FielSystem Start Block", 998), kValues,
         "File system blocks exceed the blocks programmed."},
        {"a region header past the blocks programmed",
         With(With(Fmd5Options(1), "FielSystem Start Block", 997), "FMD Version", 0x400), kValues,
         "File system blocks exceed the blocks programmed."},
        {"an area of less than a group",
         With(Fmd5Options(1), "FileSystem Physical number of Blocks", 255),
         {0},
         "File system area holds no group of 256 blocks."},
    };
    for (u32 scheme : {kQjv, kV306})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + " on scheme " + std::to_string(scheme));
            Harness t(scheme, c.options, Fmd5Image(c.values));
            const auto err = kit::CatchHostError([&] { t.h.Initialize(); });
            ASSERT_TRUE(err);
            EXPECT_EQ(err->code, 553u);
            EXPECT_EQ(err->text, c.text);
        }
    // Every home used once, the last of group 1 included, is accepted.
    std::vector<u32> all;
    for (u32 v = 488; v-- > 0;) all.push_back(v);
    std::vector<u8> image = Fmd5Image();
    image.resize((kMapTable + 1) * kBlockBytes + 4 * 488);
    PutMapTable(image, kMapTable, all);
    Harness fits(kQjv, With(Fmd5Options(1), "FielSystem Start Block", 200), image);
    EXPECT_FALSE(kit::CatchHostError([&] { fits.h.Initialize(); }));
    // The remap table in the last block programmed.
    Harness last(kQjv, With(Fmd5Options(1), "FielSystem Start Block", 997), Fmd5Image());
    EXPECT_FALSE(kit::CatchHostError([&] { last.h.Initialize(); }));
}

// Group 0 has 12 reserved blocks, the first good one taken by the remap table: 11
// bad homes still find a replacement, 12 do not, nor does a bad home in a group
// whose reserve is all bad. Only those sockets fail, with the remap line.
TEST(QjvFmd5Remap, ASocketOutOfReservedBlocksFails) {
    std::vector<u32> eleven, twelve, group0Reserve;
    for (u32 b = 210; b < 221; ++b) eleven.push_back(b);
    twelve = eleven;
    twelve.push_back(221);
    for (u32 b = 444; b < 456; ++b) group0Reserve.push_back(b);
    for (u32 scheme : {kQjv, kV306}) {
        SCOPED_TRACE(scheme);
        Harness t(scheme, Fmd5Options(1), Fmd5Image());
        t.h.Initialize();
        const auto up = t.h.PowerUp({eleven, twelve, {}, group0Reserve});
        EXPECT_EQ(up.readNotify, 0);
        const auto& log = t.h.Host().EventLog();
        for (u32 dut : {3u, 1u})
            EXPECT_TRUE(rbaref::LogHas(log, "Found too many bad blocks on DUT" +
                                                std::to_string(dut) +
                                                ", Can not allocate FS remap block \n"));
        EXPECT_EQ(t.h.Host().SocketFailures().size(), 2u);
        const auto map = t.h.Translations();
        EXPECT_EQ(map[1][kFsStart], 0xFFFFFFFFu);
        EXPECT_EQ(map[3][0], 0xFFFFFFFFu);
        // Socket 0: table at 444, homes 210-220 on 445-455; data block 1 (home 205)
        // stays, the others too.
        EXPECT_EQ(map[0][kTableBlock], 444u);
        EXPECT_EQ(map[0][kFsStart + 1], 205u);
        std::vector<u8> image = Fmd5Image();
        ImagePageInfo w = t.h.WindowOver(image);
        const kit::PageData page = t.h.Page(kTableBlock, 0, w);
        ASSERT_TRUE(page.data[0]);
        const std::vector<u8>& p = *page.data[0];
        EXPECT_EQ(GetLE32(&p[0]), 11u);
        EXPECT_EQ(GetLE32(&p[4 + 10 * 10 + 2]), 220u);
        EXPECT_EQ(GetLE32(&p[4 + 10 * 10 + 6]), 455u);
        EXPECT_EQ(p[4 + 10 * 11], 0xFF);
        EXPECT_FALSE(page.data[1]);  // a failed socket gets no data
    }
}

// A code area that needs the file system's first block fails that socket with the
// block its last code block would take.
TEST(QjvFmd5Remap, ACodeAreaRunningIntoTheFileSystemFailsTheSocket) {
    for (u32 fmd : {0x400u, 0x500u})
        for (u32 scheme : {kQjv, kV306}) {
            SCOPED_TRACE(std::to_string(scheme) + " FMD " + std::to_string(fmd));
            Options o = With(With(Fmd5Options(1), "FielSystem Start Physical Block", 12),
                             "FMD Version", fmd);
            Harness t(scheme, o, Fmd5Image(fmd == 0x500 ? kValues : std::vector<u32>{0, 1}));
            t.h.Initialize();
            t.h.PowerUp({{}, {4}, {}, {}});
            EXPECT_TRUE(rbaref::LogHas(t.h.Host().EventLog(),
                                       "FS Image start after 12, on DUT3, currently 12 \n"));
            EXPECT_EQ(t.h.Host().SocketFailures().size(), 1u);
        }
}

// A later power-up of other devices builds the records anew: none are left of the
// devices before.
TEST(QjvFmd5Remap, RecordsStartAfreshAtEveryPowerUp) {
    for (u32 scheme : {kQjv, kV306}) {
        SCOPED_TRACE(scheme);
        Harness t(scheme, Fmd5Options(1), Fmd5Image());
        t.h.Initialize();
        t.h.PowerUp({{205, 300}, {}, {}, {}});
        std::vector<u8> image = Fmd5Image();
        ImagePageInfo w = t.h.WindowOver(image);
        EXPECT_EQ(GetLE32(&t.h.Page(kTableBlock, 0, w).data[0]->at(0)), 2u);
        t.h.PowerUp({{}, {}, {}, {}});
        w = t.h.WindowOver(image);
        const std::vector<u8> p = *t.h.Page(kTableBlock, 0, w).data[0];
        std::vector<u8> expect = rbaref::ImagePage(image, kTableBlock, 0);
        PutRemapTable(expect, Fmd5Remap{}, kMaxBad);
        mtkref::NormalSpare(expect);
        EXPECT_EQ(p, expect);
        EXPECT_EQ(t.h.Translations()[0][kFsStart + 1], 205u);
    }
}

}  // namespace
