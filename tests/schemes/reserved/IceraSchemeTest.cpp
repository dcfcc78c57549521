// "BBM ICERA" and "BBM ICERA 4bit ECC" driven on their own: the references checked on
// hand-worked cases, the layouts Initialize refuses, the bad blocks each area may hold,
// the four boot copy starts of the header whatever the copy count, the bitmap read back
// from pages the references build, and the 16-bit bus.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kit/SchemeHarness.h"
#include "kit/TestSupport.h"
#include "schemes/rba/RbaReference.h"
#include "schemes/reserved/IceraReference.h"

namespace {

using iceraref::kIcera;
using iceraref::kIcera4;
using kit::BadBlocks;
using Options = std::vector<std::pair<std::string, u32>>;

constexpr u32 kSchemes[] = {kIcera, kIcera4};
constexpr const char* kFirstBlocks = "ICERA: Filesystem 1st Partition Blocks";
constexpr const char* kSecondStart = "ICERA: Filesystem 2nd Partition Start Block";
constexpr const char* kMaxHeaderBad = "ICERA: Max BB in Header Area";

std::string SchemeName(u32 id) {
    return id == kIcera ? "BBM ICERA" : "BBM ICERA 4bit ECC";
}

kit::SchemeHarness& Built(kit::SchemeHarness& h, const Options& options) {
    for (const auto& [name, value] : options) h.Host().SetOption(name, value);
    h.Build();
    h.Initialize();
    return h;
}

TEST(IceraReference, HandWorkedCodes) {
    std::vector<u8> f(iceraref::kFragment, 0x00);
    EXPECT_EQ(iceraref::Ecc14(f.data()), 0u);
    f[5] = 0x01;  // c0 = 1: b0, b2, b3 set; R = 5
    EXPECT_EQ(iceraref::Ecc14(f.data()), 0x5Du);
    std::fill(f.begin(), f.end(), 0xFF);  // even count and even parity: nothing
    EXPECT_EQ(iceraref::Ecc14(f.data()), 0u);

    std::vector<u8> page(64, 0x00);
    EXPECT_EQ(iceraref::Checksum(page.data()), 0xFFFFFFFFu);
    page[4] = 1;  // g0 = 1: 0x100
    EXPECT_EQ(iceraref::Checksum(page.data()), 0xFFFFFEFFu);
    page[4] = 0;
    page[9] = 1;  // g1 = 1: 0x10000 folds to 1
    EXPECT_EQ(iceraref::Checksum(page.data()), 0xFFFFFFFEu);
    page[63] = 0xFF;  // byte 63 lies past the checksummed bytes
    EXPECT_EQ(iceraref::Checksum(page.data()), 0xFFFFFFFEu);

    const u8 one[4] = {1, 0, 0, 0};  // bit 0 first: the constant, shifted 31 times
    EXPECT_EQ(iceraref::Parity52(one, 4), [] {
        u64 r = iceraref::kFeedback;
        for (int i = 0; i < 31; ++i) r = r & 1 ? (r >> 1) ^ iceraref::kFeedback : r >> 1;
        return r;
    }());
}

// Layouts Initialize refuses with 553, and the edges it accepts.
TEST(IceraScheme, LayoutsTheDeviceCannotHold) {
    const kit::SchemeGeometry dev = kit::kThisDevice;
    struct Case {
        kit::SchemeGeometry g;
        Options options;
        const char* error;  // null: accepted
    };
    const Case cases[] = {
        {dev, {{kMaxHeaderBad, 3}}, "Too many BB allowed in header area!"},
        {dev, {{kMaxHeaderBad, 2}}, nullptr},
        {dev, {{"ICERA: Header Copies", 1}}, "Too many BB allowed in header area!"},
        {dev, {{kSecondStart, 100}}, "FS partition settings overlapped!"},
        {dev, {{kFirstBlocks, 85}, {kSecondStart, 100}}, "FS partition settings overlapped!"},
        {dev, {{kFirstBlocks, 84}, {kSecondStart, 100}}, nullptr},
        {dev, {{"ICERA: Filesystem Start Block", 7}}, "Filesystem start block error"},
        {dev, {{"ICERA: Boot Code Blocks", 3}}, nullptr},  // 4 + 3 x 4 = 16: no reserve
        {dev, {{"ICERA: Boot Code Blocks", 4}}, "Filesystem start block error"},
        {dev, {{"ICERA: Filesystem Start Block", 8}}, nullptr},
        {{64, 65, 64, 4, 2048, 64, 8}, {}, "Image blks exceed device blks"},
        {{64, 64, 64, 64, 2048, 64, 8}, {}, "UBA start block is in RBA area."},
        // More bad blocks allowed than the device has blocks leaves no user area.
        {{64, 64, 64, 65, 2048, 64, 8}, {}, "RBA area exceeds device size."},
        // The bitmap's main area holds a bit for 512 blocks only.
        {{1024, 1024, 64, 20, 64, 16, 8}, {}, "Device blks exceed the bad block bitmap page"},
        // The third fragment's code would lie past a 16-byte spare area.
        {{1024, 1024, 64, 20, 2048, 16, 8}, {}, "Spare area too small for the fragment ECC"},
    };
    for (u32 id : kSchemes)
        for (const Case& c : cases) {
            SCOPED_TRACE(SchemeName(id) + ": " + (c.error ? c.error : "accepted") + " " +
                         testing::PrintToString(c.options));
            kit::SchemeHarness h(c.g, id);
            const auto error = kit::CatchHostError([&] { Built(h, c.options); });
            if (c.error == nullptr) {
                EXPECT_FALSE(error) << error->text;
                continue;
            }
            ASSERT_TRUE(error);
            EXPECT_EQ(error->code, 553u);
            EXPECT_EQ(error->text, c.error);
            EXPECT_EQ(error->file, id == kIcera ? "BBMgr_ICERA.cpp" : "BBMgr_ICERA_4bitECC.cpp");
        }
}

// The boot area's reserve (8 to 15 with the defaults) and partition 0's reserve between
// its data and partition 1 are never programmed; a second start not above the first makes
// no partition.
TEST(IceraScheme, ReserveBlocksAreDeselected) {
    struct Case {
        Options options;
        std::vector<u32> deselected;
    };
    const Case cases[] = {
        {{}, {8, 9, 10, 11, 12, 13, 14, 15}},
        {{{kFirstBlocks, 10}, {kSecondStart, 30}}, {8, 9, 10, 11, 12, 13, 14, 15, 26, 27, 28, 29}},
        {{{kSecondStart, 16}}, {8, 9, 10, 11, 12, 13, 14, 15}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.options));
        kit::SchemeHarness h(kit::kThisDevice, kIcera);
        Built(h, c.options);
        std::vector<u32> off;
        for (const auto& e : h.Host().BlockEnableLog())
            if (e.kind == 1 && !e.enable) off.push_back(e.block);
        std::sort(off.begin(), off.end());
        EXPECT_EQ(off, c.deselected);
    }
}

