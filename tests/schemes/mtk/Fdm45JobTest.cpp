// "MTK NAND FDM 4.5" (0x9D) as programming jobs on four sockets: partitions at fixed
// physical starts, the FOTA super-block pages, the block table and the region header,
// in both spare layouts, every page worked out here from the format.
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

using mtkref::GetLE32;
using mtkref::kBlockBytes;
using mtkref::kMain;
using mtkref::Partition;
using mtkref::PutLE32;

constexpr u32 kFdm45 = 0x9D;

// Partition 1 (0-2), 2 (3-4, the FOTA super-block), 3 (5-8, block table, 40 blocks of
// fixed extent), 4 (9-11, "RESB"), the file system from block 100 with one region and
// 5 data blocks; its header is logical 105, the table 106.
constexpr u32 kFsStart = 100, kData = 5, kHeader = 105, kTable = 106;
const std::vector<Partition> kParts = {{0, 3, 1, 0, 0},
                                       {3, 2, 1, 0, 0},
                                       {5, 4, 1, 1, 40},
                                       {9, 3, 1, 2, 0},
                                       {kFsStart, 256, 0, 0, kData}};

std::vector<u8> JobImage() {
    std::vector<u8> image = rbaref::StampedImage(kTable + 1);
    for (u32 k = 0; k < kData; ++k) PutLE32(&image[kTable * kBlockBytes + 4 * k], k);
    return image;
}

mtkref::Options Options(u32 version, u32 feature) {
    mtkref::Options o = mtkref::PartitionOptions(kParts, true);
    o.push_back({"Version", version});
    o.push_back({"Feature set", feature});
    return o;
}

// The map of a socket: blocks 0-4 skip from 0; partition 3 from one past partition 2's
// last block, partition 4 from 40 blocks after partition 3's first; the data blocks
// behind the region's header block.
std::map<u32, u32> ExpectedMap(const std::vector<u32>& bad) {
    std::map<u32, u32> m;
    for (u32 i = 0; i < 5; ++i) m[i] = mtkref::NthGood(bad, 0, i);
    const u32 base3 = m[4] + 1;
    for (u32 i = 0; i < 4; ++i) m[5 + i] = mtkref::NthGood(bad, base3, i);
    const u32 base4 = m[5] + 40;
    for (u32 i = 0; i < 3; ++i) m[9 + i] = mtkref::NthGood(bad, base4, i);
    for (u32 k = 0; k < kData; ++k) m[kFsStart + k] = mtkref::NthGood(bad, kFsStart, k + 1);
    m[kHeader] = mtkref::NthGood(bad, kFsStart, 0);
    return m;
}

class Fdm45Job : public ::testing::TestWithParam<u32> {};

TEST_P(Fdm45Job, FixedStartsFotaSuperBlockAndBothSpareLayouts) {
    const u32 version = GetParam();
    const std::array<std::vector<u32>, MAX_SOCKET_NUM> bad{
        std::vector<u32>{}, {1, 6}, {5, 46, 101}, {3, 100}};
    mtkref::MtkJob job(kFdm45, bad, JobImage(), Options(version, 0));
    ASSERT_TRUE(job.rig->InitAndPowerUp());
    job.Run();
    auto spare = [&](std::vector<u8>& p, bool header, u32 value) {
        if (version == 2)
            mtkref::ChunkSpare(p, header);
        else if (header)
            mtkref::HeaderSpare(p, value);
        else
            mtkref::NormalSpare(p);
    };
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        const std::map<u32, u32> m = ExpectedMap(bad[s]);
        std::map<u32, u32> holder;
        for (auto [logical, device] : m) holder[device] = logical;
        const u32 regionBad =
            static_cast<u32>(std::count_if(bad[s].begin(), bad[s].end(), [](u32 b) {
                return b >= kFsStart && b < kFsStart + 256;
            }));
        mtkref::ExpectDevice(job, s, holder, [&](u32 logical, u32 page) {
            std::vector<u8> p = job.ImagePage(logical, page);
            if (logical == 0 && page == 0) {
                for (u32 r = 0; r < 8; ++r)
                    for (u32 j = 1; j <= 6; ++j)
                        mtkref::PutLE16(&p[64 * r + 50 + 2 * (j - 1)], j < 3 ? m.at(j) : 0);
            } else if (logical == 3 && page == 0) {
                std::copy_n("MTK_FOTA_SUPER_BLOCK_HEADER_V01", 31, p.begin());
                return p;  // the image's spare bytes
            } else if (logical == 3 && page == 1) {
                PutLE32(&p[4], 2);
                const u32 records[2][3] = {{m.at(5), m.at(8), m.at(5) + 39},
                                           {m.at(9), m.at(11), m.at(11)}};
                std::fill(p.begin() + 8, p.begin() + 252, 0);
                for (u32 r = 0; r < 2; ++r)
                    for (u32 i = 0; i < 3; ++i) PutLE32(&p[8 + 12 * r + 4 * i], records[r][i]);
                u32 sum = 0;
                for (u32 i = 0; i < 252; i += 4) sum += GetLE32(&p[i]);
                PutLE32(&p[252], sum);
            } else if (logical == 3 && page == 2) {
                for (u32 j = 2; j <= 11; ++j)
                    PutLE32(&p[8 + 8 * (j - 2)], j == 2 ? m.at(5) : j == 3 ? m.at(9) : 0);
                std::copy_n("ENFB", 4, &p[8 + 4]);
                std::copy_n("RESB", 4, &p[16 + 4]);
                PutLE32(&p[88], 2);
            } else if (logical == 5 && page == 0) {
                for (u32 idx = 0; idx < 4; ++idx) PutLE32(&p[4 * idx], m.at(6 + idx));
            } else if (logical == kHeader && page == 0) {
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

INSTANTIATE_TEST_SUITE_P(Versions, Fdm45Job, ::testing::Values(1u, 2u));

// Feature set bit 0 set: the code area is one skip from block 0 and partition 2's last
// page carries the list with a 32-bit count and the "RESB" marker.
TEST(Fdm45Plain, OneSkipOverTheCodeAreaAndTheListPage) {
    kit::SchemeHarness h(kit::kThisDevice, kFdm45);
    for (auto& [name, value] : Options(1, 1)) h.Host().SetOption(name, value);
    std::vector<u8> image = JobImage();
    h.Host().SetImage(image);
    h.Build();
    h.Initialize();
    h.PowerUp({{6}});
    const auto map = h.Translations();
    EXPECT_EQ(map[0][5], 5u);
    EXPECT_EQ(map[0][6], 7u);  // no fixed start: partition 3 and 4 follow on
    EXPECT_EQ(map[0][9], 10u);
    ImagePageInfo w = h.WindowOver(image);
    const kit::PageData list = h.Page(3, 63, w);
    ASSERT_TRUE(list.data[0]);
    std::vector<u8> want = rbaref::ImagePage(image, 3, 63);
    const u32 starts[] = {3, 5, 9};
    for (u32 j = 1; j <= 10; ++j) PutLE32(&want[8 * j], j < 4 ? map[0][starts[j - 1]] : 0);
    std::copy_n("ENFB", 4, &want[8 * 2 + 4]);
    std::copy_n("RESB", 4, &want[8 * 3 + 4]);
    PutLE32(&want[88], 3);
    mtkref::NormalSpare(want);
    EXPECT_EQ(*list.data[0], want);
    // No FOTA pages in this layout.
    const kit::PageData first = h.Page(3, 1, w);
    EXPECT_EQ(*first.data[0], rbaref::ImagePage(image, 3, 1));
}

}  // namespace
