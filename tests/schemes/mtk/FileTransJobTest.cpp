// "MTK File Trans format" (0x63) as programming jobs on four sockets with bad blocks in
// the code area, in the file-system regions and in the blocks of the generated pages:
// where every image block lands and every generated page byte for byte, worked out
// here from the format; the option refusals and the regions running out of good
// blocks through the scheme harness.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "kit/SchemeHarness.h"
#include "kit/TestSupport.h"
#include "schemes/mtk/MtkOptions.h"
#include "schemes/mtk/MtkReference.h"

namespace {

using mtkref::kBlockBytes;
using mtkref::kNone;
using mtkref::kPages;
using mtkref::Partition;
using mtkref::PutLE32;

constexpr u32 kFileTrans = 0x63;
constexpr u32 kUnmapped = 0xFFFFFFFFu;

// The layout of the job: partition 1 (blocks 0-2, boot), 2 (3-6, block table, list in
// its last page), 3 (7-11, block table), 4 (12-15), the file system from block 20 with
// 2 regions and 30 data blocks; blocks 16-19 the code area's reserve.
constexpr u32 kFsStart = 20, kRegions = 2, kData = 30;
constexpr u32 kHeaders = kFsStart + kData;   // 50, 51
constexpr u32 kTable = kHeaders + kRegions;  // 52
const std::vector<Partition> kParts = {
    {0, 3, 1, 0}, {3, 4, 1, 1}, {7, 5, 1, 1}, {12, 4, 1, 0}, {kFsStart, 512, 0, kData}};

// Table values: data blocks 0-14 at the front of the file system, 15-29 at 240-254,
// which fall in region 0 or region 1 as each socket's bad blocks decide.
u32 TableValue(u32 k) {
    return k < 15 ? k : 240 + (k - 15);
}

std::vector<u8> JobImage() {
    std::vector<u8> image = rbaref::StampedImage(kTable + 1);
    for (u32 k = 0; k < kData; ++k) PutLE32(&image[kTable * kBlockBytes + 4 * k], TableValue(k));
    return image;
}

// The map of one socket from the format's rules: code blocks skip from block 0, each
// data block goes to the region its value falls in (by the regions' cumulative
// capacity 244 - bad), the counter restarting per region and index 0 being the
// region's first good block, which holds the header.
struct Expected {
    std::map<u32, u32> map;  // logical -> device
    std::vector<u32> badInRegion;
};

Expected ExpectedMap(const std::vector<u32>& bad) {
    Expected e;
    for (u32 i = 0; i < kFsStart; ++i) {
        const u32 d = mtkref::NthGood(bad, 0, i);
        if (d < kFsStart) e.map[i] = d;
    }
    std::vector<std::vector<u32>> good(kRegions);
    std::vector<u32> capacity;
    u32 total = 0;
    for (u32 r = 0; r < kRegions; ++r) {
        for (u32 b = kFsStart + 256 * r; b < kFsStart + 256 * (r + 1); ++b)
            if (std::find(bad.begin(), bad.end(), b) == bad.end()) good[r].push_back(b);
        e.badInRegion.push_back(256 - static_cast<u32>(good[r].size()));
        total += 244 - e.badInRegion[r];
        capacity.push_back(total);
    }
    u32 region = 0, counter = 0;
    for (u32 k = 0; k < kData; ++k) {
        const u32 l = TableValue(k) >= capacity[0] ? 1 : 0;
        if (k == 0 || l > region) counter = 0;
        region = l;
        e.map[kFsStart + k] = good[l][++counter];
    }
    for (u32 r = 0; r < kRegions; ++r) e.map[kHeaders + r] = good[r][0];
    return e;
}

TEST(FileTransJob, CodeAreaRegionsAndGeneratedPagesOnFourSockets) {
    // Socket 0 clean; 1: a boot block and a region-0 block bad; 2: the list block,
    // the first block of region 0 (its header moves) and of region 1; 3: the table
    // block of partition 3, a reserve block and three region-0 blocks.
    const std::array<std::vector<u32>, MAX_SOCKET_NUM> bad{
        std::vector<u32>{}, {2, 25, 100}, {3, 20, 276, 300}, {7, 14, 30, 31, 32, 1000}};
    mtkref::MtkJob job(kFileTrans, bad, JobImage(), mtkref::PartitionOptions(kParts));
    ASSERT_TRUE(job.rig->InitAndPowerUp());
    job.Run();

    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        const Expected e = ExpectedMap(bad[s]);
        std::map<u32, u32> holder;  // device -> logical, the blocks programmed
        for (auto [logical, device] : e.map) {
            const bool reserve = logical >= 16 && logical < kFsStart;
            if (!reserve) holder[device] = logical;
        }
        auto phys = [&](u32 logical) {
            const auto it = e.map.find(logical);
            return it == e.map.end() ? 0u : it->second;
        };
        mtkref::ExpectDevice(job, s, holder, [&](u32 logical, u32 page) {
            std::vector<u8> p = job.ImagePage(logical, page);
            if (logical == 0 && page == 0) {
                for (u32 r = 0; r < 8; ++r)
                    for (u32 j = 1; j <= 6; ++j)
                        mtkref::PutLE16(&p[64 * r + 50 + 2 * (j - 1)], j < 3 ? phys(j) : 0);
            } else if (logical == 3 && page == kPages - 1) {
                const u32 starts[] = {3, 7, 12};
                for (u32 j = 1; j <= 10; ++j) {
                    PutLE32(&p[8 * j], j < 4 ? phys(starts[j - 1]) : 0);
                    if (j == 1 || j == 2) std::copy_n("ENFB", 4, &p[8 * j + 4]);
                }
                mtkref::PutLE16(&p[88], 3);
            } else if ((logical == 3 || logical == 7) && page == 0) {
                const u32 size = logical == 3 ? 4 : 5;
                for (u32 idx = 0; idx < size; ++idx) PutLE32(&p[4 * idx], phys(logical + idx + 1));
            } else if (logical >= kHeaders && logical < kTable && page == 0) {
                const u32 v = e.badInRegion[logical - kHeaders] + 12;
                PutLE32(&p[64], v);
                PutLE32(&p[320], v);
                mtkref::HeaderSpare(p, v);
                return p;
            } else {
                return std::vector<u8>{};
            }
            mtkref::NormalSpare(p);
            return p;
        });
    }
    // The same data block in different regions on two sockets: value 241 lies in
    // region 0 on socket 0 (capacity 244) and in region 1 on socket 3 (241).
    EXPECT_LT(ExpectedMap(bad[0]).map.at(kFsStart + 16), 276u);
    EXPECT_GE(ExpectedMap(bad[3]).map.at(kFsStart + 16), 276u);
}

