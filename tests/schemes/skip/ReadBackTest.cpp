// "BBM_ReadBack": a window of chip blocks read into the image, in place or moved to
// image block 0, the pages of bad blocks left out unless asked for, and a notice in
// the event log of how it will read. Driven on its own through the scheme harness and
// as a read job on the simulated programmer.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "kit/SchemeHarness.h"
#include "kit/TestSupport.h"
#include "sim/ose/OseSim.h"
#include "sim/nand/NandChip.h"
#include "sim/programmer/JobRunner.h"

namespace {

using kit::BadBlocks;

constexpr u32 kReadBack = 0x8C;
constexpr const char* kMove = "BBM RB: Move Read Blocks";
constexpr const char* kFrom = "BBM RB: Read Chip Blocks From";
constexpr const char* kTotal = "BBM RB: Total Read Blocks";
constexpr u32 kNone = ~0u;  // option not set

const std::string kBang(58, '!');

std::vector<std::string> Tail(const std::vector<std::string>& log, std::size_t n) {
    return {log.end() - static_cast<std::ptrdiff_t>(std::min(n, log.size())), log.end()};
}

TEST(ReadBack, WindowOptionsChooseTheChipBlocksAndTheNoticeTellsThem) {
    struct Case {
        u32 dataBlocks, move, from, total;
        u32 first, count, blocks;  // F, T and NumBlocksProgGet
    };
    const Case cases[] = {
        {1024, kNone, kNone, kNone, 0, 1024, 1024},
        {1024, 1, 100, 50, 100, 50, 50},
        // Out of range: F falls back to 0.
        {1024, kNone, 2000, kNone, 0, 1024, 1024},
        {1024, 1, 2000, kNone, 0, 1024, 1024},
        {1024, 0, 10, 20, 10, 20, 1024},
        // A total that runs past the end: the rest of the device from F.
        {1024, 0, 10, 1020, 10, 1014, 1024},
        {1024, 1, 100, 0xFFFFFFFF, 100, 924, 924},
        {500, 1, 900, 200, 900, 124, 124},
        // No total: the window still ends at the device's (or image's) end.
        {1024, 0, 100, kNone, 100, 924, 1024},
        {1024, 1, 1000, kNone, 1000, 24, 24},
    };
    for (const Case& c : cases) {
        kit::SchemeGeometry g = kit::kThisDevice;
        g.DataBlocks = c.dataBlocks;
        kit::SchemeHarness h(g, kReadBack);
        if (c.move != kNone) h.Host().SetOption(kMove, c.move);
        if (c.from != kNone) h.Host().SetOption(kFrom, c.from);
        if (c.total != kNone) h.Host().SetOption(kTotal, c.total);
        h.Build();
        h.Initialize();
        const std::string at = "from " + std::to_string(c.from) + " total " + std::to_string(c.total);
        EXPECT_EQ(h.Scheme().NumBlocksProgGet(), c.blocks) << at;
        EXPECT_EQ(h.Scheme().NumBlocksReadGet(), c.blocks) << at;
        const std::string first = std::to_string(c.first);
        const std::string last = std::to_string(c.first + c.count - 1);
        const auto notice = Tail(h.Host().EventLog(), 3);
        EXPECT_EQ(notice[0], "Only blocks #" + first + "th ~ #" + last +
                                 "th of the chip will be read and other location of the image "
                                 "file is meaningless\n")
            << at;
        if (c.move == 1)
            EXPECT_EQ(notice[1], "#" + first + "th ~ #" + last +
                                     "th blocks of the chip will located from 0th ~ #" +
                                     std::to_string(c.count - 1) + "th blocks of the image file.\n");
        else
            EXPECT_EQ(notice[1], "#" + first + "th ~ #" + last +
                                     "th blocks of the chip will located at the same location of "
                                     "the image file.\n");
        u32 device[MAX_SOCKET_NUM];
        h.Scheme().BlockNumTranslate(c.blocks - 1, device);
        EXPECT_EQ(device[3], c.move == 1 ? c.first + c.count - 1 : c.blocks - 1) << at;
    }
}

TEST(ReadBack, NoticeInFullWithBadBlocksReadAndAMarkList) {
    kit::SchemeHarness h(kit::kThisDevice, kReadBack);
    h.Host().SetOption("BBM RB: Read Bad Blocks", 1);
    h.Host().SetOption("BBM RB: BB Mark Style", 3);
    h.Host().SetOption("BBM RB: BB Mark Location", 0);
    h.Build();
    const std::size_t before = h.Host().EventLog().size();
    h.Initialize();
    const std::vector<std::string> want = {
        "BBMgr_ReadBack::Initialize()\n",
        "\n" + kBang + "\n",
        "This BBM can only be used for 'Load Master' or 'Read Job'\n",
        "If you machine get dead while read or verify, Please ask Velmora Algo Engineer\n",
        "wether the algo had handled the NULL return of data_p of PageDataGet() and "
        "PageDataGetRead() properly\n",
        "\nAnd, it's prefered to close the 'partial download' feature\n",
        kBang + "\n\n",
        "BB mark located at #0th of spare area, style is 0x3\n",
        "\nAccording the default settings and/or the special feature settings, \n",
        "This BBM will work as below information: \n",
        "As enabled to read the bad block, Please pay attention to the below settings:\n",
        "___1st, If it's a OneNand device, please disable the 'Spare Area' and 'Hardware ECC';\n",
        "___2nd, Verify may have errors because of the error-bits;\n\n",
        "Only blocks #0th ~ #1023th of the chip will be read and other location of the image "
        "file is meaningless\n",
        "#0th ~ #1023th blocks of the chip will located at the same location of the image file.\n",
        "\nPlease Note that this BBM may automatically adjust some parameters if you settings had "
        "been over range!\n",
    };
    const auto& log = h.Host().EventLog();
    EXPECT_EQ(std::vector<std::string>(log.begin() + static_cast<std::ptrdiff_t>(before), log.end()),
              want);
    // Entry 0 is the style, entries 1 to 64 end the list.
    ASSERT_EQ(h.Scheme().HasSpecialBBmark(), 1);
    const u16* list = h.Scheme().GetSpecialBBmark();
    EXPECT_EQ(list[0], 3);
    for (u32 i = 1; i <= 64; ++i) EXPECT_EQ(list[i], 15) << i;
}

TEST(ReadBack, MarkOptions) {
    struct Case {
        u32 style, location;  // kNone: not set
        int hasList;
        u32 at;               // the position of the style in the list
        const char* error;    // error 553 text, or null
    };
    const Case cases[] = {
        {kNone, kNone, 0, 0, nullptr},
        {0, 5, 0, 0, nullptr},
        {0x21, 63, 1, 63, nullptr},
        {3, kNone, 0, 0, "'BBM RB: BB Mark Location' missed"},
        {3, 64, 0, 0, "'BBM RB: BB Mark Location' has bad value"},
    };
    for (const Case& c : cases) {
        kit::SchemeHarness h(kit::kThisDevice, kReadBack);
        if (c.style != kNone) h.Host().SetOption("BBM RB: BB Mark Style", c.style);
        if (c.location != kNone) h.Host().SetOption("BBM RB: BB Mark Location", c.location);
        h.Build();
        const auto err = kit::CatchHostError([&] { h.Initialize(); });
        if (c.error != nullptr) {
            ASSERT_TRUE(err.has_value()) << c.error;
            EXPECT_EQ(err->code, 553u);
            EXPECT_EQ(err->text, c.error);
            EXPECT_EQ(err->file, "BBMgr_ReadBack.cpp");
            continue;
        }
        ASSERT_FALSE(err.has_value()) << err->text;
        EXPECT_EQ(h.Scheme().HasSpecialBBmark(), c.hasList);
        if (c.hasList == 0) continue;
        const u16* list = h.Scheme().GetSpecialBBmark();
        for (u32 i = 0; i <= 64; ++i)
            EXPECT_EQ(list[i], i < c.at ? 0 : i == c.at ? c.style : 15) << i;
    }
}

// Where a page goes in the image: nowhere outside the window or for a bad block
// (unless bad blocks are read), else its place by its logical block; every set of bad
// blocks is accepted.
TEST(ReadBack, PagesOutsideTheWindowOrOfBadBlocksAreNotStored) {
    struct Case {
        u32 readBad, move, from, total;
        u32 block;
        int stored;  // 1: stored at the block's place in the image
        const char* trace;
    };
    const Case cases[] = {
        {0, 0, 10, 20, 5, 0, "PageDataGetRead Block #5 over range A\n"},
        {0, 0, 10, 20, 29, 1, nullptr},
        {0, 0, 10, 20, 30, 0, "PageDataGetRead Block #30 over range A\n"},
        {0, 1, 10, 20, 19, 1, nullptr},
        {0, 1, 10, 20, 20, 0, "PageDataGetRead Block #20 over range B\n"},
        // Block 40 is bad on socket 2: left out for every socket.
        {0, 0, 0, 100, 40, 0, "PageDataGetRead Bad block at dut #2, block #40\n"},
        {1, 0, 0, 100, 40, 1, nullptr},
        // Moved: the chip block read (30 + 10) is the one tested.
        {0, 1, 10, 50, 30, 0, "PageDataGetRead Bad block at dut #2, block #30\n"},
        {0, 1, 10, 50, 40, 1, nullptr},
    };
    for (const Case& c : cases) {
        kit::SchemeHarness h(kit::kThisDevice, kReadBack);
        h.Host().SetOption("BBM RB: Read Bad Blocks", c.readBad);
        h.Host().SetOption(kMove, c.move);
        h.Host().SetOption(kFrom, c.from);
        h.Host().SetOption(kTotal, c.total);
        h.Build();
        h.Initialize();
        std::vector<u32> many(30);
        for (u32 i = 0; i < 30; ++i) many[i] = 200 + i;
        many[0] = 0;
        ASSERT_EQ(h.PowerUp(BadBlocks{{}, {}, {40}, many}).readNotify, 0);
        std::vector<u8> image(60 * 64 * 2112);
        ImagePageInfo window{};
        window.pData = image.data();
        window.pDataLast = image.data() + image.size() - 1;
        for (u32 page : {0u, 1u}) {
            ose::sim::DebugOutputClear();
            u8* place = reinterpret_cast<u8*>(1);
            h.Scheme().PageDataGetRead(c.block, page, place, window);
            EXPECT_EQ(place, c.stored ? image.data() + (c.block * 64 + page) * 2112 : nullptr)
                << c.block;
            const kit::PageData data = h.Page(c.block, page, window);
            EXPECT_EQ(data.data[3].has_value(), c.stored == 1);
            if (c.trace != nullptr && page == 0) {
                EXPECT_NE(ose::sim::DebugOutput().find(c.trace), std::string::npos)
                    << ose::sim::DebugOutput();
            }
        }
    }
}

TEST(ReadBack, TranslationGivesBadBlocksBlockZeroAndAShortWindowIsErrorForty) {
    kit::SchemeHarness h(kit::kThisDevice, kReadBack);
    h.Build();
    h.Initialize();
    ASSERT_EQ(h.PowerUp(BadBlocks{{7}, {}, {7, 8}}).readNotify, 0);
    u32 device[MAX_SOCKET_NUM];
    h.Scheme().BlockNumTranslate(7, device);
    EXPECT_EQ(std::vector<u32>(device, device + 4), (std::vector<u32>{0, 7, 0, 7}));
    h.Scheme().BlockNumTranslate(9, device);
    EXPECT_EQ(std::vector<u32>(device, device + 4), (std::vector<u32>{9, 9, 9, 9}));

    std::vector<u8> bytes(2 * 2112);
    ImagePageInfo window{};
    window.pData = bytes.data();
    window.pDataLast = bytes.data() + bytes.size() - 2;  // one byte short of page 1's end
    window.ImageOffsetLo = 64 * 2112;                   // block 1
    u8* place = nullptr;
    h.Scheme().PageDataGetRead(1, 0, place, window);
    EXPECT_EQ(place, bytes.data());
    for (u32 page : {1u, 64u * 5}) {
        const auto err = kit::CatchHostError([&] { h.Scheme().PageDataGetRead(1, page, place, window); });
        ASSERT_TRUE(err.has_value());
        EXPECT_EQ(err->code, 40u);
    }
    // Before the window's first byte.
    const auto err = kit::CatchHostError([&] { h.Scheme().PageDataGetRead(0, 63, place, window); });
    ASSERT_TRUE(err.has_value());
    EXPECT_EQ(err->code, 40u);
}

// A read job: chip blocks 4 to 11 of every socket moved to image blocks 0 to 7; block 6,
// bad on socket 1, is left out of every socket's image.
TEST(ReadBackJob, MovedWindowReadsIntoImageBlockZeroWithoutTheBadBlock) {
    using namespace sim::programmer;
    constexpr u32 kPages = 64;
    constexpr u32 kPageBytes = 2112;
    constexpr u64 kBlockBytes = u64{kPages} * kPageBytes;
    // Page n of chip block b on socket s: bytes that name all three.
    const auto stamp = [](unsigned s, u32 b, u32 p) {
        std::vector<u8> page(kPageBytes);
        for (u32 i = 0; i < kPageBytes; ++i) page[i] = static_cast<u8>(s * 71 + b * 13 + p * 3 + i);
        page[2048] = 0xFF;
        return page;
    };
    JobSpec jobSpec;
    jobSpec.image.assign(16 * kBlockBytes, 0x00);
    jobSpec.scheme = kReadBack;
    jobSpec.options = {{kMove, 1}, {kFrom, 4}, {kTotal, 8}};
    jobSpec.ops = {JobOp::Read};
    jobSpec.faults[1] = {"badblocks=6"};
    jobSpec.prepareChip = [&](unsigned s, sim::nand::NandChip& chip) {
        for (u32 b = 0; b < 16; ++b) {
            if (s == 1 && b == 6) continue;
            for (u32 p = 0; p < kPages; ++p) {
                const std::vector<u8> page = stamp(s, b, p);
                chip.LoadPage(0, b, p, page.data(), kPageBytes);
            }
        }
    };
    const JobResult result = RunJob(jobSpec);
    ASSERT_TRUE(result.errors.empty()) << result.errors[0].text;
    for (unsigned s = 0; s < MAX_SOCKET_NUM; ++s) {
        const std::vector<u8>& back = result.sockets[s].readback;
        ASSERT_EQ(back.size(), jobSpec.image.size());
        for (u32 l = 0; l < 16; ++l) {
            for (u32 p : {0u, 63u}) {
                const std::vector<u8> got(back.begin() + static_cast<std::ptrdiff_t>(l * kBlockBytes + p * kPageBytes),
                                          back.begin() + static_cast<std::ptrdiff_t>(l * kBlockBytes + (p + 1) * kPageBytes));
                if (l < 8 && l != 2)
                    EXPECT_EQ(got, stamp(s, l + 4, p)) << "socket " << s << " image block " << l;
                else
                    EXPECT_NE(got, stamp(s, l + 4, p)) << "socket " << s << " image block " << l;
            }
        }
    }
}

}  // namespace
