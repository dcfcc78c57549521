// The services every scheme shares: Initialize's options, the log splitter, the
// image-size check, the option helper, the skip translation and the byte helpers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>

#include "bbm/BadBlockMgr.h"
#include "bbm/ProductSkip.h"
#include "framework/LM_Phapi.h"
#include "kit/KitSchemes.h"
#include "kit/SchemeHarness.h"
#include "kit/TestSupport.h"

namespace {

using kit::BadBlocks;

struct KitScheme : ::testing::Test {
    kit::SchemeHarness h{kit::kThisDevice, kit::kKitSchemeId};
    BadBlockMgr& S() { return h.Scheme(); }
    std::vector<std::string> LogSince(std::size_t from) {
        return {h.Host().EventLog().begin() + static_cast<long>(from), h.Host().EventLog().end()};
    }
};

// ---- geometry, Initialize ----

TEST(SchemeGeometry, DerivedSizesAndWordsPerPage) {
    kit::SchemeHarness h(kit::kBus16Device, kit::kKitSchemeId);
    BadBlockMgr& s = h.Build();
    EXPECT_EQ(s.m_PageBytes, 2112u);
    EXPECT_EQ(s.m_PageBytesImage, 2112u);
    EXPECT_EQ(s.m_BytesPerWord, 2u);
    EXPECT_EQ(s.m_MainBytes, 2048u);
    EXPECT_EQ(s.m_SpareBytes, 64u);
    EXPECT_EQ(s.m_WordsPerPage, 1056u);
    // The spare area is programmed only once Initialize has run.
    EXPECT_EQ(s.NumWordsProgPerPageGet(0, 0), 1024u);
    h.Initialize();
    EXPECT_EQ(s.NumWordsProgPerPageGet(0, 0), 1056u);
    EXPECT_EQ(s.NumWordsReadPerPageGet(0, 0), 1056u);
}

TEST_F(KitScheme, InitializeReadsTheRequiredGoodAreaAndRegistersWithThePlatform) {
    h.Host().SetOption("Required good block area: Start block", 1000);
    h.Host().SetOption("Required good block area: Number of blocks", 24);
    h.Build();
    h.Initialize();
    EXPECT_EQ(S().m_ReqGoodStart, 1000u);
    EXPECT_EQ(S().m_ReqGoodCount, 24u);
    EXPECT_EQ(S().m_SpareAreaType, 1u);
    EXPECT_TRUE(S().m_bInitialized);
    EXPECT_EQ(LM_Phapi::m_BBMgr_p, &S());
}

TEST_F(KitScheme, RequiredGoodAreaBeyondTheDeviceIsRefused) {
    h.Host().SetOption("Required good block area: Start block", 1000);
    h.Host().SetOption("Required good block area: Number of blocks", 25);
    h.Build();
    const auto e = kit::CatchHostError([&] { h.Initialize(); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, 553u);
    EXPECT_EQ(e->text, "NeededGoodBlock area exceeds device size.");
}

TEST(SpareAreaOption, PostsTheSettingsName) {
    const std::pair<u32, const char*> cases[] = {
        {0, "unused"},
        {1, "enabled"},
        {2, "ecc"},
        {3, "ecc linux"},
        {4, "update ecc field"},
        {5, "ecc imx31"},
        {6, "unkonw option"},
        {0xFFFFFFFF, "unkonw option"},
    };
    for (const auto& [value, name] : cases) {
        kit::SchemeHarness h(kit::kThisDevice, kit::kKitSchemeId);
        h.Host().SetOption("Spare area", value);
        h.Build();
        h.Initialize();
        EXPECT_EQ(h.Host().EventLog().back(), std::string("Spare Area settings = ") + name);
    }
}

// ---- MgrLogMsg ----

TEST_F(KitScheme, LogMessagesAreSplitWithoutLosingText) {
    h.Build();
    struct Case {
        const char* what;
        std::string text;
        std::vector<std::size_t> pieces;
    };
    std::string comma60(100, 'x');
    comma60[60] = ',';
    std::string commaLate(190, 'y');
    commaLate[20] = ',';
    const Case cases[] = {
        {"short", std::string(85, 'a'), {85}},
        {"comma at 60", comma60, {61, 39}},
        {"no comma", std::string(200, 'b'), {85, 85, 30}},
        {"many pieces", std::string(1000, 'c'), {85, 85, 85, 85, 85, 85, 85, 85, 85, 85, 85, 65}},
        {"comma only in the first line", commaLate, {21, 85, 84}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::size_t before = h.Host().EventLog().size();
        S().MgrLogMsg(c.text.c_str(), static_cast<int>(c.text.size() + 1));
        const std::vector<std::string> lines = LogSince(before);
        std::vector<std::size_t> sizes;
        std::string joined;
        for (const std::string& l : lines) {
            sizes.push_back(l.size());
            joined += l;
        }
        EXPECT_EQ(sizes, c.pieces);
        EXPECT_EQ(joined, c.text);
    }
}

TEST_F(KitScheme, LogMessageTakesAtMostSizeCharacters) {
    h.Build();
    const std::size_t before = h.Host().EventLog().size();
    S().MgrLogMsg("abcdefgh", 3);
    EXPECT_EQ(LogSince(before), std::vector<std::string>{"abc"});
}

// ---- UserDataSizeCheck ----

struct SizeCase {
    const char* what;
    u32 wholeMax, dieAvailStart, dieAvailEnd, dieDataStart, dieDataEnd;
    const char* imageSize;
    u32 available;
    const char* text;  // null = passes
};

class SizeCheck : public ::testing::TestWithParam<SizeCase> {};

TEST_P(SizeCheck, ReportsWhatDoesNotFit) {
    const SizeCase& c = GetParam();
    kit::SchemeGeometry g = kit::kThisDevice;
    g.WholeAvailMax = c.wholeMax;
    g.DieAvailStart = c.dieAvailStart;
    g.DieAvailEnd = c.dieAvailEnd;
    g.DieDataStart = c.dieDataStart;
    g.DieDataEnd = c.dieDataEnd;
    kit::SchemeHarness h(g, kit::kKitSchemeId);
    h.Host().SetInfoString(18, c.imageSize);
    h.Build();
    u32 result = 0;
    const auto e = kit::CatchHostError([&] { result = h.Scheme().UserDataSizeCheck(c.available); });
    if (c.text == nullptr) {
        EXPECT_FALSE(e) << e->text;
        EXPECT_EQ(result, std::stoul(c.imageSize));
    } else {
        ASSERT_TRUE(e);
        EXPECT_EQ(e->code, 41u);
        EXPECT_EQ(e->text, c.text);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Registry, SizeCheck,
    ::testing::Values(
        SizeCase{"fits", 0, 0, 0, 0, 0, "1000", 1000, nullptr},
        SizeCase{"too_large", 0, 0, 0, 0, 0, "1001", 1000,
                 "User data image size exceeds maximum available size (0 bytes provided, 1000 "
                 "bytes max)"},
        SizeCase{"beyond_32_bits", 0, 0, 0, 0, 0, "4294967296", 0xFFFFFFFF,
                 "User data image size exceeds maximum available size (0 bytes provided, "
                 "4294967295 bytes max)"},
        SizeCase{"whole_max", 5000, 0, 3000, 0, 2000, "5001", 9000,
                 "Whole user data image size exceeds whole maximum available size on the devic "
                 "(0 bytes provided, 5000 bytes max)"},
        SizeCase{"die_data", 5000, 100, 3000, 0, 3000, "4000", 9000,
                 "User data image size for the Die exceeds maximum available size on the Die "
                 "(3000 bytes provided, 2900 bytes max)"},
        SizeCase{
            "die_available", 5000, 0, 3000, 0, 2000, "4000", 2999,
            "User data image size exceeds maximum available size on the Die for the requirement "
            "of the BadBlockScheme (3000 bytes provided, 2999 bytes max)"},
        SizeCase{"die_fits", 5000, 0, 3000, 0, 2000, "4000", 3000, nullptr},
        SizeCase{"not_a_number", 0, 0, 0, 0, 0, "", 1000, "Image size unknown"}),
    [](const auto& info) { return std::string(info.param.what); });

// ---- SFValueGetPrivate, SocketNumChange ----

TEST_F(KitScheme, PrivateOptionReadReportsMissingOptionsAtTheCallersLine) {
    h.Host().SetOption("Present", 42);
    h.Build();
    u32 v = 0;
    EXPECT_TRUE(S().SFValueGetPrivate("Present", &v, 7, "Caller.cpp"));
    EXPECT_EQ(v, 42u);
    const auto e =
        kit::CatchHostError([&] { S().SFValueGetPrivate("Absent", &v, 321, "Caller.cpp"); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, 553u);
    EXPECT_EQ(e->line, 321u);
    EXPECT_EQ(e->file, "Caller.cpp");
    EXPECT_EQ(e->text, "Missing parameter: Absent");
}

TEST(SocketNumChange, ShowsSocketIndexIAsFourMinusI) {
    for (u32 i = 0; i < 4; ++i) EXPECT_EQ(BadBlockMgr::SocketNumChange(i + 1), 4 - i);
}

// ---- BlockNumTranslate_Skip ----

// The n-th good block from start on, by walking the device.
u32 ReferenceSkip(const std::vector<u32>& bad, u32 logical, u32 start) {
    if (logical < start) return logical;
    u32 good = 0;
    for (u32 b = start;; ++b) {
        if (std::find(bad.begin(), bad.end(), b) != bad.end()) continue;
        if (good++ == logical - start) return b;
    }
}

TEST_F(KitScheme, SkipTranslationWorkedExamples) {
    h.Build();
    h.Initialize();
    h.PowerUp(BadBlocks{{7, 3, 2}, {3, 4}, {12, 10, 11}, {}});  // reported in ascending order
    struct Case {
        u32 logical, start;
        std::array<u32, 4> device;
    };
    const Case cases[] = {
        {0, 0, {0, 0, 0, 0}},      {2, 0, {4, 2, 2, 2}}, {3, 0, {5, 5, 3, 3}}, {5, 0, {8, 7, 5, 5}},
        {10, 0, {13, 12, 13, 10}}, {5, 4, {5, 6, 5, 5}}, {7, 4, {8, 8, 7, 7}}, {1, 4, {1, 1, 1, 1}},
    };
    for (const Case& c : cases) {
        u32 device[4];
        S().BlockNumTranslate_Skip(c.logical, device, c.start);
        EXPECT_EQ((std::array<u32, 4>{device[0], device[1], device[2], device[3]}), c.device)
            << "logical " << c.logical << " start " << c.start;
    }
}

TEST_F(KitScheme, SkipTranslationMatchesAWalkOverTheDevice) {
    h.Build();
    h.Initialize();
    std::mt19937 rng(kit::TestSeed("skip translation"));
    for (int round = 0; round < 10; ++round) {
        BadBlocks bad;
        for (auto& list : bad) {
            const u32 n = rng() % 21;
            while (list.size() < n) {
                const u32 b =
                    1 + rng() % 200;  // clustered, so runs occur; block 0 would fail the socket
                if (std::find(list.begin(), list.end(), b) == list.end()) list.push_back(b);
            }
        }
        h.PowerUp(bad);
        for (u32 start : {0u, 37u}) {
            for (u32 logical = 0; logical < 300; ++logical) {
                u32 device[4];
                S().BlockNumTranslate_Skip(logical, device, start);
                for (u32 s = 0; s < 4; ++s)
                    ASSERT_EQ(device[s], ReferenceSkip(bad[s], logical, start))
                        << "socket " << s << " logical " << logical << " start " << start;
            }
        }
    }
}

// The downward placement below an area's last block `top`: logical L goes to the
// (top - L + 1)-th good block counted down from top; none when fewer good blocks lie
// between block 0 and top. A logical block above the top stays where it is.
u32 ReferenceTopDown(const std::vector<u32>& bad, u32 logical, u32 top) {
    if (logical > top) return logical;
    u32 wanted = top - logical + 1;
    for (u32 b = top + 1; b-- > 0;) {
        if (std::find(bad.begin(), bad.end(), b) != bad.end()) continue;
        if (--wanted == 0) return b;
    }
    return productskip::kNoBlock;
}

TEST_F(KitScheme, DownwardPlacementBelowAnAreaTopMatchesACountDown) {
    h.Build();
    h.Initialize();
    std::mt19937 rng(kit::TestSeed("downward placement"));
    for (int round = 0; round < 10; ++round) {
        BadBlocks bad;
        for (auto& list : bad) {
            const u32 n = rng() % 21;
            while (list.size() < n) {
                const u32 b = 1 + rng() % 60;  // clustered low, so some places run out
                if (std::find(list.begin(), list.end(), b) == list.end()) list.push_back(b);
            }
        }
        h.PowerUp(bad);
        for (u32 top : {40u, 63u, 1023u}) {
            for (u32 logical = 0; logical < 70; ++logical) {
                for (u32 s = 0; s < 4; ++s)
                    ASSERT_EQ(productskip::TopDownBlock(S(), s, logical, top),
                              ReferenceTopDown(bad[s], logical, top))
                        << "socket " << s << " logical " << logical << " top " << top;
            }
        }
        // The device end as top is the placement without one.
        for (u32 logical = 1000; logical < 1030; ++logical)
            for (u32 s = 0; s < 4; ++s)
                ASSERT_EQ(productskip::TopDownBlock(S(), s, logical),
                          productskip::TopDownBlock(S(), s, logical, 1023))
                    << "socket " << s << " logical " << logical;
    }
}

TEST_F(KitScheme, SkipTranslationDoesNotDependOnTheListOrder) {
    // A power-up reports in ascending order; a scheme may report more blocks later, so
    // a list need not be sorted. Runs of bad blocks, reported out of order, per socket.
    h.Build();
    h.Initialize();
    const BadBlocks bad{{4, 3}, {12, 10, 11, 2}, {9, 20, 8, 7, 21}, {1, 5, 3, 2, 4}};
    S().NewDevicesNotify();
    for (u32 s = 0; s < 4; ++s)
        for (u32 b : bad[s]) S().ReportBadBlock(static_cast<u16>(1u << s), b);
    ASSERT_EQ(S().m_pBadBlockList[2][0].Block, 9u) << "kept in the order reported";
    u32 device[4];
    S().BlockNumTranslate_Skip(3, device, 0);
    EXPECT_EQ(device[0], 5u) << "bad blocks 3 and 4: logical 3 goes to 5";
    S().BlockNumTranslate_Skip(2, device, 0);
    EXPECT_EQ(device[0], 2u);
    for (u32 start : {0u, 3u, 9u}) {
        for (u32 logical = 0; logical < 40; ++logical) {
            S().BlockNumTranslate_Skip(logical, device, start);
            for (u32 s = 0; s < 4; ++s)
                ASSERT_EQ(device[s], ReferenceSkip(bad[s], logical, start))
                    << "socket " << s << " logical " << logical << " start " << start;
        }
    }
}

TEST(SkipTranslation, PastTheDeviceEndIsAnErrorOnActiveSocketsOnly) {
    sim::host::HostConfig config;
    config.jobSockets = 0x7;  // socket index 3 not in the job
    kit::SchemeHarness h(kit::kThisDevice, kit::kKitSchemeId, config);
    h.Build();
    h.Initialize();
    // An inactive socket's list is not filled by a power-up; report into it directly.
    h.Scheme().NewDevicesNotify();
    h.Scheme().ReportBadBlock(0x8, 1023);
    u32 device[4];
    EXPECT_FALSE(kit::CatchHostError([&] { h.Scheme().BlockNumTranslate_Skip(1023, device, 0); }));
    EXPECT_EQ(device[3], 1024u);
    h.Scheme().ReportBadBlock(0x1, 1023);
    const auto e = kit::CatchHostError([&] { h.Scheme().BlockNumTranslate_Skip(1023, device, 0); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, 40u);
    EXPECT_EQ(e->text, "");
}

// ---- byte helpers ----

TEST_F(KitScheme, SwapEndianByWidth) {
    h.Build();
    const std::vector<u8> src{1, 2, 3, 4, 5, 6, 7, 8};
    struct Case {
        u8 width;
        std::vector<u8> expected;
    };
    const Case cases[] = {
        {8, {1, 2, 3, 4, 5, 6, 7, 8}},
        {16, {2, 1, 4, 3, 6, 5, 8, 7}},
        {32, {4, 3, 2, 1, 8, 7, 6, 5}},
        {0, {1, 2, 3, 4, 5, 6, 7, 8}},  // the bus width: 8
    };
    for (const Case& c : cases) {
        std::vector<u8> in = src;
        std::vector<u8> out(8, 0);
        S().BBMgr_SwapEndian(in.data(), 8, out.data(), c.width);
        EXPECT_EQ(out, c.expected) << int{c.width};
        EXPECT_EQ(in, src);
        S().BBMgr_SwapEndian(in.data(), 8, nullptr, c.width);  // in place
        EXPECT_EQ(in, c.expected) << int{c.width};
    }
    // Count 0 is the whole page with its spare area.
    std::vector<u8> page(2112);
    for (std::size_t i = 0; i < page.size(); ++i) page[i] = static_cast<u8>(i);
    S().BBMgr_SwapEndian(page.data(), 0, nullptr, 16);
    EXPECT_EQ(page[2110], static_cast<u8>(2111));
    EXPECT_EQ(page[2111], static_cast<u8>(2110));
}

TEST_F(KitScheme, SwapEndianRejectsBadArguments) {
    h.Build();
    u8 buf[8] = {};
    struct Case {
        u8* src;
        u32 count;
        u8 width;
        const char* text;
    };
    const Case cases[] = {
        {nullptr, 8, 16, "wrong parameters 1\n"},
        {buf, 7, 16, "wrong parameters A\n"},
        {buf, 6, 32, "wrong parameters A\n"},
        {buf, 8, 24, "wrong parameters 2\n"},
    };
    for (const Case& c : cases) {
        const auto e =
            kit::CatchHostError([&] { S().BBMgr_SwapEndian(c.src, c.count, nullptr, c.width); });
        ASSERT_TRUE(e);
        EXPECT_EQ(e->code, 553u);
        EXPECT_EQ(e->text, c.text);
    }
}

TEST_F(KitScheme, FlexmemcpyTakesTheBusBytesOfEachWord) {
    h.Build();
    const u16 words[2] = {0x00AA, 0x00BB};
    u8 out[4] = {0x11, 0x11, 0x11, 0x11};
    S().BBTable_Flexmemcpy(out, reinterpret_cast<const u8*>(words), 2, 8);
    EXPECT_EQ(out[0], 0xAA);
    EXPECT_EQ(out[1], 0xBB);
    EXPECT_EQ(out[2], 0x11);

    u8 copy[4] = {};
    S().BBTable_Flexmemcpy(copy, reinterpret_cast<const u8*>(words), 2, 16);
    EXPECT_EQ(std::memcmp(copy, words, 4), 0);

    // Width 0 is the bus width (8) and n 0 the page's words.
    std::vector<u16> page(2112, 0xFF00);
    page[2111] = 0xFF5A;
    std::vector<u8> bytes(2113, 0x11);
    S().BBTable_Flexmemcpy(bytes.data(), reinterpret_cast<const u8*>(page.data()), 0, 0);
    EXPECT_EQ(bytes[0], 0x00);
    EXPECT_EQ(bytes[2111], 0x5A);
    EXPECT_EQ(bytes[2112], 0x11);

    const auto e = kit::CatchHostError([&] { S().BBTable_Flexmemcpy(out, out, 2, 32); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, 553u);
    EXPECT_EQ(e->text, "BBTable_Flexmemcpy Error\n");
}

// ---- defaults ----

TEST_F(KitScheme, BaseDefaultsOfTheUnusedSlots) {
    BadBlockMgr& s = h.Build();
    int counts[4] = {};
    u32* lists[4] = {};
    u32 device[4] = {7, 7, 7, 7};
    int page = 0;
    int block = 0;
    EXPECT_EQ(s.GetBlocksToMarkBad(counts, lists, nullptr, nullptr), 2);
    EXPECT_EQ(s.GetPreProgBlock(0, device), 0xFFFFFFFFu);
    EXPECT_EQ(s.GetBadBlockMarkOffset(), 0u);
    EXPECT_EQ(s.ReportBackBadBlock(nullptr), 0);
    EXPECT_EQ(s.FillBadBlocksWithZeros(), 0);
    EXPECT_EQ(s.EraseBadBlockBeforeFillWithZeros(), 0);
    EXPECT_EQ(s.HasSpecialBBmark(), 0);
    EXPECT_EQ(s.GetSpecialBBmark(), nullptr);
    EXPECT_EQ(s.GetNumBlocksPreProg(), 0);
    EXPECT_EQ(s.BBMDisturbBlankCheck(), 0);
    EXPECT_EQ(s.BB_QueryStyle(), BadBlockMgr::BBMARK_DEFAULT);
    EXPECT_EQ(s.BB_InitialHandleBBMark(), 1);
    EXPECT_EQ(s.BB_MarkQueryPage(0, 0, page, nullptr, nullptr), 0);
    EXPECT_EQ(s.BB_MarkAnalyzePageResult(0, 0, nullptr), 0xFF00);
    EXPECT_EQ(s.BB_MarkGetNumPages(0), 0);
    EXPECT_EQ(s.BB_TableQueryPage(0, block, page), 0);
    EXPECT_EQ(s.BB_TableAnalyzeResult(0, nullptr), 0);
    EXPECT_EQ(s.BB_TableGetNumPages(), 0);
    EXPECT_EQ(s.BB_GetBadBlockInfo(nullptr), 0);
    EXPECT_EQ(s.GetPIValue(nullptr, 0), 0);
    EXPECT_EQ(s.QueryExpOnChipECCState(0), 0u);
    EXPECT_EQ(s.NeedBBMStyleErase(), 0);
    EXPECT_EQ(s.ErrorBitsAllowedPerSector(0), -1);
    EXPECT_EQ(s.TotallyErrorBitsAllowedInBlock(0), -1);
}

}  // namespace
