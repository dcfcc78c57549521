// "Qualcomm MSM6100 style" and "Qualcomm Multiple Partition style" through the
// scheme harness.
#include <gtest/gtest.h>

#include <set>

#include "bbm/schemes/BBMgr_QualcommMPF.h"
#include "kit/SchemeHarness.h"
#include "kit/TestSupport.h"
#include "sim/ose/OseSim.h"
#include "kit/QmpFixture.h"

namespace {

using kit::BadBlocks;
using qmptest::kUnused;
using qmptest::Partition;

constexpr u32 kQualcomm = 0x06;
constexpr u32 kQmp = 0x1A;

// Runs the same bad blocks through scheme 0x01 and through kQualcomm and compares the complete
// maps of the four sockets.
TEST(QualcommScheme, MapsExactlyLikeSkipBadBlocks) {
    const BadBlocks bad{{}, {2, 3, 7}, {10, 11, 12}, {0 + 1, 1023}};
    std::array<std::vector<u32>, MAX_SOCKET_NUM> maps[2];
    for (u32 i = 0; i < 2; ++i) {
        kit::SchemeHarness h(kit::kThisDevice, i == 0 ? 0x01 : kQualcomm);
        h.Build();
        h.Initialize();
        EXPECT_EQ(h.PowerUp(bad).readNotify, 0);
        maps[i] = h.Translations();
        // 1024 blocks less the geometry's 20 allowed bad ones.
        EXPECT_EQ(h.Scheme().NumBlocksReadGet(), 1004u);
    }
    EXPECT_EQ(maps[0], maps[1]);
    // A worked value, so that two equally wrong maps don't pass: with 2, 3 and 7 bad the good
    // blocks are 0, 1, 4, 5, 6, 8, and number 5 counted from 0 is 8.
    EXPECT_EQ(maps[1][1][5], 8u);
}

TEST(QualcommScheme, DerivedDestructorsRunInOrder) {
    // Drops the lines left by earlier tests, since the search below takes the first match in the
    // output.
    ose::sim::DebugOutputClear();
    {
        // The harness lives in its own block so that its destructors have run before the output is
        // read.
        kit::SchemeHarness h(kit::kThisDevice, kQmp);
        qmptest::SetQmpPartitions(h.Host(), {{0, 1023, 1000}});
        h.Build();
        h.Initialize();
    }
    const std::string out = ose::sim::DebugOutput();
    const auto at = [&](const char* s) { return out.find(s); };
    ASSERT_NE(at("BBMgr_QualcommMPF: dtor\n"), std::string::npos);
    // C++ destroys the most derived part first, so the lines must appear from BBMgr_QualcommMPF
    // down to BadBlockMgr. The comparison is by position in the text.
    EXPECT_LT(at("BBMgr_QualcommMPF: dtor\n"), at("BBMgr_Qualcomm: dtor\n"));
    EXPECT_LT(at("BBMgr_Qualcomm: dtor\n"), at("BBMgr_Skip: dtor\n"));
    EXPECT_LT(at("BBMgr_Skip: dtor\n"), at("BadBlockMgr: dtor\n"));
}

// Three partitions, four sockets: a clean one, one with a run at partition 0's data
// and a bad first block of partition 1, one with more bad blocks in partition 0 than
// it has spare, one with the device's last block bad.
TEST(QmpScheme, SkipsInsideEachPartitionPerSocket) {
    const std::vector<Partition> parts{{0, 99, 90}, {100, 599, 480}, {600, 1023, 400}};
    const BadBlocks bad{
        {}, {10, 11, 12, 100}, {20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30}, {1023}};
    kit::SchemeHarness h(kit::kThisDevice, kQmp);
    qmptest::SetQmpPartitions(h.Host(), parts);
    h.Build();
    h.Initialize();
    const kit::PowerUpResult up = h.PowerUp(bad);
    // A socket with too many bad blocks doesn't fail the whole power-up; it is reported to the
    // host on its own.
    EXPECT_EQ(up.readNotify, 0);

    ASSERT_EQ(h.Host().SocketFailures().size(), 1u);
    // Socket 2 has 11 bad blocks in partition 0 against a spare of 100 - 90 = 10.
    EXPECT_EQ(h.Host().SocketFailures()[0].socketMask, 1u << 2);
    EXPECT_EQ(h.Host().SocketFailures()[0].op, AlgorithmTypes::DEV_OP_READ);
    EXPECT_TRUE(qmptest::LogHas(h.Host(), "Not enough blocks in partition 0 on SKT 2 \n"));

    const auto map = h.Translations();
    EXPECT_EQ(map[1][10], 13u);
    // Skipping restarts with each partition: only the bad block 100 counts here, not the three in
    // partition 0. Carrying them over would give 104.
    EXPECT_EQ(map[1][100], 101u);
    // The whole map is compared, spare entries and the failed socket 2 included.
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s)
        EXPECT_EQ(map[s], qmptest::ReferenceMap(1024, parts, bad[s])) << "socket " << s;

