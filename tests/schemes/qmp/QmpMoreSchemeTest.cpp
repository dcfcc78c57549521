// The boot-loader page, mixed on-chip ECC, Lumis regions and valid page counts,
// through the scheme harness.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "bbm/BadBlockMgr.h"
#include "bbm/codec/HammingEcc.h"
#include "codec/CodecReference.h"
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

// Each id selects the scheme that a SchemeHarness builds, and kit::RowOf finds the expected name
// and destructor trace by the same number.
constexpr u32 kEccBl = 0x105, kMixedEcc = 0x103, kLumis = 0x5D, kDrovikV2 = 0xDD;

using ref::SmartMedia;

// Copies the half-open range from .. from + count - 1. The iterator arithmetic is unchecked, so
// from + count must not exceed v.size(); Bytes(got, 2048, 64) on a 2112-byte page ends exactly at
// its end.
std::vector<u8> Bytes(const std::vector<u8>& v, u32 from, u32 count) {
    return std::vector<u8>(v.begin() + from, v.begin() + from + count);
}

// Supplies the QMP partition options and the four LMP options together, so one setup serves the
// four ids of the registration test. A scheme that misses an option it needs raises a host error
// in Initialize, which would end the loop there.
void SetEveryOption(sim::host::SimHost& host) {
    qmptest::SetQmpPartitions(host, {{0, 1023, 1000}});
    host.SetOption("LMP: BootCode Parition MaxBB", 2);
    host.SetOption("LMP: Tokens Parition MaxBB", 3);
    host.SetOption("LMP: Tokens Parition Physical Block starts", 10);
    host.SetOption("LMP: OS Image Parition Physical Block starts", 100);
}

// ---- registration ----

TEST(QmpMore, EachIdBuildsItsSchemeAndCleansUp) {
    for (u32 id : {kEccBl, kMixedEcc, kDrovikV2, kLumis}) {
        const kit::SchemeRow& row = kit::RowOf(id);
        SCOPED_TRACE(row.name);
        // A new harness per id keeps options, log and buffers of one scheme out of the next round.
        kit::SchemeHarness h(kit::kThisDevice, id);
        SetEveryOption(h.Host());
        h.Build();
        EXPECT_TRUE(LogHas(h.Host(), std::string("Bad blocking scheme = ") + row.name));
        h.Initialize();
        h.Initialize();  // buffers are taken once
        EXPECT_EQ(h.PowerUp(BadBlocks{}).readNotify, 0);
        // Block 20 holds data under both option sets: it is below 1000 in the QMP partition, and
        // in the Lumis tokens region it lies between the start 10 and the first reserve block 97.
        // With no bad blocks it must therefore map to itself.
        EXPECT_EQ(h.Translations()[0][20], 20u);
        EXPECT_EQ(h.Destroy(), row.trace);
    }
}

// ---- boot-loader page ----

class EccBlPage : public ::testing::Test {
  protected:
    // The geometry is a parameter so that a derived fixture can run the same steps on another
    // device.
    explicit EccBlPage(const kit::SchemeGeometry& g = kit::kThisDevice) : h(g, kEccBl) {}

    // Options go in before Initialize reads them, and the power-up comes before a test asks for
    // pages, because the boot-loader page is built from the bad blocks found there. The function
    // returns void since a fatal ASSERT can only leave a void function.
    void Run(const BadBlocks& bad) {
        qmptest::SetQmpPartitions(h.Host(), {{0, 99, 90}, {100, 1023, 900}});
        h.Build();
        h.Initialize();
        ASSERT_EQ(h.PowerUp(bad).readNotify, 0);
        image = kit::PatternImage(h.Geometry(), 4);
        // The window is made over image, so image has to be filled first.
        window = h.WindowOver(image);
    }
    // Cuts one page, spare area included, out of the image. Block 3 page 7 is page 3 x 64 + 7 =
    // 199 of the image, which starts at byte 199 x 2112. The image holds four blocks, so block may
    // be 0 to 3.
    std::vector<u8> ImagePage(u32 block, u32 page) const {
        const u32 bytes = h.Geometry().PageBytes();
        return Bytes(image, (block * h.Geometry().PagesPerBlock + page) * bytes, bytes);
    }

