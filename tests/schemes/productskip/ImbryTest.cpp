// "Skip Imbry": the plain skip, the blocks no partition uses deselected, and each
// socket's partition header with the sector BCH code in page 0 of block 0.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "ByteOrder.h"
#include "bbm/codec/SectorBch8.h"
#include "kit/SchemeHarness.h"
#include "schemes/productskip/ProductSkipJob.h"

namespace {

using pstest::Bad;

constexpr u32 kImbry = 0x10B;
constexpr u32 kBlockSize = 64 * 2048;  // main bytes of a block

struct Part {
    u32 start;
    u32 end;
    u32 length;
};

std::vector<std::pair<std::string, u32>> PartOptions(const std::vector<Part>& parts) {
    std::vector<std::pair<std::string, u32>> o;
    for (std::size_t k = 0; k < parts.size(); ++k) {
        const std::string n = "QMP Partition " + std::to_string(k + 1);
        o.emplace_back(n + " Start", parts[k].start);
        o.emplace_back(n + " End", parts[k].end);
        o.emplace_back(n + " Length", parts[k].length);
    }
    return o;
}

const std::vector<Part> kParts{{2, 5, 3},   {6, 9, 2},   {10, 13, 4}, {14, 17, 1}, {18, 21, 4},
                               {22, 25, 3}, {26, 29, 2}, {30, 33, 4}, {34, 43, 8}};

// The header page of a socket from the format: nine entries of start, length and size
// in bytes (the partition ends through the socket's skip), names, the marker in spare
// bytes 1 and 2, each quarter's BCH code in its 16 spare bytes from byte 3.
std::vector<u8> ExpectedHeaderPage(const std::vector<u32>& bad) {
    const char* names[] = {"boot1", "boot2", "ctrl",  "nvdata", "k0",
                           "k1",    "root0", "root1", "ImbryFS"};
    std::vector<u8> page(pstest::kPageBytes, 0xFF);
    std::fill(page.begin(), page.begin() + 428, 0);
    bo::PutLE32(&page[0], 0xB005F1AD);
    bo::PutLE32(&page[4], 9);
    u32 start = 0;
    u32 size = 0;
    for (u32 j = 0; j < 9; ++j) {
        const u32 end = pstest::NthGood(bad, kParts[j].end);
        start = j == 0 ? kBlockSize * pstest::NthGood(bad, kParts[0].start) : start + size;
        size = kBlockSize * (end - start / kBlockSize + 1);
        u8* e = &page[8 + 28 * j];
        bo::PutLE32(e, start);
        bo::PutLE32(e + 4, kBlockSize * kParts[j].length);
        bo::PutLE32(e + 8, size);
        std::memcpy(e + 12, names[j], std::strlen(names[j]));
    }
    page[pstest::kMain + 1] = 0x85;
    page[pstest::kMain + 2] = 0x19;
    for (u32 k = 0; k < 4; ++k) {
        const auto code = pstest::RefBch8(&page[512 * k], 512);
        std::copy(code.begin(), code.end(), page.begin() + pstest::kMain + 16 * k + 3);
    }
    return page;
}

TEST(ImbryCodes, SectorCodeOfAnyMessageLength) {
    std::vector<u8> one(512, 0);
    one[511] = 0x01;
    std::array<u8, 13> code{};
    bch_compute_checks(one.data(), code.data());
    EXPECT_EQ(code, (std::array<u8, 13>{0x15, 0xF9, 0x14, 0xE0, 0x7B, 0x0C, 0x13, 0x87, 0x41, 0xC5,
                                        0xC4, 0xFB, 0x23}));
    const u32 seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    for (u32 len : {512u, 515u, 3u}) {
        std::vector<u8> msg(len);
        for (u8& b : msg) b = static_cast<u8>(rng());
        bch_compute_checks_len(msg.data(), len, code.data());
        EXPECT_EQ(code, pstest::RefBch8(msg.data(), len)) << len;
    }
}

TEST(ImbryJob, HeaderPageOnEverySocketAndUnusedBlocksLeftOut) {
    const Bad bad{std::vector<u32>{}, {3}, {20, 33}, {60}};
    pstest::DeviceJob job(64, kImbry, bad, PartOptions(kParts));
    std::vector<u8> image = pstest::StampedImage(44);
    ASSERT_TRUE(job.PowerUp(image));
    const auto [program, verify] = job.ProgramAndVerify(image);
    ASSERT_EQ(program, ALG_OK);
    ASSERT_EQ(verify, ALG_OK);
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        SCOPED_TRACE("socket " + std::to_string(s));
        EXPECT_EQ(job.Page(s, 0, 0), ExpectedHeaderPage(bad[s]));
        EXPECT_EQ(job.Page(s, 0, 1), pstest::ImagePage(image, 0, 1));
        for (u32 logical : {2u, 4u, 10u, 21u, 30u, 41u})
            EXPECT_EQ(job.Page(s, pstest::NthGood(bad[s], logical), 7),
                      pstest::ImagePage(image, logical, 7))
                << "logical " << logical;
        // Blocks behind each partition's data, and in front of the first, stay erased.
        for (u32 logical : {1u, 5u, 8u, 15u, 28u})
            EXPECT_TRUE(job.Erased(s, pstest::NthGood(bad[s], logical), 0))
                << "logical " << logical;
    }
    // Hand-worked, socket 1 (block 3 bad): boot1 starts at block 2, its end 5 lies in
    // block 6: size 5 blocks; boot2 starts at block 7.
    const std::vector<u8> h = job.Page(1, 0, 0);
    EXPECT_EQ(bo::GetLE32(&h[8]), 2 * kBlockSize);
    EXPECT_EQ(bo::GetLE32(&h[16]), 5 * kBlockSize);
    EXPECT_EQ(bo::GetLE32(&h[36]), 7 * kBlockSize);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&h[8 + 28 * 8 + 12])), "ImbryFS");
    job.ExpectNoMisuse();
}

