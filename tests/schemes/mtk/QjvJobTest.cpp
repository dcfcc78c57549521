// "MTK QJV/RA4/TB8 Style" (0xB2) and its V306 revision (0xB9) as programming jobs on four sockets:
// the code area skipped from block 0, the FOTA super-block's list header, list and space pages, a
// partition's block table, the file-system data in a region placed apart from its
// logical blocks and the region header built on the pattern page, in both spare
// layouts; then the options' refusals and a region running out of good blocks.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "kit/SchemeHarness.h"
#include "kit/TestSupport.h"
#include "schemes/mtk/MtkReference.h"
#include "schemes/mtk/QjvReference.h"
#include "sim/ose/OseSim.h"

namespace {

using mtkref::GetLE32;
using mtkref::kBlockBytes;
using mtkref::kMain;
using mtkref::kPageBytes;
using mtkref::PutLE32;

constexpr u32 kQjv = 0xB2;
constexpr u32 kV306 = 0xB9;

// Partition 0 (0-2), 1 (3-4, the super-block), 2 (5-8, block table, 40 blocks of
// fixed extent), 3 (9-11). The file system's logical blocks from 100 (5 data blocks,
// the region header 105), its one region from device block 200; the map table at the
// start of image block 106, the pattern page the last page of block 105.
constexpr u32 kFsStart = 100, kFsPhys = 200, kData = 5, kHeader = 105, kTable = 106;
constexpr qjvref::Part kParts[] = {{0, 3, 0, 0}, {3, 2, 0, 0}, {5, 4, 1, 40}, {9, 3, 0, 0}};

using qjvref::Options;

Options JobOptions(u32 ecc) {
    return qjvref::JobOptions({{"FMD Version", 0x400},
                               {"ECC Version", ecc},
                               {"Feature set", 0},
                               {"Map Table Offset", kTable * kBlockBytes},
                               {"FielSystem Start Block", kFsStart},
                               {"FielSystem Start Physical Block", kFsPhys},
                               {"FileSystem Physical number of Blocks", 256}},
                              {std::begin(kParts), std::end(kParts)});
}

std::vector<u8> JobImage() {
    std::vector<u8> image = rbaref::StampedImage(kTable + 1);
    PutLE32(&image[kTable * kBlockBytes], kData);
    for (u32 k = 0; k < kData; ++k) PutLE32(&image[kTable * kBlockBytes + 4 + 4 * k], k);
    return image;
}

std::map<u32, u32> ExpectedMap(const std::vector<u32>& bad) {
    std::map<u32, u32> m;
    for (u32 i = 0; i < 12; ++i) m[i] = mtkref::NthGood(bad, 0, i);
    for (u32 k = 0; k < kData; ++k) m[kFsStart + k] = mtkref::NthGood(bad, kFsPhys, k + 1);
    m[kHeader] = mtkref::NthGood(bad, kFsPhys, 0);
    return m;
}

class QjvJob : public ::testing::TestWithParam<std::tuple<u32, u32>> {};

TEST_P(QjvJob, CodeAreaSuperBlockTableAndRegionOnEverySocket) {
    const auto [scheme, ecc] = GetParam();
    const std::array<std::vector<u32>, MAX_SOCKET_NUM> bad{
        std::vector<u32>{}, {1, 6}, {5, 201, 230}, {3, 30, 200}};
    mtkref::MtkJob job(scheme, bad, JobImage(), JobOptions(ecc));
    ASSERT_TRUE(job.rig->InitAndPowerUp());
    job.Run();
    auto spare = [&](std::vector<u8>& p, bool header, u32 value) {
        if (ecc == 2)
            mtkref::ChunkSpare(p, header, true);
        else if (header)
            mtkref::HeaderSpare(p, value, 4);
        else
            mtkref::NormalSpare(p);
    };
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        const std::map<u32, u32> m = ExpectedMap(bad[s]);
        std::map<u32, u32> holder;
        for (auto [logical, device] : m) holder[device] = logical;
        auto good = [&](u32 first, u32 count) {
            u32 n = 0;
            for (u32 b = first; b < first + count; ++b)
                n += std::find(bad[s].begin(), bad[s].end(), b) == bad[s].end();
            return n;
        };
        const u32 regionBad = 256 - good(kFsPhys, 256);
        mtkref::ExpectDevice(job, s, holder, [&](u32 logical, u32 page) {
            std::vector<u8> p = job.ImagePage(logical, page);
            if (logical == 3 && page == 0) {
                std::copy_n("MTK_FOTA_SUPER_BLOCK_HEADER_V01", 31, p.begin());
            } else if (logical == 3 && page == 1) {
                PutLE32(&p[0], 4);
                for (u32 k = 0; k < 4; ++k) {
                    const u32 first = m.at(kParts[k].start);
                    const u32 last = m.at(kParts[k].start + kParts[k].size - 1);
                    PutLE32(&p[4 + 12 * k], first);
                    PutLE32(&p[8 + 12 * k], last);
                    PutLE32(&p[12 + 12 * k],
                            kParts[k].maxBlocks ? first + kParts[k].maxBlocks - 1 : last);
                }
            } else if (logical == 3 && page == 2) {
                PutLE32(&p[0], 4);
                for (u32 k = 0; k < 4; ++k)
                    PutLE32(&p[4 + 4 * k],
                            kParts[k].maxBlocks
                                ? good(m.at(kParts[k].start), kParts[k].maxBlocks) - kParts[k].size
                                : 0);
            } else if (logical == 5 && page == 0) {
                for (u32 idx = 0; idx < 3; ++idx) PutLE32(&p[4 * idx], m.at(6 + idx));
                // Entry 3 names logical block 9, partition 3's first block.
                PutLE32(&p[12], m.at(9));
            } else if (logical == kHeader && page == 0) {
                p = job.ImagePage(kHeader, 63);  // the pattern page
                PutLE32(&p[64], regionBad + 12);
                PutLE32(&p[320], regionBad + 12);
                spare(p, true, regionBad + 12);
                return p;
            } else {
                return std::vector<u8>{};
            }
            spare(p, false, 0);
            return p;
        });
    }
}

