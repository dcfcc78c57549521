// The version 2.2 schemes on 512-word pages (8- and 16-bit bus) through the scheme
// harness, and the ENUA texts of the information page.
#include <gtest/gtest.h>

#include <map>

#include "kit/SchemeHarness.h"
#include "kit/TestSupport.h"
#include "schemes/gbbm/XsrReference.h"

namespace {

using xsrref::Bytes;
using xsrref::Page;

constexpr u32 kOdra = 0x70;
constexpr u32 kNua = 0x4D;
// Device contents are looked up by page number, block x 16 + page, so block 52 page 2 is page 834.
constexpr u32 kPpb = 16;
constexpr u32 kRbaStart = 52;
constexpr u32 kUnlocked = 20;

// One list a socket. Blocks below 20 lie in the locked area, 20 to 51 in the unlocked area, and 52
// to 63 in the reserved area, where they shift the control blocks instead of needing a
// replacement.
const kit::BadBlocks kBad{{}, {1, 25, 53}, {5, 30, 52, 63}, {7, 8, 40, 62}};

// The six control blocks and the replacements, worked out by hand (as in the job test).
struct SocketLayout {
    // Device blocks in the order first and second lower, first and second unlocked, first and
    // second locked. The tests pick them by index, so the order matters.
    std::array<u32, 6> ctrl;
    // Pairs of bad block and replacing device block, both absolute. The map pages hold the
    // replacement relative to block 52, so {25, 57} is stored as 25 and 5.
    std::vector<std::pair<u32, u32>> repl;
};
// On socket 1 block 53 is bad, so the control blocks are 52, 54, 55, 56 from below and 63, 62 from
// above. Locked block 1 then takes 61, the next one down, and unlocked block 25 takes 57, the next
// one up.
const std::array<SocketLayout, 4> kReserved = {{
    {{52, 53, 54, 55, 63, 62}, {}},
    {{52, 54, 55, 56, 63, 62}, {{1, 61}, {25, 57}}},
    {{53, 54, 55, 56, 62, 61}, {{5, 60}, {30, 57}}},
    {{52, 53, 54, 55, 63, 61}, {{7, 60}, {8, 59}, {40, 56}}},
}};

void SetOptions(kit::SchemeHarness& h, u32 scheme) {
    // With no partition entries the partition page is expected to hold its header alone. The ENUA
    // values are placeholders that the text test below sets again.
    const std::vector<std::pair<std::string, u32>> common = {
        {"Unlocked area: Start block", kUnlocked},
        {"RBA area: Start block", kRbaStart},
        {"RBA area: Number of blocks", 12},
        {"UBA area: Start block", 0},
        {"NumOfPartEntry", 0},
        {"ENUAID", 1},
        {"ENUASize", 2},
        {"Partition Table Format start size", 0}};
    for (const auto& [name, value] : common) h.Host().SetOption(name, value);
    (void)scheme;
}

struct Case {
    u32 scheme;
    u8 bus;
    int swapFlag;  // host flag 8: 0 = the bytes of each bus word are exchanged
};

class Version22SmallPages : public ::testing::TestWithParam<Case> {};

TEST_P(Version22SmallPages, ControlBlocksOnEverySocket) {
    const Case c = GetParam();
    // Sizes in bytes for the expected pages: 512 + 16 on the 8-bit bus, 1024 + 32 on the 16-bit
    // bus. The geometry below takes the same sizes in words.
    const u32 main = 512 * c.bus / 8, spare = 16 * c.bus / 8, pageBytes = main + spare;
    const kit::SchemeGeometry g{64, 64, kPpb, 20, 512, 16, c.bus};
    kit::SchemeHarness h(g, c.scheme);
    SetOptions(h, c.scheme);
    h.Host().SetHwFlag(8, c.swapFlag);
    h.Build();
    h.Initialize();
    ASSERT_EQ(h.PowerUp(kBad).readNotify, 0);
    std::vector<u8> image = kit::PatternImage(g, 64);
    const kit::DeviceContents dev = h.Program(image);

    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        SCOPED_TRACE("socket " + std::to_string(s));
        const SocketLayout& l = kReserved[s];
        Page ulock(main, spare), lock(main, spare), umap(main, spare), lmap(main, spare),
            parts(main, spare);
        // The page stored in the first unlocked block names the second one, ctrl[3]; likewise the
        // page in the first locked block names ctrl[5].
        xsrref::PcbPage(ulock, "ULOCKPCH", l.ctrl[3]);
        xsrref::PcbPage(lock, "LOCKPCHD", l.ctrl[5]);
        std::vector<std::pair<u32, u32>> u, k;
        for (const auto& [bad, repl] : l.repl) {
            // On socket 2, {30, 57} goes to the unlocked map as {30, 5} and {5, 60} to the locked
            // map as {5, 8}. Block 20 itself would count as unlocked.
            if (bad >= kUnlocked && bad < kRbaStart) u.emplace_back(bad, repl - kRbaStart);
            if (bad < kUnlocked) k.emplace_back(bad, repl - kRbaStart);
        }
        xsrref::MapPage(umap, u, main / 512);
        xsrref::MapPage(lmap, k, main / 512);
        const u8 sig[] = {'X', 'S', 'R', 'P', 'A', 'R', 'T', 'I'};
        xsrref::PartitionPage(parts, sig, {});  // no partition: the 16-byte header alone
        Page* all[] = {&ulock, &lock, &umap, &lmap, &parts};
        if (c.bus == 8) {
            // The page numbers are the same on all sockets, 832, 1008 and 834, even where bad
            // blocks move the control blocks: socket 2 keeps 63 x 16 although its first locked
            // block is 62.
            xsrref::SmallSpare(ulock, true, kRbaStart * kPpb);
            xsrref::SmallSpare(lock, true, 63 * kPpb);
            xsrref::SmallSpare(umap, true, kRbaStart * kPpb + 2);
            xsrref::SmallSpare(lmap, false, 0);
        } else {
            // Set before the exchange below, so with flag 0 the two marks end up in spare bytes 4
            // and 20.
            for (Page* p : all) p->Spare()[5] = p->Spare()[21] = 0xFE;
            if (c.swapFlag == 0)
                for (Page* p : all) xsrref::SwapPairs(p->bytes);
        }
        // Repeats the first 512 main bytes in the second half and leaves the spare area as it was.
        // It needs 1024 main bytes, so it serves the 16-bit pages only.
        auto mirror = [](const Page& p) {
            Bytes b = p.bytes;
            std::memcpy(&b[512], &b[0], 512);
            return b;
        };
        std::map<std::pair<u32, u32>, Bytes> x;
        // All 96 control pages start out as blank, so a page not overwritten below is checked to
        // be erased.
        for (u32 d = 0; d < 6; ++d)
            for (u32 p = 0; p < kPpb; ++p) x[{l.ctrl[d], p}] = xsrref::Blank(pageBytes);
        if (c.bus == 8) {
            for (u32 p = 0; p < kPpb; ++p) {
                // On the 8-bit bus pages 0-1 carry the control page and 4-15 the map. Pages 2-3
                // are erased here and hold the partition table in the locked block.
                x[{l.ctrl[2], p}] = p < 2   ? ulock.bytes
                                    : p < 4 ? xsrref::Blank(pageBytes)
                                            : umap.bytes;
                x[{l.ctrl[4], p}] = p < 2 ? lock.bytes : p < 4 ? parts.bytes : lmap.bytes;
            }
        } else {
            // On the 16-bit bus the content sits in pages 0 to 3. Page 1 of the unlocked block and
            // pages 4 to 15 of both blocks stay blank.
            x[{l.ctrl[2], 0}] = mirror(ulock);
            x[{l.ctrl[2], 2}] = x[{l.ctrl[2], 3}] = mirror(umap);
            x[{l.ctrl[4], 0}] = mirror(lock);
            x[{l.ctrl[4], 1}] = mirror(parts);
            x[{l.ctrl[4], 2}] = x[{l.ctrl[4], 3}] = mirror(lmap);
        }
        for (const auto& [where, bytes] : x) {
            // A page absent from the contents fails the test even if it is expected blank.
            const auto it = dev[s].find(where.first * kPpb + where.second);
            ASSERT_NE(it, dev[s].end()) << where.first << "/" << where.second;
            EXPECT_EQ(it->second, bytes) << "block " << where.first << " page " << where.second;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Pages, Version22SmallPages,
                         ::testing::Values(Case{kOdra, 8, 0}, Case{kOdra, 16, 0},
                                           Case{kOdra, 16, 1}, Case{kNua, 8, 0}, Case{kNua, 16, 0}),
                         [](const ::testing::TestParamInfo<Case>& i) {
                             // Test names must be unique, and the flag is what tells the two
                             // 16-bit Odra cases apart.
                             return std::string(i.param.scheme == kOdra ? "Odra" : "Nua") + "_" +
                                    std::to_string(i.param.bus) + "bit_flag" +
                                    std::to_string(i.param.swapFlag);
                         });

// Each ENUA text fills at most its 252-byte half of the information page's text area;
// a missing text leaves its half erased.
TEST(Version22Enua, TextsAreCutToTheirHalf) {
    const kit::SchemeGeometry g{64, 64, kPpb, 20, 2048, 64, 8};
    struct Case {
        std::string first;
        const char* second;  // null: option missing
    };
    // 300 characters exceed the half by 48; the "B" behind them shows that the cut text does not
    // run into the second half.
    const Case cases[] = {{std::string(300, 'A'), "B"}, {"short", nullptr}};
    for (const Case& c : cases) {
        // A new harness for each case keeps the second text of the first case from reaching the
        // case where it is missing.
        kit::SchemeHarness h(g, kOdra);
        SetOptions(h, kOdra);
        h.Host().SetOption("ENUAID", 0xA1B2C3D4);
        h.Host().SetOption("ENUASize", 0x200);
        h.Host().SetStringOption("ENUAInf1", c.first);
        if (c.second != nullptr) h.Host().SetStringOption("ENUAInf2", c.second);
        h.Build();
        h.Initialize();
        h.PowerUp(kit::BadBlocks{});
        std::vector<u8> image = kit::PatternImage(g, 64);
        ImagePageInfo w = h.WindowOver(image);
        const kit::PageData pd = h.Page(kRbaStart + 2, 0, w);  // first unlocked block
        ASSERT_TRUE(pd.data[0]);
        // The sector is filled exactly: two 32-bit values and two halves, 8 + 2 x 252 = 512. No
        // terminator is copied, so the byte after a short text stays 0xFF.
        Bytes expected(512, 0xFF);
        xsrref::Le32(&expected[0], 0xA1B2C3D4);
        xsrref::Le32(&expected[4], 0x200);
        std::memcpy(&expected[8], c.first.data(), std::min<std::size_t>(252, c.first.size()));
        if (c.second != nullptr) std::memcpy(&expected[8 + 252], c.second, std::strlen(c.second));
        // The page's second half holds the same 512 bytes twice, at 1024 and at 1536.
        for (u32 sector : {2u, 3u})
            EXPECT_EQ(
                Bytes(pd.data[0]->begin() + sector * 512, pd.data[0]->begin() + (sector + 1) * 512),
                expected)
                << c.first.size() << " sector " << sector;
    }
}

}  // namespace

namespace {

// 1024-word pages are assembled like 2048-word ones, with an erased second half behind
// the unlocked control pages (the information page goes with 2048-word pages only).
TEST(Version22Pages, AssembledOn1024WordPages) {
    const kit::SchemeGeometry g{64, 64, kPpb, 20, 1024, 32, 16};
    kit::SchemeHarness h(g, kOdra);
    SetOptions(h, kOdra);
    h.Build();
    h.Initialize();
    h.PowerUp(kBad);
    std::vector<u8> image = kit::PatternImage(g, 64);
    ImagePageInfo w = h.WindowOver(image);
    // Socket 2 has bad blocks at both ends of the reserved area, so its control blocks are 53 to
    // 56, 62 and 61.
    const SocketLayout& l = kReserved[2];
    Page ulock(2048, 64), ufirst(2048, 64), lock(2048, 64), parts(2048, 64);
    // The two unlocked blocks name each other: 55 carries the page naming 56, and 56 the one
    // naming 55.
    xsrref::PcbPage(ulock, "ULOCKPCH", l.ctrl[3]);
    xsrref::PcbPage(ufirst, "ULOCKPCH", l.ctrl[2]);
    xsrref::PcbPage(lock, "LOCKPCHD", l.ctrl[5]);
    const u8 sig[] = {'X', 'S', 'R', 'P', 'A', 'R', 'T', 'I'};
    xsrref::PartitionPage(parts, sig, {});
    for (Page* p : {&ulock, &ufirst, &lock, &parts}) {
        // The spare area is filled before the exchange, which covers main and spare bytes
        // together.
        xsrref::LargeSpare(*p, false);
        xsrref::SwapPairs(p->bytes);
    }
    const Page blank(2048, 64);
    struct Row {
        u32 d;
        Bytes expected;
    };
    const Row rows[] = {
        {2, xsrref::Assembled(ulock, 0, &blank, 0, true)},
        {3, xsrref::Assembled(ufirst, 0, &blank, 0, true)},
        {4, xsrref::Assembled(lock, 0, &parts, 0, true)},
        {5, xsrref::Blank(2112)},
    };
    for (const Row& r : rows) {
        // The block is counted in image order, not on the device: row 4 asks for block 56, the
        // first locked control block, which lies on device block 62 of this socket.
        const kit::PageData pd = h.Page(kRbaStart + r.d, 0, w);
        ASSERT_TRUE(pd.data[2]) << r.d;
        EXPECT_EQ(*pd.data[2], r.expected) << "control block " << r.d;
    }
}

}  // namespace