// Socket 1's bad blocks against the areas: header blocks 0-3 (none allowed), the boot area
// 4-15 (8), partition 0 with its reserve of 4, whose own blocks count against it.
TEST(IceraScheme, EachAreaHoldsItsBadBlocks) {
    const kit::SchemeGeometry g{1024, 200, 64, 20, 2048, 64, 8};  // P = 200
    const Options two{{kFirstBlocks, 100}, {kSecondStart, 120}};  // 16-115 + 4, 120-199 + 20
    struct Case {
        Options options;
        std::vector<u32> bad;
        std::string message;  // empty: accepted
    };
    const Case cases[] = {
        {{},
         {1},
         "There are too many bad blocks(1) within header copy area on DUT3, only #0 BB allowed\n"},
        {{{kMaxHeaderBad, 1}}, {1}, ""},
        {{}, {4, 5, 6, 7, 8, 9, 10, 15}, ""},
        {{},
         {4, 5, 6, 7, 8, 9, 10, 11, 15},
         "There are too many bad blocks(9) within boot code copy area on DUT3, only #8 BB "
         "allowed\n"},
        {two, {16, 50, 115, 116}, ""},
        {two,
         {16, 50, 115, 116, 119},
         "There are too many bad blocks(5) within FS partition(0) on DUT3, only #4 BB allowed\n"},
    };
    for (u32 id : kSchemes)
        for (const Case& c : cases) {
            SCOPED_TRACE(SchemeName(id) + " " + testing::PrintToString(c.bad));
            kit::SchemeHarness h(g, id);
            Built(h, c.options);
            EXPECT_EQ(h.PowerUp(BadBlocks{{}, c.bad, {}, {}}).readNotify, 0);
            EXPECT_EQ(h.Host().SocketFailures().size(), c.message.empty() ? 0u : 1u);
            if (!c.message.empty()) {
                EXPECT_TRUE(rbaref::LogHas(h.Host().EventLog(), c.message));
            }
        }
}

