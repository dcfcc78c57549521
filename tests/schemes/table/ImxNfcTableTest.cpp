// "Generic MPF NFC_IMX_ECC & BBT" (one table block) and "Generic MPF IMX27 BBT" (main
// table and mirror): the table pages the devices receive, their mapping and their
// reading back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "kit/BbtJob.h"
#include "kit/ImxNfcReference.h"
#include "kit/TestSupport.h"

namespace {

using bbtv::kPage;
using imxref::ExpectedTable;
using imxref::kMainHeader;
using imxref::kMirrorHeader;
using kit::BadBlocks;

// Runs two table schemes, 0xAD with one table block and 0x10E with a main table and a mirror, as
// whole simulated jobs and through the scheme alone. The job tests program an image and compare
// the chips' pages with ExpectedTable. The others power up a harness with bad blocks given as
// marks or as ready-made table pages, then look at the info array, the mapping, the socket
// failures and the log. The image must carry the table headers before a table page is requested,
// which Put and PrepareImage see to.
constexpr u32 kImxEcc = 0xAD;
constexpr u32 kImx27 = 0x10E;
constexpr u32 kDetect = bbtv::kDetectTableThenMarks;

// Copies the 6 header bytes to one offset of an image block. The image must already reach that
// far, because nothing is resized or checked here.
void Put(std::vector<u8>& image, u32 block, u32 at, const char* bytes) {
    std::memcpy(&image[block * bbtv::kBlockBytes + at], bytes, 6);
}

// The job's image with what each scheme expects in page 0 of its table blocks.
void PrepareImage(bbtv::Job& job, u32 scheme) {
    const u32 top = job.dev.Geometry().blocks - 1;
    // For 0xAD the header goes to byte 0 of the top block. For 0x10E it goes to byte 512, with the
    // mirror's own header in the block below.
    if (scheme == kImxEcc) {
        Put(job.image, top, 0, kMainHeader);
    } else {
        Put(job.image, top, 512, kMainHeader);
        Put(job.image, top - 1, 512, kMirrorHeader);
    }
    job.rig->Host().SetImage(job.image);
}

TEST(ImxEccJob, TheTableOnTheTopmostGoodBlockWithTheImageAroundIt) {
    bbtv::Job job(32, kImxEcc, {{0, 27, 20}, {28, 31, 1}}, {"", "badblocks=5,31", "", ""},
                  {{"Debug Messages in Eventlog", 0}});
    PrepareImage(job, kImxEcc);
    ASSERT_TRUE(job.rig->InitAndPowerUp());
    ASSERT_EQ(job.Program(), ALG_OK);
    ASSERT_EQ(job.Verify(), ALG_OK);
    const std::vector<u8> image = job.ImagePage(31, 0);
    EXPECT_EQ(job.Page(0, 31, 0), ExpectedTable(image, kMainHeader, {}));
    // Socket 1 has block 31 bad, so its table moves down to 30 and lists 5 as well as 31 itself.
    EXPECT_EQ(job.Page(1, 30, 0), ExpectedTable(image, kMainHeader, {5, 31}));
    EXPECT_EQ(job.Page(1, 30, 1), job.ImagePage(31, 1));
    EXPECT_EQ(job.Page(1, 6, 3), job.ImagePage(5, 3));  // skipped inside partition 0
    EXPECT_EQ(job.Page(0, 30, 0), std::vector<u8>(kPage, 0xFF)) << "no mirror, block 30 unused";
    EXPECT_TRUE(qmptest::LogHas(job.rig->Host(),
                                "GMPF_NFC_IMX_ECC- PreProgram (BB-table) Block # 31 "));
    EXPECT_EQ(job.Misuse(), "");
}

TEST(Imx27Job, MainAndMirrorOnTheFirstTwoGoodBlocksFromTheTop) {
    bbtv::Job job(32, kImx27, {{0, 26, 20}}, {"", "badblocks=5,31", "", "badblocks=30"},
                  {{"Debug Messages in Eventlog", 0}});
    PrepareImage(job, kImx27);
    ASSERT_TRUE(job.rig->InitAndPowerUp());
    ASSERT_EQ(job.Program(), ALG_OK);
    ASSERT_EQ(job.Verify(), ALG_OK);
    const std::vector<u8> main = job.ImagePage(31, 0);
    const std::vector<u8> mirror = job.ImagePage(30, 0);
    // No header is passed for this scheme: PrepareImage already wrote it to byte 512 of the image
    // page.
    EXPECT_EQ(job.Page(0, 31, 0), ExpectedTable(main, nullptr, {}));
    EXPECT_EQ(job.Page(0, 30, 0), ExpectedTable(mirror, nullptr, {}));
    // Main and mirror take the good blocks from the top in turn: socket 1, with 31 bad, uses 30
    // and 29; socket 3, with 30 bad, uses 31 and 29.
    EXPECT_EQ(job.Page(1, 30, 0), ExpectedTable(main, nullptr, {5, 31}));
    EXPECT_EQ(job.Page(1, 29, 0), ExpectedTable(mirror, nullptr, {5, 31}));
    EXPECT_EQ(job.Page(3, 31, 0), ExpectedTable(main, nullptr, {30}));
    EXPECT_EQ(job.Page(3, 29, 0), ExpectedTable(mirror, nullptr, {30}));
    EXPECT_EQ(job.Page(1, 29, 2), job.ImagePage(30, 2));
    // The log numbers sockets downwards from 4, so index 1 appears as SKT:3.
    EXPECT_TRUE(qmptest::LogHas(job.rig->Host(),
                                "SKT:3 BBT[0] mapped 31 --> 30, BBT[1] mapped 30 --> 29\n"));
    EXPECT_EQ(job.Misuse(), "");
}

// Page 0 of the table blocks per socket through the scheme, from a two-block image
// whose table pages carry what the scheme expects.
bbtv::Devices TablePages(kit::SchemeHarness& h, u32 scheme, std::vector<u8>& image) {
    const u32 dev = h.Geometry().DevBlocks;
    image = kit::PatternImage(h.Geometry(), 2);
    const u32 copies = scheme == kImxEcc ? 1 : 2;
    if (scheme == kImxEcc) {
        Put(image, 1, 0, kMainHeader);
    } else {
        Put(image, 1, 512, kMainHeader);
        Put(image, 0, 512, kMirrorHeader);
    }
    // The two image blocks stand for the last two device blocks: with 1024 blocks, image block 0
    // is 1022 and image block 1 is 1023.
    ImagePageInfo w = bbtv::WindowAt(image, dev - 2);
    return bbtv::ProgrammedFirstPages(h, dev - copies, dev, w);
}

// 0xAD keeps its table in a partition of its own, 1020 to 1023. 0x10E takes blocks behind the last
// partition, so ending at 1019 leaves it four; ending at 1020 is the error case in
// ConfigurationErrors.
const std::vector<qmptest::Partition> PartsOf(u32 scheme) {
    if (scheme == kImxEcc) return {{0, 1019, 900}, {1020, 1023, 1}};
    return {{0, 1019, 900}};
}

// Tables written at one power-up are read back at the next: every listed block is
// bad on its socket again and the mapping is the same.
TEST(ImxTables, ReadBackAtTheNextPowerUp) {
    for (u32 scheme : {kImxEcc, kImx27}) {
        SCOPED_TRACE(scheme);
        auto h = bbtv::Harness(scheme, PartsOf(scheme), {{"Debug Messages in Eventlog", 0}});
        const BadBlocks bad{{}, {5, 700}, {1023}, {7, 1021}};
        h->PowerUp(bad, {}, kDetect);
        ASSERT_TRUE(h->Host().SocketFailures().empty());
        std::vector<u8> image;
        const bbtv::Devices dev = TablePages(*h, scheme, image);
        const auto before = h->Translations();
        // No marks are given this time, so a block can only be reported bad because the tables in
        // dev list it.
        const kit::PowerUpResult again = h->PowerUp(BadBlocks{}, bbtv::ReaderOf(dev), kDetect);
        ASSERT_TRUE(again.schemeFilledInfo);
        for (u32 s = 0; s < 4; ++s)
            for (u32 b = 0; b < 1024; ++b) {
                const bool listed = std::count(bad[s].begin(), bad[s].end(), b) != 0;
                // Bit s of info[b] belongs to socket s: block 700 gives 0x2, block 1023 gives 0x4.
                ASSERT_EQ((again.info[b] >> s) & 1, listed ? 1 : 0) << "socket " << s << " " << b;
            }
        EXPECT_EQ(h->Translations(), before);
    }
}

// The mirror stands in for a main table that cannot be read, but only for 0x10E.
TEST(ImxTables, AMirrorAloneIsReadOnlyWithTheMirroredScheme) {
    std::vector<u8> page(kPage, 0xFF);
    std::memcpy(&page[512], kMirrorHeader, 6);
    // Each block has two bits, four blocks to a byte. For 102 that is byte 25, bits 4 and 5, which
    // 0xCF clears.
    page[102 / 4] &= 0xCF;  // block 102 bad
    bbtv::Devices dev;
    // Devices are keyed by page number, 64 pages to a block, so this is page 0 of block 1022, the
    // mirror's place while 1023 is good.
    for (u32 s = 0; s < 4; ++s) dev[s][1022 * 64] = page;
    for (u32 scheme : {kImxEcc, kImx27}) {
        auto h = bbtv::Harness(scheme, PartsOf(scheme), {{"Debug Messages in Eventlog", 0}});
        const kit::PowerUpResult up = h->PowerUp(BadBlocks{}, bbtv::ReaderOf(dev), kDetect);
        EXPECT_EQ(up.schemeFilledInfo, scheme == kImx27) << scheme;
        // All four sockets hold the page, so the mirrored scheme sets all four bits; 0xAD finds no
        // main table and leaves the block good.
        EXPECT_EQ(up.info[102], scheme == kImx27 ? 0xF : 0) << scheme;
    }
}

// A table that lists the block it lies in: that block is not taken as bad; the table
// block's erase and program are switched by the debug level (0 leaves them alone).
TEST(ImxEccTables, ATableListingItsOwnBlock) {
    std::vector<u8> page(kPage, 0xFF);
    std::memcpy(&page[512], kMainHeader, 6);
    // Byte 255, bits 4 and 5: the entry of block 1022, where this page is stored.
    page[1022 / 4] &= 0xCF;
    bbtv::Devices dev;
    dev[0][1022 * 64] = page;
    struct Case {
        u32 debug;
        bool enabled;
        const char* line;
    };
    const Case cases[] = {
        {0, false, nullptr},
        {1, false,
         "BBmark found: s:4 b:1022 i:2, Disabling Erase & Program for BBTABLE block."},
        {2, true, "BBmark found: s:4 b:1022 i:2, Enabling Erase & Program for BBTABLE block."},
    };
    for (const Case& c : cases) {
        auto h = bbtv::Harness(kImxEcc, PartsOf(kImxEcc));
        h->Host().SetOption("Debug Messages in Eventlog", c.debug);
        // Both switches start opposite to the result wanted at levels 1 and 2, so a scheme that
        // did nothing would fail. At level 0 they start off and must stay off. They are those of
        // block 1023, although the table lies on device block 1022.
        h->Host().SetBlockEnable(0, 1023, c.debug == 1);
        h->Host().SetBlockEnable(1, 1023, c.debug == 1);
        const kit::PowerUpResult up = h->PowerUp(BadBlocks{}, bbtv::ReaderOf(dev), kDetect);
        EXPECT_TRUE(up.schemeFilledInfo);
        EXPECT_EQ(up.info[1022], 0);
        const bool expected = c.debug == 0 ? false : c.enabled;
        EXPECT_EQ(h->Host().BlockEnableGet(0, 1023), expected) << c.debug;
        EXPECT_EQ(h->Host().BlockEnableGet(1, 1023), expected) << c.debug;
        if (c.line != nullptr) {
            EXPECT_TRUE(qmptest::LogHas(h->Host(), c.line)) << c.debug;
        }
    }
}

TEST(ImxTables, FreshAndReprogrammedDevicesMixed) {
    std::vector<u8> page(kPage, 0xFF);
    std::memcpy(&page[512], kMainHeader, 6);
    bbtv::Devices dev;
    // Socket 2 gets no table. The others hold one that lists no block, since the page is 0xFF
    // apart from the header.
    dev[0][1023 * 64] = dev[1][1023 * 64] = dev[3][1023 * 64] = page;
    auto h = bbtv::Harness(kImxEcc, PartsOf(kImxEcc), {{"Debug Messages in Eventlog", 0}});
    const kit::PowerUpResult up = h->PowerUp(BadBlocks{}, bbtv::ReaderOf(dev), kDetect);
    EXPECT_TRUE(up.schemeFilledInfo);
    const auto& f = h->Host().SocketFailures();
    ASSERT_EQ(f.size(), 1u);
    EXPECT_EQ(f[0].socketMask, 1u << 2);
    EXPECT_EQ(f[0].address, 0x4242u);
    EXPECT_TRUE(qmptest::LogHas(h->Host(), "Fresh and Reprogram devices are mixed 3"));
}

// Too few good blocks for the tables fail only that socket, with the scheme's code.
TEST(ImxTables, TooFewGoodTableBlocksFailTheSocket) {
    struct Case {
        u32 scheme;
        std::vector<u32> bad;
        u32 count;
        u32 code;
        const char* line;
    };
    // 0xAD needs one good block, so all four must be bad. 0x10E needs two: with 1021 to 1023 bad
    // only 1020 is left.
    const Case cases[] = {
        {kImxEcc, {1020, 1021, 1022, 1023}, 4, 0x4444,
         "Too many bad (4) blocks in partition 1 on DUT3"},
        {kImx27, {1021, 1022, 1023}, 3, 0x5555,
         "Too many bad (3) blocks in BBTs reserved blocks on DUT3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scheme);
        auto h = bbtv::Harness(c.scheme, PartsOf(c.scheme), {{"Debug Messages in Eventlog", 0}});
        h->PowerUp(BadBlocks{{}, c.bad});
        const auto& all = h->Host().SocketFailures();
        // A failure carries the scheme's code in expected and the number of bad blocks in address.
        // The search goes by code, so other entries in the list do not matter.
        const auto f = std::find_if(all.begin(), all.end(), [&](const sim::host::SocketFailure& x) {
            return x.expected == c.code;
        });
        ASSERT_NE(f, all.end());
        EXPECT_EQ(f->socketMask, 2u);
        EXPECT_EQ(f->address, c.count);
        EXPECT_TRUE(qmptest::LogHas(h->Host(), c.line));
    }
}

TEST(ImxTables, ConfigurationErrors) {
    {
        auto h = bbtv::Harness(kImxEcc, PartsOf(kImxEcc), {{"Debug Messages in Eventlog", 0}});
        h->PowerUp(BadBlocks{});
        // This image gets no header from Put. Power-up still passes, and the error comes once a
        // page of the table block is requested.
        std::vector<u8> image = kit::PatternImage(h->Geometry(), 1);
        ImagePageInfo w = bbtv::WindowAt(image, 1023);
        const auto err = kit::CatchHostError([&] { h->Page(1023, 0, w); });
        ASSERT_TRUE(err);
        EXPECT_EQ(err->code, 552u);
        EXPECT_EQ(err->text, "Bbt0 Signature not found in image.bin");
        EXPECT_EQ(err->file, "BBMgr_GMPF_NFC_IMX_ECC_BBT");
        EXPECT_TRUE(qmptest::LogHas(h->Host(), "BB-TABLE not found in image.bin - 0"));
    }
    {
        // Built step by step, because Initialize is expected to raise the error and must run
        // inside CatchHostError. The partitions have to be set before it.
        kit::SchemeHarness h(kit::kThisDevice, kImx27);
        qmptest::SetQmpPartitions(h.Host(), {{0, 1020, 900}});  // into the last five blocks
        h.Build();
        const auto err = kit::CatchHostError([&] { h.Initialize(); });
        ASSERT_TRUE(err);
        EXPECT_EQ(err->text, "There are no enough blocks for BBTs.");
        EXPECT_EQ(err->file, "BBMgr_GMPF_NFC_IMX27_BBT");
    }
}

TEST(ImxTables, CountsAndPreProgrammedBlocks) {
    struct Case {
        u32 scheme;
        u32 prog;
        int preProg;
    };
    for (const Case& c : {Case{kImxEcc, 1024, 1}, Case{kImx27, 1024, 2}}) {
        auto h = bbtv::Harness(c.scheme, PartsOf(c.scheme), {{"Debug Messages in Eventlog", 0}});
        h->PowerUp(BadBlocks{{1023}});
        BadBlockMgr& m = h->Scheme();
        EXPECT_EQ(m.NumBlocksProgGet(), c.prog);
        EXPECT_EQ(m.NumBlocksReadGet(), 1024u);
        ASSERT_EQ(m.GetNumBlocksPreProg(), c.preProg);
        for (int n = 0; n < c.preProg; ++n) {
            u32 device[MAX_SOCKET_NUM];
            // Pre-programmed blocks count down from the top. With 1023 bad on socket 0 its device
            // block is one lower: n = 1 gives logical 1022, device 1021 on socket 0 and 1022 on
            // socket 1.
            EXPECT_EQ(m.GetPreProgBlock(static_cast<u32>(n), device), 1023u - static_cast<u32>(n));
            EXPECT_EQ(device[0], 1022u - static_cast<u32>(n));
            EXPECT_EQ(device[1], 1023u - static_cast<u32>(n));
        }
        u32 device[MAX_SOCKET_NUM];
        // Valid numbers end at 1023; the first one past the device must raise an error instead of
        // giving a translation.
        const auto err = kit::CatchHostError([&] { m.BlockNumTranslate(1024, device); });
        ASSERT_TRUE(err);
        EXPECT_EQ(err->text, "Wrong Block # Passed In");
    }
}

TEST(ImxTables, Registered) {
    struct Case {
        u32 id;
        const char* name;
        const char* file;
    };
    const Case cases[] = {
        {kImxEcc, "Generic MPF NFC_IMX_ECC & BBT", "BBMgr_GMPF_NFC_IMX_ECC_BBT"},
        {kImx27, "Generic MPF IMX27 BBT", "BBMgr_GMPF_NFC_IMX27_BBT"},
        {0x101, "MPF IECC", "BBMgr_MPF_IECC"},
    };
    for (const Case& c : cases) {
        BadBlockMgr::BBQueryFn fn = nullptr;
        // If the lookup fails, ASSERT_TRUE leaves the test before fn is called.
        ASSERT_TRUE(BadBlockMgr::GetBBSchemeCallBack(static_cast<int>(c.id), &fn)) << c.name;
        void* out = nullptr;
        ASSERT_TRUE(fn(BadBlockMgr::BB_QUERY_NAME, &out));
        EXPECT_STREQ(static_cast<const char*>(out), c.name);
        ASSERT_TRUE(fn(BadBlockMgr::BB_QUERY_FILE, &out));
        EXPECT_STREQ(static_cast<const char*>(out), c.file);
    }
}

}  // namespace
