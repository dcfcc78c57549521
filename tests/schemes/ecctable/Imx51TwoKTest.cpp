// "Skip_iMX51_2Kpage" (0xC5): the whole-device skip under SMP partitions in bytes,
// and the two table pages per socket with the i.MX51 8-byte BCH, worked out here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "kit/BbtJob.h"
#include "schemes/ecctable/EccReference.h"

namespace {

using bbtv::kPage;
using kit::BadBlocks;
using Bytes = std::vector<u8>;

constexpr u32 kScheme = 0xC5;
constexpr u32 kBlockBytes = 64 * 2048;

std::vector<std::pair<std::string, u32>> SmpOptions(const std::vector<std::array<u32, 3>>& parts) {
    std::vector<std::pair<std::string, u32>> o{
        {"SMP Partition Number", static_cast<u32>(parts.size())}};
    for (size_t k = 0; k < parts.size(); ++k) {
        const std::string n = "SMP Partition " + std::to_string(k + 1);
        o.emplace_back(n + " Start", parts[k][0]);
        o.emplace_back(n + " End", parts[k][1]);
        o.emplace_back(n + " Length", parts[k][2]);
    }
    return o;
}

// Blocks 0-19 (11 of data: a length one byte into the eleventh block) and 20-39
// (15 of data), in bytes.
const std::vector<std::array<u32, 3>> kParts{
    {0, 20 * kBlockBytes - 1, 10 * kBlockBytes + 1},
    {20 * kBlockBytes, 40 * kBlockBytes - 1, 15 * kBlockBytes}};

Bytes ExpectedTable(bool primary, const std::vector<u32>& bad) {
    Bytes page(kPage, 0xFF);
    for (u32 b : bad) page[b / 4] &= static_cast<u8>(~(3u << (2 * (b % 4))));
    std::memcpy(&page[512], primary ? "Bbt0" : "1tbB", 4);
    page[516] = 0x01;
    const Bytes code = eccref::Imx51Bch(page.data(), 520, eccref::kImx51Generator52);
    std::copy(code.begin(), code.end(), page.begin() + 520);
    return page;
}

u32 NthGood(u32 n, const std::vector<u32>& bad) {
    u32 b = 0;
    for (;; ++b) {
        if (std::count(bad.begin(), bad.end(), b) != 0) continue;
        if (n-- == 0) return b;
    }
}

TEST(Imx51TwoKJob, SkipAndTablesOnTheTopGoodBlocks) {
    const std::array<std::vector<u32>, 4> bad{{{}, {5, 63}, {5, 6, 7}, {62, 63}}};
    bbtv::Job job(64, kScheme, {}, {"", "badblocks=5,63", "badblocks=5,6,7", "badblocks=62,63"},
                  SmpOptions(kParts));
    ASSERT_TRUE(job.rig->InitAndPowerUp());
    ASSERT_EQ(job.Program(), ALG_OK);
    ASSERT_EQ(job.Verify(), ALG_OK);
    const u32 tops[4][2] = {{63, 62}, {62, 61}, {63, 62}, {61, 60}};
    for (u32 s = 0; s < 4; ++s) {
        SCOPED_TRACE(s);
        EXPECT_EQ(job.Page(s, tops[s][0], 0), ExpectedTable(true, bad[s]));
        EXPECT_EQ(job.Page(s, tops[s][1], 0), ExpectedTable(false, bad[s]));
        EXPECT_EQ(job.Page(s, tops[s][0], 1), job.ImagePage(63, 1)) << "the image's other pages";
        EXPECT_EQ(job.Page(s, tops[s][1], 9), job.ImagePage(62, 9));
        for (u32 logical : {0u, 10u, 20u, 34u})
            EXPECT_EQ(job.Page(s, NthGood(logical, bad[s]), 3), job.ImagePage(logical, 3))
                << logical;
        EXPECT_EQ(job.Page(s, NthGood(11, bad[s]), 0), Bytes(kPage, 0xFF))
            << "spare block unselected";
    }
    EXPECT_EQ(job.Misuse(), "");
}

TEST(Imx51TwoKHarness, ANewSetOfDevicesStartsFromAnEmptyTable) {
    auto h = bbtv::Harness(kScheme, {}, SmpOptions(kParts));
    h->PowerUp(BadBlocks{{9, 10, 11}, {}, {}, {}});
    Bytes image = kit::PatternImage(h->Geometry(), 2);
    ImagePageInfo w = bbtv::WindowAt(image, 1022);
    EXPECT_EQ(*h->Page(1023, 0, w).data[0], ExpectedTable(true, {9, 10, 11}));
    EXPECT_EQ(*h->Page(1023, 0, w).data[1], ExpectedTable(true, {}));
    h->PowerUp(BadBlocks{{}, {}, {}, {}});
    EXPECT_EQ(*h->Page(1022, 0, w).data[0], ExpectedTable(false, {}));
}

TEST(Imx51TwoKHarness, TablesThatWouldCoverDataFailTheSocket) {
    // Data in logical blocks 0-1003. On socket 1 a bad block 3 moves the last one up to
    // 1004, and bad blocks 1006-1023 bring the two top good blocks down to 1005 and 1004.
    auto h =
        bbtv::Harness(kScheme, {}, SmpOptions({{0, 1004 * kBlockBytes - 1, 1004 * kBlockBytes}}));
    std::vector<u32> crowded{3};
    for (u32 b = 1006; b < 1024; ++b) crowded.push_back(b);
    h->PowerUp(BadBlocks{{}, crowded, {3}, {1023}});
    const auto& f = h->Host().SocketFailures();
    ASSERT_EQ(f.size(), 1u);
    EXPECT_EQ(f[0].socketMask, 1u << 1);
    EXPECT_TRUE(qmptest::LogHas(h->Host(), "BB-table blocks would overwrite data on SKT3"));
    const auto map = h->Translations();
    EXPECT_EQ(map[2][1023], 1023u);
    EXPECT_EQ(map[2][1022], 1022u);
    EXPECT_EQ(map[2][1003], 1004u);
    EXPECT_EQ(map[3][1023], 1022u);
    EXPECT_EQ(map[3][1022], 1021u);
}

TEST(Imx51TwoKHarness, RefusedGeometries) {
    struct Case {
        kit::SchemeGeometry g;
        std::vector<std::array<u32, 3>> parts;
        u32 code;
        const char* text;
    };
    const Case cases[] = {
        {{1024, 1024, 32, 20, 512, 16, 8}, {{0, 16384 - 1, 16384}}, 40, ""},
        {kit::kThisDevice,
         {{0, 1025 * kBlockBytes - 1, kBlockBytes}},
         553,
         "Partition End Address exceeds device size."},
    };
    for (const Case& c : cases) {
        kit::SchemeHarness h(c.g, kScheme);
        for (const auto& o : SmpOptions(c.parts)) h.Host().SetOption(o.first, o.second);
        h.Build();
        try {
            h.Initialize();
            ADD_FAILURE() << "accepted " << c.code;
        } catch (const sim::host::HostError& e) {
            EXPECT_EQ(e.code, c.code);
            EXPECT_EQ(e.text, c.text);
        }
    }
}

}  // namespace