INSTANTIATE_TEST_SUITE_P(SchemesAndEccVersions, QjvJob,
                         ::testing::Combine(::testing::Values(kQjv, kV306),
                                            ::testing::Values(1u, 2u)));

// ---- through the scheme harness ----

// The scheme alone with the job's image.
struct Harness : qjvref::Harness {
    explicit Harness(const Options& options, u32 scheme = kQjv)
        : qjvref::Harness(scheme, options, JobImage()) {}
};

using qjvref::With;

TEST(QjvOptions, CountsAndLayoutsOutsideTheDeviceAreRefusedAtInitialize) {
    Options noCount = JobOptions(1);
    noCount.erase(std::find_if(noCount.begin(), noCount.end(),
                               [](auto& p) { return p.first == "Max Partitions"; }));
    struct Case {
        const char* what;
        Options options;
        const char* text;
    };
    const Case cases[] = {
        {"no partition count", noCount, "Image Error: Number of Partitions set to 0."},
        {"a count of 0", With(JobOptions(1), "Max Partitions", 0),
         "Image Error: Number of Partitions set to 0."},
        {"more partitions than the table holds", With(JobOptions(1), "Max Partitions", 17),
         "Image Error: Number of Partitions exceeds 16."},
        {"start at the device's block count", With(JobOptions(1), "MTK Partition 3 Start", 1024),
         "Partition Address exceeds device size."},
        {"start + size beyond it", With(JobOptions(1), "MTK Partition 3 Size", 1020),
         "Partition Size exceeds device size."},
        {"file-system start at the block count",
         With(JobOptions(1), "FielSystem Start Block", 1024),
         "Partition Address exceeds device size."},
        {"regions beyond the device", With(JobOptions(1), "FielSystem Start Physical Block", 900),
         "File system area exceeds device size."},
        {"regions over the code partitions",
         With(JobOptions(1), "FielSystem Start Physical Block", 10),
         "File system area overlaps the code partitions."},
        {"map table outside the image", With(JobOptions(1), "Map Table Offset", 200 * kBlockBytes),
         "Map table lies outside the image."},
    };
    for (u32 scheme : {kQjv, kV306})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + " on scheme " + std::to_string(scheme));
            Harness t(c.options, scheme);
            const auto err = kit::CatchHostError([&] { t.h.Initialize(); });
            ASSERT_TRUE(err);
            EXPECT_EQ(err->code, 553u);
            EXPECT_EQ(err->text, c.text);
        }
    Harness fits(With(JobOptions(1), "Max Partitions", 16));
    EXPECT_FALSE(kit::CatchHostError([&] { fits.h.Initialize(); }));
}

