// The partition skips set by options that keep a translation per socket or none:
// "Skip with Partition V21 style" (SMP partitions, a special range taken in pairs),
// "Mixed style Multiple Partition" (a boot partition of four data blocks in eight and
// a file system behind it) and "MTK_MTD_MP" (partitions placed by the device-wide skip
// from their physical starts). Each placed end to end on a small device.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "kit/SchemeHarness.h"
#include "kit/TestSupport.h"
#include "schemes/productskip/ProductSkipJob.h"
#include "sim/ose/OseSim.h"

namespace {

using pstest::Bad;
using Options = std::vector<std::pair<std::string, u32>>;

constexpr u32 kV21 = 0xD7;
constexpr u32 kSaltry = 0xCB;
constexpr u32 kMtkMtd = 0xD5;
constexpr u32 kBlockBytes = 64 * 2048;

// Programs a 64-block device and checks every selected logical block against `place`
// (the device block a socket must hold it in; kNone: none) on the sockets not failed.
void ExpectPlacement(pstest::DeviceJob& job, std::vector<u8>& image,
                     const std::function<u32(u32 socket, u32 logical)>& place, u32 blocks) {
    const auto [program, verify] = job.ProgramAndVerify(image);
    ASSERT_EQ(program, ALG_OK);
    ASSERT_EQ(verify, ALG_OK);
    EXPECT_TRUE(job.rig->Host().ErrorReports().empty());
    const u32 failed = job.rig->Host().FailedSockets();
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (failed & (1u << s)) continue;
        for (u32 logical = 0; logical < blocks; ++logical) {
            const u32 device = place(s, logical);
            if (device == pstest::kNone) continue;
            ASSERT_EQ(job.Page(s, device, 17), pstest::ImagePage(image, logical, 17))
                << "socket " << s << " logical " << logical;
        }
    }
    job.ExpectNoMisuse();
}

// ---- V21 ----

struct SmpPart {
    u32 start, end, length;  // blocks
};

Options V21Options(const std::vector<SmpPart>& parts, u32 rangeStart, u32 rangeEnd) {
    Options o{{"SMP Partition Number", static_cast<u32>(parts.size())},
              {"SWP: Special Range Start Block", rangeStart},
              {"SWP: Special Range End Block", rangeEnd}};
    for (std::size_t k = 0; k < parts.size(); ++k) {
        const std::string n = "SMP Partition " + std::to_string(k + 1);
        o.emplace_back(n + " Start", parts[k].start * 64);
        o.emplace_back(n + " End", parts[k].end * 64 + 63);
        o.emplace_back(n + " Length", parts[k].length * 64);
    }
    return o;
}

// Logical blocks of a partition take its good blocks in order, those in the special
// range (held whole by the partition) the next two consecutive good blocks from the
// one after the last taken, pairs counted from there in steps of two.
std::vector<u32> V21Map(const std::vector<SmpPart>& parts, u32 rs, u32 re,
                        const std::vector<u32>& bad) {
    std::vector<u32> map(64, pstest::kNone);
    for (const SmpPart& p : parts) {
        const bool pairs = p.start <= rs && re <= p.end;
        u32 next = p.start;
        for (u32 l = p.start; l <= p.end;) {
            if (pairs && l >= rs && l <= re) {
                while (next + 1 <= p.end &&
                       (pstest::IsBad(bad, next) || pstest::IsBad(bad, next + 1)))
                    next += 2;
                for (u32 j = 0; j < 2; ++j, ++l)
                    map[l] = next + j <= p.end ? next + j : pstest::kNone;
                next += 2;
            } else {
                while (next <= p.end && pstest::IsBad(bad, next)) ++next;
                map[l++] = next <= p.end ? next : pstest::kNone;
                ++next;
            }
        }
    }
    return map;
}

const std::vector<SmpPart> kV21Parts{{0, 31, 28}, {32, 63, 26}};

