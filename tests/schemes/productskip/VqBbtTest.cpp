// "Skip_VQ_BBT" and "Skip_VQ_BBT_MPF": the image skipped over the device or packed into
// QMP partitions, and per socket a two-bit bad-block table in the first two pages of
// the topmost good block with its mirror in the next good block below, each table page
// with a 16-bit code per 256-byte sector in its spare area.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "bbm/frames/VqBbtFrame.h"
#include "kit/SchemeHarness.h"
#include "kit/TestSupport.h"
#include "schemes/productskip/ProductSkipJob.h"

namespace {

using pstest::Bad;

constexpr u32 kVq = 0xE3;
constexpr u32 kVqMpf = 0xF4;

// The sector code from its definition: bits 0-10 the XOR of the numbers 8i + j of the
// set bits, bit 12 the parity of the bits with j even, bit 13 with j in 0, 1, 4, 5,
// bit 15 the parity of data and code bits 0-14 together.
u16 RefCode(const u8* sector) {
    u32 x = 0, even = 0, j0145 = 0, ones = 0;
    for (u32 i = 0; i < 256; ++i)
        for (u32 j = 0; j < 8; ++j) {
            if (!((sector[i] >> j) & 1)) continue;
            x ^= 8 * i + j;
            even ^= (j % 2 == 0);
            j0145 ^= (j == 0 || j == 1 || j == 4 || j == 5);
            ones ^= 1;
        }
    u32 code = x | even << 12 | j0145 << 13;
    for (u32 b = 0; b < 15; ++b) ones ^= (code >> b) & 1;
    return static_cast<u16>(code | ones << 15);
}

// The four table pages of a socket: copy 0 then 1, page 0 then 1.
std::vector<std::vector<u8>> ExpectedTables(const std::vector<u32>& bad) {
    std::vector<std::vector<u8>> pages;
    for (u32 copy = 0; copy < 2; ++copy)
        for (u32 page = 0; page < 2; ++page) {
            std::vector<u8> p(pstest::kPageBytes, 0xFF);
            if (page == 0) {
                std::fill(p.begin(), p.begin() + 31, 0);
                p[0] = 'B';
                p[1] = 'B';
                p[2] = 'T';
                p[8] = static_cast<u8>(copy);
                p[13] = 0x02;
                p[16] = static_cast<u8>(bad.size());
            } else {
                for (u32 b : bad) p[b / 4] &= static_cast<u8>(~(3u << (2 * (b % 4))));
            }
            for (u32 m = 0; m < 8; ++m) {
                const u16 c = RefCode(&p[256 * m]);
                p[pstest::kMain + 2 * m] = static_cast<u8>(c);
                p[pstest::kMain + 2 * m + 1] = static_cast<u8>(c >> 8);
            }
            pages.push_back(p);
        }
    return pages;
}

// The topmost good block and the next good one below.
std::pair<u32, u32> TableBlocks(const std::vector<u32>& bad, u32 devBlocks) {
    u32 b = devBlocks;
    while (pstest::IsBad(bad, --b)) {
    }
    u32 c = b;
    while (pstest::IsBad(bad, --c)) {
    }
    return {b, c};
}

void ExpectTables(pstest::DeviceJob& job, u32 s, const std::vector<u32>& bad) {
    const auto want = ExpectedTables(bad);
    const auto [bbt0, bbt1] = TableBlocks(bad, 64);
    EXPECT_EQ(job.Page(s, bbt0, 0), want[0]);
    EXPECT_EQ(job.Page(s, bbt0, 1), want[1]);
    EXPECT_EQ(job.Page(s, bbt1, 0), want[2]);
    EXPECT_EQ(job.Page(s, bbt1, 1), want[3]);
}

TEST(VqCodes, WorkedValuesAndTheSchemesCode) {
    std::vector<u8> sector(256, 0xFF);
    EXPECT_EQ(RefCode(sector.data()), 0x0000);
    const u32 seed = kit::TestSeed("VQ sector codes");
    std::vector<u8> data(2048);
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<u8>((i * 131 + seed) >> (i % 5));
    u16 codes[8];
    VqBbtFrame::NAND_m_Ecc1Calculate(data.data(), codes, 2048);
    for (u32 m = 0; m < 8; ++m) EXPECT_EQ(codes[m], RefCode(&data[256 * m])) << m;
    std::fill(sector.begin(), sector.end(), 0);
    sector[1] = 0x01;  // bit number 8: x = 8, j = 0 even, in 0145; one data bit
    EXPECT_EQ(RefCode(sector.data()), 0x0008 | 1 << 12 | 1 << 13);  // four ones with the data bit
}

// The table blocks with bad blocks above, inside and below them; a socket whose image
// would reach the table blocks fails at power-up. Logical blocks D - M to D - 3 have no
// block and are not programmed.
TEST(VqBbtJob, TablesInTheTopmostGoodBlocksOfEverySocket) {
    std::vector<u32> crowded;
    for (u32 b = 1; b <= 20; ++b) crowded.push_back(b);
    const Bad bad{std::vector<u32>{}, {63}, {3, 10, 61}, crowded};
    // The scheme has the marks looked for in spare byte 48.
    pstest::DeviceJob job(64, kVq, bad, {}, {48});
    std::vector<u8> image = pstest::StampedImage(64);
    pstest::EraseMarkByte(image, 48);
    ASSERT_TRUE(job.PowerUp(image));
    EXPECT_EQ(job.rig->Host().FailedSockets(), 1u << 3);
    EXPECT_EQ(job.rig->LogLines("No room for the bad block table blocks on Skt1").size(), 1u);
    const auto [program, verify] = job.ProgramAndVerify(image);
    ASSERT_EQ(program, ALG_OK);
    ASSERT_EQ(verify, ALG_OK);
    for (u32 s = 0; s < 3; ++s) {
        SCOPED_TRACE("socket " + std::to_string(s));
        ExpectTables(job, s, bad[s]);
        for (u32 logical : {0u, 3u, 20u, 43u})
            EXPECT_EQ(job.Page(s, pstest::NthGood(bad[s], logical), 9),
                      pstest::ImagePage(image, logical, 9));
        // Pages 2 and up of the table blocks are the image's.
        EXPECT_EQ(job.Page(s, TableBlocks(bad[s], 64).first, 2), pstest::ImagePage(image, 63, 2));
        EXPECT_EQ(job.Page(s, TableBlocks(bad[s], 64).second, 5), pstest::ImagePage(image, 62, 5));
    }
    EXPECT_TRUE(job.Erased(0, 50, 0));  // logical 44 .. 61 have no block
    // Block 63 bad on socket 1: the top two bits of byte 15 of page 1 are 00.
    EXPECT_EQ(job.Page(1, 62, 1)[15], 0x3F);
    EXPECT_EQ(job.Page(1, 62, 0)[16], 1);
    job.ExpectNoMisuse();
}

std::vector<std::pair<std::string, u32>> MpfOptions(const std::vector<std::array<u32, 3>>& parts) {
    std::vector<std::pair<std::string, u32>> o;
    for (u32 k = 0; k < 16; ++k) {
        const std::string n = "QMP Partition " + std::to_string(k + 1);
        const std::array<u32, 3> p =
            k < parts.size() ? parts[k]
                             : std::array<u32, 3>{pstest::kNone, pstest::kNone, pstest::kNone};
        o.emplace_back(n + " Start", p[0]);
        o.emplace_back(n + " End", p[1]);
        o.emplace_back(n + " Length", p[2]);
        o.emplace_back(n + " Attribute", k);
    }
    return o;
}

TEST(VqBbtMpfJob, PartitionsPackedAndOnlyTheirDataAndTheTablesSelected) {
    const Bad bad{
        std::vector<u32>{}, {5, 25, 63}, {20, 21}, {30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40}};
    pstest::DeviceJob job(64, kVqMpf, bad, MpfOptions({{0, 19, 16}, {20, 59, 30}}), {48});
    std::vector<u8> image = pstest::StampedImage(64);
    pstest::EraseMarkByte(image, 48);
    ASSERT_TRUE(job.PowerUp(image));
    EXPECT_EQ(job.rig->Host().FailedSockets(), 1u << 3);
    EXPECT_EQ(job.rig->LogLines("Not enough blocks in partition 1 on DUT1 \n").size(), 1u);
    for (u32 b = 0; b < 64; ++b)
        EXPECT_EQ(job.rig->Host().BlockEnableGet(1, b), b < 16 || (b >= 20 && b < 50) || b >= 62)
            << b;
    const auto [program, verify] = job.ProgramAndVerify(image);
    ASSERT_EQ(program, ALG_OK);
    ASSERT_EQ(verify, ALG_OK);
    for (u32 s = 0; s < 3; ++s) {
        SCOPED_TRACE("socket " + std::to_string(s));
        ExpectTables(job, s, bad[s]);
        for (u32 logical : {0u, 4u, 15u})
            EXPECT_EQ(job.Page(s, pstest::NthGood(bad[s], logical), 9),
                      pstest::ImagePage(image, logical, 9));
        for (u32 logical : {20u, 24u, 49u})
            EXPECT_EQ(job.Page(s, pstest::NthGood(bad[s], logical, 20), 9),
                      pstest::ImagePage(image, logical, 9));
    }
    job.ExpectNoMisuse();
}

TEST(VqBbtScheme, RefusalsNameTheirProblem) {
    struct Case {
        const char* what;
        u32 scheme;
        kit::SchemeGeometry g;
        u32 workSpace;
        std::vector<std::pair<std::string, u32>> options;
        u32 code;
        const char* text;
    };
    auto without = [](std::vector<std::pair<std::string, u32>> o, const std::string& name) {
        o.erase(std::remove_if(o.begin(), o.end(), [&](const auto& e) { return e.first == name; }),
                o.end());
        return o;
    };
    const auto parts = MpfOptions({{0, 511, 500}, {512, 1019, 480}});
    const Case cases[] = {
        {"geometry", kVq, kit::kBus16Device, 0x40000, {}, 553, "Not supported NAND GEOMETRY "},
        {"work space",
         kVq,
         kit::kThisDevice,
         33791,
         {},
         545,
         "Work Space not large enough, check Database !!!"},
        {"work space fits", kVq, kit::kThisDevice, 33792, {}, 0, ""},
        {"mpf work space", kVqMpf, kit::kThisDevice, 33791, parts, 545,
         "Work Space not large enough, check Database !!!"},
        {"attribute", kVqMpf, kit::kThisDevice, 0x40000,
         without(parts, "QMP Partition 2 Attribute"), 553,
         "Missing parameter: QMP Partition 2 Attribute"},
        {"end", kVqMpf, kit::kThisDevice, 0x40000, MpfOptions({{0, 1024, 500}}), 553,
         "Partition End Address exceeds device size."},
        {"length", kVqMpf, kit::kThisDevice, 0x40000, MpfOptions({{0, 99, 101}}), 553,
         "Partition Length is invalid value."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sim::host::HostConfig config;
        config.workSpaceBytes = c.workSpace;
        kit::SchemeHarness h(c.g, c.scheme, config);
        for (const auto& [n, v] : c.options) h.Host().SetOption(n, v);
        const auto err = kit::CatchHostError([&] {
            h.Build();
            h.Initialize();
        });
        if (c.code == 0) {
            EXPECT_FALSE(err.has_value());
            EXPECT_EQ(h.Scheme().GetBadBlockMarkOffset(), 48u);
            continue;
        }
        ASSERT_TRUE(err.has_value());
        EXPECT_EQ(err->code, c.code);
        EXPECT_EQ(err->text, c.text);
    }
}

// Logical blocks between the image and the tables have no block; an unused partition
// and the blocks outside every partition translate to none.
TEST(VqBbtScheme, BlocksWithoutData) {
    kit::SchemeHarness h(kit::kThisDevice, kVq);
    h.Build();
    h.Initialize();
    ASSERT_EQ(h.PowerUp(kit::BadBlocks{{}, {1023}}).readNotify, 0);
    auto map = h.Translations();
    EXPECT_EQ(map[0][1003], 1003u);
    EXPECT_EQ(map[0][1004], pstest::kNone);
    EXPECT_EQ(map[0][1021], pstest::kNone);
    EXPECT_EQ(map[0][1023], 1023u);
    EXPECT_EQ(map[0][1022], 1022u);
    EXPECT_EQ(map[1][1023], 1022u);
    EXPECT_EQ(map[1][1022], 1021u);

    kit::SchemeHarness mpf(kit::kThisDevice, kVqMpf);
    for (const auto& [n, v] : MpfOptions({
             {0, 99, 90},
             {pstest::kNone, pstest::kNone, pstest::kNone},
         }))
        mpf.Host().SetOption(n, v);
    mpf.Build();
    mpf.Initialize();
    ASSERT_EQ(mpf.PowerUp({}).readNotify, 0);
    map = mpf.Translations();
    EXPECT_EQ(map[0][50], 50u);
    EXPECT_EQ(map[0][100], pstest::kNone);
    EXPECT_FALSE(mpf.Host().BlockEnableGet(1, 95));
    EXPECT_TRUE(mpf.Host().BlockEnableGet(1, 1022));
}

}  // namespace
