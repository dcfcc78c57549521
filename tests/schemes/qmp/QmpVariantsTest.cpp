// The variants of the QMP partitions (v2.1 with a data offset, K500, the generic
// family, Marvell, Infinion, MLC skip, main-area marks, BRCM) and the EFS layouts,
// through the scheme harness.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "kit/SchemeHarness.h"
#include "kit/SchemeRows.h"
#include "kit/TestSupport.h"
#include "sim/ose/OseSim.h"
#include "kit/QmpFixture.h"

namespace {

using kit::BadBlocks;
using qmptest::kUnused;
using qmptest::LogHas;
using qmptest::Partition;

// Scheme ids as the harness takes them. Several tests compare two of them, or one with the QMP
// scheme 0x1A, under the same options.
constexpr u32 kV21 = 0x73, kV21Enhance = 0x10A, kK500 = 0xB6;
constexpr u32 kEfs6100 = 0x09, kEfs6280 = 0x38, kEfsSkip = 0x2B;
constexpr u32 kGeneric = 0x74, kXLoader = 0x72, kNfc = 0x81;
constexpr u32 kMarvell = 0x69, kInfinion = 0x88, kMlc = 0x99, kSpBbm = 0xDB, kBrcm = 0xE7;

// 512 main and 16 spare bytes per page with 32 pages per block, for the mark positions that depend
// on the page size.
const kit::SchemeGeometry kSmallPage{1024, 1024, 32, 20, 512, 16, 8};
// Bytes of one block with the spare areas, 64 x 2112 = 135168. The data offset option is given in
// bytes, so whole blocks are multiples of this.
constexpr u32 kBlockBytes = 64 * 2112;

// Options of the v2.1 styles: count, offset in blocks, partitions numbered from 0.
void SetV21(sim::host::SimHost& host, u32 offsetBlocks, const std::vector<Partition>& parts) {
    // The count comes from the list, so a test that needs a wrong count has to overwrite it after
    // this call.
    host.SetOption("QMP Max Partitions", static_cast<u32>(parts.size()));
    // An offset of 2 blocks is passed on as 270336 bytes.
    host.SetOption("QMP Data Offset", offsetBlocks * kBlockBytes);
    for (u32 k = 0; k < parts.size(); ++k) {
        const std::string n = "QMP Partition " + std::to_string(k);
        host.SetOption(n + " Start", parts[k].start);
        host.SetOption(n + " End", parts[k].end);
        host.SetOption(n + " Length", parts[k].length);
    }
}

// Collects the blocks that are switched off in one of the host's block selections; kind chooses
// which selection is asked.
std::set<u32> Deselected(sim::host::SimHost& host, u32 kind = 1) {
    std::set<u32> out;
    for (u32 b = 0; b < 1024; ++b)
        if (!host.BlockEnableGet(kind, b)) out.insert(b);
    return out;
}

// Both ends are included, and first > last gives an empty set.
std::set<u32> Range(u32 first, u32 last) {
    std::set<u32> out;
    for (u32 b = first; b <= last; ++b) out.insert(b);
    return out;
}

// ---- registration ----

// The variants and the EFS layouts, by ID.
constexpr u32 kVariants[] = {kV21,      kV21Enhance, kK500,    kEfs6100, kEfs6280,
                             kEfsSkip,  kGeneric,    kXLoader, kNfc,     kMarvell,
                             kInfinion, kMlc,        kSpBbm,   kBrcm};

// Sets the options of three naming families at once. They don't disturb each other: the v2.1 call
// writes one partition numbered 0, the QMP options count from 1, and the Infinion ones start with
// IMP.
void SetEveryOption(sim::host::SimHost& host) {
    qmptest::SetQmpPartitions(host, {{0, 1023, 1000}});
    SetV21(host, 0, {{0, 1023, 1000}});
    // Partitions 2 to 16 are written as unused and not left out, because a missing option is
    // reported as an error.
    for (u32 k = 1; k <= 16; ++k) {
        const std::string n = "IMP Partition " + std::to_string(k);
        host.SetOption(n + " Start", k == 1 ? 0 : kUnused);
        host.SetOption(n + " End", k == 1 ? 1023 : kUnused);
        host.SetOption(n + " Length", k == 1 ? 1000 : kUnused);
    }
}

// Every scheme builds by its ID under its name, initialises, maps a clean device one
// to one, returns everything it took and sends the destructor lines of its registry row.
TEST(QmpVariants, EachIdBuildsItsSchemeAndCleansUp) {
    for (u32 id : kVariants) {
        const kit::SchemeRow& row = kit::RowOf(id);
        SCOPED_TRACE(row.name);
        kit::SchemeHarness h(kit::kThisDevice, id);
        SetEveryOption(h.Host());
        h.Build();
        EXPECT_TRUE(LogHas(h.Host(), std::string("Bad blocking scheme = ") + row.name));
        h.Initialize();
        EXPECT_EQ(h.PowerUp(BadBlocks{}).readNotify, 0);
        const auto map = h.Translations();
        // The check stops at 900 because the EFS layouts with their default options map one to one
        // only up to block 899 and leave a gap behind it.
        for (u32 L = 0; L < 900; ++L) ASSERT_EQ(map[0][L], L);
        EXPECT_EQ(h.Destroy(), row.trace);
    }
}

// ---- v2.1 ----

TEST(QmpV21, DataSitsOffsetBlocksUpAndOnlyTheCountIsRead) {
    // Lengths well below the partition sizes leave room for the offset of two blocks: each Start +
    // 2 + Length stays inside its partition.
    const std::vector<Partition> parts{{0, 99, 10}, {100, 599, 400}, {600, 1023, 300}};
    std::array<std::vector<u32>, MAX_SOCKET_NUM> maps[2];
    // Both v2.1 ids go through the same steps, so that their maps can be compared afterwards.
    for (u32 i = 0; i < 2; ++i) {
        kit::SchemeHarness h(kit::kThisDevice, i == 0 ? kV21 : kV21Enhance);
        SetV21(h.Host(), 2, parts);
        h.Host().SetOption("QMP Partition 3 Start", 5);  // beyond the count: never read
        h.Build();
        h.Initialize();
        const auto& q = h.Host().OptionQueries();
        // The numbering starts at 0, so with a count of 3 the last partition read is number 2 and
        // number 3 lies beyond.
        EXPECT_EQ(std::count(q.begin(), q.end(), "QMP Partition 3 Start"), 0);
        EXPECT_EQ(std::count(q.begin(), q.end(), "QMP Partition 2 Length"), 1);
        EXPECT_EQ(h.PowerUp(BadBlocks{{3}, {100, 101}}).readNotify, 0);
        maps[i] = h.Translations();

        // Kept: the data windows [Start + 2, Start + 2 + Length - 1] only.
        std::set<u32> kept;
        for (u32 b = 0; b < 1024; ++b)
            if (h.Host().BlockEnableGet(1, b)) kept.insert(b);
        // For partition 0 the window is 0 + 2 to 0 + 2 + 10 - 1 = 11; the other two follow as 102
        // to 501 and 602 to 901.
        std::set<u32> expected = Range(2, 11);
        for (u32 b : Range(102, 501)) expected.insert(b);
        for (u32 b : Range(602, 901)) expected.insert(b);
        EXPECT_EQ(kept, expected);
        // One commit for the whole selection, where the QMP scheme makes 16.
        EXPECT_EQ(h.Host().BlockEnableCommits(), 1u);
    }
    // The two styles must agree on every block of every socket, so the values below need checking
    // on one of them only.
    EXPECT_EQ(maps[0], maps[1]);
    const auto& m = maps[0];
    // Socket 0: logical 2..11 take the first ten good blocks from 0 (block 3 bad).
    EXPECT_EQ(std::vector<u32>(m[0].begin() + 2, m[0].begin() + 12),
              (std::vector<u32>{0, 1, 2, 4, 5, 6, 7, 8, 9, 10}));
    EXPECT_EQ(m[0][0], kUnused);  // lead-in below block 0 has no device block
    // The offset is taken off again: logical 102 is the first data block of partition 1 and lands
    // on its first block, 100.
    EXPECT_EQ(m[0][102], 100u);
    // With 100 and 101 bad the first data block moves to 102, which happens to equal its logical
    // number.
    EXPECT_EQ(m[1][102], 102u);  // socket 1: 100 and 101 bad
    EXPECT_EQ(m[1][100], 98u);   // lead-in of partition 1, unskipped
    // No bad blocks on socket 3: 1023 - 2.
    EXPECT_EQ(m[3][1023], 1021u);
}

// Count and offset are kept apart from the partition list so that a case can make them disagree
// with it.
struct V21Error {
    const char* what;
    u32 count;
    u32 offsetBytes;
    std::vector<Partition> parts;
    const char* text;
};

TEST(QmpV21, RefusedLayouts) {
    // The cases with 0 and 29 partitions set no partition options at all, so the count has to be
    // refused before any partition is read. The third offset is one block plus one page. In the
    // fourth case 3 + 98 = 101 blocks don't fit into 100, though the length alone would.
    const V21Error cases[] = {
        {"no partitions", 0, 0, {}, "Image Error: Number of Partitions set to 0."},
        {"more than the table", 29, 0, {}, "Image Error: Number of Partitions exceeds 28."},
        {"offset inside a block",
         1,
         kBlockBytes + 2112,
         {{0, 1023, 10}},
         "This algorithm only supports data beginning at a block offset."},
        // The data would run past End, where no map entry of its own partition is.
        {"data past the end",
         1,
         3 * kBlockBytes,
         {{0, 99, 98}},
         "Partition length exceeds partition size."},
        {"end at the device end", 1, 0, {{0, 1024, 10}}, "Partition End Address exceeds device size."},
    };
    for (const V21Error& c : cases) {
        kit::SchemeHarness h(kit::kThisDevice, kV21);
        SetV21(h.Host(), 0, c.parts);
        // Overwrites the count that SetV21 derived from the list, and the next line does the same
        // for the offset.
        h.Host().SetOption("QMP Max Partitions", c.count);
        h.Host().SetOption("QMP Data Offset", c.offsetBytes);
        h.Build();
        const auto err = kit::CatchHostError([&] { h.Initialize(); });
        ASSERT_TRUE(err) << c.what;
        EXPECT_EQ(err->code, 553u) << c.what;
        EXPECT_EQ(err->text, c.text) << c.what;
        EXPECT_EQ(err->file, "BBMgr_QualcommMPF_21") << c.what;
    }
}

TEST(QmpV21, MarkRecordFromTheMarkPosition) {
    struct Case {
        u32 id;
        kit::SchemeGeometry g;
        // Left empty, the option is not set and the scheme's default position applies.
        std::optional<u32> position;
        std::vector<std::pair<u32, u16>> set;
    };
    // The default is entry 0 on large pages and entry 5 on small ones, and a given position is
    // added to entry 0. On a 16-bit bus the v2.1 scheme halves the position, from byte 6 to word
    // 3, while K500 uses 6 as it is.
    const Case cases[] = {
        {kV21, kit::kThisDevice, std::nullopt, {{0, 3}}},
        {kV21, kSmallPage, std::nullopt, {{5, 3}}},
        {kV21, kit::kThisDevice, 7, {{0, 3}, {7, 3}}},
        {kV21, kit::kBus16Device, 6, {{0, 1}, {3, 1}}},
        {kK500, kit::kBus16Device, 6, {{0, 1}, {6, 1}}},
    };
    for (const Case& c : cases) {
        kit::SchemeHarness h(c.g, c.id);
        SetV21(h.Host(), 0, {{0, 1023, 1000}});
        if (c.position) h.Host().SetOption("BB Mark position", *c.position);
        h.Build();
        h.Initialize();
        // The record has 64 entries with the end code in the last one, even for the device with 16
        // spare bytes.
        std::vector<u16> expected(64, 0);
        expected[63] = 15;
        for (auto [i, v] : c.set) expected[i] = v;
        const u16* r = h.Scheme().GetSpecialBBmark();
        EXPECT_EQ(std::vector<u16>(r, r + 64), expected) << c.id << " " << c.g.BusWidth;
    }
    kit::SchemeHarness h(kit::kThisDevice, kV21);
    SetV21(h.Host(), 0, {{0, 1023, 1000}});
    // Entry 63 holds the end code, so a mark there has to be refused.
    h.Host().SetOption("BB Mark position", 63);
    h.Build();
    const auto err = kit::CatchHostError([&] { h.Initialize(); });
    ASSERT_TRUE(err);
    EXPECT_EQ(err->text, "Invalid setting for \"BB Mark position\"");
}

// In K500's first partition a bad block leaves a hole and nothing moves up behind it. Its length
// of 20 fills all 20 blocks, so there would be no spare block to shift into.
TEST(QmpK500, FirstPartitionHasHolesAndBlock7MustBeGood) {
    kit::SchemeHarness h(kit::kThisDevice, kK500);
    SetV21(h.Host(), 0, {{0, 19, 20}, {20, 499, 400}, {500, 1023, 400}});
    h.Build();
    h.Initialize();
    // Block 7 is bad on socket 0 and must fail it. Block 12 on socket 1 is an ordinary bad block
    // of the first partition and is accepted.
    EXPECT_EQ(h.PowerUp(BadBlocks{{7}, {12}, {}, {}}).readNotify, 0);
    int block7 = 0;
    // In this message DUT4 goes with socket 0: the failures below carry mask 1.
    for (const std::string& l : h.Host().EventLog()) block7 += l == "Block#7 is bad on DUT4 \n";
    EXPECT_EQ(block7, 2);  // once per used partition after the first
    ASSERT_FALSE(h.Host().SocketFailures().empty());
    // The failure may be reported more than once, but no entry may name a socket other than 0.
    for (const auto& f : h.Host().SocketFailures()) EXPECT_EQ(f.socketMask, 1u);

    const auto map = h.Translations();
    EXPECT_EQ(map[1][12], kUnused);  // a hole, nothing shifted
    // Under plain skipping logical 13 would have moved to 14.
    EXPECT_EQ(map[1][13], 13u);
    EXPECT_EQ(map[1][19], 19u);  // the partition's last block is mapped too
    EXPECT_EQ(map[1][20], 20u);
}

// ---- EFS ----

struct EfsCase {
    // A scheme id, the bad blocks of socket 0, and the message expected if that socket is refused.
    u32 id;
    std::vector<u32> bad;  // socket 0
    const char* message;   // nullptr = accepted
};

class EfsLayout : public ::testing::TestWithParam<EfsCase> {};

// Device FS start 950, image FS start 920, code 900: 50 blocks of padding.
TEST_P(EfsLayout, ChecksAndMaps) {
    const EfsCase& c = GetParam();
    // The fourth number, 60, is the allowed count of bad blocks, which makes the map below 1024 -
    // 60 = 964 entries long.
    kit::SchemeHarness h({1024, 1024, 64, 60, 2048, 64, 8}, c.id);
    h.Host().SetOption("EFS: Device Start block", 950);
    h.Host().SetOption("EFS: Image Start block", 920);
    h.Host().SetOption("EFS: Boot/Code Partition Size", 900);
    h.Build();
    h.Initialize();
    // The logical gap between the end of the code at 900 and the image FS start at 920 is not
    // selected.
    EXPECT_EQ(Deselected(h.Host()), Range(900, 919));
    const kit::PowerUpResult up = h.PowerUp(BadBlocks{c.bad});
    if (c.message != nullptr) {
        EXPECT_TRUE(LogHas(h.Host(), c.message)) << c.id;
        ASSERT_EQ(h.Host().SocketFailures().size(), 1u) << c.id;
        EXPECT_EQ(h.Host().SocketFailures()[0].socketMask, 1u);
        // A refused socket is checked for its failure alone; the map is compared only for accepted
        // layouts.
        return;
    }
    EXPECT_EQ(up.readNotify, 0);
    EXPECT_TRUE(h.Host().SocketFailures().empty()) << c.id;
    const auto map = h.Translations();
    ASSERT_EQ(map[0].size(), 964u);  // 1024 - BlkBadMax
    std::vector<u32> bad = c.bad;
    // Reference for the skip rule: the n-th good block at or above from, counted from 0. n is
    // lowered only at a good block, because the && stops at a bad one. With block 3 bad,
    // nthGood(0, 3) is 4. The loop needs no upper bound, as the bad list is finite.
    const auto nthGood = [&](u32 from, u32 n) {
        u32 b = from;
        for (;; ++b)
            if (std::find(bad.begin(), bad.end(), b) == bad.end() && n-- == 0) return b;
    };
    // The code area is skipped from block 0 upwards.
    for (u32 L = 0; L < 900; ++L) ASSERT_EQ(map[0][L], nthGood(0, L)) << L;
    // The file system moves from logical 920 to device 950 and skips from there on its own. With
    // 951 bad, logical 920 goes to 950 and 921 to 952, whatever happened in the code area.
    for (u32 L = 920; L < 964; ++L) ASSERT_EQ(map[0][L], nthGood(950, L - 920)) << L;
    for (u32 L = 900; L < 920; ++L) {
        if (c.id == kEfsSkip) {
            // In the skip style the gap simply continues the code area's count until it meets the
            // file system. With blocks 10 to 49 bad, logical 900 maps to 940 and 909 to 949; 910
            // would reach 950 and therefore gets no device block.
            const u32 d = nthGood(0, L);
            ASSERT_EQ(map[0][L], d < 950 ? d : kUnused);
            // Kind 0 is a different selection from the one checked above: there the gap blocks
            // stay enabled as long as they have a device block.
            ASSERT_EQ(h.Host().BlockEnableGet(0, L), d < 950);
        } else {
            ASSERT_EQ(map[0][L], kUnused);
        }
    }
}

// The padding is the device FS start less the code size, 950 - 900 = 50.
const char* const kPadding =
    "There are too many bad blocks before the FS start on the device need:50 blocks of "
    "padding on DUT4 \n";
// A run of count consecutive block numbers; Bad(100, 51) is 100 to 150.
std::vector<u32> Bad(u32 first, u32 count) {
    std::vector<u32> v;
    for (u32 i = 0; i < count; ++i) v.push_back(first + i);
    return v;
}

// 51 bad blocks are one more than the padding of 50, and each id must refuse them, kEfs6280 with
// its own text. A bad block 950 is fatal for kEfs6100 alone; the other two start the file system
// at 951.
INSTANTIATE_TEST_SUITE_P(
    Cases, EfsLayout,
    ::testing::Values(
        EfsCase{kEfs6100, {3, 951}, nullptr}, EfsCase{kEfs6280, {3, 951}, nullptr},
        EfsCase{kEfsSkip, {3, 951}, nullptr},
        // The gap of the skip style runs into the FS start: 40 bad blocks in the code area.
        EfsCase{kEfsSkip, Bad(10, 40), nullptr},
        EfsCase{kEfs6100, {950}, "Device FS Start block is bad on DUT 4."},
        EfsCase{kEfs6280, {950}, nullptr}, EfsCase{kEfsSkip, {950}, nullptr},
        EfsCase{kEfs6100, Bad(100, 51), kPadding}, EfsCase{kEfsSkip, Bad(100, 51), kPadding},
        EfsCase{kEfs6280, Bad(100, 51), "Reserved block array too small, need:51 blocks on DUT4 \n"}));

TEST(EfsLayoutConfig, RefusedAndDefaults) {
    for (u32 id : {kEfs6100, kEfs6280, kEfsSkip}) {
        {
            kit::SchemeHarness h(kit::kThisDevice, id);
            // The image start 1000 lies above the device start 990. The file system may move up on
            // the device, never down.
            h.Host().SetOption("EFS: Image Start block", 1000);
            h.Host().SetOption("EFS: Device Start block", 990);
            h.Build();
            const auto err = kit::CatchHostError([&] { h.Initialize(); });
            ASSERT_TRUE(err);
            EXPECT_EQ(err->text, "Device FS start is less than the Image FS start.");
        }
        {
            // A code area reaching into the FS area would wrap the padding.
            kit::SchemeHarness h(kit::kThisDevice, id);
            h.Host().SetOption("EFS: Device Start block", 990);
            h.Host().SetOption("EFS: Image Start block", 900);
            // The image start 900 passes the first check here, so the refusal must come from
            // comparing the code size 1000 with the device FS start 990.
            h.Host().SetOption("EFS: Boot/Code Partition Size", 1000);
            h.Build();
            const auto err = kit::CatchHostError([&] { h.Initialize(); });
            ASSERT_TRUE(err);
            EXPECT_EQ(err->code, 553u);
            EXPECT_EQ(err->text, "Boot/Code partition size exceeds the Device FS start.");
        }
        {
            // Defaults: code 0..899, padding 123, FS from logical and device 1023, which
            // is beyond the 1004 programmed blocks.
            kit::SchemeHarness h(kit::kThisDevice, id);
            h.Build();
            h.Initialize();
            // 19 bad blocks, 10 to 28, stay well within the padding of 123 and shift the end of
            // the code from 899 to 918.
            EXPECT_EQ(h.PowerUp(BadBlocks{Bad(10, 19)}).readNotify, 0);
            const auto map = h.Translations();
            EXPECT_EQ(map[0][899], 918u);
            // The gap reaches from the end of the code to the block before the file system start.
            EXPECT_EQ(Deselected(h.Host()), Range(900, 1022));
        }
    }
}

// ---- generic family ----

TEST(GenericMpf, SelectsOnlyDataBlocksWithoutCommit) {
    // The three ids share the selection and the skip rule and differ here only in the last check.
    for (u32 id : {kGeneric, kXLoader, kNfc}) {
        kit::SchemeHarness h(kit::kThisDevice, id);
        // A length of 0 is allowed and leaves the whole partition deselected. The last partition
        // uses all of its 424 blocks, so nothing is cut from it.
        qmptest::SetQmpPartitions(h.Host(), {{0, 99, 0}, {100, 599, 480}, {600, 1023, 424}});
        h.Build();
        h.Initialize();
        std::set<u32> expected = Range(0, 99);
        for (u32 b : Range(580, 599)) expected.insert(b);
        EXPECT_EQ(Deselected(h.Host()), expected) << id;
        // Unlike the QMP scheme, this family sets the selection without any commit.
        EXPECT_EQ(h.Host().BlockEnableCommits(), 0u) << id;
        EXPECT_EQ(h.PowerUp(BadBlocks{{}, {100, 101}}).readNotify, 0);
        // Blocks 100 and 101 are bad on socket 1, so partition 1 begins at 102.
        EXPECT_EQ(h.Translations()[1][100], 102u);
        // Only the kNfc scheme asks for bad blocks to be filled with zeros.
        EXPECT_EQ(h.Scheme().FillBadBlocksWithZeros(), id == kNfc ? 1 : 0);
    }
}

TEST(GenericMpf, StartAndLengthChecks) {
    // A layout and its error text, nullptr where it is accepted. 1000 + 24 just reaches the
    // device's 1024 blocks and 1000 + 25 passes them. A start above the end is refused even when
    // the length is 0.
    const std::pair<Partition, const char*> cases[] = {
        {{1000, 1023, 24}, nullptr},  // Start + Length = DevBlocks
        {{1000, 1023, 25}, "Partition Length is invalid value."},
        {{1000, 999, 0}, "Partition Start Address is invalid value."},
    };
    for (const auto& [p, text] : cases) {
        kit::SchemeHarness h(kit::kThisDevice, kGeneric);
        qmptest::SetQmpPartitions(h.Host(), {p});
        h.Build();
        const auto err = kit::CatchHostError([&] { h.Initialize(); });
        if (text == nullptr) {
            EXPECT_FALSE(err);
            // An accepted layout has no error to look into.
            continue;
        }
        ASSERT_TRUE(err) << text;
        EXPECT_EQ(err->code, 553u);
        EXPECT_EQ(err->text, text);
        EXPECT_EQ(err->file, "BBMgr_GenericMPF");
    }
}

// Mark lists of the fixed-record members, per device: {id, geometry, handed out,
// entries, positions, end}.
struct FixedMarks {
    u32 id;
    kit::SchemeGeometry g;
    bool handedOut;
    u32 entries;
    std::vector<u32> positions;
    u32 end;
    // Value stored at every marked position: 3 for the 8-bit devices and 1 for the 16-bit ones in
    // the table below.
    u16 code;
};

TEST(QmpVariants, FixedMarkLists) {
    // The positions change with the bus in two ways. Infinion's bytes 52 and 53 become words 26
    // and 27 on the 16-bit device, while kNfc goes from 53 to 5. Infinion hands out no list for
    // small pages, and kGeneric only for those.
    const FixedMarks cases[] = {
        {kGeneric, kit::kThisDevice, false, 0, {}, 0, 0},
        {kXLoader, kit::kThisDevice, false, 0, {}, 0, 0},
        {kGeneric, kSmallPage, true, 9, {0, 5}, 6, 3},
        {kNfc, kit::kThisDevice, true, 64, {0, 53}, 54, 3},
        {kNfc, kit::kBus16Device, true, 64, {0, 5}, 6, 1},
        {kMarvell, kit::kThisDevice, true, 9, {0, 5}, 6, 3},
        {kMarvell, kit::kBus16Device, true, 9, {0, 5}, 6, 1},
        {kInfinion, kit::kThisDevice, true, 55, {0, 52, 53}, 54, 3},
        {kInfinion, kit::kBus16Device, true, 55, {0, 26, 27}, 28, 1},
        {kInfinion, kSmallPage, false, 0, {}, 0, 0},
    };
    for (const FixedMarks& c : cases) {
        kit::SchemeHarness h(c.g, c.id);
        SetEveryOption(h.Host());
        h.Build();
        h.Initialize();
        ASSERT_EQ(h.Scheme().HasSpecialBBmark(), c.handedOut ? 1 : 0) << c.id;
        // Without a special mark there is no list to read.
        if (!c.handedOut) continue;
        std::vector<u16> expected(c.entries, 0);
        for (u32 p : c.positions) expected[p] = c.code;
        // The end code follows the last mark directly and need not be the last entry: kNfc has it
        // at 54 of 64 and the entries behind it stay 0.
        expected[c.end] = 15;
        const u16* r = h.Scheme().GetSpecialBBmark();
        EXPECT_EQ(std::vector<u16>(r, r + c.entries), expected) << c.id << " " << c.g.BusWidth;
    }
}

// ---- Marvell, Infinion ----

TEST(Marvell, LeavesTheTailBehindALastPartitionSelectedAndCommitsNothing) {
    std::vector<Partition> parts;
    // Sixteen partitions of 60 blocks with 50 data blocks each. The last one covers 900 to 959, so
    // blocks 960 to 1023 belong to none.
    for (u32 k = 0; k < 16; ++k) parts.push_back({k * 60, k * 60 + 59, 50});
    for (u32 id : {0x1Au, kMarvell}) {
        kit::SchemeHarness h(kit::kThisDevice, id);
        qmptest::SetQmpPartitions(h.Host(), parts);
        h.Build();
        h.Initialize();
        std::set<u32> expected;
        // Both schemes deselect the ten spare blocks of the first 15 partitions.
        for (u32 k = 0; k < 15; ++k)
            for (u32 b : Range(k * 60 + 50, k * 60 + 59)) expected.insert(b);
        // The QMP scheme also drops everything behind the last partition's data, 900 + 50 = 950 to
        // the device's end. Marvell leaves those blocks selected.
        if (id == 0x1A)
            for (u32 b : Range(950, 1023)) expected.insert(b);
        EXPECT_EQ(Deselected(h.Host()), expected) << id;
        EXPECT_EQ(h.Host().BlockEnableCommits(), id == 0x1A ? 16u : 0u);
        // Blocks 60 to 70 are 11 bad ones in partition 1 of socket 2, one more than its ten spare
        // blocks. The two schemes report the same condition in different words, SKT and DUT.
        h.PowerUp(BadBlocks{{}, {}, Bad(60, 11)});
        EXPECT_TRUE(LogHas(h.Host(), id == 0x1A ? "Not enough blocks in partition 1 on SKT 2 \n"
                                                : "Not enough blocks in partition 1 on DUT2 \n"));
    }
}

TEST(Infinion, ReadsItsOwnOptionNames) {
    kit::SchemeHarness h(kit::kThisDevice, kInfinion);
    // These are the QMP names, which this scheme doesn't read. The error must therefore name the
    // very first IMP option.
    qmptest::SetQmpPartitions(h.Host(), {{0, 1023, 1000}});
    h.Build();
    const auto err = kit::CatchHostError([&] { h.Initialize(); });
    ASSERT_TRUE(err);
    EXPECT_EQ(err->text, "Missing parameter: IMP Partition 1 Start");
    EXPECT_EQ(err->file, "BBMgr_InfinionMPF");
}

// ---- MLC skip ----

TEST(SkipMpfMlc, ErasedPagesAreLeftOutOnlyWhileProgramming) {
    // Both bus widths are run because a page's size in words and in bytes differs on the 16-bit
    // bus.
    for (const kit::SchemeGeometry& g : {kit::kThisDevice, kit::kBus16Device}) {
        kit::SchemeHarness h(g, kMlc);
        qmptest::SetQmpPartitions(h.Host(), {{0, 1023, 1000}});
        h.Build();
        h.Initialize();
        h.PowerUp(BadBlocks{});
        std::vector<u8> image = kit::PatternImage(g, 2);
        const u32 page = g.PageBytes();
        std::fill(image.begin() + page, image.begin() + 2 * page, 0xFF);  // page 1 erased
        // Page 2: only its last byte programmed; on a 16-bit bus beyond the first
        // MainWords + SpareWords bytes.
        std::fill(image.begin() + 2 * page, image.begin() + 3 * page - 1, 0xFF);
        // The window is made after page 1 and page 2 have been overwritten.
        ImagePageInfo w = h.WindowOver(image);
        // Only operation 3 may hold an erased page back. For 5 and 6 the same page has to be
        // delivered, although its bytes are all 0xFF.
        for (int op : {3, 5, 6}) {
            h.Host().SetCurOperation(op);
            const kit::PageData p1 = h.Page(0, 1, w);
            for (u32 s = 0; s < MAX_SOCKET_NUM; ++s)
                EXPECT_EQ(p1.data[s].has_value(), op != 3) << op;
            // Page 2 keeps just its last byte from the pattern, so the test for an erased page has
            // to look at the whole page, spare area included. Stopping early would leave out a
            // page that holds data.
            EXPECT_TRUE(h.Page(0, 2, w).data[0].has_value()) << op;
            // Page 0 is ordinary data and must be delivered under every operation.
            EXPECT_TRUE(h.Page(0, 0, w).data[0].has_value()) << op;
        }
    }
}

// ---- main-area marks ----

TEST(QmpSpBbm, MainAreaMarksFindTheBadBlocks) {
    kit::SchemeHarness h(kit::kThisDevice, kSpBbm);
    qmptest::SetQmpPartitions(h.Host(), {{0, 1023, 1000}});
    // The log line below shows what happens to a page count above the block's 64: it is replaced
    // by two pages, #0 and #1.
    h.Host().SetOption("BBM location Pages", 65);  // more than the block has
    h.Build();
    h.Initialize();
    EXPECT_TRUE(LogHas(h.Host(), "In page #0 to #1, (0 based) of each block\n"));
    EXPECT_TRUE(LogHas(h.Host(),
                       "BB location in Main Area: #0(byte or word, depends on device, 0 based), "
                       "takes #1 bytes\n"));
    std::set<std::pair<u32, u32>> reads;
    // Socket 2: block 40 page 1 byte 0 not 0xFF; socket 0: block 41 page 2 (not read)
    // and byte 1 of block 42 (outside the mark).
    const kit::PageReader pages = [&](u32 s, u32 b, u32 p) {
        // Notes which pages the scheme asks for, so that the test can tell a page that was read
        // and found good from one never read.
        reads.insert({b, p});
        std::vector<u8> bytes(2112, 0xFF);
        if (s == 2 && b == 40 && p == 1) bytes[0] = 0x00;
        if (s == 0 && b == 41 && p == 2) bytes[0] = 0x00;
        if (s == 0 && b == 42 && p == 0) bytes[1] = 0x00;
        return bytes;
    };
    const kit::PowerUpResult up = h.PowerUp(BadBlocks{}, pages, 1);
    EXPECT_TRUE(up.schemeFilledInfo);
    // 0x04 is the bit of socket 2. Block 41 must stay good since its mark sits on page 2, and
    // block 42 since its byte 1 is outside the one-byte mark.
    for (u32 b = 0; b < 1024; ++b) ASSERT_EQ(up.info[b], b == 40 ? 0x04 : 0x00) << b;
    EXPECT_EQ(reads.count({41, 2}), 0u);
    EXPECT_EQ(reads.count({7, 1}), 1u);
    // The blocks found through the main-area marks must reach the map as well, not just the info
    // bytes.
    EXPECT_EQ(h.Translations()[2][40], 41u);
}

// The default two pages from the block's last page would read past the block.
TEST(QmpSpBbm, PagesStayInsideTheBlock) {
    kit::SchemeHarness h(kit::kThisDevice, kSpBbm);
    qmptest::SetQmpPartitions(h.Host(), {{0, 1023, 1000}});
    // Two pages from page 63 would end on page 64, which belongs to the next block, so the range
    // is cut to one page.
    h.Host().SetOption("BBM location Page within Block", 63);
    h.Build();
    h.Initialize();
    EXPECT_TRUE(LogHas(h.Host(), "In page #63 to #63, (0 based) of each block\n"));
    EXPECT_EQ(h.Scheme().BB_MarkGetNumPages(0), 1);
}

TEST(QmpSpBbm, SixteenBitMarkOfThreeBytes) {
    kit::SchemeHarness h(kit::kBus16Device, kSpBbm);
    qmptest::SetQmpPartitions(h.Host(), {{0, 1023, 1000}});
    h.Host().SetOption("BBM location Page within Block", 5);
    h.Host().SetOption("BBM location Pages", 1);
    // The position counts words on this bus, so word 10 starts at byte 20 and three bytes cover
    // bytes 20 to 22.
    h.Host().SetOption("BBM location in Main Area", 10);
    h.Host().SetOption("BBM bytes in Main Area", 3);
    h.Build();
    h.Initialize();
    // Socket 1: the high byte of word 11 (outside the three bytes) in block 8; socket 3:
    // the low byte of word 11 in block 9.
    const kit::PageReader pages = [](u32 s, u32 b, u32 p) {
        std::vector<u8> bytes(2112, 0xFF);
        // Page 5 is the only page to be checked; the others are returned without a mark.
        if (p != 5) return bytes;
        // Byte 23 is the high byte of word 11 and the first one behind the mark.
        if (s == 1 && b == 8) bytes[23] = 0x00;
        if (s == 3 && b == 9) bytes[22] = 0x00;
        return bytes;
    };
    const kit::PowerUpResult up = h.PowerUp(BadBlocks{}, pages, 1);
    // 0x08 is the bit of socket 3, whose zero at byte 22 falls on the last byte of the mark.
    // Comparing whole words would wrongly report block 8 too.
    for (u32 b = 0; b < 1024; ++b) ASSERT_EQ(up.info[b], b == 9 ? 0x08 : 0x00) << b;
}

// Runs 0x1A first and kBrcm second over the same partitions and bad blocks, then compares the maps
// of all sockets.
TEST(QmpBrcm, MapsLikeTheQmpScheme) {
    const std::vector<Partition> parts{{0, 99, 90}, {100, 1023, 900}};
    const BadBlocks bad{{5}, {100, 101}, {}, {1000}};
    std::array<std::vector<u32>, MAX_SOCKET_NUM> maps[2];
    for (u32 i = 0; i < 2; ++i) {
        // Cleared in each round, so the text searched below holds only lines of the scheme built
        // in that round.
        ose::sim::DebugOutputClear();
        kit::SchemeHarness h(kit::kThisDevice, i == 0 ? 0x1Au : kBrcm);
        qmptest::SetQmpPartitions(h.Host(), parts);
        h.Build();
        h.Initialize();
        h.PowerUp(bad);
        maps[i] = h.Translations();
        if (i == 1) {
            const std::string out = ose::sim::DebugOutput();
            // The constructor's line has to come before the one of Initialize.
            EXPECT_LT(out.find("BBMgr_QMP_BRCM_ECC construct\n"),
                      out.find("BBMgr_QMP_BRCM_ECC Initialize()\n"));
        }
    }
    EXPECT_EQ(maps[0], maps[1]);
}

}  // namespace
