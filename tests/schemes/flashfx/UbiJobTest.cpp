// "TEVRA UBI Style" on the simulated programmer: the partitions come from the image's
// header block; the UBI partition's blank image block and its blank range get the
// erase-counter header, which after undoing the reversal of each 4-byte group must be
// the published UBI header (magic "UBI#", version 1, counter 0, VID header at 2048, data
// at 4096, the image's sequence number, CRC-32 of bytes 0-59 reflected, init all ones,
// no final XOR, big-endian) with the BCH parity of each sector in its spare slice.
#include <gtest/gtest.h>

#include <map>

#include "schemes/flashfx/FlashFxReference.h"
#include "schemes/rba/RbaReference.h"
#include "sim/programmer/JobRunner.h"

namespace {

using namespace ffxref;
using namespace sim::programmer;

struct Record {
    u32 logicalStart, logicalSize, physicalStart, physicalSize;
    bool ubi;
};

// An image of `blocks` blocks whose block 0 is the partition header; block 4 is blank.
Bytes UbiImage(const std::vector<Record>& parts, u32 blocks, u32 count) {
    Bytes image = JobImage(blocks);
    std::fill(image.begin(), image.begin() + kBlockBytes, 0xFF);
    PutLE32(&image[4], count);
    for (std::size_t n = 0; n < parts.size(); ++n) {
        const Record& r = parts[n];
        u8* rec = &image[512 + 16 * n];
        PutLE32(rec, r.logicalStart);
        PutLE32(rec + 4, r.logicalSize);
        PutLE32(rec + 8, r.physicalStart);
        PutLE32(rec + 12, r.physicalSize);
        image[752 + n] = r.ubi ? 1 : 0;
    }
    if (blocks > 4)
        std::fill(image.begin() + 4 * kBlockBytes, image.begin() + 5 * kBlockBytes, 0xFF);
    return image;
}

// The erase-counter page as stored, from the published header: fields big-endian,
// CRC over bytes 0-59, then each aligned 4-byte group reversed; BCH parity per sector.
Bytes EcPage(const u8* seq) {
    u8 ec[64] = {};
    const u8 magic[4] = {'U', 'B', 'I', '#'};
    std::copy(magic, magic + 4, ec);
    ec[4] = 1;
    ec[16 + 2] = 0x08;  // 2048
    ec[20 + 2] = 0x10;  // 4096
    std::copy(seq, seq + 4, ec + 24);
    const u32 crc = Crc32Reflected(ec, 60, 0xFFFFFFFF, 0);
    for (int i = 0; i < 4; ++i) ec[60 + i] = static_cast<u8>(crc >> (24 - 8 * i));
    Bytes page(kPage, 0xFF);
    for (u32 g = 0; g < 64; g += 4)
        for (u32 i = 0; i < 4; ++i) page[g + i] = ec[g + 3 - i];
    for (u32 s = 0; s < 4; ++s) {
        Bytes message(page.begin() + 512 * s, page.begin() + 512 * (s + 1));
        message.insert(message.end(), 9, 0xFF);
        const auto parity = rbaref::Bch56(message.data(), message.size());
        std::copy(parity.begin(), parity.end(), page.begin() + kMain + 16 * s + 9);
    }
    return page;
}

// The stored header read back as a UBI reader on a controller that undoes the
// reversal sees it.
void ExpectPublishedHeader(const Bytes& stored, const u8* seq) {
    u8 h[64];
    for (u32 g = 0; g < 64; g += 4)
        for (u32 i = 0; i < 4; ++i) h[g + i] = stored[g + 3 - i];
    EXPECT_EQ(GetBE32(h), 0x55424923u);
    EXPECT_EQ(h[4], 1);
    for (u32 i = 5; i < 16; ++i) EXPECT_EQ(h[i], 0) << i;  // padding and a zero counter
    EXPECT_EQ(GetBE32(h + 16), 2048u);
    EXPECT_EQ(GetBE32(h + 20), 4096u);
    EXPECT_TRUE(std::equal(seq, seq + 4, h + 24));
    for (u32 i = 28; i < 60; ++i) EXPECT_EQ(h[i], 0) << i;
    EXPECT_EQ(GetBE32(h + 60), Crc32Reflected(h, 60, 0xFFFFFFFF, 0));
    EXPECT_EQ(std::vector<u8>(stored.begin(), stored.begin() + 4),
              (std::vector<u8>{0x23, 0x49, 0x42, 0x55}));
}

const std::vector<Record> kParts = {{0, 2, 1, 4, false}, {2, 3, 10, 8, true}};
constexpr u32 kImageBlocks = 6;

struct UbiSocket {
    std::vector<u32> bad;
    std::map<u32, u32> device;  // logical -> device block; absent: none
};
const UbiSocket kSockets[MAX_SOCKET_NUM] = {
    {{}, {{1, 1}, {2, 2}, {3, 10}, {4, 11}, {5, 12}, {6, 13}, {7, 14}, {8, 15}, {9, 16}, {10, 17}}},
    // A bad block in the UBI range: the blank range is one block short at its end.
    {{11}, {{1, 1}, {2, 2}, {3, 10}, {4, 12}, {5, 13}, {6, 14}, {7, 15}, {8, 16}, {9, 17}}},
    {{2},
     {{1, 1}, {2, 3}, {3, 10}, {4, 11}, {5, 12}, {6, 13}, {7, 14}, {8, 15}, {9, 16}, {10, 17}}},
    {{10, 11, 12, 13, 14, 15}, {}},  // six bad blocks for five spare: refused
};
constexpr u32 kRefused = 3;

TEST(UbiJob, PartitionsFromTheHeaderAndErasedBlocksFormatted) {
    JobSpec spec;
    spec.image = UbiImage(kParts, kImageBlocks, 2);
    spec.scheme = 0xFA;
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s)
        if (!kSockets[s].bad.empty()) spec.faults[s] = {BadBlocksFault(kSockets[s].bad)};
    const JobResult r = RunJob(spec);
    ASSERT_TRUE(r.errors.empty()) << r.errors[0].text;
    EXPECT_TRUE(LogHas(r.eventLog, "Not enough blocks in partition 1 on SKT 1 \n"));
    const u8* seq = &spec.image[3 * kBlockBytes + 24];
    const Bytes ec = EcPage(seq);
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        SCOPED_TRACE("socket " + std::to_string(s));
        const SocketResult& sock = r.sockets[s];
        if (!ExpectSocketEnd(sock, s == kRefused)) continue;
        EXPECT_EQ(DevicePage(sock, 0, 0), Bytes(kPage, 0xFF)) << "the header block stays off";
        for (const auto& [logical, device] : kSockets[s].device) {
            SCOPED_TRACE("logical " + std::to_string(logical));
            const bool formatted = logical == 4 || logical >= 6;
            if (!formatted) {
                for (u32 p : {0u, kPages - 1})
                    EXPECT_EQ(DevicePage(sock, device, p), ImagePage(spec.image, logical, p));
                continue;
            }
            const Bytes got = DevicePage(sock, device, 0);
            EXPECT_EQ(got, ec);
            ExpectPublishedHeader(got, seq);
            EXPECT_EQ(DevicePage(sock, device, 1), Bytes(kPage, 0xFF));
        }
        EXPECT_EQ(Stat(sock, "double_writes"), 0u);
    }
}