    // Selection: only each partition's data blocks.
    std::set<u32> deselected;
    for (u32 b = 0; b < 1024; ++b)
        if (!h.Host().BlockEnableGet(1, b)) deselected.insert(b);
    std::set<u32> expected;
    // The tail of a partition runs from Start + Length to End: 0 + 90 to 99, 100 + 480 to 599 and
    // 600 + 400 to 1023.
    for (u32 b = 90; b < 100; ++b) expected.insert(b);
    for (u32 b = 580; b < 600; ++b) expected.insert(b);
    for (u32 b = 1000; b < 1024; ++b) expected.insert(b);
    EXPECT_EQ(deselected, expected);
    // 16 commits are expected with three partitions in use, so the number doesn't follow the used
    // ones.
    EXPECT_EQ(h.Host().BlockEnableCommits(), 16u);

    // What each surviving socket receives: 970 blocks, none bad, none twice, each
    // partition's data inside the partition.
    for (u32 s : {0u, 1u, 3u}) {
        std::set<u32> received;
        for (u32 L = 0; L < 1024; ++L) {
            // A deselected logical block is not programmed, so its map entry says nothing about
            // what the device receives.
            if (deselected.count(L)) continue;
            const u32 d = map[s][L];
            // insert reports false in second when the block is already there, which would mean two
            // logical blocks written to one device block.
            EXPECT_TRUE(received.insert(d).second) << "socket " << s << " block " << d;
            for (const Partition& p : parts) {
                if (L >= p.start && L <= p.end) {
                    EXPECT_TRUE(d >= p.start && d <= p.end);
                }
            }
        }
        // 90 + 480 + 400 data blocks.
        EXPECT_EQ(received.size(), 970u);
        for (u32 b : bad[s]) EXPECT_EQ(received.count(b), 0u) << "socket " << s;
    }
    std::set<u32> s1;
    // The set is ordered, so its last element is the highest device block used: logical 89 plus
    // the three skipped blocks is 92.
    for (u32 L = 0; L < 90; ++L) s1.insert(map[1][L]);
    EXPECT_EQ(*s1.rbegin(), 92u);  // 0-9, 13-92
}

// Five bad blocks against 50 - 45 = 5 spare ones: the limit itself is still accepted.
TEST(QmpScheme, BadCountEqualToSpareIsAcceptedAndOutsideBlocksHaveNoDevice) {
    kit::SchemeHarness h(kit::kThisDevice, kQmp);
    qmptest::SetQmpPartitions(h.Host(), {{0, 49, 45}, {100, 1023, 900}});
    h.Build();
    h.Initialize();
    const kit::PowerUpResult up = h.PowerUp(BadBlocks{{1, 2, 3, 4, 5}, {}, {}, {}});
    EXPECT_EQ(up.readNotify, 0);
    EXPECT_TRUE(h.Host().SocketFailures().empty());
    const auto map = h.Translations();
    // Logical 44 is the last data block and, shifted by five, just reaches the partition's last
    // block 49.
    EXPECT_EQ(map[0][44], 49u);
    // Blocks 50 to 99 belong to neither partition, so they must give kUnused instead of a
    // plausible number.
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s)
        for (u32 L = 50; L < 100; ++L) ASSERT_EQ(map[s][L], kUnused);
}

TEST(QmpScheme, FirstMissingOptionIsReported) {
    kit::SchemeHarness h(kit::kThisDevice, kQmp);
    qmptest::SetQmpPartitions(h.Host(), {{0, 99, 90}, {100, 1023, 900}});
    h.Host().RemoveOption("QMP Partition 2 End");
    // A second missing option, later in the reading order, shows that only the first one is
    // reported.
    h.Host().RemoveOption("QMP Partition 5 Start");
    h.Build();
    const auto err = kit::CatchHostError([&] { h.Initialize(); });
    ASSERT_TRUE(err);
    EXPECT_EQ(err->code, 553u);
    EXPECT_EQ(err->text, "Missing parameter: QMP Partition 2 End");
    EXPECT_EQ(err->file, "BBMgr_QualcommMPF");

    // Start, End, Length of partition 1, then of partition 2, in that order.
    const auto& q = h.Host().OptionQueries();
    const auto first = std::find(q.begin(), q.end(), "QMP Partition 1 Start");
    // Counted from partition 1's Start, at most five queries may follow: reading has to stop at
    // the missing End of partition 2. The bound also keeps the copy below short.
    ASSERT_LE(std::distance(first, q.end()), 5);
    const std::vector<std::string> order(first, q.end());
    EXPECT_EQ(order, (std::vector<std::string>{"QMP Partition 1 Start", "QMP Partition 1 End",
                                               "QMP Partition 1 Length", "QMP Partition 2 Start",
                                               "QMP Partition 2 End"}));
}

