// The XSR schemes' options and power-up checks, scheme by scheme through the harness:
// what is refused and with which error, which sockets fail and what the log says.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit/SchemeHarness.h"
#include "kit/TestSupport.h"
#include "kit/QmpFixture.h"
#include "schemes/gbbm/XsrReference.h"

namespace {

using Options = std::vector<std::pair<std::string, u32>>;

constexpr u32 kGbbm2 = 0x21, kUpcb = 0x1C, kOdra = 0x70, kZqv = 0x5F, kNua = 0x4D, kAdi = 0xAC,
              kXsr = 0x106;
constexpr kit::SchemeGeometry kSmall{64, 64, 16, 20, 2048, 64, 8};

// Options every scheme of the family accepts: RBA 52-63, unlocked area from 20.
Options Base(u32 scheme) {
    Options o = {{"Unlocked area: Start block", 20},
                 {"RBA area: Start block", 52},
                 {"RBA area: Number of blocks", 12},
                 {"UBA area: Start block", 0}};
    if (scheme == kGbbm2 || scheme == kUpcb)
        o.insert(o.end(), {{"OS: Start block", 0}, {"OS: Number of blocks", 1}});
    if (scheme == kUpcb) o.emplace_back("LPCB location in image file", 0);
    if (scheme == kOdra || scheme == kZqv)
        o.insert(o.end(), {{"NumOfPartEntry", 0}, {"ENUAID", 1}, {"ENUASize", 2}});
    if (scheme == kNua || scheme == kAdi || scheme == kXsr)
        o.emplace_back("Partition Table Format start size", 0);
    if (scheme == kAdi) o.emplace_back("BootCode SizeBlock", 3);
    return o;
}

std::unique_ptr<kit::SchemeHarness> Harness(u32 scheme, const Options& changes,
                                            const kit::SchemeGeometry& g = kSmall,
                                            const sim::host::HostConfig& config = {}) {
    auto h = std::make_unique<kit::SchemeHarness>(g, scheme, config);
    for (const auto& [name, value] : Base(scheme)) h->Host().SetOption(name, value);
    for (const auto& [name, value] : changes) h->Host().SetOption(name, value);
    h->Build();
    return h;
}

bool Logged(kit::SchemeHarness& h, const std::string& line) {
    return qmptest::LogHas(h.Host(), line);
}

TEST(XsrOptions, LayoutsRefusedAtInitialize) {
    struct Case {
        u32 scheme;
        Options changes;
        u32 code;
        const char* text;
    };
    const Case cases[] = {
        // The bad-block maximum is the RBA's size less the control blocks: a smaller
        // RBA is refused before the count is taken.
        {kGbbm2,
         {{"RBA area: Number of blocks", 2}},
         553,
         "RBA area: Number of blocks 2 is below the 3 control blocks"},
        {kXsr,
         {{"RBA area: Number of blocks", 0}},
         553,
         "RBA area: Number of blocks 0 is below the 3 control blocks"},
        {kOdra,
         {{"RBA area: Number of blocks", 5}},
         553,
         "RBA area: Number of blocks 5 is below the 6 control blocks"},
        {kAdi,
         {{"RBA area: Number of blocks", 5}},
         553,
         "RBA area: Number of blocks 5 is below the 6 control blocks"},
        {kNua, {{"RBA area: Number of blocks", 65}}, 553, "RBA area exceeds device size."},
        {kGbbm2, {{"RBA area: Start block", 50}}, 553, "RBA area is not at the end of the device"},
        {kUpcb,
         {{"Unlocked area: Start block", 52}},
         553,
         "Start of second partition overlaps with RBA area"},
        {kNua,
         {{"UBA area: Start block", 30}},
         553,
         "Start of second partition is below UBA start"},
        {kZqv, {{"UBA area: Start block", 64}}, 553, "UBA area exceeds device size."},
        {kOdra,
         {{"NumOfPartEntry", 32}},
         553,
         "NumOfPartEntry 32 exceeds the 31 entries of the partition table"},
        {kAdi, {{"BootCode SizeBlock", 8}}, 553, "bootloader block size overlaps with XSR area"},
        {kAdi,
         {{"Unlocked area: Start block", 7}},
         553,
         "Start of second partition is below UBA start"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto h = Harness(c.scheme, c.changes);
        const auto err = kit::CatchHostError([&] { h->Initialize(); });
        ASSERT_TRUE(err);
        EXPECT_EQ(err->code, c.code);
        EXPECT_EQ(err->text, c.text);
    }
}

TEST(XsrOptions, MissingOptionsAndTheWorkSpace) {
    {
        kit::SchemeHarness h(kSmall, kGbbm2);
        h.Build();
        const auto err = kit::CatchHostError([&] { h.Initialize(); });
        ASSERT_TRUE(err);
        EXPECT_EQ(err->text, "Missing parameter: Unlocked area: Start block");
        EXPECT_EQ(err->file, "BBMgr_GBBM2");
    }
    // The version 2.2 control pages take 28 page slots of the host's work space.
    for (u32 bytes : {28u * 2112 - 1, 28u * 2112}) {
        sim::host::HostConfig config;
        config.workSpaceBytes = bytes;
        auto h = Harness(kOdra, {}, kSmall, config);
        const auto err = kit::CatchHostError([&] { h->Initialize(); });
        EXPECT_EQ(err.has_value(), bytes < 28u * 2112) << bytes;
        if (err) {
            EXPECT_EQ(err->code, 545u);
        }
    }
}

// Control blocks and counts of the version 2 and 2.2 layouts with no bad block.
TEST(XsrOptions, ControlBlocksWithoutBadBlocks) {
    struct Case {
        u32 scheme;
        std::vector<u32> ctrl;
        u32 read;
    };
    const Case cases[] = {
        {kGbbm2, {52, 53, 63}, 52},
        {kUpcb, {52, 53, 63}, 55},
        {kXsr, {52, 53, 63}, 52},
        {kOdra, {52, 53, 54, 55, 63, 62}, 52},
        {kZqv, {52, 53, 54, 55, 63, 62}, 52},
        {kNua, {52, 53, 54, 55, 63, 62}, 58},
        {kAdi, {52, 53, 54, 55, 63, 62}, 52},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scheme);
        auto h = Harness(c.scheme, {});
        h->Initialize();
        h->PowerUp(kit::BadBlocks{});
        BadBlockMgr& m = h->Scheme();
        EXPECT_EQ(m.NumBlocksProgGet(), 52 + c.ctrl.size());
        EXPECT_EQ(m.NumBlocksReadGet(), c.read);
        for (u32 d = 0; d < c.ctrl.size(); ++d) {
            u32 device[MAX_SOCKET_NUM];
            m.BlockNumTranslate(52 + d, device);
            for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) EXPECT_EQ(device[s], c.ctrl[d]) << d;
        }
        u32 device[MAX_SOCKET_NUM];
        const auto err = kit::CatchHostError(
            [&] { m.BlockNumTranslate(52 + static_cast<u32>(c.ctrl.size()), device); });
        ASSERT_TRUE(err);
        EXPECT_EQ(err->code, 40u);
    }
}