// ---- through the scheme harness ----

struct Harness {
    explicit Harness(const mtkref::Options& options, std::vector<u8> image = {})
        : h(kit::kThisDevice, kFileTrans) {
        for (auto& [name, value] : options) h.Host().SetOption(name, value);
        if (!image.empty()) h.Host().SetImage(std::move(image));
        h.Build();
    }
    kit::SchemeHarness h;
};

TEST(FileTransOptions, LayoutsOutsideTheDeviceAreRefusedAtInitialize) {
    struct Case {
        const char* what;
        std::vector<Partition> parts;
        const char* text;
    };
    const Case cases[] = {
        {"start at the device's block count",
         {{0, 3}, {1024, 1}},
         "Partition Address exceeds device size."},
        {"start beyond it", {{0, 3}, {5000, 1}}, "Partition Address exceeds device size."},
        {"start + size beyond it", {{0, 3}, {1000, 30}}, "Partition Size exceeds device size."},
        {"file-system partition beyond it",
         {{0, 3}, {800, 512, 0, 10}},
         "Partition Size exceeds device size."},
        {"data blocks and headers beyond it",
         {{0, 3}, {700, 256, 0, 330}},
         "File system blocks exceed device size."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Harness t(mtkref::PartitionOptions(c.parts));
        const auto err = kit::CatchHostError([&] { t.h.Initialize(); });
        ASSERT_TRUE(err);
        EXPECT_EQ(err->code, 553u);
        EXPECT_EQ(err->text, c.text);
    }
    // The largest layout that fits is taken: the last block as a partition of one block.
    Harness fits(mtkref::PartitionOptions({{0, 3}, {1023, 1}}));
    EXPECT_FALSE(kit::CatchHostError([&] { fits.h.Initialize(); }));
}

TEST(FileTransOptions, EveryPartitionOptionIsRequired) {
    for (const char* missing :
         {"MTK Partition 1 Start", "MTK Partition 7 CodeFlag", "MTK Partition 16 MFlag"}) {
        SCOPED_TRACE(missing);
        mtkref::Options o = mtkref::PartitionOptions({{0, 3}});
        o.erase(std::find_if(o.begin(), o.end(), [&](auto& p) { return p.first == missing; }));
        Harness t(o);
        const auto err = kit::CatchHostError([&] { t.h.Initialize(); });
        ASSERT_TRUE(err);
        EXPECT_EQ(err->code, 553u);
        EXPECT_EQ(err->text, std::string("Missing parameter: ") + missing);
    }
}

// An image of `blocks` blocks whose table block (at `table`) holds these values.
std::vector<u8> TableImage(u32 blocks, u32 table, const std::vector<u32>& values) {
    std::vector<u8> image(u64{blocks} * kBlockBytes, 0xFF);
    for (u32 k = 0; k < values.size(); ++k) PutLE32(&image[table * kBlockBytes + 4 * k], values[k]);
    return image;
}

bool Logged(kit::SchemeHarness& h, const std::string& line) {
    return rbaref::LogHas(h.Host().EventLog(), line);
}

TEST(FileTransPowerUp, SocketsWhoseBadBlocksDoNotFitAreFailedWithTheirReason) {
    struct Case {
        const char* what;
        std::vector<Partition> parts;
        std::vector<u32> values;  // the block-number table
        kit::BadBlocks bad;
        u32 failed;  // sockets failed, each with the line
        std::string line;
    };
    std::vector<u32> nearlyFull(486);
    for (u32 k = 0; k < nearlyFull.size(); ++k) nearlyFull[k] = k;
    const Case cases[] = {
        {"code partition runs into the file system",
         {{0, 10}, {10, 256, 0, 1}},
         {0},
         {{5}, {300}},
         1,
         "Too many bad blocks in code area on DUT4 \n"},
        {"more bad blocks in the file system than its spare blocks",
         {{0, 4}, {10, 512, 0, 486}},
         nearlyFull,
         {{11, 300, 400}, {11, 300}},
         1,
         "Found too many bad blocks in FS area: 3, on DUT4, max allowed is 2 \n"},
        {"a table value past the regions' capacity on this socket",
         {{0, 4}, {10, 256, 0, 2}},
         {0, 243},
         {{11}, {}},
         1,
         "FS block table entry 1 has no place on DUT4 \n"},
        {"a region given more data blocks than it has good blocks",
         {{0, 4}, {10, 512, 0, 300}},
         std::vector<u32>(300, 0),
         {},
         0xF,
         "FS block table entry 255 has no place on DUT1 \n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Partition& fs = c.parts.back();
        const u32 table = fs.start + fs.flag + fs.size / 256;
        Harness t(mtkref::PartitionOptions(c.parts), TableImage(table + 1, table, c.values));
        t.h.Initialize();
        const kit::PowerUpResult up = t.h.PowerUp(c.bad);
        EXPECT_EQ(up.readNotify, c.failed == 0xF ? 1 : 0);
        EXPECT_TRUE(Logged(t.h, c.line));
        u32 failed = 0;
        for (const auto& f : t.h.Host().SocketFailures()) failed |= f.socketMask;
        EXPECT_EQ(failed, c.failed);
        if (c.failed == 0xF) continue;
        // The failed socket gets no data anywhere; the others are mapped.
        const auto map = t.h.Translations();
        EXPECT_TRUE(
            std::all_of(map[0].begin(), map[0].end(), [](u32 d) { return d == kUnmapped; }));
        EXPECT_EQ(map[1][0], 0u);
    }
}

TEST(FileTransPowerUp, WithoutAFileSystemTheWholeDeviceSkipsAndNothingIsDeselected) {
    Harness t(mtkref::PartitionOptions({{0, 3}, {3, 4}, {kNone, 0, 0, 0}}));
    t.h.Initialize();
    for (const auto& ev : t.h.Host().BlockEnableLog()) EXPECT_TRUE(ev.enable) << ev.block;
    t.h.PowerUp({{1, 500}});
    const auto map = t.h.Translations();
    EXPECT_EQ(map[0][0], 0u);
    EXPECT_EQ(map[0][1], 2u);
    EXPECT_EQ(map[0][499], 501u);
    EXPECT_EQ(map[0][1003], 1005u);
    EXPECT_EQ(map[1][1003], 1003u);
}

}  // namespace

namespace {

// A code partition of 512 blocks with a block table: 2048-byte pages hold 512 entries,
// so page 0 lists blocks start + 1 .. start + 512, page 1 lists none but is generated
// (image bytes, fresh spare values), page 2 is the image's.
TEST(FileTransPages, ABlockTableOfExactlyOnePage) {
    Harness t(mtkref::PartitionOptions({{0, 3}, {3, 512, 1, 1}}));
    t.h.Initialize();
    t.h.PowerUp({{100}});
    std::vector<u8> image = rbaref::StampedImage(4);
    ImagePageInfo w = t.h.WindowOver(image);
    const auto map = t.h.Translations();
    const kit::PageData p0 = t.h.Page(3, 0, w);
    ASSERT_EQ(p0.mode, BadBlockMgr::DATA_MODE_PER_SOCKET);
    for (u32 s : {0u, 1u}) {
        std::vector<u8> want = rbaref::ImagePage(image, 3, 0);
        for (u32 idx = 0; idx < 512; ++idx) PutLE32(&want[4 * idx], map[s][3 + idx + 1]);
        mtkref::NormalSpare(want);
        EXPECT_EQ(*p0.data[s], want) << "socket " << s;
    }
    EXPECT_EQ(map[0][102], 103u);  // past socket 0's bad block 100
    const kit::PageData p1 = t.h.Page(3, 1, w);
    ASSERT_EQ(p1.mode, BadBlockMgr::DATA_MODE_PER_SOCKET);
    std::vector<u8> want1 = rbaref::ImagePage(image, 3, 1);
    mtkref::NormalSpare(want1);
    EXPECT_EQ(*p1.data[0], want1);
    const kit::PageData p2 = t.h.Page(3, 2, w);
    EXPECT_EQ(*p2.data[0], rbaref::ImagePage(image, 3, 2));
}

// Pages of 512 bytes count as one sector: the ECC at spare bytes 8-11 and the checksum
// in the last two of the 16 spare bytes.
TEST(FileTransPages, OneSectorPagesOfASmallPageDevice) {
    const kit::SchemeGeometry small{1024, 1024, 32, 20, 512, 16, 8};
    kit::SchemeHarness h(small, kFileTrans);
    for (auto& [name, value] : mtkref::PartitionOptions({{0, 3}})) h.Host().SetOption(name, value);
    h.Build();
    h.Initialize();
    h.PowerUp({{1}});
    std::vector<u8> image = kit::PatternImage(small, 2);
    ImagePageInfo w = h.WindowOver(image);
    const kit::PageData page = h.Page(0, 0, w);
    std::vector<u8> want(image.begin(), image.begin() + 528);
    for (u32 r = 0; r < 8; ++r) {
        mtkref::PutLE16(&want[64 * r + 50], 2);  // logical 1 on device block 2
        mtkref::PutLE16(&want[64 * r + 52], 3);
        for (u32 j = 3; j <= 6; ++j) mtkref::PutLE16(&want[64 * r + 50 + 2 * (j - 1)], 0);
    }
    const auto ecc = mtkref::MtkEcc(want.data());
    std::copy(ecc.begin(), ecc.end(), &want[512 + 8]);
    mtkref::PutLE16(&want[512 + 14], mtkref::Checksum(&want[512], 16));
    ASSERT_TRUE(page.data[0]);
    EXPECT_EQ(*page.data[0], want);
}

}  // namespace
