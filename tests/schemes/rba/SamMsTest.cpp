// "Samsung Windows CE style": the BBFI table on the topmost good block of the M reserved
// blocks, one 16-bit entry per device block, the image's first page as the header page
// and every other page shifted by one image page. A programming job on this device with
// the table pages and their spare code worked out here.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "kit/SchemeHarness.h"
#include "kit/TestSupport.h"
#include "schemes/rba/RangeJob.h"
#include "schemes/rba/RbaReference.h"

namespace {

using kit::BadBlocks;
using rbaref::kMain;
using rbaref::kPageBytes;
using rbaref::kPages;
using rbatest::RangeJob;

constexpr u32 kSamMs = 0x10;
constexpr u32 kBbfi = 1024 - 20 - 1;  // the logical BBFI block

// The table stream of (pages - 1) pages: the count, then entry b at byte 2 + 2b below
// block W - 1 = 2047 (on this device's 8-bit bus W is 2048, S 64); every page's spare
// is the header's, its bytes 8-11 the 32-bit little-endian word holding the 512-byte code
// of the page in its upper three bytes.
std::vector<u8> BbfiTable(const std::vector<u8>& header, u32 count,
                          const std::map<u32, u16>& entries) {
    std::vector<u8> t(63 * kPageBytes, 0xFF);
    t[0] = static_cast<u8>(count);
    t[1] = static_cast<u8>(count >> 8);
    for (auto [b, v] : entries) {
        t[2 + 2 * b] = static_cast<u8>(v);
        t[3 + 2 * b] = static_cast<u8>(v >> 8);
    }
    for (u32 p = 0; p < 63; ++p) {
        u8* page = &t[p * kPageBytes];
        std::copy(header.begin() + kMain, header.end(), page + kMain);
        const auto code = rbaref::Hamming512Le(page);
        page[kMain + 8] = 0;
        std::copy(code.begin(), code.end(), page + kMain + 9);
    }
    return t;
}

TEST(SamMsJob, TheBbfiBlockHoldsHeaderAndTableAndTheImageIsShiftedByAPage) {
    // Socket 1's top block is bad, so its table lies one lower; its entry for block 1023
    // falls on the spare bytes of the first table page, where the header's spare goes.
    const std::array<std::vector<u32>, MAX_SOCKET_NUM> bad{
        std::vector<u32>{}, {2, 1023}, {1, 1021}, {3}};
    RangeJob job(kSamMs, 1024, bad, {{0, 4}, {kBbfi, 1}}, {}, 5);
    ASSERT_TRUE(job.rig->InitAndPowerUp());
    job.Run();
    const std::vector<u8> image = rbaref::StampedImage(5);
    const std::vector<u8> header = rbaref::ImagePage(image, 0, 0);
    struct Expect {
        u32 bbfi, count;
        std::map<u32, u16> entries;
    };
    const Expect expect[MAX_SOCKET_NUM] = {{1023, 0, {}},
                                           {1022, 3, {{2, 1021}, {1023, 1020}}},
                                           {1023, 3, {{1, 1022}, {1021, 1020}}},
                                           {1023, 1, {{3, 1022}}}};
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        SCOPED_TRACE("socket " + std::to_string(s));
        const Expect& e = expect[s];
        std::map<u32, u16> all;
        for (u32 b = 0; b < 1024; ++b) all[b] = 0xFFFF;
        for (auto [b, v] : e.entries) all[b] = v;
        const std::vector<u8> table = BbfiTable(header, e.count, all);
        std::map<u32, u32> holder;
        for (u32 l = 0; l < 4; ++l) holder[all[l] == 0xFFFF ? l : all[l]] = l;
        holder[e.bbfi] = kBbfi;
        const sim::nand::NandChip& chip = job.rig->Chip(s);
        for (u32 d = 0; d < 1024; ++d) {
            const auto h = holder.find(d);
            for (u32 p = 0; p < kPages; ++p) {
                if (h == holder.end()) {
                    ASSERT_FALSE(chip.PageProgrammed(0, d, p)) << "block " << d;
                    continue;
                }
                const u32 l = h->second;
                std::vector<u8> want;
                if (l == kBbfi)
                    want = p == 0 ? header
                                  : std::vector<u8>(table.begin() + (p - 1) * kPageBytes,
                                                    table.begin() + p * kPageBytes);
                else
                    want = p + 1 < kPages ? rbaref::ImagePage(image, l, p + 1)
                                          : rbaref::ImagePage(image, l + 1, 0);
                ASSERT_EQ(rbaref::DevicePage(chip, d, p), want) << "block " << d << " page " << p;
            }
        }
        EXPECT_EQ(chip.Stats().misuse.Total(), 0u) << chip.Stats().misuse.Describe();
    }
}

// The reserved area runs out: the count of bad blocks passed and replaced reaches M.
TEST(SamMsScheme, TheReservedAreaRunsOut) {
    kit::SchemeGeometry g{1024, 1024, 64, 4, 2048, 64, 8};
    struct Case {
        std::vector<u32> bad;
        bool refused;
    };
    const Case cases[] = {{{5, 6, 7}, false}, {{5, 6, 7, 8}, true}, {{5, 1023, 1022}, true}};
    for (const Case& c : cases) {
        kit::SchemeHarness h(g, kSamMs);
        h.Build();
        h.Initialize();
        EXPECT_EQ(h.PowerUp(BadBlocks{{}, {}, c.bad}).readNotify, 0);
        EXPECT_EQ(
            rbaref::LogHas(h.Host().EventLog(), "Number of bad blocks exceeds maximum on dut2"),
            c.refused)
            << testing::PrintToString(c.bad);
    }
}

}  // namespace
