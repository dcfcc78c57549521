// "Skip MPF RUNQ": its CRC-16 and sector BCH code against references written from
// their definitions, the table and status pages each socket receives in block 0, and
// the settings it refuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bbm/codec/BchGenerator.h"
#include "bbm/codec/GaloisField.h"
#include "bbm/codec/SectorBch8.h"
#include "kit/SchemeHarness.h"
#include "kit/TestSupport.h"
#include "sim/ose/OseSim.h"
#include "kit/QmpFixture.h"
#include "kit/QmpJobFixture.h"
#include "sim/programmer/JobRunner.h"

namespace {

using kit::BadBlocks;
using qmptest::Partition;

constexpr u32 kRunq = 0xED;
constexpr u32 kMain = 2048;
constexpr u32 kPage = 2112;

// CRC-16 bit by bit: polynomial 0x8005, start 0x4F4E, bit 7 of each byte first.
u16 RefCrc(const u8* data, std::size_t n) {
    u16 crc = 0x4F4E;
    for (std::size_t i = 0; i < n; ++i)
        for (int bit = 7; bit >= 0; --bit) {
            const bool out = (crc & 0x8000) != 0;
            const bool in = ((data[i] >> bit) & 1) != 0;
            crc = static_cast<u16>(crc << 1);
            if (out != in) crc ^= 0x8005;
        }
    return crc;
}

// The generator's coefficients below x^104, highest first, as the code is published.
constexpr u8 kGenerator[13] = {0x15, 0xF9, 0x14, 0xE0, 0x7B, 0x0C, 0x13,
                               0x87, 0x41, 0xC5, 0xC4, 0xFB, 0x23};

// Remainder of data(x) * x^104 by g(x), bit-serial with a 104-bit register.
std::array<u8, 13> RefChecks(const u8* data) {
    std::array<u8, 13> r{};
    for (u32 i = 0; i < 512; ++i)
        for (int bit = 7; bit >= 0; --bit) {
            const bool feedback = (((r[0] >> 7) & 1) ^ ((data[i] >> bit) & 1)) != 0;
            for (u32 j = 0; j < 13; ++j)
                r[j] = static_cast<u8>((r[j] << 1) | (j + 1 < 13 ? r[j + 1] >> 7 : 0));
            if (feedback)
                for (u32 j = 0; j < 13; ++j) r[j] ^= kGenerator[j];
        }
    return r;
}

TEST(RunqCodes, CrcAndSectorBchMatchTheirDefinitions) {
    const u8 abc[] = {'a', 'b', 'c'};
    EXPECT_EQ(RefCrc(abc, 3), 0x6B11);

    const std::vector<u8> g =
        BchGeneratorPolynomial(GaloisField(13, kSectorBch8FieldPoly), 8);
    ASSERT_EQ(g.size(), 105u);
    for (u32 i = 0; i < 104; ++i)
        EXPECT_EQ(g[103 - i], (kGenerator[i / 8] >> (7 - i % 8)) & 1) << "x^" << 103 - i;

    const u32 seed = std::random_device{}();
    std::mt19937 rng(seed);
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::vector<u8> sector(512);
    for (int round = 0; round < 4; ++round) {
        for (u8& b : sector) b = static_cast<u8>(round == 0 ? 0xFF : rng());
        std::array<u8, 13> checks{};
        bch_compute_checks(sector.data(), checks.data());
        EXPECT_EQ(checks, RefChecks(sector.data())) << "round " << round;
    }
    std::fill(sector.begin(), sector.end(), 0);
    std::array<u8, 13> zero{};
    bch_compute_checks(sector.data(), zero.data());
    EXPECT_EQ(zero, (std::array<u8, 13>{}));
}

// The table page for bad blocks `bad`, worked out from the format.
std::vector<u8> ExpectedTablePage(const std::vector<u32>& bad) {
    std::vector<u8> page(kPage, 0xFF);
    const u8 head[] = {0xBA, 0xDD, 0xB1, 0x0C, 0x00, static_cast<u8>(bad.size())};
    std::memcpy(page.data(), head, 6);
    for (std::size_t i = 0; i < bad.size(); ++i) {
        page[6 + 2 * i] = static_cast<u8>(bad[i] >> 8);
        page[7 + 2 * i] = static_cast<u8>(bad[i]);
    }
    const std::size_t at = 6 + 2 * bad.size();
    const u16 crc = RefCrc(page.data(), at);
    page[at] = static_cast<u8>(crc);
    page[at + 1] = static_cast<u8>(crc >> 8);
    for (u32 k = 0; k < 4; ++k) {
        const auto c = RefChecks(&page[512 * k]);
        std::copy(c.begin(), c.end(), page.begin() + kMain + 4 + 14 * k);
    }
    return page;
}

std::vector<u8> ExpectedStatusPage(u32 n) {
    std::vector<u8> page(kPage, 0xFF);
    const u8 head[] = {'S', 'T', 'A', 'T', 0, static_cast<u8>(n), 0, 1, 0, 1, 0, 0, 0, 0, 0, 0};
    std::memcpy(page.data(), head, sizeof head);
    std::fill(page.begin() + 1266, page.begin() + 1270, 0);
    const u16 crc = RefCrc(page.data(), 2020);
    page[2020] = static_cast<u8>(crc);
    page[2021] = static_cast<u8>(crc >> 8);
    for (u32 k = 0; k < 4; ++k) {
        const auto c = RefChecks(&page[512 * k]);
        std::copy(c.begin(), c.end(), page.begin() + kMain + 4 + 14 * k);
    }
    return page;
}

const std::vector<Partition> kParts{{0, 99, 90}, {100, 1023, 900}};

// Whole job: every socket's block 0 holds its own table (pages 0-2) and status page
// (page 3) and the image's block 0 from page 4; the partitions skip as QMP does;
// blocks outside every partition's data stay erased.
TEST(RunqJob, EachSocketGetsItsOwnTableInBlockZero) {
    const std::array<std::vector<u32>, MAX_SOCKET_NUM> bad{
        std::vector<u32>{}, {5, 300}, {1023}, {50, 51, 99}};
    sim::programmer::JobSpec jobSpec;
    jobSpec.image = qmptest::StampedImage([](u32 b) { return b < 5 || b == 52 ? 64u : 1u; });
    jobSpec.scheme = kRunq;
    jobSpec.options = qmptest::PartitionOptions(kParts);
    for (u32 k = 1; k <= 16; ++k)
        jobSpec.options.emplace_back("QMP Partition " + std::to_string(k) + " Attribute", k);
    jobSpec.windowBlocks = 64;
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) jobSpec.faults[s] = {qmptest::BadBlocksFault(bad[s])};
    const sim::programmer::JobResult result = sim::programmer::RunJob(jobSpec);
    ASSERT_TRUE(result.errors.empty()) << result.errors[0].text;

    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        SCOPED_TRACE("socket " + std::to_string(s));
        const auto& socket = result.sockets[s];
        EXPECT_TRUE(socket.Passed());
        ASSERT_TRUE(socket.device);
        const std::vector<u8> table = ExpectedTablePage(bad[s]);
        for (u32 p = 0; p < 3; ++p) EXPECT_EQ(qmptest::DevicePage(*socket.device, 0, p), table);
        EXPECT_EQ(qmptest::DevicePage(*socket.device, 0, 3), ExpectedStatusPage(bad[s].size()));
        for (u32 p : {4u, 63u})
            EXPECT_EQ(qmptest::DevicePage(*socket.device, 0, p), qmptest::ImagePage(jobSpec.image, 0, p));
        const std::vector<u32> map = qmptest::ReferenceMap(1024, kParts, bad[s]);
        for (u32 logical : {1u, 52u, 89u, 100u, 989u}) {
            if (map[logical] == qmptest::kUnused) continue;
            EXPECT_EQ(qmptest::DevicePage(*socket.device, map[logical], 0),
                      qmptest::ImagePage(jobSpec.image, logical, 0))
                << "logical " << logical;
        }
        // 90 + 900 data blocks, block 0 among them.
        EXPECT_EQ(qmptest::Statistic(socket, "pages_programmed"), 990u * 64);
        EXPECT_EQ(qmptest::Statistic(socket, "double_writes"), 0u);
    }
    // Hand-worked: 00 02 00 05 01 2C behind the signature.
    const std::vector<u8> t1 = qmptest::DevicePage(*result.sockets[1].device, 0, 0);
    EXPECT_EQ(std::vector<u8>(t1.begin() + 4, t1.begin() + 10),
              (std::vector<u8>{0x00, 0x02, 0x00, 0x05, 0x01, 0x2C}));
    // Socket 3 skips 50, 51 inside partition 1: logical 52 at device 54.
    EXPECT_EQ(qmptest::DevicePage(*result.sockets[3].device, 54, 10),
              qmptest::ImagePage(jobSpec.image, 52, 10));
    EXPECT_TRUE(qmptest::Erased(qmptest::DevicePage(*result.sockets[0].device, 95, 0)));
}

