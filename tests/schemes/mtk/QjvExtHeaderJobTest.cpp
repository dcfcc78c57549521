// "MTK QJV/RA4/TB8 Style" (0xB2) and its V306 revision (0xB9) in extended-header mode
// ("Feature set" bits 1-0 = 01), as programming jobs on four sockets with FMD 4.x and
// FMD 5.x images: the two extended-header blocks in front of the partitions with each
// socket's device blocks, the code partitions ending at the first partition with
// attribute bit 2, the file-system area those partitions give (regions or groups);
// then the options' refusals and the rules on U- and B-Images of both revisions.
#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "kit/TestSupport.h"
#include "schemes/mtk/QjvReference.h"
#include "sim/ose/OseSim.h"

namespace {

using namespace qjvref;

constexpr u32 kQjv = 0xB2;
constexpr u32 kV306 = 0xB9;
constexpr u32 kMaxBad = 20;

// Extended-header blocks 0 and 1; code partitions 0 (2-4), 1 (5-6, the super-block),
// 2 (7-10, block table, a U-Image); file-system partitions 3 (20-275, attribute bit 2)
// and 4 (276-531), so the area has two regions or groups from device block 20. Five
// data blocks from logical block 20, the map table in image block 27; FMD 4.x region
// headers at 25 and 26 (the pattern page block 26's last page), the FMD 5.x remap
// table at 25. The image's extended header lies inside block 1.
constexpr u32 kFs = 20, kMapTable = 27;
constexpr u32 kExAddr = 1 * kBlockBytes + 3 * kPageBytes + 100;
const std::vector<Part> kParts = {
    {2, 3, 0, 0}, {5, 2, 0, 0}, {7, 4, 0x11, 0}, {20, 256, 0x4, 0}, {276, 256, 0, 0}};
const std::vector<Part> kCode(kParts.begin(), kParts.begin() + 3);
const std::vector<u32> kValues4 = {0, 1, 2, 3, 4};        // all in region 0
const std::vector<u32> kValues5 = {0, 5, 244, 300, 487};  // homes 20, 25, 276, 332, 519

Options ExOptions(u32 fmd) {
    return JobOptions({{"FMD Version", fmd},
                       {"ECC Version", 1},
                       {"Feature set", 1},
                       {"Map Table Offset", kMapTable * kBlockBytes},
                       {"Ex-Header Block", 1u << 16 | 0u},
                       {"Ex-Header Addr", kExAddr}},
                      kParts);
}

std::vector<u8> ExImage(u32 fmd) {
    std::vector<u8> image = rbaref::StampedImage(kMapTable + 1);
    PutMapTable(image, kMapTable, fmd == 0x500 ? kValues5 : kValues4);
    return image;
}

class QjvExtHeaderJob : public ::testing::TestWithParam<std::tuple<u32, u32>> {};

// Bad blocks in the header blocks (1), in code partitions (2, 6: the super-block's
// second block), in the file-system area (20: region 0's header or a home; 25; 264: a
// region-0 data block or the remap table's first candidate; 276: region 1's header or
// group 1's first home; 519).
TEST_P(QjvExtHeaderJob, ExHeaderPagesCodeAndFileSystemPartitionsOnEverySocket) {
    const auto [scheme, fmd] = GetParam();
    const bool fmd5 = fmd == 0x500;
    const std::array<std::vector<u32>, MAX_SOCKET_NUM> bad{
        std::vector<u32>{}, {1, 25}, {2, 264, 276}, {6, 20, 519}};
    mtkref::MtkJob job(scheme, bad, ExImage(fmd), ExOptions(fmd));
    ASSERT_TRUE(job.rig->InitAndPowerUp());
    job.Run();
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        std::map<u32, u32> m;
        for (u32 i = 0; i < 11; ++i) m[i] = mtkref::NthGood(bad[s], 0, i);
        const u32 tableValue11 = mtkref::NthGood(bad[s], 0, 11);
        Fmd5Remap remap;
        if (fmd5) {
            remap = Fmd5Reference(bad[s], kFs, 2);
            ASSERT_TRUE(remap.placed);
            for (u32 k = 0; k < kValues5.size(); ++k)
                m[kFs + k] = remap.device.at(remap.Home(kFs, kValues5[k]));
            m[kFs + 5] = remap.table;
        } else {
            for (u32 k = 0; k < kValues4.size(); ++k)
                m[kFs + k] = mtkref::NthGood(bad[s], kFs, k + 1);
            m[kFs + 5] = mtkref::NthGood(bad[s], kFs, 0);
            m[kFs + 6] = mtkref::NthGood(bad[s], kFs + 256, 0);
        }
        std::map<u32, u32> holder;
        for (auto [logical, device] : m) holder[device] = logical;
        auto regionBad = [&](u32 first) {
            u32 n = 0;
            for (u32 b : bad[s]) n += b >= first && b < first + 256;
            return n;
        };
        mtkref::ExpectDevice(job, s, holder, [&](u32 logical, u32 page) {
            std::vector<u8> p = job.ImagePage(logical, page);
            if (logical <= 1 && page == 0) {
                const auto ex = job.image.begin() + kExAddr;
                std::copy(ex, ex + 128, p.begin());
                for (u32 k = 0; k < kParts.size(); ++k)
                    PutLE32(&p[64 + 4 * k], k < 3 ? m.at(kParts[k].start) : kParts[k].start);
                HeaderSpareAll(p, static_cast<u32>(bad[s].size()), !fmd5);
                return p;
            }
            if (!fmd5 && (logical == kFs + 5 || logical == kFs + 6) && page == 0) {
                const u32 value = regionBad(logical == kFs + 5 ? kFs : kFs + 256) + 12;
                p = job.ImagePage(kFs + 6, 63);
                PutLE32(&p[64], value);
                PutLE32(&p[320], value);
                HeaderSpareAll(p, value, true);
                return p;
            }
            if (logical == 5 && page == 0)
                std::copy_n("MTK_FOTA_SUPER_BLOCK_HEADER_V01", 31, p.begin());
            else if (logical == 5 && page == 1)
                PutListPage(p, kCode, m);
            else if (logical == 5 && page == 2)
                PutSpacePage(p, kCode, m, bad[s]);
            else if (logical == 7 && page == 0) {
                for (u32 idx = 0; idx < 3; ++idx) PutLE32(&p[4 * idx], m.at(8 + idx));
                PutLE32(&p[12], tableValue11);  // logical block 11, in the gap
            } else if (fmd5 && logical == kFs + 5 && page == 0)
                PutRemapTable(p, remap, kMaxBad);
            else
                return std::vector<u8>{};
            mtkref::NormalSpare(p);
            return p;
        });
    }
}