TEST(ImbryScheme, PartitionTablesItRefuses) {
    auto with = [](std::vector<Part> parts, u32 k, Part p) {
        parts[k] = p;
        return parts;
    };
    std::vector<Part> eight(kParts.begin(), kParts.begin() + 8);
    struct Case {
        const char* what;
        std::vector<Part> parts;
        u32 code;
        const char* text;
    };
    const Case cases[] = {
        {"not contiguous", with(kParts, 3, {15, 17, 1}), 40, ""},
        {"eight partitions", eight, 553, "Partition 8: start and end are required"},
        {"length", with(kParts, 2, {10, 13, 5}), 553, "Partition 2: length exceeds the partition"},
        {"beyond", with(kParts, 8, {34, 1024, 8}), 553,
         "Partition 8: end before its start or beyond the device"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kit::SchemeHarness h(kit::kThisDevice, kImbry);
        for (const auto& [name, value] : PartOptions(c.parts)) h.Host().SetOption(name, value);
        h.Build();
        const auto err = kit::CatchHostError([&] { h.Initialize(); });
        ASSERT_TRUE(err.has_value());
        EXPECT_EQ(err->code, c.code);
        EXPECT_EQ(err->text, c.text);
        if (c.code == 40) {
            const auto& log = h.Host().EventLog();
            ASSERT_GE(log.size(), 2u);
            EXPECT_EQ(log[log.size() - 2],
                      "BBMgr_Skip_Imbry::Initialize===> Partition table check failed!");
            EXPECT_EQ(log.back(), "Partition 3 start 15 not contiguous with Parition 2 end 13\n");
        }
    }
}

// Partition 1 from block 8: blocks 1 to 7 deselected, block 0 selected; a partition end
// that a socket's bad blocks push past the device fails that socket alone.
TEST(ImbryScheme, SelectionAndAnEndPastTheDevice) {
    std::vector<Part> parts = kParts;
    parts[0] = {8, 9, 1};
    parts[1] = {10, 13, 2};
    for (u32 k = 2; k < 9; ++k) parts[k] = {14 + 100 * (k - 2), 113 + 100 * (k - 2), 50};
    parts[8].end = 1023;
    kit::SchemeHarness h(kit::kThisDevice, kImbry);
    for (const auto& [name, value] : PartOptions(parts)) h.Host().SetOption(name, value);
    h.Build();
    h.Initialize();
    for (u32 b = 0; b < 10; ++b) EXPECT_EQ(h.Host().BlockEnableGet(1, b), b == 0 || b == 8) << b;
    ASSERT_EQ(h.PowerUp(kit::BadBlocks{{}, {}, {500}}).readNotify, 0);
    EXPECT_EQ(h.Host().FailedSockets(), 1u << 2);
    EXPECT_EQ(h.Host().EventLog().back(), "Partition end beyond the device on Skt2");
}

}  // namespace