// The reserved area takes as many bad blocks as it has blocks beyond the control
// blocks; one more fails that socket alone at power-up.
TEST(XsrOptions, WhenTheReservedAreaRunsOut) {
    struct Case {
        u32 scheme;
        u32 max;
    };
    for (const Case c : {Case{kGbbm2, 9}, Case{kOdra, 6}, Case{kNua, 6}, Case{kXsr, 9}}) {
        SCOPED_TRACE(c.scheme);
        for (u32 extra : {0u, 1u}) {
            auto h = Harness(c.scheme, {});
            h->Initialize();
            std::vector<u32> bad;
            for (u32 b = 0; b < c.max + extra; ++b) bad.push_back(21 + 2 * b);
            const kit::PowerUpResult up = h->PowerUp({{}, {}, bad});
            EXPECT_EQ(up.readNotify, 0);
            const auto& f = h->Host().SocketFailures();
            ASSERT_EQ(f.size(), extra);
            if (extra == 0) continue;
            EXPECT_EQ(f[0].socketMask, 4u);
            EXPECT_TRUE(Logged(
                *h, "To many bad blocks on Skt2, need:" + std::to_string(c.max + 2) + " blocks"));
        }
    }
}

// A map page of 512 bytes holds 127 entries: a 128th bad block of a map area fails the
// socket (also in the version 2.2 layout, whose 255-entry limit belongs to wider pages).
TEST(XsrOptions, MapLimitOf512BytePages) {
    const kit::SchemeGeometry g{1024, 1024, 16, 20, 512, 16, 8};
    for (u32 scheme : {kGbbm2, kOdra, kNua}) {
        for (u32 count : {127u, 128u}) {
            SCOPED_TRACE(std::to_string(scheme) + " " + std::to_string(count));
            auto h = Harness(scheme,
                             {{"RBA area: Start block", 700},
                              {"RBA area: Number of blocks", 324},
                              {"Unlocked area: Start block", 100}},
                             g);
            h->Initialize();
            std::vector<u32> bad;
            for (u32 b = 0; b < count; ++b) bad.push_back(200 + b);
            h->PowerUp({bad});
            const auto& f = h->Host().SocketFailures();
            EXPECT_EQ(f.size(), count == 128 ? 1u : 0u);
            if (count == 128) {
                EXPECT_TRUE(Logged(*h, "Map table is too small for 128 blocks on DUT1 \n"));
            }
        }
    }
}