    kit::SchemeHarness h;
    std::vector<u8> image;
    ImagePageInfo window{};
};

// Block 5 is bad on socket 2 alone, so that socket's map has to differ from the other three and
// page 0 of block 0 can't be shared between sockets.
TEST_F(EccBlPage, CarriesEachSocketsBlockMapAndTheSmartMediaCode) {
    Run(BadBlocks{{}, {}, {5}, {}});
    const kit::PageData page = h.Page(0, 0, window);
    EXPECT_EQ(page.mode, BadBlockMgr::DATA_MODE_PER_SOCKET);
    const std::vector<u8> source = ImagePage(0, 0);
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        SCOPED_TRACE(s);
        ASSERT_TRUE(page.data[s]);
        const std::vector<u8>& got = *page.data[s];
        ASSERT_EQ(got.size(), 2112u);
        std::vector<u8> map;
        // The map has one byte for each logical block 1 to 32 and leaves block 0 out. Socket 2
        // skips block 5, so its bytes run 1, 2, 3, 4, 6, 7 up to 33, while the others run 1 to 32.
        for (u32 L = 1; L <= 32; ++L) map.push_back(static_cast<u8>(s == 2 && L >= 5 ? L + 1 : L));
        EXPECT_EQ(Bytes(got, 8, 32), map);
        EXPECT_EQ(Bytes(got, 0, 8), Bytes(source, 0, 8));
        // 8 + 32 + 2008 = 2048, so together with the two checks above this covers the main area:
        // outside the map's 32 bytes nothing of the image may change.
        EXPECT_EQ(Bytes(got, 40, 2008), Bytes(source, 40, 2008));
        std::vector<u8> spare(64, 0xFF);
        // Eight parts of 256 bytes fill the 2048-byte main area. Each code takes three bytes at 4
        // x j, so part 7 lands on spare bytes 28 to 30; every fourth byte and bytes 32 to 63 stay
        // 0xFF.
        for (u32 j = 0; j < 8; ++j) {
            // The code is taken over the page as delivered, with the map already in it. Coding the
            // image's bytes instead would give a wrong code for part 0.
            const auto ecc = SmartMedia(&got[256 * j]);
            std::copy(ecc.begin(), ecc.end(), spare.begin() + 4 * j);
        }
        EXPECT_EQ(Bytes(got, 2048, 64), spare);
    }
    // Every other page is the image's own, spare area included.
    for (auto [block, p] : {std::pair<u32, u32>{0, 1}, {0, 63}, {1, 0}, {3, 7}}) {
        const kit::PageData other = h.Page(block, p, window);
        EXPECT_EQ(other.mode, BadBlockMgr::DATA_MODE_SHARED);
        for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) EXPECT_EQ(*other.data[s], ImagePage(block, p));
    }
}

// Checks SmartMediaEcc21 against the separate reference SmartMedia, first on two fixed blocks and
// then on 50 random ones.
TEST(SmartMediaEcc, MatchesTheDefinition) {
    std::vector<u8> block(256, 0xFF);
    u8 out[3];
    SmartMediaEcc21(block.data(), out);
    // A block of 0xFF codes to 0xFF bytes, so the code of an erased part looks like an erased
    // spare area.
    EXPECT_EQ(std::vector<u8>(out, out + 3), (std::vector<u8>{0xFF, 0xFF, 0xFF}));
    // One bit cleared in byte 0xA5, bit 6: LP bits of the address and CP bits of bit 6.
    block[0xA5] = 0xBF;
    SmartMediaEcc21(block.data(), out);
    const auto ref = SmartMedia(block.data());
    EXPECT_EQ(std::vector<u8>(out, out + 3), std::vector<u8>(ref.begin(), ref.end()));
    // The fixed seed repeats the same blocks on a given C library, and it is printed on failure so
    // that a failing round can be run again.
    const unsigned seed = 20261231;
    std::srand(seed);
    for (u32 round = 0; round < 50; ++round) {
        for (u8& b : block) b = static_cast<u8>(std::rand());
        SmartMediaEcc21(block.data(), out);
        const auto r = SmartMedia(block.data());
        ASSERT_EQ(std::vector<u8>(out, out + 3), std::vector<u8>(r.begin(), r.end()))
            << "seed " << seed;
    }
}