struct GeometryCase {
    const char* what;
    std::vector<Partition> parts;
    const char* text;
};

// Each case is run once per scheme id, so a test's parameter is the pair of id and case.
class QmpGeometry : public ::testing::TestWithParam<std::tuple<u32, GeometryCase>> {};

// Both members of the family refuse the same impossible layouts at Initialize, with
// the family's texts, before anything is selected or mapped.
TEST_P(QmpGeometry, RefusedAtInitialize) {
    const auto& [id, c] = GetParam();
    kit::SchemeHarness h(kit::kThisDevice, id);
    qmptest::SetQmpPartitions(h.Host(), c.parts);
    h.Host().SetOption("BBT Enabled", 0);
    h.Build();
    const auto err = kit::CatchHostError([&] { h.Initialize(); });
    ASSERT_TRUE(err) << c.what;
    EXPECT_EQ(err->code, 553u) << c.what;
    EXPECT_EQ(err->text, c.text) << c.what;
    // No commit may have happened, because a refused layout must not leave a half-made block
    // selection behind.
    EXPECT_EQ(h.Host().BlockEnableCommits(), 0u) << c.what;
}

// Block numbers run from 0 to 1023, so End = 1024 is one too far. In the wrapping case 1000 +
// 0xFFFFFFF0 is 984 in u32, which looks as if it lay inside the device; the length has to be
// compared with the partition's size instead. {0, 99} and {99, 200} share just block 99, and that
// is already an overlap.
const GeometryCase kGeometryCases[] = {
    {"end at the device end", {{0, 1024, 10}}, "Partition End Address exceeds device size."},
    {"end unused, start used", {{0, kUnused, 10}}, "Partition End Address exceeds device size."},
    {"start above end", {{50, 40, 1}}, "Partition Start address exceeds end address."},
    {"start unused, end used", {{kUnused, 40, 1}}, "Partition Start address exceeds end address."},
    {"length above size", {{0, 99, 101}}, "Partition length exceeds partition size."},
    {"start + length wraps",
     {{1000, 1023, 0xFFFFFFF0u}},
     "Partition length exceeds partition size."},
    {"overlap", {{0, 99, 90}, {99, 200, 10}}, "Partition overlap."},
    {"descending", {{500, 599, 90}, {0, 99, 10}}, "Partition overlap."},
    {"used behind unused", {{kUnused, kUnused, kUnused}, {0, 99, 10}}, "Partition overlap."},
};

// Two ids times nine cases give 18 tests.
INSTANTIATE_TEST_SUITE_P(Cases, QmpGeometry,
                         ::testing::Combine(::testing::Values(kQmp, 0xDCu),
                                            ::testing::ValuesIn(kGeometryCases)));

// The three options valid, offset and masks go in; set and entries describe the record that must
// come out.
struct MarkCase {
    const char* what;
    kit::SchemeGeometry geometry;
    u32 valid, offset, masks;
    std::vector<std::pair<u32, u16>> set;  // entries other than 0 (the last is 15)
    u32 entries;
};