TEST(XsrOptions, PartitionGroupsEndAtTheFirstMissingOption) {
    for (u32 scheme : {kNua, kAdi, kXsr}) {
        SCOPED_TRACE(scheme);
        auto h = Harness(scheme, {{"Partition 1 ID", 1},
                                  {"Partition 1 Attribute", 2},
                                  {"Partition 1 Start", 3},
                                  {"Partition 1 Length", 4},
                                  {"Partition 2 ID", 0x15},
                                  {"Partition 2 Attribute", 0x16},
                                  {"Partition 2 Start", 0x17},
                                  {"Partition 2 Length", 0x18},
                                  {"Partition 3 ID", 9}});
        h->Initialize();  // the missing option ends the list, not the job
        EXPECT_TRUE(Logged(*h, "Partition info number is 2 \n"));
        bool last = false;
        for (const std::string& l : h->Host().EventLog())
            last |= l.rfind("Last partition info = 2, ID =   15, Attribute =   16", 0) == 0;
        EXPECT_TRUE(last);
        const auto& errors = h->Host().ErrorReports();
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].code, 553u);
        EXPECT_EQ(errors[0].text, "Missing parameter: Partition 3 Attribute");
        EXPECT_EQ(h->PowerUp(kit::BadBlocks{}).readNotify, 0);
    }
}

TEST(XsrOptions, BootAreaOfTheAdiScheme) {
    struct Case {
        std::vector<u32> bad;
        bool refused;
    };
    for (const Case& c :
         {Case{{2, 6}, false}, Case{{1, 2, 3, 4, 5}, false}, Case{{1, 2, 3, 4, 5, 6}, true}}) {
        SCOPED_TRACE(c.bad.size());
        auto h = Harness(kAdi, {});
        h->Initialize();
        h->PowerUp({{}, c.bad});
        EXPECT_EQ(h->Host().SocketFailures().size(), c.refused ? 1u : 0u);
        if (c.refused) {
            EXPECT_TRUE(Logged(*h,
                               "There are too many bad blocks in BootLoader Area on the device "
                               "need:6 blocks of padding on DUT3 \n"));
        }
        // The boot loader's three blocks go to the area's first good blocks.
        const auto map = h->Translations();
        std::vector<u32> boot(map[1].begin(), map[1].begin() + 3);
        if (!c.refused) {
            EXPECT_EQ(boot,
                      (c.bad.size() == 2 ? std::vector<u32>{0, 1, 3} : std::vector<u32>{0, 6, 7}));
        }
    }
    // The padding is deselected for programming, the six control blocks selected, the
    // rest of the RBA not.
    auto h = Harness(kAdi, {});
    h->Initialize();
    for (u32 b = 0; b < 64; ++b) {
        const bool selected = b < 3 || (b >= 8 && b < 58);
        EXPECT_EQ(h->Host().BlockEnableGet(1, b), selected) << b;
    }
}

// With the host's answer to stop, no control page is built after a refused socket.
TEST(XsrOptions, AdiStopsWhenTheHostSaysSo) {
    sim::host::HostConfig config;
    config.failPolicy = sim::host::SocketFailPolicy::Stop;
    auto h = Harness(kAdi, {}, kSmall, config);
    h->Initialize();
    EXPECT_EQ(h->PowerUp({{}, {1, 2, 3, 4, 5, 6}}).readNotify, 1);
}

