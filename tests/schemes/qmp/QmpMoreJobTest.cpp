// The boot-loader page and the valid page counts as whole jobs on the simulated
// programmer: image in, the bytes each socket's device holds out.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "kit/QmpFixture.h"
#include "kit/QmpJobFixture.h"
#include "sim/nand/NandChip.h"
#include "sim/programmer/JobRunner.h"

namespace {

using namespace sim::programmer;
using qmptest::DevicePage;
using qmptest::ImagePage;
using qmptest::kMainBytes;
using qmptest::kPages;
using qmptest::Partition;
using qmptest::Statistic;

void ExpectCleanSocket(const SocketResult& socket) {
    EXPECT_TRUE(socket.Passed()) << "socket " << socket.index;
    EXPECT_EQ(Statistic(socket, "protocol_misuse"), 0u) << "socket " << socket.index;
    EXPECT_EQ(Statistic(socket, "double_writes"), 0u) << "socket " << socket.index;
}

// Spare byte 0 of the boot-loader page is both the first ECC byte and the position the
// NAND algorithm requires erased in image data. An image whose part 0 (with the block
// map 01..20 in place) has an even number of odd-parity bytes whose indices XOR to 0 in
// their low four bits codes LP07..LP00 as 0xFF; the free bytes 48..95 are set so.
void MakeFirstEccByteErased(std::vector<u8>& image) {
    std::vector<u8> part(image.begin(), image.begin() + 256);
    for (u32 i = 8; i < 40; ++i) part[i] = static_cast<u8>(i - 7);
    for (u32 i = 48; i < 96; ++i) part[i] = image[i] = 0xFF;
    u32 low = 0, odd = 0;
    for (u32 i = 0; i < 256; ++i)
        if (__builtin_parity(part[i])) low ^= i & 0xF, ++odd;
    auto toggle = [&](u32 i) { image[i] = 0xFE; };  // one cleared bit: odd parity
    if (odd % 2 != 0) {
        toggle(48 + low);
    } else if (low != 0) {
        toggle(64);
        toggle(80 + low);
    }
}

// Socket 2 has block 40 bad; the boot-loader page of every socket lists blocks 1..32,
// each entry naming the block that really holds that logical block's data, and the
// image's own main bytes around the map.
TEST(EccBlJob, BootLoaderPageTellsEachSocketWhereItsBlocksAre) {
    JobSpec jobSpec;
    jobSpec.image = qmptest::StampedImage([](u32 b) { return b < 42 ? 2u : 0u; });
    MakeFirstEccByteErased(jobSpec.image);
    jobSpec.scheme = 0x105;
    jobSpec.options = qmptest::PartitionOptions({{0, 49, 44}, {50, 59, 5}});
    jobSpec.ops = {JobOp::Program, JobOp::Verify};
    jobSpec.windowBlocks = 64;
    jobSpec.faults[2] = {qmptest::BadBlocksFault({40})};
    const JobResult result = RunJob(jobSpec);
    ASSERT_TRUE(result.errors.empty()) << result.errors[0].text;
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        SCOPED_TRACE(s);
        const SocketResult& socket = result.sockets[s];
        ExpectCleanSocket(socket);
        const std::vector<u8> boot = DevicePage(*socket.device, 0, 0);
        for (u32 L = 1; L <= 32; ++L) {
            const u32 device = boot[7 + L];
            EXPECT_EQ(device, L) << "logical " << L;
            EXPECT_EQ(DevicePage(*socket.device, device, 0), ImagePage(jobSpec.image, L, 0));
        }
        EXPECT_EQ(boot[kMainBytes], 0xFF);
        const std::vector<u8> source = ImagePage(jobSpec.image, 0, 0);
        EXPECT_TRUE(std::equal(boot.begin() + 40, boot.begin() + kMainBytes, source.begin() + 40));
        EXPECT_TRUE(std::all_of(boot.begin() + kMainBytes + 4 * 8, boot.end(),
                                [](u8 x) { return x == 0xFF; }));
        EXPECT_EQ(DevicePage(*socket.device, 0, 1), ImagePage(jobSpec.image, 0, 1));
        EXPECT_EQ(DevicePage(*socket.device, s == 2 ? 42 : 41, 1), ImagePage(jobSpec.image, 41, 1));
    }
}

// Partition 5 holds three blocks with 150 valid pages: its last block, device block
// 42 (43 on socket 1, which has block 41 bad), holds pages 0..22 and stays erased
// behind them; verify passes over the unprogrammed pages.
TEST(DrovikV2Job, LastBlockOfACountedPartitionEndsAtItsValidPages) {
    JobSpec jobSpec;
    jobSpec.image = qmptest::StampedImage([](u32 b) { return b >= 40 && b < 43 ? kPages : 1u; });
    jobSpec.scheme = 0xDD;
    jobSpec.options =
        qmptest::PartitionOptions({{0, 9, 8}, {10, 19, 8}, {20, 29, 8}, {30, 39, 8}, {40, 49, 3}});
    jobSpec.options.emplace_back("QMP Partition 5 validpagecnt", 150);
    jobSpec.ops = {JobOp::Program, JobOp::Verify};
    jobSpec.windowBlocks = 64;
    jobSpec.faults[1] = {qmptest::BadBlocksFault({41})};
    const JobResult result = RunJob(jobSpec);
    ASSERT_TRUE(result.errors.empty()) << result.errors[0].text;
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        SCOPED_TRACE(s);
        const SocketResult& socket = result.sockets[s];
        ExpectCleanSocket(socket);
        const u32 last = s == 1 ? 43 : 42;
        for (u32 p = 0; p < kPages; ++p) {
            const std::vector<u8> got = DevicePage(*socket.device, last, p);
            if (p <= 22)
                EXPECT_EQ(got, ImagePage(jobSpec.image, 42, p)) << "page " << p;
            else
                EXPECT_TRUE(qmptest::Erased(got)) << "page " << p;
        }
        EXPECT_EQ(DevicePage(*socket.device, last - 1, 63), ImagePage(jobSpec.image, 41, 63));
    }
}

}  // namespace