kit::SchemeHarness& Configure(kit::SchemeHarness& h, const std::vector<Partition>& parts) {
    qmptest::SetQmpPartitions(h.Host(), parts);
    for (u32 k = 1; k <= 16; ++k)
        h.Host().SetOption("QMP Partition " + std::to_string(k) + " Attribute", 0);
    return h;
}

TEST(RunqScheme, ClearSocketPageAndSelection) {
    ose::sim::DebugOutputClear();
    {
        kit::SchemeHarness h(kit::kThisDevice, kRunq);
        Configure(h, {{0, 99, 90}, {100, 1023, 900}});
        h.Build();
        h.Initialize();
        EXPECT_EQ(h.Scheme().HasSpecialBBmark(), 0);
        for (u32 b = 0; b < 1024; ++b)
            ASSERT_EQ(h.Host().BlockEnableGet(1, b), b < 90 || (b >= 100 && b < 1000)) << b;
        h.PowerUp({});
        std::vector<u8> image = kit::PatternImage(h.Geometry(), 1024);
        ImagePageInfo window = h.WindowOver(image);
        const kit::PageData page0 = h.Page(0, 0, window);
        ASSERT_EQ(page0.mode, BadBlockMgr::DATA_MODE_PER_SOCKET);
        ASSERT_TRUE(page0.data[2]);
        // BA DD B1 0C 00 00, the CRC of these six bytes low byte first, then 0xFF.
        const std::vector<u8>& t = *page0.data[2];
        const u16 crc = RefCrc(t.data(), 6);
        EXPECT_EQ(std::vector<u8>(t.begin(), t.begin() + 8),
                  (std::vector<u8>{0xBA, 0xDD, 0xB1, 0x0C, 0, 0, static_cast<u8>(crc),
                                   static_cast<u8>(crc >> 8)}));
        EXPECT_TRUE(std::all_of(t.begin() + 8, t.begin() + kMain, [](u8 x) { return x == 0xFF; }));
        EXPECT_EQ(h.Page(0, 3, window).data[2], ExpectedStatusPage(0));
        const kit::PageData page4 = h.Page(0, 4, window);
        EXPECT_EQ(page4.mode, BadBlockMgr::DATA_MODE_SHARED);
    }
    const std::string out = ose::sim::DebugOutput();
    ASSERT_NE(out.find("BBMgr_MPF_RUQN: dtor\n"), std::string::npos);
    EXPECT_LT(out.find("BBMgr_MPF_RUQN: dtor\n"), out.find("BBMgr_Qualcomm: dtor\n"));
}

