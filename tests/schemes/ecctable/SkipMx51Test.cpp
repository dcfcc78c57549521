// "Skip_MX51" (0xB1) on a device with 4096 + 224-byte pages: the boot blocks mapped
// down from the device end, the boot structure filled in per socket with its 14-byte
// BCH worked out here from the code's definition, the BADT list page.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "ByteOrder.h"
#include "kit/NandRig.h"
#include "kit/SchemeHarness.h"
#include "kit/TestDevices.h"
#include "nand/stdnand.h"
#include "kit/QmpFixture.h"
#include "schemes/ecctable/EccReference.h"

namespace {

using kit::BadBlocks;
using Bytes = std::vector<u8>;

constexpr u32 kScheme = 0xB1;
constexpr kit::SchemeGeometry kGeometry{64, 64, 64, 20, 4096, 224, 8};
// One page with its spare bytes, 4096 + 224 = 4320. The image offsets below are built from it, so
// it has to change together with kGeometry.
constexpr u32 kPage = 4320;
constexpr u32 kNone = 0xFFFFFFFFu;

// Pages lie back to back, 64 to a block: block 60 page 0 starts at 60 * 64 * 4320 = 16588800.
// Calls for two neighbouring pages give the begin and end of one page.
u8* At(Bytes& image, u32 block, u32 page) {
    return &image[(u64{block} * 64 + page) * kPage];
}

// Entries are 48 bytes apart from offset 96, but the second sector starts at 538 instead of 512,
// hence the 26. Entry 8 stays at 480; entry 9 would be at 528 and moves to 554, again 16 bytes
// into its sector.
u32 EntryOffset(u32 k) {
    const u32 h = 96 + 48 * k;
    return h >= 513 ? h + 26 : h;
}

// The image: the DPS in page 0 of block 60 (entries 0 and 1 name block 5, entry 2 the
// list block 7), "BADT" in page 0 of block 7.
Bytes Image() {
    Bytes image = kit::PatternImage(kGeometry, 64);
    u8* dps = At(image, 60, 0);
    bo::PutLE32(dps, 0x400DB1B1);
    // This fill has to come before the loop below, which overwrites entries 0 to 2; the other
    // order would wipe them out.
    for (u32 k = 0; k < 16; ++k) bo::PutLE32(dps + EntryOffset(k) + 4, 255);
    // The words for +4 and +8 of each entry. Entry 1 holds 0 at +8, yet ExpectedBootPage wants the
    // device block of logical 5 there, so translating its own 0 would not pass.
    const u32 entries[3][2] = {{1, 5}, {2, 0}, {3, 7}};
    for (u32 k = 0; k < 3; ++k) {
        bo::PutLE32(dps + EntryOffset(k) + 4, entries[k][0]);
        bo::PutLE32(dps + EntryOffset(k) + 8, entries[k][1]);
    }
    std::memcpy(At(image, 7, 0), "BADT", 4);
    return image;
}

// Reference mappings: the n-th good block below 44; the boot blocks from the end down.
std::vector<u32> ReferenceMap(const std::vector<u32>& bad) {
    auto count = [&](u64 lo, u64 hi) {
        u32 j = 0;
        for (u32 x : bad) j += x >= lo && x <= hi;
        return j;
    };
    // Neither loop below reaches logical 44 to 59, so those keep kNone.
    std::vector<u32> map(64, kNone);
    u32 device = 0;
    for (u32 logical = 0; logical < 44; ++logical, ++device) {
        while (std::count(bad.begin(), bad.end(), device)) ++device;
        map[logical] = device;
    }
    for (u32 logical = 60; logical < 64; ++logical) {
        u64 c = logical, r = 63;
        // With bad blocks {5, 61, 62}, logical 62 finds one bad block in 62..63 and drops to 61,
        // finds that one bad and ends at 60. Logical 60 to 63 become 58, 59, 60 and 63. The new r
        // must be taken from the old c: after the subtraction the range would be empty and 62
        // would stop on the bad 61.
        for (u32 j; (j = count(c, r)) != 0;) r = c - 1, c -= j;
        map[logical] = static_cast<u32>(c);
    }
    return map;
}

// The code covers bytes 0 to 523 and takes up 524 to 537. Seal after the last change to the
// sector, or the code no longer matches its data.
void SealSector(u8* sector) {
    const Bytes code = eccref::Imx51Bch(sector, 524, eccref::kImx51Generator104);
    std::copy(code.begin(), code.end(), sector + 524);
}

// Works on a copy of block 60's page 0, whichever boot block it is compared with, and leaves the
// image as it was.
Bytes ExpectedBootPage(Bytes& image, const std::vector<u32>& bad) {
    const std::vector<u32> map = ReferenceMap(bad);
    Bytes p(At(image, 60, 0), At(image, 60, 0) + kPage);
    const u8 f40[4] = {0x02, 0x00, 0x00, 0xCB};
    std::memcpy(&p[40], f40, 4);
    // Index 40 is the last data block. With bad blocks {5, 61, 62} it sits at device block 41.
    bo::PutLE32(&p[52], map[64 - 20 - 4]);
    bo::PutLE32(&p[56], 1);
    bo::PutLE32(&p[60], 1);
    bo::PutLE32(&p[68], static_cast<u32>(bad.size()));
    for (u32 k : {0u, 1u}) bo::PutLE32(&p[EntryOffset(k) + 8], map[5]);
    bo::PutLE32(&p[EntryOffset(2) + 8], map[7]);
    // The fields changed above all lie below 524, in the first sector. The second sector gets a
    // fresh code too, in place of the pattern bytes there.
    SealSector(&p[0]);
    SealSector(&p[538]);
    return p;
}

// The image must be set before Initialize, which checks the boot structure in it. Power-up is left
// to the caller, who picks the bad blocks.
std::unique_ptr<kit::SchemeHarness> Harness(Bytes& image,
                                            const sim::host::HostConfig& config = {}) {
    auto h = std::make_unique<kit::SchemeHarness>(kGeometry, kScheme, config);
    h->Host().SetImage(image);
    h->Build();
    h->Initialize();
    return h;
}

TEST(SkipMx51Harness, BootBlocksAndListPagePerSocket) {
    Bytes image = Image();
    auto h = Harness(image);
    const BadBlocks bad{{}, {3, 63}, {5, 61, 62}, {}};
    h->PowerUp(bad);
    ASSERT_TRUE(h->Host().SocketFailures().empty());
    const auto map = h->Translations();
    ImagePageInfo w = h->WindowOver(image);
    for (u32 s = 0; s < 4; ++s) {
        SCOPED_TRACE(s);
        const std::vector<u32> ref = ReferenceMap(bad[s]);
        for (u32 logical : {0u, 10u, 43u, 60u, 61u, 62u, 63u})
            EXPECT_EQ(map[s][logical], ref[logical]);
        const Bytes boot = ExpectedBootPage(image, bad[s]);
        for (u32 block = 60; block < 64; ++block) {
            const kit::PageData pd = h->Page(block, 0, w);
            ASSERT_TRUE(pd.data[s]);
            EXPECT_EQ(*pd.data[s], boot) << block;
            // Page 2 is expected from block 60 for all four boot blocks, while page 4 of block 61,
            // checked below, is its own.
            EXPECT_EQ(*h->Page(block, 2, w).data[s], Bytes(At(image, 60, 2), At(image, 60, 3)));
        }
        EXPECT_EQ(*h->Page(61, 4, w).data[s], Bytes(At(image, 61, 4), At(image, 61, 5)));
        Bytes list(At(image, 7, 0), At(image, 7, 1));
        // A socket without bad blocks keeps the image's list page, unsealed. Socket 2 gets the
        // count 3 at byte 4 and 5, 61, 62 at bytes 8, 12 and 16.
        if (!bad[s].empty()) {
            bo::PutLE32(&list[4], static_cast<u32>(bad[s].size()));
            for (size_t i = 0; i < bad[s].size(); ++i) bo::PutLE32(&list[8 + 4 * i], bad[s][i]);
            SealSector(list.data());
        }
        EXPECT_EQ(*h->Page(7, 0, w).data[s], list);
    }
}

TEST(SkipMx51Harness, AListPageWithoutItsSignatureFailsTheSocketsWithBadBlocks) {
    Bytes image = Image();
    std::memcpy(At(image, 7, 0), "XADT", 4);
    auto h = Harness(image);
    h->PowerUp(BadBlocks{{}, {9}, {}, {}});
    ImagePageInfo w = h->WindowOver(image);
    // Called for its effect on the host, so the result is dropped. The three sockets with no bad
    // blocks must not be failed.
    h->Page(7, 0, w);
    const auto& f = h->Host().SocketFailures();
    ASSERT_EQ(f.size(), 1u);
    EXPECT_EQ(f[0].socketMask, 1u << 1);
    EXPECT_TRUE(qmptest::LogHas(h->Host(), "BBT Signature is not correct in SKT3"));
}

TEST(SkipMx51Harness, RefusedImagesAndGeometries) {
    struct Case {
        const char* what;
        kit::SchemeGeometry g;
        void (*spoil)(Bytes&);
        u32 workSpace;
        u32 code;
    };
    // Each case breaks one thing. Block 64 is the first one past the device, and the last work
    // space is one byte below 5 * 17280 = 86400.
    const Case cases[] = {
        {"page", {64, 64, 64, 20, 2048, 64, 8}, [](Bytes&) {}, 0x40000, 40},
        {"signature", kGeometry, [](Bytes& i) { At(i, 60, 0)[3] = 0x41; }, 0x40000, 40},
        {"entry block", kGeometry, [](Bytes& i) { bo::PutLE32(At(i, 60, 0) + 96 + 8, 64); },
         0x40000, 40},
        {"work space", kGeometry, [](Bytes&) {}, 5 * 17280 - 1, 545},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes image = Image();
        c.spoil(image);
        sim::host::HostConfig config;
        config.workSpaceBytes = c.workSpace;
        kit::SchemeHarness h(c.g, kScheme, config);
        h.Host().SetImage(image);
        h.Build();
        // Harness() would call Initialize outside the try, so the scheme is built by hand here to
        // read the error code.
        try {
            h.Initialize();
            ADD_FAILURE() << "accepted";
        } catch (const sim::host::HostError& e) {
            EXPECT_EQ(e.code, c.code);
        }
    }
    Bytes image = Image();
    // The lowest signature byte this time; the table above changes the highest.
    At(image, 60, 0)[0] = 0;
    kit::SchemeHarness h(kGeometry, kScheme);
    h.Host().SetImage(image);
    h.Build();
    EXPECT_THROW(h.Initialize(), sim::host::HostError);
    EXPECT_TRUE(qmptest::LogHas(h.Host(), "Wrong DPS Signature in data file"));
}

TEST(SkipMx51Harness, BootBlocksThatWouldCoverDataFailTheSocket) {
    Bytes image = Image();
    auto h = Harness(image);
    // Socket 2: bad blocks 10 and 11 move the last data block (logical 40; 41 to 59 are
    // not programmed) up to 42, and bad blocks 46 to 63 bring the boot blocks down to
    // 42 to 45.
    std::vector<u32> crowded{10, 11};
    // Only block 42 is shared. With 10 alone bad, logical 40 would end at 41, just clear of the
    // boot blocks.
    for (u32 b = 46; b < 64; ++b) crowded.push_back(b);
    h->PowerUp(BadBlocks{{}, {}, crowded, {}});
    const auto& f = h->Host().SocketFailures();
    ASSERT_EQ(f.size(), 1u);
    EXPECT_EQ(f[0].socketMask, 1u << 2);
    EXPECT_TRUE(qmptest::LogHas(h->Host(), "Boot blocks would overwrite data on SKT2"));
    // The failed socket gets no boot mapping at all, not the 45 that the rule would give.
    EXPECT_EQ(h->Translations()[2][63], kNone);
}

}  // namespace