class EccBlSmallPage : public EccBlPage {
  protected:
    // 32 pages per block, each of 512 main and 16 spare bytes on an 8-bit bus.
    EccBlSmallPage() : EccBlPage(kit::SchemeGeometry{1024, 1024, 32, 20, 512, 16, 8}) {}
};

// A 512-byte page holds two 256-byte parts: both are coded, nothing beyond the page
// is read or written (the sanitizer build watches the buffers).
TEST_F(EccBlSmallPage, CodesOnlyThePartsOfItsMainArea) {
    Run(BadBlocks{});
    const kit::PageData page = h.Page(0, 0, window);
    const std::vector<u8>& got = *page.data[0];
    ASSERT_EQ(got.size(), 528u);
    std::vector<u8> spare(16, 0xFF);
    // Only parts 0 and 1 exist here, with codes at spare bytes 0 to 2 and 4 to 6. Going on to
    // eight parts as on the 2K page would read up to byte 2048 of a 528-byte page.
    for (u32 j = 0; j < 2; ++j) {
        const auto ecc = SmartMedia(&got[256 * j]);
        std::copy(ecc.begin(), ecc.end(), spare.begin() + 4 * j);
    }
    EXPECT_EQ(Bytes(got, 512, 16), spare);
}

// ---- mixed on-chip ECC ----

TEST(MixedEcc, OnChipEccFromPartitionTwoOn) {
    // One partition layout with pairs of block number and the state expected for it.
    struct Case {
        std::vector<Partition> parts;
        std::vector<std::pair<int, u32>> answers;
    };
    const Case cases[] = {
        {{{0, 7, 6}, {8, 1023, 1000}}, {{0, 0}, {7, 0}, {8, 0xF}, {9, 0xF}, {1023, 0xF}}},
        {{{0, 1023, 1000}}, {{0, 0}, {500, 0}, {1023, 0}}},  // partition 2 not used
    };
    // In the first layout the answer changes exactly at partition 2's start: block 7 gives 0 and
    // block 8 gives 0xF. Without a partition 2 even block 1023 gives 0.
    for (const Case& c : cases) {
        kit::SchemeHarness h(kit::kThisDevice, kMixedEcc);
        qmptest::SetQmpPartitions(h.Host(), c.parts);
        h.Build();
        h.Initialize();
        ASSERT_EQ(h.PowerUp(BadBlocks{{3}}).readNotify, 0);
        for (auto [block, expected] : c.answers)
            EXPECT_EQ(h.Scheme().QueryExpOnChipECCState(block), expected) << "block " << block;
        // Block 3 is bad on socket 0, so the scheme must still skip to block 4 besides answering
        // the ECC question.
        EXPECT_EQ(h.Translations()[0][3], 4u);
    }
}

// ---- Lumis regions ----

struct LumisConfig {
    // The defaults cut the device into boot code 0 to 9 with two reserve blocks, tokens 10 to 99
    // with three, and the OS image from 100 up.
    u32 bootMax = 2, tokensMax = 3, tokensStart = 10, osStart = 100;
};