// A last partition whose physical range and blank range both end at the limits (the
// device's last block, the image block limit 1024) is a valid layout.
TEST(UbiJob, BlankRangeUpToTheImageBlockLimit) {
    JobSpec spec;
    spec.image = UbiImage({{0, 2, 1, 2, false}, {2, 3, 3, 1021, true}}, kImageBlocks, 2);
    spec.scheme = 0xFA;
    const JobResult r = RunJob(spec);
    ASSERT_TRUE(r.errors.empty()) << r.errors[0].text;
    const Bytes ec = EcPage(&spec.image[3 * kBlockBytes + 24]);
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        EXPECT_TRUE(r.sockets[s].Passed());
        EXPECT_EQ(DevicePage(r.sockets[s], 1023, 0), ec) << "logical 1023, the last blank block";
        EXPECT_EQ(DevicePage(r.sockets[s], 6, 0), ec);
    }
}

TEST(UbiJob, PartitionCountsTheHeaderCannotHoldAreRefused) {
    for (const auto& [count, text] : std::vector<std::pair<u32, std::string>>{
             {0, "Image Error: Number of Partitions set to 0."},
             {16, "Image Error: Number of Partitions exceeds 15."}}) {
        JobSpec spec;
        spec.image = UbiImage(kParts, kImageBlocks, count);
        spec.scheme = 0xFA;
        const JobResult r = RunJob(spec);
        ASSERT_FALSE(r.errors.empty());
        EXPECT_EQ(r.errors[0].code, 553u);
        EXPECT_EQ(r.errors[0].text, text);
    }
}

}  // namespace
