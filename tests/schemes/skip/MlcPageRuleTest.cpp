// MLC page rules: pages that get no data on any socket, on a 128-page MLC geometry
// through the harness and on this device through the simulated programmer.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <vector>

#include "ImagePageInfo.h"
#include "kit/NandRig.h"
#include "kit/SchemeHarness.h"
#include "nand/stdnand.h"

namespace {

using kit::BadBlocks;

constexpr u32 kMlc3 = 0x8B;

struct Rule {
    u32 id;
    std::set<u32> reserved;  // pages of logical block 0 without data
};
const Rule kRules[] = {
    {0x62, {2, 3, 4, 5, 126, 127}},
    {0x8A, {4, 5, 6, 7, 8, 9, 126, 127}},
    {0xB0, {4, 5, 6, 7, 8, 9, 126, 127}},
    {0xBA, {4, 5, 6, 7, 8, 9, 126, 127}},
};

// The rule is on logical block 0: where logical block 1 lands after a bad block, it
// gets every page.
TEST(MlcPageRule, ReservedPagesOfLogicalBlockZeroGetNoData) {
    kit::SchemeGeometry g{64, 4, 128, 4, 2048, 64, 8};
    for (const Rule& r : kRules) {
        kit::SchemeHarness h(g, r.id);
        h.Build();
        h.Initialize();
        h.PowerUp(BadBlocks{{}, {1}});
        std::vector<u8> image = kit::PatternImage(g, 4);
        const kit::DeviceContents dev = h.Program(image);
        for (u32 s : {0u, 1u}) {
            const u32 second = s == 0 ? 1 : 2;  // device block of logical block 1
            for (u32 p = 0; p < 128; ++p) {
                const bool hasData = dev[s].count(p) != 0;
                EXPECT_EQ(hasData, r.reserved.count(p) == 0)
                    << std::hex << r.id << std::dec << " socket " << s << " page " << p;
                EXPECT_EQ(dev[s].count(second * 128 + p), 1u) << "logical block 1 page " << p;
            }
        }
        // A read still finds every page where the base puts it.
        ImagePageInfo w = h.WindowOver(image);
        for (u32 p : r.reserved) {
            u8* data = nullptr;
            h.Scheme().PageDataGetRead(0, p, data, w);
            EXPECT_EQ(data, image.data() + std::size_t{p} * g.PageBytes());
        }
    }
}

// MLC3 leaves an all-0xFF image page erased while programming, on either bus width:
// a single byte of data anywhere in the page, the second half of a 16-bit page
// included, gets it programmed.
TEST(MlcPageRule, AllErasedPagesAreLeftOutWhileProgramming) {
    for (const kit::SchemeGeometry& g : {kit::kThisDevice, kit::kBus16Device}) {
        kit::SchemeHarness h(g, kMlc3);
        h.Build();
        h.Initialize();
        h.PowerUp(BadBlocks{});
        const u32 bytes = g.PageBytes();
        std::vector<u8> image(std::size_t{2} * g.PagesPerBlock * bytes, 0xFF);
        const std::size_t block1 = std::size_t{g.PagesPerBlock} * bytes;
        image[block1 + 1 * bytes + bytes - 1] = 0xFE;   // page 1: last spare byte
        image[block1 + 2 * bytes + bytes / 2 + 7] = 0;  // page 2: in its second half
        ImagePageInfo w = h.WindowOver(image);
        struct Case {
            int op;
            u32 page;
            bool data;
        };
        for (const Case& c : {Case{3, 0, false}, Case{3, 1, true}, Case{3, 2, true},
                              Case{5, 0, true}, Case{10, 0, true}}) {
            h.Host().SetCurOperation(c.op);
            const kit::PageData pd = h.Page(1, c.page, w);
            for (u32 s = 0; s < MAX_SOCKET_NUM; ++s)
                EXPECT_EQ(pd.data[s].has_value(), c.data)
                    << int{g.BusWidth} << "-bit op " << c.op << " page " << c.page << " socket " << s;
        }
    }
}

// On the device: the reserved pages of logical block 0 stay erased, every other page
// holds the image (logical block 1 in block 2 on socket 2, whose block 1 is bad), and
// verify of the same window passes.
TEST(MlcPageRule, ProgramAndVerifyOnTheDevice) {
    constexpr u32 kPageBytes = 2112;
    constexpr u32 kPages = 64;
    kit::RigOptions o;
    o.faults[2] = "badblocks=1";
    o.options = {{"Bad block handling type", 0x62}};
    kit::NandRig rig(o);
    auto& alg = static_cast<AlgImagePaging&>(rig.Load());
    ASSERT_TRUE(rig.InitAndPowerUp());
    std::vector<u8> image(2 * kPages * kPageBytes);
    for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<u8>(i * 13 + 1);
    for (u32 p = 0; p < 2 * kPages; ++p) image[p * kPageBytes + 2048] = 0xFF;  // mark byte
    ImagePageInfo w;
    w.pData = image.data();
    w.pDataLast = image.data() + image.size() - 1;
    w.FirstBlock = 0;
    w.NumBlocks = 2;
    rig.Host().SetCurOperation(3);
    ASSERT_EQ(alg.Program(w), ALG_OK);
    rig.Host().SetCurOperation(5);
    ASSERT_EQ(alg.Verify(w), ALG_OK);
    EXPECT_TRUE(rig.Host().SocketFailures().empty());
    for (unsigned s = 0; s < MAX_SOCKET_NUM; ++s) {
        const u32 second = s == 2 ? 2 : 1;
        for (u32 n = 0; n < 2 * kPages; ++n) {
            const u32 block = n < kPages ? 0 : second;
            const u32 p = n % kPages;
            const bool reserved = n >= 2 && n <= 5;
            ASSERT_EQ(rig.Chip(s).PageProgrammed(0, block, p), !reserved)
                << "socket " << s << " block " << block << " page " << p;
            if (reserved) continue;
            std::vector<u8> bytes(kPageBytes);
            rig.Chip(s).ReadPage(0, block, p, bytes.data());
            ASSERT_TRUE(std::equal(bytes.begin(), bytes.end(), image.begin() + n * kPageBytes));
        }
        EXPECT_EQ(rig.Chip(s).Stats().misuse.Total(), 0u) << rig.Chip(s).Stats().misuse.Describe();
    }
}

}  // namespace