TEST(RunqScheme, WorkSpaceOfEightPagesIsEnough) {
    for (u32 bytes : {16896u, 16895u}) {
        sim::host::HostConfig config;
        config.workSpaceBytes = bytes;
        kit::SchemeHarness h(kit::kThisDevice, kRunq, config);
        Configure(h, kParts);
        h.Build();
        const auto err = kit::CatchHostError([&] { h.Initialize(); });
        EXPECT_EQ(err.has_value(), bytes < 16896) << bytes;
        if (!err) continue;
        EXPECT_EQ(err->code, 545u);
        EXPECT_EQ(err->text, "Work Space not large enough, check Database !!!");
        EXPECT_EQ(err->file, "BBMgr_Skip_MPF_RUNQ");
    }
}

TEST(RunqScheme, RefusesSettingsItCannotHonour) {
    struct Case {
        const char* what;
        std::vector<Partition> parts;
        const char* removed;
        const char* text;
    };
    const Case cases[] = {
        {"missing attribute", kParts, "QMP Partition 2 Attribute",
         "Missing parameter: QMP Partition 2 Attribute"},
        {"end past the device", {{0, 1024, 10}}, nullptr, "Partition End Address exceeds device size."},
        {"start above end", {{0, 9, 5}, {20, 10, 1}}, nullptr,
         "Partition Start Address is invalid value."},
        {"length above the partition", {{0, 9, 11}}, nullptr, "Partition Length is invalid value."},
        {"table block outside every partition", {{1, 99, 90}}, nullptr,
         "QMP Partition 1 Start must be 0: block 0 holds the bad-block table."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kit::SchemeHarness h(kit::kThisDevice, kRunq);
        Configure(h, c.parts);
        if (c.removed) h.Host().RemoveOption(c.removed);
        h.Build();
        const auto err = kit::CatchHostError([&] { h.Initialize(); });
        ASSERT_TRUE(err);
        EXPECT_EQ(err->code, 553u);
        EXPECT_EQ(err->text, c.text);
    }
}

}  // namespace

namespace {

// The pages are laid out for four 512-byte sectors with their checks in the spare
// area; a smaller page would be written past its end, a larger one past the eight
// pages of a minimal work space.
TEST(RunqScheme, GeometryMustHoldTheTablePages) {
    constexpr kit::SchemeGeometry kSmallPage{1024, 1024, 32, 20, 512, 16, 8};
    constexpr kit::SchemeGeometry kLargePage{1024, 1024, 64, 20, 4096, 128, 8};
    {
        kit::SchemeHarness h(kSmallPage, kRunq);
        Configure(h, kParts);
        h.Build();
        const auto err = kit::CatchHostError([&] { h.Initialize(); });
        ASSERT_TRUE(err);
        EXPECT_EQ(err->text, "Device geometry not supported by the bad-block table.");
    }
    sim::host::HostConfig config;
    config.workSpaceBytes = 0x4200;
    kit::SchemeHarness h(kLargePage, kRunq, config);
    Configure(h, kParts);
    h.Build();
    const auto err = kit::CatchHostError([&] { h.Initialize(); });
    ASSERT_TRUE(err);
    EXPECT_EQ(err->code, 545u);
}

}  // namespace
