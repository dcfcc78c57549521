// "Skip HCC EFFS": the plain skip, and in the last page of logical block 0 each
// socket's bad-block list with its CRC and spare check word, as the file system reads
// it.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ByteOrder.h"
#include "kit/SchemeHarness.h"
#include "schemes/productskip/ProductSkipJob.h"

namespace {

using pstest::Bad;

constexpr u32 kEffs = 0xA6;

// The list CRC as the file system defines it: start 1, each byte's bits from the least
// significant, shift right and add 0x84088000 when the bit out differs from the data
// bit.
u32 RefCrc(const u8* data, std::size_t n) {
    u32 crc = 1;
    for (std::size_t i = 0; i < n; ++i)
        for (int j = 0; j < 8; ++j) {
            const u32 bit = (data[i] >> j) & 1u;
            crc = ((crc ^ bit) & 1u) ? (crc >> 1) ^ 0x84088000u : crc >> 1;
        }
    return crc;
}

// XOR of 0xFFFF * (n + 1) over the set bits n, the data read as little-endian 32-bit
// words from bit 0 up.
u32 RefCheckWord(const u8* data, std::size_t n) {
    u32 word = 0;
    for (std::size_t w = 0; w < n / 4; ++w) {
        const u32 v = bo::GetLE32(data + 4 * w);
        for (u32 b = 0; b < 32; ++b)
            if ((v >> b) & 1u) word ^= static_cast<u32>(0xFFFFu * (32u * w + b + 1u));
    }
    return word;
}

std::vector<u8> ExpectedListPage(const std::vector<u32>& bad, u32 main = pstest::kMain,
                                 u32 pageBytes = pstest::kPageBytes) {
    std::vector<u8> page(pageBytes, 0xFF);
    const u8 magic[] = {0x42, 0x23, 0x1A, 0xBB};
    std::copy(magic, magic + 4, page.begin());
    page[8] = static_cast<u8>(bad.size());
    page[9] = static_cast<u8>(bad.size() >> 8);
    for (std::size_t k = 0; k < bad.size(); ++k) {
        page[10 + 2 * k] = static_cast<u8>(bad[k]);
        page[11 + 2 * k] = static_cast<u8>(bad[k] >> 8);
    }
    bo::PutLE32(&page[4], RefCrc(&page[8], main - 8));
    bo::PutLE32(&page[main + 4], RefCheckWord(page.data(), main));
    const u8 spareMagic[] = {0x53, 0x74, 0x98, 0x78};
    std::copy(spareMagic, spareMagic + 4, page.begin() + main + 8);
    return page;
}

TEST(EffsCodes, WorkedValues) {
    // One byte 0x00: bit 0 differs from the register's 1, so it becomes 0x84088000,
    // which seven more zero bits shift right; a byte 0x01 clears the register at once.
    const u8 zero = 0x00;
    const u8 one = 0x01;
    EXPECT_EQ(RefCrc(&zero, 1), 0x84088000u >> 7);
    EXPECT_EQ(RefCrc(&one, 1), 0u);
    // Bits 0 and 33 set: 0xFFFF ^ (0xFFFF * 34).
    const u8 words[8] = {0x01, 0, 0, 0, 0x02, 0, 0, 0};
    EXPECT_EQ(RefCheckWord(words, 8), 0xFFFFu ^ (0xFFFFu * 34));
}

TEST(EffsJob, EachSocketsListInTheLastPageOfBlockZero) {
    const Bad bad{std::vector<u32>{}, {3, 7}, {1, 2, 30, 63}, {60}};
    pstest::DeviceJob job(64, kEffs, bad);
    std::vector<u8> image = pstest::StampedImage(44);
    ASSERT_TRUE(job.PowerUp(image));
    const auto [program, verify] = job.ProgramAndVerify(image);
    ASSERT_EQ(program, ALG_OK);
    ASSERT_EQ(verify, ALG_OK);
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        SCOPED_TRACE("socket " + std::to_string(s));
        EXPECT_EQ(job.Page(s, 0, 63), ExpectedListPage(bad[s]));
        EXPECT_EQ(job.Page(s, 0, 62), pstest::ImagePage(image, 0, 62));
        for (u32 logical : {1u, 5u, 29u, 43u})
            EXPECT_EQ(job.Page(s, pstest::NthGood(bad[s], logical), 63),
                      pstest::ImagePage(image, logical, 63));
    }
    // Hand-worked: 00 00 behind the CRC and nothing listed on socket 0; 02 00 03 00 07
    // 00 on socket 1.
    const std::vector<u8> clean = job.Page(0, 0, 63);
    EXPECT_EQ(clean[8], 0);
    EXPECT_EQ(clean[9], 0);
    EXPECT_TRUE(std::all_of(clean.begin() + 10, clean.begin() + pstest::kMain,
                            [](u8 x) { return x == 0xFF; }));
    const std::vector<u8> two = job.Page(1, 0, 63);
    EXPECT_EQ(std::vector<u8>(two.begin() + 8, two.begin() + 14),
              (std::vector<u8>{2, 0, 3, 0, 7, 0}));
    job.ExpectNoMisuse();
}