INSTANTIATE_TEST_SUITE_P(SchemesAndFmdVersions, QjvExtHeaderJob,
                         ::testing::Combine(::testing::Values(kQjv, kV306),
                                            ::testing::Values(0x400u, 0x500u)));

TEST(QjvExtHeaderOptions, HeaderBlocksOutsideTheirPlaceAndOverlapsAreRefusedAtInitialize) {
    struct Case {
        const char* what;
        Options options;
        const char* text;
    };
    const Case cases[] = {
        {"a second header block on partition 0",
         With(ExOptions(0x400), "Ex-Header Block", 2u << 16),
         "Ex-Header Block lies outside the header blocks."},
        {"a first header block past the device", With(ExOptions(0x500), "Ex-Header Block", 0xFFFF),
         "Ex-Header Block lies outside the header blocks."},
        {"an extended header past the image",
         With(ExOptions(0x400), "Ex-Header Addr", (kMapTable + 1) * kBlockBytes - 127),
         "Ex-Header lies outside the image."},
        {"a code partition over the file system",
         With(ExOptions(0x400), "MTK Partition 2 Size", 14),
         "File system area overlaps the code partitions."},
        {"a file-system partition past the device",
         With(ExOptions(0x500), "MTK Partition 4 Size", 749),
         "Partition Size exceeds device size."},
    };
    for (u32 scheme : {kQjv, kV306})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + " on scheme " + std::to_string(scheme));
            Harness t(scheme, c.options, ExImage(0x400));
            const auto err = kit::CatchHostError([&] { t.h.Initialize(); });
            ASSERT_TRUE(err);
            EXPECT_EQ(err->code, 553u);
            EXPECT_EQ(err->text, c.text);
        }
}

// The first style refuses a U-Image (attribute bit 4) between the first and the last
// code partition; V306 refuses a B-Image (bit 7) before the last code partition, and
// a U-Image there unless the last is a B-Image. File-system partitions do not count.
TEST(QjvExtHeaderOptions, UAndBImageRulesOfBothRevisions) {
    const char* kU = "U-Image is not the last code image";
    const char* kB = "B-Image is not the last code image";
    struct Case {
        u32 a0, a1, a2;
        const char* qjv;  // nullptr: accepted
        const char* v306;
    };
    const Case cases[] = {
        {0x10, 0, 0, nullptr, kU},        // U first
        {0, 0x10, 0, kU, kU},             // U in the middle
        {0, 0, 0x10, nullptr, nullptr},   // U last
        {0, 0x10, 0x80, kU, nullptr},     // U in front of a last B
        {0x80, 0, 0, nullptr, kB},        // B first
        {0, 0, 0x80, nullptr, nullptr},   // B last
        {0x10, 0x80, 0x80, nullptr, kB},  // B in the middle, though the last is a B too
    };
    for (const Case& c : cases)
        for (u32 scheme : {kQjv, kV306}) {
            SCOPED_TRACE(std::to_string(scheme) + " attributes " + std::to_string(c.a0) + " " +
                         std::to_string(c.a1) + " " + std::to_string(c.a2));
            Options o = With(ExOptions(0x400), "MTK Partition 0 Attribute", c.a0);
            o = With(o, "MTK Partition 1 Attribute", c.a1);
            o = With(o, "MTK Partition 2 Attribute", c.a2);
            o = With(o, "MTK Partition 4 Attribute", 0x90);
            Harness t(scheme, o, ExImage(0x400));
            const auto err = kit::CatchHostError([&] { t.h.Initialize(); });
            const char* want = scheme == kQjv ? c.qjv : c.v306;
            if (want == nullptr) {
                EXPECT_FALSE(err) << err->text;
                continue;
            }
            ASSERT_TRUE(err);
            EXPECT_EQ(err->code, 553u);
            EXPECT_EQ(err->text, want);
        }
}

}  // namespace

namespace {

// The first style traces the extended header's blocks and address and the FMD 5.x
// remap preparation; V306 sends no debug lines in this mode either.
TEST(QjvExtHeaderTrace, FirstStyleTracesTheHeaderBlocksV306StaysSilent) {
    for (u32 scheme : {kQjv, kV306}) {
        SCOPED_TRACE(scheme);
        ose::sim::DebugOutputClear();
        Harness t(scheme, ExOptions(0x500), ExImage(0x500));
        t.h.Initialize();
        const std::string trace = ose::sim::DebugOutput();
        for (const char* line :
             {"m_ex_header0 = 0x   0\n", "m_ex_header1 = 0x   1\n", "Make MakeFSData\n",
              "max_partitions = 5, m_num_code_partitions = 3, "
              "m_num_fs_partitions = 2\n"})
            EXPECT_EQ(trace.find(line) != std::string::npos, scheme == kQjv) << line;
    }
}

}  // namespace
