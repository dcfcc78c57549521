// "Orrindell K500 0.4" as a whole job on the simulated programmer, with a data offset
// and partitions out of order: bad blocks in front of a partition move its data up, and
// a socket whose data would then pass the partition's end fails at power-up instead.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "sim/nand/NandChip.h"
#include "sim/programmer/JobRunner.h"

namespace {

using namespace sim::programmer;

constexpr u32 kK500 = 0xB6;
constexpr u32 kDevBlocks = 1024;
constexpr u32 kPageBytes = 2112;
constexpr u64 kBlockBytes = u64{64} * kPageBytes;
constexpr u32 kNone = 0xFFFFFFFFu;
constexpr u32 kOffset = 2;  // data offset in blocks

struct Partition {
    u32 start;
    u32 end;
    u32 length;
};
// Partition 1 (100 blocks for 95 data blocks) lies above partition 2.
const std::vector<Partition> kParts{{0, 99, 90}, {300, 399, 95}, {100, 299, 190}};

bool Listed(const std::vector<u32>& bad, std::int64_t b) {
    return std::find(bad.begin(), bad.end(), b) != bad.end();
}

// Device block of every logical block that holds data, on a socket with bad blocks
// `bad`: partition 0 one to one D blocks down (a bad block a hole), the others skipped
// from D blocks in front of their Start.
std::vector<u32> DataMap(const std::vector<u32>& bad) {
    std::vector<u32> map(kDevBlocks, kNone);
    for (u32 k = 0; k < kParts.size(); ++k) {
        const Partition& p = kParts[k];
        std::int64_t c = std::int64_t{p.start} - kOffset;
        for (u32 L = p.start; L <= p.end; ++L) {
            if (k == 0) {
                c = std::int64_t{L} - kOffset;
            } else {
                while (c >= 0 && Listed(bad, c)) ++c;
            }
            const bool data = L >= p.start + kOffset && L < p.start + kOffset + p.length;
            if (data && c >= 0 && !(k == 0 && Listed(bad, c))) map[L] = static_cast<u32>(c);
            ++c;
        }
    }
    return map;
}

std::vector<u8> Image() {
    std::vector<u8> image(kDevBlocks * kBlockBytes, 0xFF);
    for (u32 b = 0; b < kDevBlocks; ++b) {
        u8* page = &image[b * kBlockBytes];
        for (u32 i = 0; i < 2048; ++i) page[i] = static_cast<u8>(b * 7 + i * 3);
        page[0] = static_cast<u8>(b);
        page[1] = static_cast<u8>(b >> 8);
    }
    return image;
}

std::string Fault(const std::vector<u32>& blocks) {
    std::string text;
    for (u32 b : blocks) text += (text.empty() ? "badblocks=" : ",") + std::to_string(b);
    return text;
}

TEST(K500Job, LeadInBadBlocksMoveTheDataAndCountAgainstTheSpareBlocks) {
    const std::array<std::vector<u32>, MAX_SOCKET_NUM> bad{
        std::vector<u32>{},
        {299},                           // lead-in of partition 1: its data one block up
        {298, 299, 350, 351, 352, 353},  // six against five spare blocks: short
        {298, 299, 350, 351, 352}};      // exactly the spare blocks
    JobSpec spec;
    spec.image = Image();
    spec.scheme = kK500;
    spec.options = {{"QMP Max Partitions", 3}, {"QMP Data Offset", kOffset * kBlockBytes}};
    for (u32 k = 0; k < kParts.size(); ++k) {
        const std::string n = "QMP Partition " + std::to_string(k);
        spec.options.emplace_back(n + " Start", kParts[k].start);
        spec.options.emplace_back(n + " End", kParts[k].end);
        spec.options.emplace_back(n + " Length", kParts[k].length);
    }
    spec.ops = {JobOp::Program, JobOp::Verify};
    spec.windowBlocks = 64;
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) spec.faults[s] = {Fault(bad[s])};
    const JobResult result = RunJob(spec);
    ASSERT_TRUE(result.errors.empty()) << result.errors[0].text;

    EXPECT_EQ(std::count(result.eventLog.begin(), result.eventLog.end(),
                         "Not enough blocks in partition 1 on DUT2 \n"),
              1);
    EXPECT_FALSE(result.sockets[2].Passed());

    // Worked by hand on socket 1: logical 302, partition 1's first data block, goes to
    // block 301 (lead-in logical 300 and 301 take 298 and 300), its last, 396, to 395.
    EXPECT_EQ(DataMap(bad[1])[302], 301u);
    EXPECT_EQ(DataMap(bad[1])[396], 395u);
    EXPECT_EQ(DataMap(bad[3])[396], 399u);  // the last block of the partition

    std::vector<u8> page(kPageBytes);
    for (u32 s : {0u, 1u, 3u}) {
        const SocketResult& socket = result.sockets[s];
        EXPECT_TRUE(socket.Passed()) << "socket " << s;
        ASSERT_TRUE(socket.device);
        const std::vector<u32> map = DataMap(bad[s]);
        std::vector<u32> holder(kDevBlocks, kNone);
        for (u32 L = 0; L < kDevBlocks; ++L)
            if (map[L] != kNone) holder[map[L]] = L;
        for (u32 d = 0; d < kDevBlocks; ++d) {
            socket.device->ReadPage(0, d, 0, page.data());
            if (holder[d] == kNone) {
                ASSERT_TRUE(
                    std::all_of(page.begin(), page.begin() + 2048, [](u8 x) { return x == 0xFF; }))
                    << "socket " << s << " block " << d << " holds data";
                continue;
            }
            ASSERT_TRUE(
                std::equal(page.begin(), page.end(), spec.image.begin() + holder[d] * kBlockBytes))
                << "socket " << s << " block " << d << " should hold logical " << holder[d];
        }
    }
}

}  // namespace