// With 236 data blocks the region has 244 - 236 = 8 places to spare: 9 bad blocks in
// it fail only that socket, which gets no map; 8 on another socket still fit, each
// data block on the region's good blocks behind its header.
TEST(QjvRegion, TooManyBadBlocksInTheRegionFailTheSocket) {
    constexpr u32 kMany = 236;
    for (u32 scheme : {kQjv, kV306}) {
        SCOPED_TRACE(scheme);
        Harness t(JobOptions(1), scheme);
        std::vector<u8> image = JobImage();
        PutLE32(&image[kTable * kBlockBytes], kMany);
        image.resize((kTable + 1) * kBlockBytes + kMany * 4);
        for (u32 k = 0; k < kMany; ++k) PutLE32(&image[kTable * kBlockBytes + 4 + 4 * k], k);
        t.h.Host().SetImage(image);
        t.h.Initialize();
        std::vector<u32> eight, nine;
        for (u32 b = kFsPhys + 10; b < kFsPhys + 18; ++b) eight.push_back(b);
        nine = eight;
        nine.push_back(kFsPhys + 100);
        const auto up = t.h.PowerUp({{}, nine, eight, {}});
        EXPECT_EQ(t.h.Host().SocketFailures().size(), 1u);
        const auto map = t.h.Translations();
        EXPECT_EQ(map[0][kFsStart], kFsPhys + 1);
        EXPECT_EQ(map[0][kFsStart + kMany], kFsPhys);  // the region header
        EXPECT_EQ(map[1][kFsStart], 0xFFFFFFFFu);
        EXPECT_EQ(map[1][0], 0xFFFFFFFFu);
        EXPECT_EQ(map[2][kFsStart + kMany - 1], mtkref::NthGood(eight, kFsPhys, kMany));
        EXPECT_EQ(up.readNotify, 0);
    }
}

// A read stores every page, the generated ones too, at the image page's place in the
// host's window, never in a page the scheme built for programming.
TEST(QjvRead, ReadPagesGoToTheirPlaceInTheWindow) {
    for (u32 scheme : {kQjv, kV306}) {
        SCOPED_TRACE(scheme);
        Harness t(JobOptions(1), scheme);
        t.h.Initialize();
        t.h.PowerUp({{}, {1, 6}, {}, {}});
        std::vector<u8> image = JobImage();
        ImagePageInfo w = t.h.WindowOver(image);
        // The list header, list and space pages of the super-block, the block table and
        // the region header, then a plain code page.
        const std::pair<u32, u32> pages[] = {{3, 0}, {3, 1}, {3, 2}, {5, 0}, {kHeader, 0}, {2, 7}};
        for (auto [block, page] : pages) {
            u8* dst = nullptr;
            t.h.Scheme().PageDataGetRead(block, page, dst, w);
            EXPECT_EQ(dst, &image[block * kBlockBytes + page * kPageBytes])
                << "block " << block << " page " << page;
        }
    }
}

// The V306 revision fails a socket that has more bad blocks than the device's maximum
// (20 here) with its own line, after the base check's and with every bad block counted
// (the base keeps only 21 in its list), and sends no debug lines of its own; the first
// style sends its trace and leaves that check to the file-system area.
TEST(QjvRevisions, V306FailsASocketOverTheMaximumAndStaysSilent) {
    std::vector<u32> over;
    for (u32 b = 20; b < 45; ++b) over.push_back(b);
    const std::string line = "Found too many bad blocks: 25, on DUT3, max allowed is 20 \n";
    const std::string base = "To many bad blocks on Skt3, need:22 blocks";
    for (u32 scheme : {kQjv, kV306}) {
        SCOPED_TRACE(scheme);
        ose::sim::DebugOutputClear();
        Harness t(JobOptions(1), scheme);
        t.h.Initialize();
        t.h.PowerUp({{}, over, {}, {}});
        const auto& log = t.h.Host().EventLog();
        const auto posted = std::find(log.begin(), log.end(), line);
        const auto baseLine = std::find(log.begin(), log.end(), base);
        ASSERT_NE(baseLine, log.end());
        EXPECT_EQ(posted != log.end(), scheme == kV306);
        if (posted != log.end()) {
            EXPECT_LT(baseLine, posted);
        }
        const std::string trace = ose::sim::DebugOutput();
        EXPECT_EQ(trace.find("BBMgr_MTK_QJV") != std::string::npos, scheme == kQjv);
        EXPECT_EQ(trace.find("m_Feature = ") != std::string::npos, scheme == kQjv);
    }
}

}  // namespace
