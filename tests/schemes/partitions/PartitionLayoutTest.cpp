// Which partition layouts the QMP-style partition schemes take, and where the data of
// each partition lands per socket, through the scheme harness. The expected device
// blocks are worked out here from each scheme's placement rule.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "kit/SchemeHarness.h"
#include "kit/TestSupport.h"

namespace {

using kit::BadBlocks;

constexpr u32 kNone = 0xFFFFFFFFu;
constexpr u32 kDevBlocks = 1024;
constexpr u32 kBlockBytes = 64 * 2112;  // a block with its spare areas

constexpr u32 kGeneric = 0x74, kXLoader = 0x72, kNfc = 0x81, kVqMpf = 0xF4, kV21 = 0x73,
              kK500 = 0xB6, kQmp = 0x1A;

struct Partition {
    u32 start;
    u32 end;
    u32 length;
    bool used() const { return start != kNone; }
};
constexpr Partition kUnusedPartition{kNone, kNone, kNone};

// How a scheme names its partition options.
struct OptionStyle {
    u32 firstNumber;  // %d of the first partition
    u32 slots;        // partitions read; 0 = "QMP Max Partitions" = the layout's size
    bool attribute;   // "QMP Partition %d Attribute" too
    const char* file;
};

OptionStyle StyleOf(u32 id) {
    switch (id) {
        case kVqMpf:
            return {1, 16, true, "BBMgr_Skip_VQ_BBT_MPF"};
        case kV21:
            return {0, 0, false, "BBMgr_QualcommMPF_21"};
        case kK500:
            return {0, 0, false, "BBMgr_OX_K500_04"};
        case kQmp:
            return {1, 16, false, "BBMgr_QualcommMPF"};
        default:
            return {1, 16, false, "BBMgr_GenericMPF"};
    }
}

void SetLayout(sim::host::SimHost& host, u32 id, const std::vector<Partition>& parts,
               u32 offsetBlocks = 0) {
    const OptionStyle o = StyleOf(id);
    const u32 slots = o.slots != 0 ? o.slots : static_cast<u32>(parts.size());
    if (o.slots == 0) {
        host.SetOption("QMP Max Partitions", slots);
        host.SetOption("QMP Data Offset", offsetBlocks * kBlockBytes);
    }
    for (u32 k = 0; k < slots; ++k) {
        const Partition p = k < parts.size() ? parts[k] : kUnusedPartition;
        const std::string n = "QMP Partition " + std::to_string(k + o.firstNumber);
        host.SetOption(n + " Start", p.start);
        host.SetOption(n + " End", p.end);
        host.SetOption(n + " Length", p.length);
        if (o.attribute) host.SetOption(n + " Attribute", 0);
    }
}

bool Listed(const std::vector<u32>& bad, std::int64_t b) {
    return std::find(bad.begin(), bad.end(), b) != bad.end();
}

// Per-partition skip: logical Start + n of a used partition goes to the n-th good
// block counted from Start; logical blocks of no partition have no block.
std::vector<u32> SkipPerPartition(const std::vector<Partition>& parts,
                                  const std::vector<u32>& bad) {
    std::vector<u32> map(kDevBlocks, kNone);
    for (const Partition& p : parts) {
        if (!p.used()) continue;
        u32 device = p.start;
        for (u32 logical = p.start; logical <= p.end; ++logical) {
            while (device < kDevBlocks && Listed(bad, device)) ++device;
            map[logical] = device < kDevBlocks ? device : kNone;
            ++device;
        }
    }
    return map;
}

// Blocks that receive image data: the first Length blocks of each used partition.
std::set<u32> DataBlocks(const std::vector<Partition>& parts) {
    std::set<u32> out;
    for (const Partition& p : parts)
        if (p.used())
            for (u32 b = p.start; b < p.start + p.length; ++b) out.insert(b);
    return out;
}

std::set<u32> ProgramSelected(sim::host::SimHost& host) {
    std::set<u32> out;
    for (u32 b = 0; b < kDevBlocks; ++b)
        if (host.BlockEnableGet(1, b)) out.insert(b);
    return out;
}

// Per socket: bad blocks in partitions and in front of them, none too many.
const BadBlocks kBad{{5, 120, 121, 650}, {}, {99, 100, 599, 600}, {0x1FF}};

struct Layout {
    const char* what;
    std::vector<Partition> parts;
    const char* text;  // refusal at Initialize, nullptr = taken
};

const Layout kLayouts[] = {
    {"descending", {{600, 999, 380}, {100, 599, 480}, {0, 99, 90}}, nullptr},
    {"descending, touching", {{500, 999, 480}, {0, 499, 490}}, nullptr},
    {"unused partition between used ones",
     {{0, 99, 90}, kUnusedPartition, {200, 599, 380}},
     nullptr},
    {"first partition unused", {kUnusedPartition, {50, 149, 90}}, nullptr},
    {"ranges share one block", {{0, 99, 90}, {99, 199, 90}}, "Partition overlap."},
    {"descending, sharing a block", {{500, 999, 400}, {0, 500, 400}}, "Partition overlap."},
    {"inside an earlier one, past an unused one",
     {{0, 999, 900}, kUnusedPartition, {100, 199, 50}},
     "Partition overlap."},
    {"end beyond the device", {{1000, 1024, 10}}, "Partition End Address exceeds device size."},
};

// The schemes whose blocks are selected per partition (rather than by the gaps between
// neighbours) take their partitions in any order and with unused ones anywhere, and
// refuse only partitions that share blocks or leave the device.
TEST(PartitionLayouts, AnyOrderTakenOnlyRealOverlapRefused) {
    for (const u32 id : {kGeneric, kXLoader, kNfc, kVqMpf, kV21}) {
        for (const Layout& l : kLayouts) {
            SCOPED_TRACE(std::string(l.what) + ", scheme " + std::to_string(id));
            kit::SchemeHarness h(kit::kThisDevice, id);
            SetLayout(h.Host(), id, l.parts);
            h.Build();
            const auto err = kit::CatchHostError([&] { h.Initialize(); });
            if (l.text != nullptr) {
                ASSERT_TRUE(err);
                EXPECT_EQ(err->code, 553u);
                EXPECT_EQ(err->text, l.text);
                EXPECT_EQ(err->file, StyleOf(id).file);
                continue;
            }
            ASSERT_FALSE(err) << err->text;
            std::set<u32> selected = DataBlocks(l.parts);
            if (id == kVqMpf) selected.insert({kDevBlocks - 2, kDevBlocks - 1});  // its tables
            EXPECT_EQ(ProgramSelected(h.Host()), selected);

            ASSERT_EQ(h.PowerUp(kBad).readNotify, 0);
            EXPECT_TRUE(h.Host().SocketFailures().empty());
            const auto map = h.Translations();
            for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
                const std::vector<u32> expected = SkipPerPartition(l.parts, kBad.sockets[s]);
                for (u32 L = 0; L < kDevBlocks - 2; ++L)
                    ASSERT_EQ(map[s][L], expected[L]) << "socket " << s << " logical " << L;
            }
        }
    }
}