// Writes all four options, so a test that wants one missing has to remove it afterwards.
void SetLumis(sim::host::SimHost& host, const LumisConfig& c) {
    host.SetOption("LMP: BootCode Parition MaxBB", c.bootMax);
    host.SetOption("LMP: Tokens Parition MaxBB", c.tokensMax);
    host.SetOption("LMP: Tokens Parition Physical Block starts", c.tokensStart);
    host.SetOption("LMP: OS Image Parition Physical Block starts", c.osStart);
}

TEST(Lumis, EachRegionSkipsFromItsStartAndReservesAreNotProgrammed) {
    kit::SchemeHarness h(kit::kThisDevice, kLumis);
    SetLumis(h.Host(), {});
    h.Build();
    h.Initialize();
    std::set<u32> deselected;
    for (u32 b = 0; b < 1024; ++b)
        if (!h.Host().BlockEnableGet(1, b)) deselected.insert(b);
    // The reserves sit at the end of their regions: 10 - 2 = 8 up to 9, and 100 - 3 = 97 up to 99.
    EXPECT_EQ(deselected, (std::set<u32>{8, 9, 97, 98, 99}));
    ASSERT_EQ(h.PowerUp(BadBlocks{{3, 12, 1023}, {}, {1022}, {}}).readNotify, 0);
    // 1024 blocks less the 20 allowed bad ones are 1004; the three tokens and two boot reserve
    // blocks raise that to 1009.
    EXPECT_EQ(h.Scheme().NumBlocksProgGet(), 1024u - 20 + 3 + 2);
    u32 device[MAX_SOCKET_NUM];
    struct Case {
        u32 logical;
        std::array<u32, MAX_SOCKET_NUM> device;
    };
    // Skipping starts afresh in each region. On socket 0 the bad block 3 moves logical 3 to 4 and
    // logical 7 into reserve block 8, yet logical 10 stays at 10. Block 1023 is bad on socket 0
    // and 1022 on socket 2, which leaves 1021 as the highest block good on all four.
    const Case cases[] = {
        {2, {2, 2, 2, 2}},
        {3, {4, 3, 3, 3}},
        {7, {8, 7, 7, 7}},
        {8, {1021, 1021, 1021, 1021}},  // reserve: the highest block good everywhere
        {9, {1021, 1021, 1021, 1021}},
        {10, {10, 10, 10, 10}},
        {12, {13, 12, 12, 12}},
        {98, {1021, 1021, 1021, 1021}},
        {100, {100, 100, 100, 100}},  // the OS region counts from its own start
    };
    for (const Case& c : cases) {
        h.Scheme().BlockNumTranslate(c.logical, device);
        EXPECT_EQ(std::vector<u32>(device, device + 4),
                  std::vector<u32>(c.device.begin(), c.device.end()))
            << "logical " << c.logical;
    }
}

TEST(Lumis, SocketsWhoseRegionOverflowsItsReserveAreFailed) {
    kit::SchemeHarness h(kit::kThisDevice, kLumis);
    SetLumis(h.Host(), {});
    h.Build();
    h.Initialize();
    // Socket 0: three boot code bad blocks. Socket 1: a bad block at TS belongs to the
    // tokens region, so two boot code and three tokens bad blocks fit. Socket 2: four
    // tokens bad blocks, one of them at TS. Socket 3: bad blocks at and above OS only.
    const auto up =
        h.PowerUp(BadBlocks{{1, 2, 3}, {1, 2, 10, 20, 30}, {10, 20, 30, 40}, {100, 101, 102, 103}});
    // The power-up as a whole still succeeds; overfull sockets are reported one by one through the
    // host's failure list.
    EXPECT_EQ(up.readNotify, 0);
    EXPECT_TRUE(
        LogHas(h.Host(), "There are too many bad blocks#3 in bootcode partition on DUT0 \n"));
    EXPECT_TRUE(LogHas(h.Host(), "There are too many bad blocks#4 in tokens partition on DUT2 \n"));
    // The masks are joined because the failures may arrive in separate entries. 0x5 is bit 0 and
    // bit 2, that is sockets 0 and 2, whose counts 3 and 4 exceed the reserves 2 and 3.
    u32 failed = 0;
    for (const auto& f : h.Host().SocketFailures()) failed |= f.socketMask;
    EXPECT_EQ(failed, 0x5u);
}

