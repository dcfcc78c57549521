// "Generic MPF NFC BBT ECC": the mirrored two-bit table written on the program road
// and read back at the next power-up, through the scheme harness.
#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include "codec/CodecReference.h"
#include "kit/BbtJob.h"
#include "kit/SchemeHarness.h"
#include "kit/TestSupport.h"
#include "kit/QmpFixture.h"

namespace {

using kit::BadBlocks;
using qmptest::Partition;

constexpr u32 kTableScheme = 0xDC;
using bbtv::kBlockBytes;
using bbtv::kDetectTableThenMarks;
using bbtv::kPage;

// The table partition holds only the two table blocks' data, so either table can
// move down among the last four blocks without taking data.
const std::vector<Partition> kParts{{0, 99, 90}, {100, 1019, 900}, {1020, 1023, 2}};

using bbtv::Devices;
using bbtv::ReaderOf;
using bbtv::WindowAt;

class TableScheme : public ::testing::Test {
  protected:
    void Start(const std::vector<Partition>& parts = kParts, u32 bbtEnabled = 0) {
        h = std::make_unique<kit::SchemeHarness>(kit::kThisDevice, kTableScheme);
        qmptest::SetQmpPartitions(h->Host(), parts);
        h->Host().SetOption("BBT Enabled", bbtEnabled);
        h->Host().SetOption("Debug Messages in Eventlog", 0);
        h->Build();
        h->Initialize();
    }

    // Page 0 (and page 1) of logical blocks 1022 and 1023 as the scheme hands them out,
    // from a window over just those two image blocks, stored at the device block the
    // translation gives (the table pages a program job writes).
    Devices ProgramTableBlocks() {
        image.assign(2 * kBlockBytes, 0x5A);
        ImagePageInfo w = WindowAt(image, 1022);
        Devices out;
        for (u32 block : {1022u, 1023u}) {
            u32 device[MAX_SOCKET_NUM];
            h->Scheme().BlockNumTranslate(block, device);
            for (u32 page : {0u, 1u}) {
                const kit::PageData pd = h->Page(block, page, w);
                for (u32 s = 0; s < MAX_SOCKET_NUM; ++s)
                    if (pd.data[s]) out[s][device[s] * 64 + page] = *pd.data[s];
            }
        }
        return out;
    }