// The QMP scheme deselects the gaps between neighbouring partitions by index, which
// only makes sense for ascending partitions listed without a hole: it still refuses
// the others, and takes the ascending layout.
TEST(PartitionLayouts, GapDeselectionKeepsAscendingOrder) {
    const Layout cases[] = {
        {"descending", {{600, 999, 380}, {100, 599, 480}, {0, 99, 90}}, "Partition overlap."},
        {"unused partition between used ones",
         {{0, 99, 90}, kUnusedPartition, {200, 599, 380}},
         "Partition overlap."},
        {"ascending", {{0, 99, 90}, {100, 599, 480}, {600, 999, 380}}, nullptr},
    };
    for (const Layout& l : cases) {
        kit::SchemeHarness h(kit::kThisDevice, kQmp);
        SetLayout(h.Host(), kQmp, l.parts);
        h.Build();
        const auto err = kit::CatchHostError([&] { h.Initialize(); });
        if (l.text == nullptr) {
            EXPECT_FALSE(err) << l.what;
            continue;
        }
        ASSERT_TRUE(err) << l.what;
        EXPECT_EQ(err->text, l.text) << l.what;
        EXPECT_EQ(err->file, "BBMgr_QualcommMPF") << l.what;
    }
}

// The table scheme writes its table to page 0 of every block from the last used
// partition's start on: any order and unused partitions are taken as long as no other
// partition reaches that start.
TEST(PartitionLayouts, TableSchemeTakesAnyOrderBelowItsTablePartition) {
    constexpr u32 kLinBbt = 0xA0;
    const Layout cases[] = {
        {"unused partition between used ones",
         {{0, 99, 90}, kUnusedPartition, {1000, 1023, 4}},
         nullptr},
        {"descending below the table partition",
         {{500, 999, 400}, {0, 499, 400}, {1000, 1023, 4}},
         nullptr},
        {"a partition above the table partition",
         {{1000, 1023, 4}, {0, 999, 900}},
         "Partition overlap."},
        {"ranges share one block", {{0, 1000, 900}, {1000, 1023, 4}}, "Partition overlap."},
    };
    for (const Layout& l : cases) {
        SCOPED_TRACE(l.what);
        kit::SchemeHarness h(kit::kThisDevice, kLinBbt);
        SetLayout(h.Host(), kLinBbt, l.parts);
        h.Build();
        const auto err = kit::CatchHostError([&] { h.Initialize(); });
        if (l.text != nullptr) {
            ASSERT_TRUE(err);
            EXPECT_EQ(err->code, 553u);
            EXPECT_EQ(err->text, l.text);
            EXPECT_EQ(err->file, "BBMgr_NFC_GMPF_LinBBT");
            continue;
        }
        ASSERT_FALSE(err) << err->text;
        EXPECT_EQ(ProgramSelected(h.Host()), DataBlocks(l.parts));
        ASSERT_EQ(h.PowerUp(kBad).readNotify, 0);
        std::array<std::vector<u32>, MAX_SOCKET_NUM> expected;
        for (u32 s = 0; s < MAX_SOCKET_NUM; ++s)
            expected[s] = SkipPerPartition(l.parts, kBad.sockets[s]);
        for (u32 L = 0; L < kDevBlocks; ++L) {
            // A logical block without a device block is an address error.
            if (expected[0][L] == kNone) continue;
            u32 device[MAX_SOCKET_NUM];
            h.Scheme().BlockNumTranslate(L, device);
            for (u32 s = 0; s < MAX_SOCKET_NUM; ++s)
                ASSERT_EQ(device[s], expected[s][L]) << "socket " << s << " logical " << L;
        }
        // The table goes to page 0 of blocks 1000 to 1023 only.
        std::vector<u8> image(2 * kBlockBytes, 0x5A);
        for (const u32 block : {999u, 1000u}) {
            ImagePageInfo w{};
            w.pData = image.data();
            w.pDataLast = image.data() + image.size() - 1;
            w.ImageOffsetLo = 999 * kBlockBytes;
            w.FirstBlock = 999;
            w.NumBlocks = 2;
            const kit::PageData pd = h.Page(block, 0, w);
            EXPECT_EQ(pd.mode == BadBlockMgr::DATA_MODE_PER_SOCKET, block == 1000) << block;
        }
    }
}