TEST(Lumis, RefusedConfigurations) {
    struct Case {
        const char* what;
        LumisConfig config;
        // Name of the option to take away after the setup, or nullptr to leave them all in place.
        const char* missing;
        const char* text;
    };
    // The boot check refuses 11 > 10, and the tokens check refuses equality as well: 90 >= 100 -
    // 10. For the OS image below the tokens, 10 - 100 in u32 would wrap to 4294967206, which a
    // reserve of 3 never reaches, so the order of the two starts has to be noticed on its own.
    const Case cases[] = {
        {"boot reserve above its region",
         {11, 3, 10, 100},
         nullptr,
         "ERROR: m_dwBootCodeMaxBB>m_dwTokensPhyStartBlock"},
        {"tokens reserve fills its region",
         {2, 90, 10, 100},
         nullptr,
         "ERROR: m_dwTokensMaxBB>=m_dwOSImagePhyStartBlock-m_dwTokensPhyStartBlock"},
        {"OS image below the tokens",
         {2, 3, 100, 10},
         nullptr,
         "ERROR: m_dwTokensMaxBB>=m_dwOSImagePhyStartBlock-m_dwTokensPhyStartBlock"},
        {"missing boot max",
         {},
         "LMP: BootCode Parition MaxBB",
         "Missed Special Feature 'LMP: BootCode Parition MaxBB'"},
        {"missing OS start",
         {},
         "LMP: OS Image Parition Physical Block starts",
         "Missed LMP: OS Image Parition Physical Block starts'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kit::SchemeHarness h(kit::kThisDevice, kLumis);
        SetLumis(h.Host(), c.config);
        if (c.missing != nullptr) h.Host().RemoveOption(c.missing);
        h.Build();
        // CatchHostError runs the call and hands back the host error, or an empty result if none
        // was raised; hence the ASSERT before err is read.
        const auto err = kit::CatchHostError([&] { h.Initialize(); });
        ASSERT_TRUE(err);
        EXPECT_EQ(err->code, 553u);
        EXPECT_EQ(err->text, c.text);
        EXPECT_EQ(err->file, "BBMgr_Lumis_MultiPartition");
    }
}

TEST(Lumis, ReserveWithoutACommonGoodBlockAboveTheImageIsRefused) {
    kit::SchemeHarness h(kit::kThisDevice, kLumis);
    SetLumis(h.Host(), {});
    h.Build();
    h.Initialize();
    // 1009..1023 bad across the sockets: the highest common good block is 1008, below
    // the 1009 blocks programmed.
    BadBlocks bad;
    // Spreads the 15 blocks five to a socket: 1009 to 1013 on socket 0, 1014 to 1018 on socket 1,
    // 1019 to 1023 on socket 2. No single socket has too many, so the power-up passes.
    for (u32 b = 1009; b <= 1023; ++b) bad[(b - 1009) / 5].push_back(b);
    ASSERT_EQ(h.PowerUp(bad).readNotify, 0);
    u32 device[MAX_SOCKET_NUM];
    // Block 8 is a boot reserve block. The common good block is needed only for such a block, so
    // the error shows up at translation and not at power-up.
    const auto err = kit::CatchHostError([&] { h.Scheme().BlockNumTranslate(8, device); });
    ASSERT_TRUE(err);
    EXPECT_EQ(err->code, 553u);
    EXPECT_EQ(err->text, "Too many BadBlocks ERROR: Please use another chip to load!");
}

// ---- valid page counts ----

const std::vector<Partition> kFiveParts{
    {0, 9, 8}, {10, 19, 8}, {20, 29, 8}, {30, 39, 8}, {40, 49, 3}};

// Partition 5 starts at 40 with a length of 3, so 42 is its last data block and the one that the
// count cuts short.
TEST(DrovikV2, PagesBehindTheValidCountOfTheLastDataBlockGetNoData) {
    struct Case {
        u32 validPages;
        u32 programmedInLastBlock;
    };
    // With 64 pages per block the expected number is validPages - 128 + 1, held between 0 and 64.
    // The count thus acts as the number of the last page with data: 128 still gives page 0 of
    // block 42, and 192 would give 65 but stops at 64.
    const Case cases[] = {
        {150, 23},            // 150 - 2 x 64 = 22: pages 0..22
        {192, 64},            // (length - 1) x P + P: the whole block
        {500, 64}, {128, 1},  // page 0 only
        {20, 0},              // ends before the last block: none of it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.validPages);
        kit::SchemeHarness h(kit::kThisDevice, kDrovikV2);
        qmptest::SetQmpPartitions(h.Host(), kFiveParts);
        h.Host().SetOption("QMP Partition 5 validpagecnt", c.validPages);
        h.Build();
        h.Initialize();
        ASSERT_EQ(h.PowerUp(BadBlocks{}).readNotify, 0);
        std::vector<u8> image = kit::PatternImage(kit::kThisDevice, 64);
        ImagePageInfo window = h.WindowOver(image);
        for (u32 p = 0; p < 64; ++p) {
            const kit::PageData last = h.Page(42, p, window);
            // A page without data comes back as an empty optional for the socket, not as a page of
            // 0xFF.
            for (u32 s = 0; s < MAX_SOCKET_NUM; ++s)
                EXPECT_EQ(last.data[s].has_value(), p < c.programmedInLastBlock) << "page " << p;
            // Reading is never limited, nor are the blocks before the last one or the
            // last blocks of partitions 1 to 4.
            u8* read = nullptr;
            h.Scheme().PageDataGetRead(42, p, read, window);
            EXPECT_NE(read, nullptr);
            // 41 is the block before the last one of partition 5, while 7 and 37 are the last data
            // blocks of partitions 1 and 4 (0 + 8 - 1 and 30 + 8 - 1).
            for (u32 block : {41u, 7u, 37u}) EXPECT_TRUE(h.Page(block, p, window).data[0]) << block;
        }
    }
}

TEST(DrovikV2, CountsAreReadOnlyForPartitionsFromFiveOn) {
    {
        kit::SchemeHarness h(kit::kThisDevice, kDrovikV2);
        qmptest::SetQmpPartitions(h.Host(), {{0, 9, 8}, {10, 19, 8}, {20, 29, 8}, {30, 39, 8}});
        h.Build();
        h.Initialize();
        // With four partitions the option must not even be asked for, since asking for a missing
        // one is an error.
        for (const std::string& q : h.Host().OptionQueries())
            EXPECT_EQ(q.find("validpagecnt"), std::string::npos) << q;
    }
    kit::SchemeHarness h(kit::kThisDevice, kDrovikV2);
    std::vector<Partition> six = kFiveParts;
    six.push_back({50, 59, 8});
    qmptest::SetQmpPartitions(h.Host(), six);
    // The count is given for partition 5 but not for 6, so the error has to name 6: every used
    // partition from the fifth on needs its own.
    h.Host().SetOption("QMP Partition 5 validpagecnt", 100);
    h.Build();
    const auto err = kit::CatchHostError([&] { h.Initialize(); });
    ASSERT_TRUE(err);
    EXPECT_EQ(err->code, 553u);
    EXPECT_EQ(err->text, "Missing parameter: QMP Partition 6 validpagecnt");
    EXPECT_EQ(err->file, "BBMgr_DrovikMPF_V2");
}

}  // namespace
