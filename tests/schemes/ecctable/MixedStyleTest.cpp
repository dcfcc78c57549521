// "Mixed style Multiple Partition" (0x9C): per-partition bad-block styles, the table
// pages with the Reed-Solomon code over GF(2^10) worked out here from its definition,
// the table read back at the next power-up.
#include <gtest/gtest.h>

#include <cstring>

#include "kit/BbtJob.h"
#include "schemes/ecctable/EccReference.h"

namespace {

using bbtv::kPage;
using kit::BadBlocks;
using Bytes = std::vector<u8>;

constexpr u32 kScheme = 0x9C;

// Partition 0 style none, 1 skip without padding (its 10 spare blocks are not in the
// image), 2 skip, 3 the table partition (BB map skip) at the device's end.
std::vector<qmptest::Partition> Parts(u32 blocks) {
    return {{0, 9, 8}, {10, 29, 10}, {30, 49, 10}, {blocks - 10, blocks - 1, 2}};
}
const std::vector<std::pair<std::string, u32>> kAttributes{
    {"QMP Partition 1 Attribute", 0xFFFF0000},
    {"QMP Partition 2 Attribute", 0xFFFF0081},
    {"QMP Partition 3 Attribute", 0xFFFF0001},
    {"QMP Partition 4 Attribute", 0xFFFF0002},
};

// Page 0 of a table block from the image's page: chunk 0 the entries, the signature
// and the parity; the other chunks erased entries with their parity; chunk 1 byte
// 512 set to 1.
Bytes ExpectedTable(Bytes page, bool main, const std::vector<u32>& bad) {
    for (u32 c = 0; c < 4; ++c) {
        u8* chunk = &page[528 * c];
        std::memset(chunk, 0xFF, 512);
        if (c == 0) {
            for (u32 b : bad) chunk[b / 4] &= static_cast<u8>(~(3u << (2 * (b % 4))));
            std::memcpy(chunk + 514, main ? "Bbt0" : "1tbB", 4);
        }
        const Bytes parity = eccref::Rs1024(chunk, 512);
        std::copy(parity.begin(), parity.end(), chunk + 518);
    }
    page[528 + 512] = 1;
    return page;
}

TEST(MixedStyleJob, EachPartitionItsOwnStyle) {
    const u32 blocks = 64;
    const std::array<std::vector<u32>, 4> bad{{{}, {3}, {12}, {63}}};
    bbtv::Job job(blocks, kScheme, Parts(blocks),
                  {"", "badblocks=3", "badblocks=12", "badblocks=63"}, kAttributes);
    ASSERT_TRUE(job.rig->InitAndPowerUp());
    ASSERT_EQ(job.Program(), ALG_OK);
    ASSERT_EQ(job.Verify(), ALG_OK);
    const Bytes erased(kPage, 0xFF);
    // Style none: block 3 is left unwritten on socket 1 only; the rest in place.
    EXPECT_EQ(job.Page(1, 3, 5), erased);
    EXPECT_EQ(job.Page(0, 3, 5), job.ImagePage(3, 5));
    EXPECT_EQ(job.Page(1, 4, 5), job.ImagePage(4, 5));
    // Skip: socket 2 moves logical 12 to 13.
    EXPECT_EQ(job.Page(2, 13, 2), job.ImagePage(12, 2));
    // No padding: image blocks 20 to 29 are partition 2's data, at blocks 30 to 39.
    EXPECT_EQ(job.Page(0, 30, 1), job.ImagePage(20, 1));
    EXPECT_EQ(job.Page(3, 39, 1), job.ImagePage(29, 1));
    // The table blocks 62 and 63, mapped down from the end past socket 3's bad 63.
    for (u32 s = 0; s < 4; ++s) {
        SCOPED_TRACE(s);
        const u32 top = s == 3 ? 62 : 63;
        EXPECT_EQ(job.Page(s, top, 0), ExpectedTable(job.ImagePage(63, 0), true, bad[s]));
        EXPECT_EQ(job.Page(s, top - 1, 0), ExpectedTable(job.ImagePage(62, 0), false, bad[s]));
        EXPECT_EQ(job.Page(s, top, 7), job.ImagePage(63, 7));
    }
    EXPECT_EQ(job.Page(0, 0, 0), job.ImagePage(0, 0)) << "block 0 in place after the exchange";
    EXPECT_EQ(job.Misuse(), "");
}

// Tables as one power-up's program writes them, per socket and device page.
bbtv::Devices TablePages(kit::SchemeHarness& h) {
    Bytes image = kit::PatternImage(h.Geometry(), 2);
    ImagePageInfo w = bbtv::WindowAt(image, 1022);
    return bbtv::ProgrammedFirstPages(h, 1022, 1024, w);
}

std::unique_ptr<kit::SchemeHarness> Harness(std::vector<std::pair<std::string, u32>> more = {}) {
    auto options = kAttributes;
    options.insert(options.end(), more.begin(), more.end());
    return bbtv::Harness(kScheme, Parts(1024), options);
}

TEST(MixedStyleHarness, TablesReadBackAtTheNextPowerUp) {
    auto h = Harness();
    const BadBlocks bad{{}, {5, 700}, {1023}, {7, 40}};
    h->PowerUp(bad, {}, bbtv::kDetectTableThenMarks);
    const bbtv::Devices dev = TablePages(*h);
    const kit::PowerUpResult again =
        h->PowerUp(BadBlocks{}, bbtv::ReaderOf(dev), bbtv::kDetectTableThenMarks);
    ASSERT_TRUE(again.schemeFilledInfo);
    for (u32 s = 0; s < 4; ++s)
        for (u32 b = 0; b < 1024; ++b) {
            const bool listed = std::count(bad[s].begin(), bad[s].end(), b) != 0;
            ASSERT_EQ((again.info[b] >> s) & 1, listed ? 1 : 0) << s << " " << b;
        }
}

// A pair 01 or 10 counts bad; a spoilt parity or signature on one socket leaves the
// scan's own marks for the whole gang.
TEST(MixedStyleHarness, ReadingBackChecksSignatureAndParity) {
    struct Case {
        const char* what;
        void (*spoil)(Bytes&);
        bool taken;
    };
    const Case cases[] = {
        {"as written", [](Bytes&) {}, true},
        {"parity", [](Bytes& p) { p[520] ^= 0x10; }, false},
        {"entry without its parity", [](Bytes& p) { p[10] = 0x00; }, false},
        {"signature", [](Bytes& p) { p[514] = 'X'; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes table = ExpectedTable(Bytes(kPage, 0xFF), true, {});
        table[25] = static_cast<u8>(0xFF & ~0x10);  // block 102: pair 10 (parity made for it)
        const Bytes parity = eccref::Rs1024(table.data(), 512);
        std::copy(parity.begin(), parity.end(), table.begin() + 518);
        bbtv::Devices dev;
        for (u32 s = 0; s < 4; ++s) dev[s][1023 * 64] = table;
        c.spoil(dev[2][1023 * 64]);
        auto h = Harness();
        const kit::PowerUpResult up = h->PowerUp(BadBlocks{{}, {}, {}, {600}}, bbtv::ReaderOf(dev),
                                                 bbtv::kDetectTableThenMarks);
        EXPECT_EQ(up.schemeFilledInfo, c.taken);
        EXPECT_EQ(up.info[102], c.taken ? 0xF : 0);
        EXPECT_EQ(up.info[600], c.taken ? 0 : 8);
    }
}

TEST(MixedStyleHarness, BadBlockLimitsPerPartition) {
    struct Case {
        u32 attribute;  // partition 2's
        u32 maxBB;      // its "QMP Partition 2 maxBB"
        std::vector<u32> bad;
        bool fails;
    };
    const std::vector<u32> eleven{11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21};
    const Case cases[] = {
        // Skip's default: end - start - length + 1 = 10 of its 20 blocks.
        {0xFFFF0001, 0, {11, 12, 13, 14, 15, 16, 17, 18, 19, 20}, false},
        {0xFFFF0001, 0, eleven, true},
        {0x00020001, 0, {11, 12}, false},
        {0x00020001, 0, {11, 12, 13}, true},
        {0xFFFF0001, 0xFFFFFFFF, eleven, false},  // maxBB -1: no limit
    };
    for (const Case& c : cases) {
        auto h = Harness(
            {{"QMP Partition 2 Attribute", c.attribute}, {"QMP Partition 2 maxBB", c.maxBB}});
        h->PowerUp(BadBlocks{c.bad});
        EXPECT_EQ(!h->Host().SocketFailures().empty(), c.fails) << c.attribute;
    }
    auto h = Harness({{"QMP Partition 2 Attribute", 0x00020001}});
    h->PowerUp(BadBlocks{{}, {11, 12, 13}});
    EXPECT_TRUE(qmptest::LogHas(
        h->Host(),
        "There are too many bad blocks(3) in partition#1 on DUT1, only #2 BB allowed\n"));
}

// Block 0 trades places with the table block only while it is programmed itself.
TEST(MixedStyleHarness, TheExchangeNeedsBlockZeroSelected) {
    for (bool blockZero : {true, false}) {
        auto h = bbtv::Harness(
            kScheme, {{blockZero ? 0u : 1u, 9, 8}, {1014, 1023, 2}},
            {{"QMP Partition 1 Attribute", 0xFFFF0001}, {"QMP Partition 2 Attribute", 0xFFFF0002}});
        h->PowerUp(BadBlocks{});
        h->Host().SetCurOperation(AlgorithmTypes::DEV_OP_PROGRAM);
        u32 device[MAX_SOCKET_NUM];
        h->Scheme().BlockNumTranslate(1023, device);
        EXPECT_EQ(device[0], blockZero ? 0u : 1023u) << blockZero;
    }
}

}  // namespace