// The range 36 .. 51 lies in partition 1 (32 .. 63, 26 data blocks, 6 spare): a bad
// block there costs its pair, so four bad blocks in four pairs use eight of the six
// spare blocks and fail the socket.
TEST(V21Job, SpecialRangeInPairsAndAShortPartitionFailsItsSocket) {
    const Bad bad{std::vector<u32>{}, {37}, {33, 40, 41}, {37, 39, 41, 43}};
    pstest::DeviceJob job(64, kV21, bad, V21Options(kV21Parts, 36, 51));
    std::vector<u8> image = pstest::StampedImage(64);
    ASSERT_TRUE(job.PowerUp(image));
    EXPECT_EQ(job.rig->Host().FailedSockets(), 1u << 3);
    EXPECT_EQ(job.rig->LogLines("Not enough blocks in partition 1 on DUT1 \n").size(), 1u);
    for (u32 b : {28u, 31u, 58u, 63u}) EXPECT_FALSE(job.rig->Host().BlockEnableGet(1, b)) << b;
    ExpectPlacement(
        job, image,
        [&](u32 s, u32 l) {
            const bool data = l < 28 || (l >= 32 && l < 58);
            return data ? V21Map(kV21Parts, 36, 51, bad[s])[l] : pstest::kNone;
        },
        64);
    // Socket 1: logical 36 and 37 move to 38 and 39, the rest of the range with them.
    EXPECT_EQ(job.Page(1, 38, 17), pstest::ImagePage(image, 36, 17));
    EXPECT_EQ(job.Page(1, 53, 17), pstest::ImagePage(image, 51, 17));
    EXPECT_EQ(job.Page(1, 35, 17), pstest::ImagePage(image, 35, 17));
}