// More bad blocks than the device allows: the base check's message and the scheme's own.
// When the host answers that no socket is left, the sockets after are not looked at.
TEST(IceraScheme, TooManyBadBlocksAndNoSocketLeft) {
    std::vector<u32> many;
    for (u32 b = 100; b < 121; ++b) many.push_back(b);
    {
        kit::SchemeHarness h(kit::kThisDevice, kIcera);
        Built(h, {});
        EXPECT_EQ(h.PowerUp(BadBlocks{{}, many, {}, {}}).readNotify, 0);
        EXPECT_TRUE(rbaref::LogHas(h.Host().EventLog(),
                                   "Found too many bad blocks: 21, on DUT3, max allowed is 20 \n"));
    }
    kit::SchemeHarness h(kit::kThisDevice, kIcera4);
    h.Host().SetFailPolicy(sim::host::SocketFailPolicy::Stop);
    Built(h, {});
    EXPECT_EQ(h.PowerUp(BadBlocks{{2}, {3}, {}, {}}).readNotify, 1);
    EXPECT_EQ(h.Host().SocketFailures().size(), 1u);
    EXPECT_FALSE(rbaref::LogHas(h.Host().EventLog(),
                                "There are too many bad blocks(1) within header copy area on "
                                "DUT3, only #0 BB allowed\n"));
}

// Two copies of two blocks: the header still names four starts (logical 4, 6, 8 and 10
// skipped from block 4) and, in the 4-bit form, the last block of copy 3 (logical 11).
TEST(IceraScheme, TheHeaderNamesFourBootCopiesWhateverTheCount) {
    const Options options{{"ICERA: Boot Code Blocks", 2}, {"ICERA: Boot Code Copies", 2}};
    const std::vector<u32> bad{9};
    for (u32 id : kSchemes) {
        SCOPED_TRACE(SchemeName(id));
        kit::SchemeHarness h(kit::kThisDevice, id);
        Built(h, options);
        ASSERT_EQ(h.PowerUp(BadBlocks{{}, bad, {}, {}}).readNotify, 0);
        std::vector<u8> image = kit::PatternImage(kit::kThisDevice, 4);
        ImagePageInfo w = h.WindowOver(image);
        for (u32 block = 0; block < 4; ++block) {
            const kit::PageData pd = h.Page(block, 0, w);
            ASSERT_TRUE(pd.data[1]);
            const std::vector<u8> imagePage(image.begin() + block * 64 * 2112,
                                            image.begin() + (block * 64 + 1) * 2112);
            EXPECT_EQ(*pd.data[1],
                      iceraref::HeaderPage(id, imagePage, 1024, block, {4, 6, 8, 11}, 12))
                << "block " << block;
        }
    }
}