// ---------------------------------------------------------------------------
// The whole NAND algorithm on a 64-block device of 4096 + 224-byte pages.

namespace {

TEST(SkipMx51Job, BootBlocksProgrammedAndVerified) {
    kit::TestDevice dev = kit::SmallDevice(64);
    dev.params.MainWords = 4096;
    dev.params.SpareWords = 224;
    // The last block's byte range, worked out again because the page size was changed above.
    dev.sects[1] = {63 * 64 * kPage, 64 * 64 * kPage - 1};
    kit::RigOptions o;
    o.geometry = dev.Geometry();
    // These lists must agree with the bad array used for the checks further down.
    o.faults = {"", "badblocks=3,63", "badblocks=5,61,62", ""};
    o.options = {{"Bad block handling type", kScheme}};
    kit::NandRig rig(o);
    StdNand& alg = rig.Build(dev);
    Bytes image = Image();
    // The factory marks at spare byte 0 of pages 0 and 1 must not meet image data there.
    for (u32 p = 0; p < 64 * 64; p += 64)
        for (u32 q : {p, p + 1}) image[u64{q} * kPage + 4096] = 0xFF;
    rig.Host().SetImage(image);
    ASSERT_TRUE(rig.InitAndPowerUp());
    rig.Host().SetCurOperation(AlgorithmTypes::DEV_OP_PROGRAM);
    ImagePageInfo w{};
    w.pData = image.data();
    w.pDataLast = image.data() + image.size() - 1;
    w.NumBlocks = 64;
    ASSERT_EQ(static_cast<AlgImagePaging&>(alg).Program(w), ALG_OK);
    rig.Host().SetCurOperation(AlgorithmTypes::DEV_OP_VERIFY);
    ASSERT_EQ(static_cast<AlgImagePaging&>(alg).Verify(w), ALG_OK);
    const std::array<std::vector<u32>, 4> bad{{{}, {3, 63}, {5, 61, 62}, {}}};
    for (u32 s = 0; s < 4; ++s) {
        SCOPED_TRACE(s);
        const std::vector<u32> map = ReferenceMap(bad[s]);
        Bytes page(kPage);
        for (u32 logical = 60; logical < 64; ++logical) {
            // Reads the chip at the block ReferenceMap gives, so a wrong translation cannot hide
            // behind a Verify that shares it.
            rig.Chip(s).ReadPage(0, map[logical], 0, page.data());
            Bytes expected = ExpectedBootPage(image, bad[s]);
            EXPECT_EQ(page, expected) << logical;
        }
        rig.Chip(s).ReadPage(0, map[20], 7, page.data());
        EXPECT_EQ(page, Bytes(At(image, 20, 7), At(image, 20, 8)));
        EXPECT_EQ(rig.Chip(s).Stats().misuse.Total(), 0u) << rig.Chip(s).Stats().misuse.Describe();
    }
}

}  // namespace