// The list follows each scan; a list the page cannot hold fails its socket alone.
TEST(EffsScheme, ListFollowsTheScanAndALongOneFailsItsSocket) {
    const kit::SchemeGeometry g{2048, 2048, 64, 1100, 2048, 64, 8};
    kit::SchemeHarness h(g, kEffs);
    h.Build();
    h.Initialize();
    std::vector<u32> many;
    for (u32 b = 1; b <= 1020; ++b) many.push_back(b);  // one more than 1019 entries
    std::vector<u8> image = pstest::StampedImage(1, g.PageBytes());
    ImagePageInfo window = h.WindowOver(image);

    ASSERT_EQ(h.PowerUp(kit::BadBlocks{{5}, many, {}, {}}).readNotify, 0);
    EXPECT_EQ(h.Host().FailedSockets(), 1u << 1);
    ASSERT_EQ(h.Host().EventLog().back(), "Bad block list too long for the list page on Skt3");
    kit::PageData page = h.Page(0, 63, window);
    EXPECT_EQ(*page.data[0], ExpectedListPage({5}));
    EXPECT_EQ(*page.data[1], std::vector<u8>(g.PageBytes(), 0xFF));

    // A second power-up with a further bad block lists both.
    ASSERT_EQ(h.PowerUp(kit::BadBlocks{{5, 900}}).readNotify, 0);
    page = h.Page(0, 63, window);
    EXPECT_EQ(*page.data[0], ExpectedListPage({5, 900}));
}

TEST(EffsScheme, OtherPageSizesKeepTheSpareFieldsAtTheSpareStart) {
    const kit::SchemeGeometry g{256, 256, 64, 20, 4096, 128, 8};
    kit::SchemeHarness h(g, kEffs);
    h.Build();
    h.Initialize();
    ASSERT_EQ(h.PowerUp(kit::BadBlocks{{}, {9}}).readNotify, 0);
    std::vector<u8> image = pstest::StampedImage(1, g.PageBytes(), 4096);
    ImagePageInfo window = h.WindowOver(image);
    EXPECT_EQ(*h.Page(0, 63, window).data[1], ExpectedListPage({9}, 4096, g.PageBytes()));

    kit::SchemeHarness small({64, 64, 32, 20, 2048, 8, 8}, kEffs);
    small.Build();
    const auto err = kit::CatchHostError([&] { small.Initialize(); });
    ASSERT_TRUE(err.has_value());
    EXPECT_EQ(err->code, 553u);
    EXPECT_EQ(err->text, "Not supported NAND GEOMETRY: no room for the bad block list page");
}

}  // namespace