    std::unique_ptr<kit::SchemeHarness> h;
    std::vector<u8> image;
};

using qmptest::ExpectedTable;

TEST_F(TableScheme, FreshDevicesGetTableAndMirrorOfTheirOwnBadBlocks) {
    Start();
    const BadBlocks bad{{}, {5}, {1023}, {7, 1022, 1023}};
    const kit::PowerUpResult up = h->PowerUp(bad, {}, kDetectTableThenMarks);
    EXPECT_FALSE(up.schemeFilledInfo);  // no table anywhere: the factory marks count
    EXPECT_EQ(up.readNotify, 0);
    EXPECT_TRUE(h->Host().SocketFailures().empty());

    const Devices dev = ProgramTableBlocks();
    // Where each socket's tables went: the highest good blocks of the last four.
    const u32 mainAt[4] = {1023, 1023, 1022, 1021};
    const u32 mirrorAt[4] = {1022, 1022, 1021, 1020};
    for (u32 s = 0; s < 4; ++s) {
        ASSERT_TRUE(dev[s].count(mainAt[s] * 64)) << s;
        ASSERT_TRUE(dev[s].count(mirrorAt[s] * 64)) << s;
        EXPECT_EQ(dev[s].at(mainAt[s] * 64), ExpectedTable("Bbt0", bad[s])) << "socket " << s;
        EXPECT_EQ(dev[s].at(mirrorAt[s] * 64), ExpectedTable("1tbB", bad[s])) << "socket " << s;
        // Page 1 of both blocks is the image's.
        EXPECT_EQ(dev[s].at(mainAt[s] * 64 + 1), std::vector<u8>(kPage, 0x5A));
        for (u32 b : bad[s])
            EXPECT_EQ(dev[s].count(b * 64), 0u) << "socket " << s << " block " << b;
    }
    // The rows worked out by hand for a table without entries.
    const std::vector<u8>& empty = dev[0].at(1023 * 64);
    EXPECT_EQ(std::vector<u8>(empty.begin() + 512, empty.begin() + 528),
              (std::vector<u8>{'B', 'b', 't', '0', 0x01, 0xFF, 0xFF, 0xC8, 0x7C, 0xA1, 0xAC, 0xF5,
                               0xD9, 0x62, 0xB7, 0xEB}));
    const std::vector<u8>& mirror = dev[0].at(1022 * 64);
    EXPECT_EQ(std::vector<u8>(mirror.begin() + 512, mirror.begin() + 528),
              (std::vector<u8>{'1', 't', 'b', 'B', 0x01, 0xFF, 0xFF, 0xC8, 0x2B, 0x8B, 0xC6, 0x30,
                               0x9A, 0xEB, 0x9B, 0x35}));
    EXPECT_EQ(dev[1].at(1023 * 64)[1], 0xF3);
    EXPECT_EQ(dev[2].at(1022 * 64)[255], 0x3F);
    EXPECT_TRUE(qmptest::LogHas(h->Host(), "Mapped socket: 2  BB/PP-table blocks to: 1022 "));

    // Reading the table page back stores it in the host's window, not in a table
    // buffer of the scheme.
    ImagePageInfo w = WindowAt(image, 1022);
    u8* readTo = nullptr;
    h->Scheme().PageDataGetRead(1023, 0, readTo, w);
    EXPECT_EQ(readTo, image.data() + kBlockBytes);

    // Next power-up with the factory marks gone: the bad blocks come back from the
    // tables, and the layout is the same.
    const auto before = h->Translations();
    const kit::PowerUpResult again = h->PowerUp(BadBlocks{}, ReaderOf(dev), kDetectTableThenMarks);
    EXPECT_TRUE(again.schemeFilledInfo);
    for (u32 s = 0; s < 4; ++s)
        for (u32 b = 0; b < 1024; ++b) {
            const bool listed = std::find(bad[s].begin(), bad[s].end(), b) != bad[s].end();
            ASSERT_EQ((again.info[b] >> s) & 1, listed ? 1 : 0) << "socket " << s << " block " << b;
        }
    EXPECT_EQ(h->Translations(), before);
    EXPECT_TRUE(h->Host().SocketFailures().empty());
}

TEST_F(TableScheme, AGangOfFreshAndReprogrammedDevicesFailsTheFreshOnes) {
    Start();
    h->PowerUp(BadBlocks{{9}, {}, {}, {}}, {}, kDetectTableThenMarks);
    Devices dev = ProgramTableBlocks();
    dev[1].clear();  // a fresh device in socket 1
    dev[2].clear();
    dev[3].clear();
    const kit::PowerUpResult up =
        h->PowerUp(BadBlocks{{}, {4}, {}, {}}, ReaderOf(dev), kDetectTableThenMarks);
    EXPECT_TRUE(up.schemeFilledInfo);
    EXPECT_EQ(up.info[9], 0x01);
    EXPECT_EQ(up.info[4], 0x00);
    ASSERT_EQ(h->Host().SocketFailures().size(), 3u);
    for (u32 i = 0; i < 3; ++i) {
        EXPECT_EQ(h->Host().SocketFailures()[i].socketMask, 2u << i);
        EXPECT_EQ(h->Host().SocketFailures()[i].address, 0x4242u);
    }
    EXPECT_TRUE(qmptest::LogHas(h->Host(), "Fresh and Reprogram devices are mixed 3"));
}

// A table seen at one power-up says nothing about the devices of the next.
TEST_F(TableScheme, TableMarkersAreForgottenAtEveryPowerUp) {
    Start();
    h->PowerUp(BadBlocks{}, {}, kDetectTableThenMarks);
    const Devices withTables = ProgramTableBlocks();
    EXPECT_TRUE(
        h->PowerUp(BadBlocks{}, ReaderOf(withTables), kDetectTableThenMarks).schemeFilledInfo);
    EXPECT_TRUE(h->Host().SocketFailures().empty());

    // New devices: only socket 1 carries a table now, so sockets 0, 2 and 3 are fresh
    // ones in a gang with a reprogrammed one.
    Devices onlySocket1;
    onlySocket1[1] = withTables[1];
    const kit::PowerUpResult up =
        h->PowerUp(BadBlocks{}, ReaderOf(onlySocket1), kDetectTableThenMarks);
    EXPECT_TRUE(up.schemeFilledInfo);
    u32 failed = 0;
    for (const auto& f : h->Host().SocketFailures()) failed |= f.socketMask;
    EXPECT_EQ(failed, 0xDu);
}

// A table written by hand the way this reader expects: header at 512-517 in one of
// the last four blocks, no ECC looked at. Only pair 11 is good.
TEST_F(TableScheme, HandMadeTableWithWornAndFlippedPairs) {
    Start();
    std::vector<u8> page(kPage, 0xFF);
    std::memcpy(&page[512], "Bbt0", 4);
    page[516] = 0x01;
    page[5 / 4] &= 0xF3;   // block 5: 00
    page[77 / 4] = 0xFB;   // block 77: pair 1 = 10 (worn, marked in the field)
    page[78 / 4] &= 0xDF;  // block 78: pair 2 = 01 (a flipped bit of a 00 pair)
    page[600 / 4] = 0x7F;  // block 603: pair 3 = 01
    Devices dev;
    dev[2][1021 * 64] = page;
    const kit::PowerUpResult up = h->PowerUp(BadBlocks{}, ReaderOf(dev), kDetectTableThenMarks);
    EXPECT_TRUE(up.schemeFilledInfo);
    std::vector<u32> bad;
    for (u32 b = 0; b < 1024; ++b)
        if (up.info[b] & 0x04) bad.push_back(b);
    EXPECT_EQ(bad, (std::vector<u32>{5, 77, 78, 603}));

    // The mirror alone is not a table; a wrong version neither.
    for (const char* what : {"1tbB", "Bbt0v2"}) {
        std::vector<u8> other = page;
        std::memcpy(&other[512], what, 4);
        if (std::strlen(what) > 4) other[516] = 0x02;
        Devices d;
        d[2][1021 * 64] = other;
        EXPECT_FALSE(h->PowerUp(BadBlocks{}, ReaderOf(d), kDetectTableThenMarks).schemeFilledInfo)
            << what;
    }
}

struct PlacementCase {
    const char* what;
    std::vector<Partition> parts;
    std::vector<u32> bad;  // socket 0
    const char* message;   // the line posted when socket 0 fails; null = placed
    u32 main, mirror;
};

TEST(TablePlacement, NeverOnABadBlockNeverSharedNeverOverData) {
    const std::vector<Partition> wide{{0, 999, 900}, {1000, 1023, 10}};
    const PlacementCase cases[] = {
        {"all good", kParts, {}, nullptr, 1023, 1022},
        {"main bad", kParts, {1023}, nullptr, 1022, 1021},
        {"mirror bad", kParts, {1022}, nullptr, 1023, 1021},
        {"two bad", kParts, {1021, 1023}, nullptr, 1022, 1020},
        {"three bad",
         kParts,
         {1020, 1021, 1023},
         "Too many bad (3) blocks in partition 2 on DUT4",
         0,
         0},
        {"displaced onto data",
         wide,
         {1023},
         "BB-table blocks would overwrite data of partition 1 on DUT4",
         0,
         0},
        {"data partition", wide, {}, nullptr, 1023, 1022},
    };
    for (const PlacementCase& c : cases) {
        kit::SchemeHarness h(kit::kThisDevice, kTableScheme);
        qmptest::SetQmpPartitions(h.Host(), c.parts);
        h.Host().SetOption("BBT Enabled", 0);
        h.Build();
        h.Initialize();
        h.PowerUp(BadBlocks{c.bad, {}, {}, {}});
        const bool failed =
            !h.Host().SocketFailures().empty() && h.Host().SocketFailures().back().socketMask == 1u;
        if (c.message != nullptr) {
            EXPECT_TRUE(failed) << c.what;
            EXPECT_EQ(h.Host().SocketFailures().back().expected, 0x4444u) << c.what;
            EXPECT_TRUE(qmptest::LogHas(h.Host(), c.message)) << c.what;
            continue;
        }
        EXPECT_FALSE(failed) << c.what;
        u32 device[4];
        h.Scheme().BlockNumTranslate(1023, device);
        EXPECT_EQ(device[0], c.main) << c.what;
        h.Scheme().BlockNumTranslate(1022, device);
        EXPECT_EQ(device[0], c.mirror) << c.what;
        EXPECT_EQ(device[1], 1022u) << c.what;
    }
}

TEST(TablePlacement, BadDataBlocksOfTheTablePartitionGetNoData) {
    kit::SchemeHarness h(kit::kThisDevice, kTableScheme);
    qmptest::SetQmpPartitions(h.Host(), {{0, 999, 900}, {1000, 1023, 10}});
    h.Host().SetOption("BBT Enabled", 0);
    h.Build();
    h.Initialize();
    h.PowerUp(BadBlocks{{}, {1015}, {}, {}});
    // The table partition's data: its ten blocks from the end down, in place.
    for (u32 b = 1000; b < 1024; ++b) EXPECT_EQ(h.Host().BlockEnableGet(1, b), b >= 1014) << b;
    std::vector<u8> image(kBlockBytes, 0x33);
    ImagePageInfo w = WindowAt(image, 1015);
    const kit::PageData pd = h.Page(1015, 3, w);
    EXPECT_TRUE(pd.data[0]);
    EXPECT_FALSE(pd.data[1]);
    EXPECT_TRUE(pd.data[2]);
}

// "BBT Enabled" missing or any value but 0: no table page, every partition ordinary;
// the tables are still read back.
TEST(TableOption, AnythingButZeroWritesNoTable) {
    for (int value : {-1, 1, 5}) {
        kit::SchemeHarness h(kit::kThisDevice, kTableScheme);
        qmptest::SetQmpPartitions(h.Host(), {{0, 99, 90}, {100, 1023, 900}});
        if (value >= 0) h.Host().SetOption("BBT Enabled", static_cast<u32>(value));
        h.Build();
        h.Initialize();
        for (u32 b : {100u, 999u}) EXPECT_TRUE(h.Host().BlockEnableGet(1, b)) << value;
        EXPECT_FALSE(h.Host().BlockEnableGet(1, 1023)) << value;
        h.PowerUp(BadBlocks{{1023, 150}, {}, {}, {}});
        u32 device[4];
        h.Scheme().BlockNumTranslate(150, device);
        EXPECT_EQ(device[0], 151u);

        std::vector<u8> image(kBlockBytes, 0x77);
        ImagePageInfo w = WindowAt(image, 1022);
        const kit::PageData pd = h.Page(1022, 0, w);
        EXPECT_EQ(pd.mode, BadBlockMgr::DATA_MODE_SHARED);
        EXPECT_EQ(*pd.data[1], std::vector<u8>(kPage, 0x77)) << value;
    }
}

TEST(TableScan, ReadsPageZeroOfTheLastFourBlocks) {
    kit::SchemeHarness h(kit::kThisDevice, kTableScheme);
    qmptest::SetQmpPartitions(h.Host(), kParts);
    h.Build();
    h.Initialize();
    BadBlockMgr& s = h.Scheme();
    EXPECT_EQ(s.BB_QueryStyle(), BadBlockMgr::BBMARK_TABLE);
    EXPECT_EQ(s.BB_TableGetNumPages(), 4);
    for (int n = 0; n < 4; ++n) {
        int block = -1, page = -1;
        EXPECT_EQ(s.BB_TableQueryPage(n, block, page), 1);
        EXPECT_EQ(block, 1020 + n);
        EXPECT_EQ(page, 0);
    }
    int block = 0, page = 0;
    EXPECT_EQ(s.BB_TableQueryPage(4, block, page), 0);
    EXPECT_EQ(s.GetNumBlocksPreProg(), 1);
    u32 device[4];
    EXPECT_EQ(s.GetPreProgBlock(0, device), 1023u);
    const auto err = kit::CatchHostError([&] { s.BlockNumTranslate(1024, device); });
    ASSERT_TRUE(err);
    EXPECT_EQ(err->code, 552u);
    EXPECT_EQ(err->text, "Wrong Block # Passed In");
}

}  // namespace