// The scan reads page 1 of each header block: bitmaps built by the reference give each
// socket's bad blocks; an erased page, or one flipped bit on one socket, gives nothing.
TEST(IceraScheme, TheScanReadsBitmapsTheReferenceBuilds) {
    const std::array<std::vector<u32>, MAX_SOCKET_NUM> bad{
        std::vector<u32>{}, {5, 700}, {1023}, {16, 17, 18}};
    enum Damage { NONE, ERASED, FLIPPED };
    for (u32 id : kSchemes)
        for (Damage damage : {NONE, ERASED, FLIPPED}) {
            SCOPED_TRACE(SchemeName(id) + " damage " + std::to_string(damage));
            kit::SchemeHarness h(kit::kThisDevice, id);
            Built(h, {});
            const kit::PageReader reader = [&](u32 s, u32 block, u32 page) -> std::vector<u8> {
                if (page != 1 || block >= 4 || (damage == ERASED && s == 2)) return {};
                std::vector<u8> p = iceraref::BitmapPage(id, bad[s]);
                if (damage == FLIPPED && s == 1 && block == 2) p[1500] ^= 0x20;
                return p;
            };
            const kit::PowerUpResult up = h.PowerUp(BadBlocks{}, reader, 1);
            EXPECT_EQ(up.schemeFilledInfo, damage == NONE);
            EXPECT_EQ(rbaref::LogHas(h.Host().EventLog(), "BB_TableAnalyzeResult ECC mismatch!\n"),
                      damage != NONE);
            if (damage != NONE) continue;
            for (u32 b = 0; b < 1024; ++b) {
                u8 want = 0;
                for (u32 s = 0; s < MAX_SOCKET_NUM; ++s)
                    if (std::count(bad[s].begin(), bad[s].end(), b))
                        want |= static_cast<u8>(1 << s);
                ASSERT_EQ(up.info[b], want) << "block " << b;
            }
        }
}

// Without header blocks no bitmap is read: the scan's cleared array is not handed out
// as a device without bad blocks, and the factory marks are taken instead.
TEST(IceraScheme, WithoutHeaderBlocksThereIsNoBitmapToRead) {
    for (u32 id : kSchemes) {
        SCOPED_TRACE(SchemeName(id));
        kit::SchemeHarness h(kit::kThisDevice, id);
        Built(h, {{"ICERA: Header Copies", 0}});
        EXPECT_EQ(h.Scheme().BB_TableGetNumPages(), 0);
        const kit::PowerUpResult up = h.PowerUp(BadBlocks{{}, {30}, {}, {}}, {}, 1);
        EXPECT_FALSE(up.schemeFilledInfo);
        EXPECT_EQ(up.info[30], 0x2);
    }
}

// On a 16-bit bus the buffer holds the device's byte sequence with the bytes of each word
// swapped: fields and codes in device order, the image's own bytes as the host gave them;
// the scan takes such pages back.
TEST(IceraScheme, SixteenBitPagesAreSwappedAndReadBack) {
    const kit::SchemeGeometry g = kit::kBus16Device;
    const std::vector<u32> bad{5, 600};
    auto swapped = [](std::vector<u8> p) {
        for (std::size_t i = 0; i + 1 < p.size(); i += 2) std::swap(p[i], p[i + 1]);
        return p;
    };
    for (u32 id : kSchemes) {
        SCOPED_TRACE(SchemeName(id));
        kit::SchemeHarness h(g, id);
        Built(h, {});
        ASSERT_EQ(h.PowerUp(BadBlocks{{}, bad, {}, {}}).readNotify, 0);
        std::vector<u8> image = kit::PatternImage(g, 4);
        ImagePageInfo w = h.WindowOver(image);
        const std::vector<u8> imagePage(image.begin() + 64 * 2112, image.begin() + 65 * 2112);
        const std::vector<u8> header = *h.Page(1, 0, w).data[1];
        const std::vector<u8> bitmap = *h.Page(1, 1, w).data[1];
        EXPECT_EQ(header,
                  swapped(iceraref::HeaderPage(id, swapped(imagePage), 1024, 1, {4, 6, 7, 8}, 8)));
        EXPECT_EQ(bitmap, swapped(iceraref::BitmapPage(id, bad)));

        kit::SchemeHarness again(g, id);
        Built(again, {});
        const kit::PageReader reader = [&](u32 s, u32 block, u32 page) -> std::vector<u8> {
            if (s != 1 || page != 1 || block >= 4) return swapped(iceraref::BitmapPage(id, {}));
            return bitmap;
        };
        const kit::PowerUpResult up = again.PowerUp(BadBlocks{}, reader, 1);
        ASSERT_TRUE(up.schemeFilledInfo);
        EXPECT_EQ(up.info[5], 0x2);
        EXPECT_EQ(up.info[600], 0x2);
        EXPECT_EQ(std::count(up.info.begin(), up.info.end(), 0), 1022);
    }
}

}  // namespace