TEST(V21Scheme, MarkListAndRefusedSettings) {
    {
        kit::SchemeHarness h(kit::kThisDevice, kV21);
        for (const auto& [n, v] : V21Options({{0, 1023, 1000}}, 509, 708)) h.Host().SetOption(n, v);
        h.Host().SetOption("Special BB Mark Valid", 1);
        h.Host().SetOption("Bad Block Marker Offset", 62);
        h.Build();
        h.Initialize();
        ASSERT_EQ(h.Scheme().HasSpecialBBmark(), 1);
        const u16* list = h.Scheme().GetSpecialBBmark();
        for (u32 i = 0; i < 64; ++i)
            EXPECT_EQ(list[i], i == 0 || i == 62 ? 3 : i == 63 ? 15 : 0) << i;
    }
    struct Case {
        const char* what;
        Options extra;
        const char* text;
    };
    const Case cases[] = {
        {"odd range",
         {{"SWP: Special Range End Block", 707}},
         "The special Range must have even number of blocks!"},
        {"mark offset",
         {{"Special BB Mark Valid", 1}, {"Bad Block Marker Offset", 63}},
         "Invalid setting for \"BB Marker Offset\""},
        {"count", {{"SMP Partition Number", 29}}, "Invalid setting for \"SMP Partition Number\""},
        {"end", {{"SMP Partition 1 End", 1024 * 64}}, "Partition End Address exceeds device size."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kit::SchemeHarness h(kit::kThisDevice, kV21);
        for (const auto& [n, v] : V21Options({{0, 1023, 1000}}, 509, 708)) h.Host().SetOption(n, v);
        for (const auto& [n, v] : c.extra) h.Host().SetOption(n, v);
        h.Build();
        const auto err = kit::CatchHostError([&] { h.Initialize(); });
        ASSERT_TRUE(err.has_value());
        EXPECT_EQ(err->code, 553u);
        EXPECT_EQ(err->text, c.text);
    }
}

// ---- Saltry ----

TEST(SaltryJob, BootBlocksInTheFirstEightAndTheFileSystemBehind) {
    const Bad bad{std::vector<u32>{}, {1, 2}, {1, 2, 3, 4, 5}, {10, 20}};
    pstest::DeviceJob job(64, kSaltry, bad, {{"Saltry FileSystem Partition Length", 40}});
    std::vector<u8> image = pstest::StampedImage(64);
    ASSERT_TRUE(job.PowerUp(image));
    EXPECT_EQ(job.rig->Host().FailedSockets(), 1u << 2);
    EXPECT_EQ(job.rig->LogLines("Not enough blocks in partition 0 on skt 2 \n").size(), 1u);
    for (u32 b = 0; b < 64; ++b) EXPECT_EQ(job.rig->Host().BlockEnableGet(1, b), b < 44) << b;
    ExpectPlacement(
        job, image,
        [&](u32 s, u32 l) {
            if (l >= 44) return pstest::kNone;
            return l < 4 ? pstest::NthGood(bad[s], l) : pstest::NthGood(bad[s], l - 4 + 8, 8);
        },
        64);
    // Blocks 1 and 2 bad: logical 0-3 in blocks 0, 3, 4, 5.
    for (u32 l = 1; l < 4; ++l) EXPECT_EQ(job.Page(1, l + 2, 17), pstest::ImagePage(image, l, 17));
}

TEST(SaltryScheme, FileSystemLimitAndMissingLength) {
    // 64 - 8 - 40 = 16 spare blocks: 17 bad ones in the file system fail the socket.
    kit::SchemeHarness h({64, 64, 64, 20, 2048, 64, 16}, kSaltry);
    h.Host().SetOption("Saltry FileSystem Partition Length", 40);
    h.Build();
    h.Initialize();
    EXPECT_EQ(h.Host().EventLog().back(),
              "Warning: Mixed style for 16bit device has not been implemented yet. Only support "
              "remapping function under 16bit mode.\n");
    std::vector<u32> many;
    for (u32 b = 30; b < 47; ++b) many.push_back(b);
    ASSERT_EQ(h.PowerUp(kit::BadBlocks{{}, {}, {}, many}).readNotify, 0);
    EXPECT_EQ(h.Host().FailedSockets(), 1u << 3);
    EXPECT_EQ(h.Host().EventLog().back(), "Not enough blocks in partition 1 on skt 1 \n");
    // Past the device the skip gives no block.
    EXPECT_EQ(h.Translations()[3][63], pstest::kNone);

    kit::SchemeHarness missing(kit::kThisDevice, kSaltry);
    missing.Build();
    const auto err = kit::CatchHostError([&] { missing.Initialize(); });
    ASSERT_TRUE(err.has_value());
    EXPECT_EQ(err->code, 553u);
    EXPECT_EQ(err->text, "Missing parameter: Saltry FileSystem Partition Length");
}

// ---- MTK_MTD_MP ----

Options MtdOptions() {
    return {{"Partition 0 Physical Start", 0},
            {"Partition 0 Data Size", 8 * kBlockBytes},
            {"Partition 1 Physical Start", 30 * kBlockBytes},
            {"Partition 1 Data Size", 10 * kBlockBytes}};
}

TEST(MtkMtdJob, PartitionsPlacedByTheDeviceSkipFromTheirPhysicalStart) {
    const Bad bad{std::vector<u32>{}, {3}, {31, 35}, {2, 40}};
    pstest::DeviceJob job(64, kMtkMtd, bad, MtdOptions());
    std::vector<u8> image = pstest::StampedImage(64);
    ASSERT_TRUE(job.PowerUp(image));
    EXPECT_EQ(job.rig->LogLines("Partition #1: PhyStartBlock#30, DataStartBlock#8, DataBlocks#10\n")
                  .size(),
              1u);
    for (u32 b = 0; b < 64; ++b) EXPECT_EQ(job.rig->Host().BlockEnableGet(1, b), b < 18) << b;
    ExpectPlacement(
        job, image,
        [&](u32 s, u32 l) {
            if (l >= 18) return pstest::kNone;
            return pstest::NthGood(bad[s], l < 8 ? l : l - 8 + 30);
        },
        64);
}

TEST(MtkMtdScheme, ABlockOutsideEveryPartitionIsAnAddressError) {
    kit::SchemeHarness h(kit::kThisDevice, kMtkMtd);
    for (const auto& [n, v] : MtdOptions()) h.Host().SetOption(n, v);
    h.Build();
    h.Initialize();
    h.PowerUp({});
    ose::sim::DebugOutputClear();
    u32 device[MAX_SOCKET_NUM];
    const auto err = kit::CatchHostError([&] { h.Scheme().BlockNumTranslate(18, device); });
    ASSERT_TRUE(err.has_value());
    EXPECT_EQ(err->code, 40u);
    EXPECT_NE(ose::sim::DebugOutput().find("blk = #18, doesn't belongs to any partition!\n"),
              std::string::npos);
    h.Scheme().BlockNumTranslate(8, device);
    EXPECT_EQ(device[0], 30u);
}

}  // namespace