namespace {

// On a 16-bit bus the page goes out byte-swapped in 16-bit units, its ECC computed
// over the swapped bytes and stored as computed; the reader swaps it back.
TEST(TableBus16, TableRoundTrip) {
    kit::SchemeHarness h(kit::kBus16Device, kTableScheme);
    qmptest::SetQmpPartitions(h.Host(), kParts);
    h.Host().SetOption("BBT Enabled", 0);
    h.Build();
    h.Initialize();
    h.PowerUp(BadBlocks{{5, 6}, {}, {}, {}});
    std::vector<u8> image(kBlockBytes, 0x11);
    ImagePageInfo w = WindowAt(image, 1023);
    const kit::PageData pd = h.Page(1023, 0, w);
    ASSERT_TRUE(pd.data[0]);
    const std::vector<u8>& page = *pd.data[0];

    // Built as on an 8-bit bus (header with the empty table's ECC behind it, block
    // pairs cleared), then swapped, then the sector ECC stored over the swapped bytes.
    std::vector<u8> expected(kPage, 0xFF);
    const u8 header[16] = {'B',  'b',  't',  '0',  0x01, 0xFF, 0xFF, 0xC8,
                           0x7C, 0xA1, 0xAC, 0xF5, 0xD9, 0x62, 0xB7, 0xEB};
    std::memcpy(&expected[512], header, sizeof header);
    expected[1] = 0xC3;  // blocks 4-7: pairs of 5 and 6 cleared
    for (u32 i = 0; i < kPage; i += 2) std::swap(expected[i], expected[i + 1]);
    for (u32 sector = 0; sector < 4; ++sector)
        ref::ImxNfcRs(&expected[528 * sector], &expected[528 * sector + 519]);
    for (u32 i = 0; i < kPage; ++i) ASSERT_EQ(page[i], expected[i]) << "offset " << i;

    Devices dev;
    dev[0][1023 * 64] = page;
    const kit::PowerUpResult up = h.PowerUp(BadBlocks{}, ReaderOf(dev), kDetectTableThenMarks);
    EXPECT_TRUE(up.schemeFilledInfo);
    std::vector<u32> bad;
    for (u32 b = 0; b < 1024; ++b)
        if (up.info[b] & 1) bad.push_back(b);
    EXPECT_EQ(bad, (std::vector<u32>{5, 6}));
}

}  // namespace