// ---- the K500 partitions behind the first ----

// Partitions 1 and up are skipped from D blocks in front of their Start, every
// candidate checked against the whole list: the D entries of the lead-in take the
// first D good blocks there, the data the good blocks after them.
std::vector<u32> K500Walk(const Partition& p, u32 d, const std::vector<u32>& bad) {
    std::vector<u32> map(kDevBlocks, kNone);
    std::int64_t c = std::int64_t{p.start} - d;
    for (u32 logical = p.start; logical <= p.end; ++logical) {
        while (c >= 0 && c < kDevBlocks && Listed(bad, c)) ++c;
        map[logical] = c >= 0 && c < kDevBlocks ? static_cast<u32>(c) : kNone;
        ++c;
    }
    return map;
}

// The socket has too few blocks for partition k when the data, pushed up by the bad
// blocks of the lead-in and of the partition, would pass End.
bool K500Short(const Partition& p, u32 d, const std::vector<u32>& bad) {
    u32 count = 0;
    for (u32 b : bad)
        if (std::int64_t{b} >= std::int64_t{p.start} - d && b <= p.end) ++count;
    return count > (p.end - p.start + 1) - p.length;
}

TEST(PartitionLayouts, K500LeadInBadBlocksShiftTheDataAndCountAsShortage) {
    constexpr u32 kOffset = 2;
    // Partition 1: 100 blocks for 95 data blocks, lead-in blocks 98 and 99.
    const std::vector<Partition> parts{{0, 99, 90}, {100, 199, 95}, {200, 499, 290}};
    struct Case {
        const char* what;
        std::vector<u32> bad;  // socket 0
    };
    const Case cases[] = {
        {"no bad block", {}},
        {"one bad lead-in block", {99}},
        {"lead-in and partition bad, exactly the spare blocks", {98, 99, 150, 151, 152}},
        // Four inside alone would fit; with the lead-in the last data block would be 200.
        {"lead-in and partition bad, one too many", {98, 99, 150, 151, 152, 153}},
        {"six bad inside", {150, 151, 152, 153, 154, 155}},
        {"lead-in of partition 2 at the end of partition 1", {198, 199}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kit::SchemeHarness h(kit::kThisDevice, kK500);
        SetLayout(h.Host(), kK500, parts, kOffset);
        h.Build();
        h.Initialize();
        EXPECT_EQ(h.PowerUp(BadBlocks{c.bad}).readNotify, 0);
        const auto map = h.Translations();

        std::vector<std::string> expectedLog;
        for (u32 k = 1; k < parts.size(); ++k) {
            const Partition& p = parts[k];
            if (K500Short(p, kOffset, c.bad))
                expectedLog.push_back("Not enough blocks in partition " + std::to_string(k) +
                                      " on DUT4 \n");
            const std::vector<u32> walk = K500Walk(p, kOffset, c.bad);
            for (u32 L = p.start; L <= p.end; ++L) ASSERT_EQ(map[0][L], walk[L]) << L;
            // The data of a socket that is not failed stays inside its partition.
            const u32 lastData = map[0][p.start + kOffset + p.length - 1];
            if (!K500Short(p, kOffset, c.bad)) {
                EXPECT_LE(lastData, p.end) << k;
            }
        }
        std::vector<std::string> shortage;
        for (const std::string& line : h.Host().EventLog())
            if (line.rfind("Not enough blocks", 0) == 0) shortage.push_back(line);
        EXPECT_EQ(shortage, expectedLog);
        EXPECT_EQ(h.Host().SocketFailures().empty(), expectedLog.empty());
        for (const auto& f : h.Host().SocketFailures()) EXPECT_EQ(f.socketMask, 1u);
    }
    // Worked by hand: bad lead-in block 99 moves partition 1's first data block
    // (logical 102) from block 100 to block 101.
    kit::SchemeHarness h(kit::kThisDevice, kK500);
    SetLayout(h.Host(), kK500, parts, kOffset);
    h.Build();
    h.Initialize();
    h.PowerUp(BadBlocks{{}, {99}});
    const auto map = h.Translations();
    EXPECT_EQ(map[0][102], 100u);
    EXPECT_EQ(map[1][100], 98u);
    EXPECT_EQ(map[1][101], 100u);
    EXPECT_EQ(map[1][102], 101u);
    EXPECT_EQ(map[1][196], 195u);  // the last data block
}

// The K500 partitions behind the first, too, may come in any order.
TEST(PartitionLayouts, K500TakesDescendingPartitions) {
    const std::vector<Partition> parts{{0, 99, 90}, {600, 999, 380}, {100, 599, 480}};
    kit::SchemeHarness h(kit::kThisDevice, kK500);
    SetLayout(h.Host(), kK500, parts);
    h.Build();
    h.Initialize();
    EXPECT_EQ(ProgramSelected(h.Host()), DataBlocks(parts));
    ASSERT_EQ(h.PowerUp(BadBlocks{{120, 650}}).readNotify, 0);
    const auto map = h.Translations();
    for (u32 k = 1; k < parts.size(); ++k) {
        const std::vector<u32> walk = K500Walk(parts[k], 0, {120, 650});
        for (u32 L = parts[k].start; L <= parts[k].end; ++L) ASSERT_EQ(map[0][L], walk[L]) << L;
    }
}

}  // namespace