TEST(QmpScheme, MarkRecord) {
    kit::SchemeGeometry small{1024, 1024, 32, 20, 512, 16, 8};
    kit::SchemeGeometry small16{1024, 1024, 32, 20, 256, 8, 16};
    // On an 8-bit bus a marked position holds 3. On a 16-bit bus the masks option picks the value:
    // 0 gives 1, 1 gives 3 and 2 gives 5. The extra position is added to the normal ones, and
    // small pages are marked at entry 5 as well as at 0.
    const MarkCase cases[] = {
        {"8-bit 2K", kit::kThisDevice, 0, 0, 0, {{0, 3}}, 64},
        {"8-bit 2K, extra position", kit::kThisDevice, 1, 10, 0, {{0, 3}, {10, 3}}, 64},
        {"8-bit 512", small, 0, 0, 0, {{0, 3}, {5, 3}}, 16},
        {"16-bit", kit::kBus16Device, 1, 7, 0, {{0, 1}, {7, 1}}, 64},
        {"16-bit low bytes", kit::kBus16Device, 1, 7, 1, {{0, 3}, {7, 3}}, 64},
        {"16-bit high bytes", kit::kBus16Device, 1, 7, 2, {{0, 5}, {7, 5}}, 64},
        {"16-bit 256 words", small16, 1, 2, 2, {{0, 5}, {2, 5}, {5, 5}}, 16},
    };
    for (const MarkCase& c : cases) {
        kit::SchemeHarness h(c.geometry, kQmp);
        qmptest::SetQmpPartitions(h.Host(), {{0, 1023, 1000}});
        h.Host().SetOption("Special BB Mark Valid", c.valid);
        h.Host().SetOption("Bad Block Marker Offset", c.offset);
        h.Host().SetOption("Bad Block Mark Masks", c.masks);
        h.Build();
        h.Initialize();
        ASSERT_EQ(h.Scheme().HasSpecialBBmark(), 1);
        const u16* r = h.Scheme().GetSpecialBBmark();
        std::vector<u16> expected(c.entries, 0);
        // The last entry is the end code 15, so a reader knows where to stop without being told
        // the length.
        expected.back() = 15;
        for (auto [i, v] : c.set) expected[i] = v;
        EXPECT_EQ(std::vector<u16>(r, r + c.entries), expected) << c.what;
    }
}

TEST(QmpScheme, MarkOffsetOnOrPastTheEndCodeIsRefused) {
    // The record has 64 entries and entry 63 is the end code. A mark there would overwrite it, and
    // 64 or 1000 would write behind the record; 62 is the highest offset that works.
    for (u32 offset : {63u, 64u, 1000u}) {
        kit::SchemeHarness h(kit::kThisDevice, kQmp);
        qmptest::SetQmpPartitions(h.Host(), {{0, 1023, 1000}});
        h.Host().SetOption("Special BB Mark Valid", 1);
        h.Host().SetOption("Bad Block Marker Offset", offset);
        h.Build();
        const auto err = kit::CatchHostError([&] { h.Initialize(); });
        ASSERT_TRUE(err) << offset;
        EXPECT_EQ(err->code, 553u);
        EXPECT_EQ(err->text, "Invalid setting for \"BB Marker Offset\"");
        // Nothing half-built is kept: the next Initialize reads the options again.
        h.Host().SetOption("Bad Block Marker Offset", 62);
        h.Initialize();
        // The entry right in front of the end code takes the mark.
        EXPECT_EQ(h.Scheme().GetSpecialBBmark()[62], 3);
    }
}

TEST(QmpScheme, SecondInitializeKeepsTheMarkRecordAndRedoesTheSelection) {
    kit::SchemeHarness h(kit::kThisDevice, kQmp);
    qmptest::SetQmpPartitions(h.Host(), {{0, 1023, 1000}});
    h.Build();
    h.Initialize();
    // Callers may keep this pointer, so the second Initialize must neither move nor rewrite the
    // record.
    const u16* first = h.Scheme().GetSpecialBBmark();
    h.Host().SetOption("Special BB Mark Valid", 1);
    h.Host().SetOption("Bad Block Marker Offset", 9);
    qmptest::SetQmpPartitions(h.Host(), {{0, 1023, 900}});
    h.Initialize();
    EXPECT_EQ(h.Scheme().GetSpecialBBmark(), first);
    // Offset 9 was set after the record had been built and must have no effect on it.
    EXPECT_EQ(first[9], 0);
    // The selection does follow the new options: with a length of 900, block 899 is the last one
    // selected, while 950 was data under the old length of 1000.
    EXPECT_FALSE(h.Host().BlockEnableGet(1, 950));
    EXPECT_TRUE(h.Host().BlockEnableGet(1, 899));
}

TEST(QmpScheme, TranslationBeyondTheDeviceIsARangeError) {
    kit::SchemeHarness h(kit::kThisDevice, kQmp);
    qmptest::SetQmpPartitions(h.Host(), {{0, 1023, 1000}});
    h.Build();
    h.Initialize();
    h.PowerUp(BadBlocks{});
    u32 device[4];
    // 1024 is the first number past the device. The error has its own code 40, unlike the 553 of a
    // refused configuration.
    const auto err = kit::CatchHostError([&] { h.Scheme().BlockNumTranslate(1024, device); });
    ASSERT_TRUE(err);
    EXPECT_EQ(err->code, 40u);
}

}  // namespace
