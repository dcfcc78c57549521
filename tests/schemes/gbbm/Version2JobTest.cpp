// The version 2 schemes (three control blocks) as whole jobs on this device's pages:
// "Samsung GBBM2_UPCB" with both sources of its locked control block, and the two
// schemes that have no layout for 2048-word pages.
#include <gtest/gtest.h>

#include "schemes/gbbm/GbbmJob.h"
#include "schemes/gbbm/XsrReference.h"

namespace {

using namespace gbbmtest;
using xsrref::Bytes;
using xsrref::Page;

constexpr u32 kUpcb = 0x1C;
constexpr u32 kUba = kRbaStart;  // the image blocks in front of the RBA

const BadLists kBad = {std::vector<u32>{}, {1, 25, 53}, {5, 30, 52, 63}, {7, 8, 40, 62}};

// Worked out by hand: first unlocked, second unlocked and locked control block, and
// the replacements (locked area from the top down, unlocked area from the bottom up).
struct SocketLayout {
    std::array<u32, 3> ctrl;
    std::vector<std::pair<u32, u32>> repl;
};
const std::array<SocketLayout, 4> kReserved = {{
    {{52, 53, 63}, {}},
    {{52, 54, 63}, {{1, 62}, {25, 55}}},
    {{53, 54, 62}, {{5, 61}, {30, 55}}},
    {{52, 53, 63}, {{7, 61}, {8, 60}, {40, 54}}},
}};

Page Control(const char* sig, u32 block) {
    Page p(kMain, kSpare);
    xsrref::PcbPage(p, sig, block);
    xsrref::LargeSpare(p, false);
    return p;
}

Page Map(const SocketLayout& l, u32 low, u32 high) {
    Page p(kMain, kSpare);
    std::vector<std::pair<u32, u32>> e;
    for (const auto& [bad, repl] : l.repl)
        if (bad >= low && bad < high) e.emplace_back(bad, repl - kRbaStart);
    xsrref::MapPage(p, e, 1);
    xsrref::LargeSpare(p, false);
    return p;
}

// Page 1 of an unlocked or locked control block: the map in sectors 0 and 1, only its
// header in sectors 2 and 3, its spare bytes in every group.
Bytes MapCarrier(const Page& map) {
    const u8* m = map.bytes.data();
    const u8* sp = m + kMain;
    Bytes out = xsrref::FromSectors(kMain, kSpare, {m, m, nullptr, nullptr}, {sp, sp, sp, sp});
    for (u32 k = 2; k < 4; ++k) std::memcpy(&out[k * 512], m, 4);
    return out;
}

class UpcbJob : public ::testing::TestWithParam<u32> {};

TEST_P(UpcbJob, ImageBlocksAndControlPagesOnEverySocket) {
    const u32 source = GetParam();
    Options o = AreaOptions();
    o.insert(o.end(), {{"OS: Start block", 0},
                       {"OS: Number of blocks", 10},
                       {"LPCB location in image file", source}});
    Job job(kUpcb, kUba + 3, o, kBad);
    ASSERT_TRUE(job.rig->InitAndPowerUp());
    ASSERT_EQ(job.Program(), ALG_OK);
    ASSERT_EQ(job.Verify(), ALG_OK);
    EXPECT_TRUE(job.LogHas(source == 0 ? "m_LPCB_Location=0, Next block after UPCB#2"
                                       : "m_LPCB_Location=1, Last block of device image"));

    // The image part of the locked control block: logical block UBA size + 2, or the
    // device's last block (erased in this image).
    const Bytes lockedImage = source == 0 ? job.ImagePage(kUba + 2, 0) : xsrref::Blank(kPage);
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        SCOPED_TRACE("socket " + std::to_string(s));
        const SocketLayout& l = kReserved[s];
        for (u32 b = 0; b < kUba; ++b) {
            u32 on = b;
            for (const auto& [bad, repl] : l.repl)
                if (bad == b) on = repl;
            for (u32 p : {0u, 1u}) ASSERT_EQ(job.Page(s, on, p), job.ImagePage(b, p)) << b;
        }
        const Page unl = Control("ULOCKPCH", l.ctrl[1]);
        const Page lock = Control("LOCKPCHD", l.ctrl[2]);
        const u8* u = unl.bytes.data();
        const u8* k = lock.bytes.data();
        const u8* img = lockedImage.data();
        EXPECT_EQ(job.Page(s, l.ctrl[0], 0),
                  xsrref::FromSectors(kMain, kSpare, {u, u, nullptr, nullptr},
                                      {u + kMain, u + kMain, nullptr, nullptr}));
        EXPECT_EQ(job.Page(s, l.ctrl[0], 1), MapCarrier(Map(l, kUnlockedStart, kRbaStart)));
        EXPECT_EQ(job.Page(s, l.ctrl[2], 0),
                  xsrref::FromSectors(kMain, kSpare, {k, k, img + 1024, img + 1536},
                                      {k + kMain, k + kMain, img + kMain + 32, img + kMain + 48}));
        EXPECT_EQ(job.Page(s, l.ctrl[2], 1), MapCarrier(Map(l, 0, kUnlockedStart)));
        for (u32 p = 0; p < 3; ++p) EXPECT_EQ(job.Page(s, l.ctrl[1], p), xsrref::Blank(kPage)) << p;
        EXPECT_EQ(job.Page(s, l.ctrl[0], 2), xsrref::Blank(kPage));
        EXPECT_EQ(job.Page(s, l.ctrl[2], 2), xsrref::Blank(kPage));
    }
    EXPECT_EQ(job.Misuse(), "");
}

INSTANTIATE_TEST_SUITE_P(LockedBlockSources, UpcbJob, ::testing::Values(0u, 1u));

// On 2048-word pages the version 2 layout of these two schemes does not exist: the
// image blocks are programmed, the first control-block page ends the job.
TEST(Version2Job, ControlPagesOf2048WordPagesAreUnderDevelopment) {
    struct Case {
        u32 scheme;
        const char* file;
        Options extra;
    };
    const Case cases[] = {
        {0x21, "BBMgr_GBBM2", {{"OS: Start block", 0}, {"OS: Number of blocks", 10}}},
        {0x106,
         "BBMgr_Samsung_GBBM2_XSR",
         {{"Partition 1 ID", 1},
          {"Partition 1 Attribute", 0},
          {"Partition 1 Start", 0},
          {"Partition 1 Length", 52},
          {"Partition Table Format start size", 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        Options o = AreaOptions();
        o.insert(o.end(), c.extra.begin(), c.extra.end());
        Job job(c.scheme, kUba + 3, o, kBad);
        ASSERT_TRUE(job.rig->InitAndPowerUp());
        EXPECT_FALSE(job.rig->Try([&] { job.Program(); }));
        const auto& errors = job.rig->Host().ErrorReports();
        ASSERT_FALSE(errors.empty());
        EXPECT_EQ(errors.back().code, 552u);
        EXPECT_EQ(errors.back().text, "Under development.");
        EXPECT_EQ(errors.back().file, c.file);
        // Everything in front of the control blocks was programmed.
        EXPECT_EQ(job.Page(1, 62, 0), job.ImagePage(1, 0));
        EXPECT_EQ(job.Page(0, kUba - 1, 1), job.ImagePage(kUba - 1, 1));
        EXPECT_EQ(job.Misuse(), "");
    }
}

}  // namespace
