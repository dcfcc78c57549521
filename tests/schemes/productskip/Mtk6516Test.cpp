// "MTK Android Nand Writer 6516": the plain skip and one list block behind the image,
// always in the last device block: marker pages with the re-mark text and a zero spare
// byte, and the socket's bad-block list in the last page.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "kit/SchemeHarness.h"
#include "schemes/productskip/ProductSkipJob.h"

namespace {

using pstest::Bad;

constexpr u32 kMtk = 0xEE;
constexpr char kMark[] = "RE-MARK BAD BLOCK MECHANISM IS ENABLED!!";

std::vector<u8> MarkerPage(u32 markPosition, u32 main = pstest::kMain,
                           u32 pageBytes = pstest::kPageBytes, bool swapped = false) {
    std::vector<u8> page(pageBytes, 0xFF);
    std::memcpy(page.data(), kMark, 41);  // the text and its zero byte
    if (swapped)
        for (u32 i = 0; i + 1 < 41; i += 2) std::swap(page[i], page[i + 1]);
    page[main + 2 * markPosition] = 0x00;
    return page;
}

std::vector<u8> ListPage(const std::vector<u32>& bad) {
    std::vector<u8> page(pstest::kPageBytes, 0x00);
    for (std::size_t k = 0; k < bad.size(); ++k)
        for (u32 i = 0; i < 4; ++i) page[4 * k + i] = static_cast<u8>(bad[k] >> (24 - 8 * i));
    return page;
}

// 44 image blocks (64 less the 20 allowed bad) and the list block in device block 63
// on every socket, the one whose block 63 is bad included; a socket whose image would
// reach the list block fails at power-up instead of in the middle of the job.
TEST(Mtk6516Job, ListBlockInTheLastBlockOfEverySocket) {
    std::vector<u32> crowded;
    for (u32 b = 1; b <= 20; ++b) crowded.push_back(b);
    const Bad bad{std::vector<u32>{}, {63}, {3, 40}, crowded};
    pstest::DeviceJob job(64, kMtk, bad);
    std::vector<u8> image = pstest::StampedImage(45);
    ASSERT_TRUE(job.PowerUp(image));
    EXPECT_EQ(job.rig->Host().FailedSockets(), 1u << 3);
    EXPECT_EQ(job.rig->LogLines("No room for the bad block list block on Skt1").size(), 1u);
    const auto [program, verify] = job.ProgramAndVerify(image);
    ASSERT_EQ(program, ALG_OK);
    ASSERT_EQ(verify, ALG_OK);
    EXPECT_TRUE(job.rig->Host().ErrorReports().empty());
    for (u32 s = 0; s < 3; ++s) {
        SCOPED_TRACE("socket " + std::to_string(s));
        for (u32 p : {0u, 1u, 60u, 62u}) {
            std::vector<u8> want = MarkerPage(24);
            if (s == 1 && p < 2) want[pstest::kMain] = 0x00;  // block 63's factory mark stays
            EXPECT_EQ(job.Page(s, 63, p), want) << p;
        }
        for (u32 p : {2u, 30u, 59u, 61u}) EXPECT_TRUE(job.Erased(s, 63, p)) << p;
        EXPECT_EQ(job.Page(s, 63, 63), ListPage(bad[s]));
        for (u32 logical : {0u, 3u, 39u, 43u})
            EXPECT_EQ(job.Page(s, pstest::NthGood(bad[s], logical), 5),
                      pstest::ImagePage(image, logical, 5));
    }
    EXPECT_TRUE(job.Erased(3, 63, 0));
    // Hand-worked: spare byte 48 of a marker page is 0; socket 2's list 00 00 00 03
    // 00 00 00 28.
    EXPECT_EQ(job.Page(0, 63, 0)[2096], 0x00);
    const std::vector<u8> list = job.Page(2, 63, 63);
    EXPECT_EQ(std::vector<u8>(list.begin(), list.begin() + 8),
              (std::vector<u8>{0, 0, 0, 3, 0, 0, 0, 40}));
}

TEST(Mtk6516Scheme, MarkPositionOption) {
    struct Case {
        bool set;
        u32 value;
        u32 position;  // 0: refused
    };
    for (const Case& c : {Case{false, 0, 24}, Case{true, 10, 10}, Case{true, 0, 24},
                          Case{true, 31, 31}, Case{true, 32, 0}}) {
        SCOPED_TRACE(c.value);
        kit::SchemeHarness h(kit::kThisDevice, kMtk);
        if (c.set) h.Host().SetOption("BB: mark position", c.value);
        h.Build();
        const auto err = kit::CatchHostError([&] { h.Initialize(); });
        if (c.position == 0) {
            ASSERT_TRUE(err.has_value());
            EXPECT_EQ(err->code, 553u);
            EXPECT_EQ(err->text,
                      "Invalid setting for \"BB: mark position\": beyond the spare area");
            continue;
        }
        ASSERT_FALSE(err.has_value());
        ASSERT_EQ(h.PowerUp({}).readNotify, 0);
        EXPECT_EQ(h.Scheme().NumBlocksProgGet(), 1005u);
        EXPECT_EQ(h.Scheme().NeedBBMStyleErase(), 1);
        std::vector<u8> image = pstest::StampedImage(1);
        ImagePageInfo window = h.WindowOver(image);
        const kit::PageData page = h.Page(1004, 1, window);
        EXPECT_EQ(*page.data[0], MarkerPage(c.position));
        EXPECT_TRUE(h.Host().BlockEnableGet(1, 1004));
    }
}

TEST(Mtk6516Scheme, SixteenBitBusSwapsTheText) {
    kit::SchemeHarness h(kit::kBus16Device, kMtk);
    h.Build();
    h.Initialize();
    ASSERT_EQ(h.PowerUp({}).readNotify, 0);
    std::vector<u8> image = pstest::StampedImage(1);
    ImagePageInfo window = h.WindowOver(image);
    EXPECT_EQ(*h.Page(1004, 0, window).data[0], MarkerPage(24, 2048, 2112, true));
    u32 device[MAX_SOCKET_NUM];
    h.Scheme().BlockNumTranslate(1004, device);
    EXPECT_EQ(device[0], 1023u);
}

}  // namespace