TEST(XsrOptions, LockedBlockSourceOfUpcb) {
    struct Case {
        u32 value;
        const char* line;
    };
    const Case cases[] = {
        {2, "m_LPCB_Location=2, Last block of device image (DLL handle)"},
        {5, "Error: m_LPCB_Location = 5 is larger than 2"},
    };
    std::vector<u8> image = kit::PatternImage(kSmall, 64);
    for (const Case& c : cases) {
        auto h = Harness(kUpcb, {{"LPCB location in image file", c.value}});
        h->Initialize();
        EXPECT_TRUE(Logged(*h, c.line));
        h->PowerUp(kit::BadBlocks{});
        // Handled as 0: the locked block carries the image's block 54.
        ImagePageInfo w = h->WindowOver(image);
        const kit::PageData pd = h->Page(54, 0, w);
        ASSERT_TRUE(pd.data[0]);
        EXPECT_TRUE(std::equal(pd.data[0]->begin() + 1024, pd.data[0]->begin() + 2048,
                               image.begin() + (54 * 16) * 2112 + 1024));
    }
    // Source 1 reads the device's last block, outside the window if need be; a page
    // index beyond the block and an image that ends before the last block are error 40.
    auto h = Harness(kUpcb, {{"LPCB location in image file", 1}});
    h->Initialize();
    h->PowerUp(kit::BadBlocks{});
    h->Host().SetImage(image);
    std::vector<u8> front(image.begin(), image.begin() + 55 * 16 * 2112);
    ImagePageInfo w = h->WindowOver(front);
    u8* data = nullptr;
    h->Scheme().PageDataGetRead(54, 15, data, w);
    ASSERT_NE(data, nullptr);
    EXPECT_TRUE(std::equal(data, data + 2112, image.begin() + (63 * 16 + 15) * 2112));
    for (u32 page : {16u, 17u}) {
        const auto err =
            kit::CatchHostError([&] { h->Scheme().PageDataGetRead(54, page, data, w); });
        ASSERT_TRUE(err) << page;
        EXPECT_EQ(err->code, 40u);
    }
    h->Host().SetImage(front);
    const auto err = kit::CatchHostError([&] { h->Page(54, 0, w); });
    ASSERT_TRUE(err);
    EXPECT_EQ(err->code, 40u);
}

TEST(XsrOptions, Registered) {
    struct Case {
        u32 id;
        const char* name;
        const char* file;
    };
    const Case cases[] = {
        {0x0B, "File System style", "BBMgr_FS"},
        {0x21, "Samsung GBBM2", "BBMgr_GBBM2"},
        {0x1C, "Samsung GBBM2_UPCB", "BBMgr_GBBM2_UPCB"},
        {0x70, "ODRA GBBM v2.2", "BBMgr_GBBM22_ODRA"},
        {0x5F, "GBBM v2.2 for ZQV Image Format", "BBMgr_GBBM22_ZQVImageFormat"},
        {0x4D, "Samsung GBBM2.2 For NUA File", "BBMgr_GBBM2_NUA_RFS121"},
        {0xAC, "XSR with ADI solution", "BBMgr_ADI_XSR"},
        {0x106, "Samsung GBBM2 XSR", "BBMgr_Samsung_GBBM2_XSR"},
    };
    for (const Case& c : cases) {
        BadBlockMgr::BBQueryFn fn = nullptr;
        ASSERT_TRUE(BadBlockMgr::GetBBSchemeCallBack(static_cast<int>(c.id), &fn)) << c.name;
        void* out = nullptr;
        ASSERT_TRUE(fn(BadBlockMgr::BB_QUERY_NAME, &out));
        EXPECT_STREQ(static_cast<const char*>(out), c.name);
        ASSERT_TRUE(fn(BadBlockMgr::BB_QUERY_FILE, &out));
        EXPECT_STREQ(static_cast<const char*>(out), c.file);
    }
}

}  // namespace

namespace {

// "ODRA GBBM v2.2" rebuilds its control pages when a pass starts (block 0, page 0);
// "GBBM v2.2 for ZQV Image Format" serves the pages built at power-up: a socket refused
// for its map is refused again only by the first.
TEST(XsrOptions, OnlyOdraRebuildsTheControlPagesAtEachPass) {
    const kit::SchemeGeometry g{1024, 1024, 16, 20, 512, 16, 8};
    for (u32 scheme : {kOdra, kZqv}) {
        SCOPED_TRACE(scheme);
        auto h = Harness(scheme,
                         {{"RBA area: Start block", 700},
                          {"RBA area: Number of blocks", 324},
                          {"Unlocked area: Start block", 100}},
                         g);
        h->Initialize();
        std::vector<u32> bad;
        for (u32 b = 0; b < 128; ++b) bad.push_back(200 + b);
        h->PowerUp({bad});
        std::vector<u8> image = kit::PatternImage(g, 2);
        ImagePageInfo w = h->WindowOver(image);
        for (int pass = 0; pass < 2; ++pass) h->Page(0, 0, w);
        u32 refusals = 0;
        for (const std::string& l : h->Host().EventLog())
            refusals += l == "Map table is too small for 128 blocks on DUT1 \n";
        EXPECT_EQ(refusals, scheme == kOdra ? 3u : 1u);
    }
}

}  // namespace
