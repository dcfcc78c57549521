// "TI X-Loader and FFX3.0" on the simulated programmer: two boot images with padding
// blocks that absorb their bad blocks, then a FlashFX area whose map page describes
// the area alone. Small partitions (image 1 blocks 0-2 with 2 padding blocks, image 2
// blocks 5-7 with 2, the file system from block 10) keep the image short.
#include <gtest/gtest.h>

#include <map>

#include "schemes/flashfx/FlashFxReference.h"
#include "sim/programmer/JobRunner.h"

namespace {

using namespace ffxref;
using namespace sim::programmer;

constexpr u32 kImageBlocks = 14;
constexpr u32 kFsStart = 10;
constexpr u32 kArea = kDevBlocks - kFsStart;    // F = 1014
constexpr u32 kAreaReserved = kArea * 3 / 128;  // RF = 23
constexpr u32 kCopy = 0x7FFFFFFF, kBadReserved = 0x7FFFFFFE;

struct TiSocket {
    std::vector<u32> bad;
    std::map<u32, u32> device;  // logical -> device block, where not the same
    u32 mapBlock;
    std::vector<u32> entries;
};

const TiSocket kSockets[MAX_SOCKET_NUM] = {
    // A bad block in image 1 moves its later blocks up into the padding; a bad block of
    // the FlashFX area is replaced from the top and entered as its area block 2.
    {{1, 12}, {{1, 2}, {2, 3}, {12, 1021}}, 1022, {kCopy, kCopy, OddParity(12 - kFsStart, 31)}},
    {{1, 2, 3}, {}, 0, {}},  // three bad blocks for two padding blocks: refused
    // Image 2 likewise; the top block bad moves the map pair down.
    {{6, 1023}, {{6, 7}, {7, 8}}, 1021, {kBadReserved, kCopy, kCopy}},
    {{}, {}, 1022, {kCopy, kCopy}},
};
constexpr u32 kRefused = 1;

TEST(TiXLoaderJob, ImagesInTheirPaddingAndTheAreaMap) {
    JobSpec spec;
    spec.image = JobImage(kImageBlocks);
    spec.scheme = 0x8D;
    spec.options = {{"TI Parition: 1st Image Start Block", 0},
                    {"TI Partition: 1st Image Code Size (blocks)", 3},
                    {"TI Partition: 2nd Image Start Block", 5},
                    {"TI Partition: 2nd Image Code Size (blocks)", 3},
                    {"TI Partition: FS Image Start Block", kFsStart}};
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s)
        if (!kSockets[s].bad.empty()) spec.faults[s] = {BadBlocksFault(kSockets[s].bad)};
    const JobResult r = RunJob(spec);
    ASSERT_TRUE(r.errors.empty()) << r.errors[0].text;
    EXPECT_TRUE(LogHas(r.eventLog,
                       "There are too many bad blocks in Image 1 on the device need:3 "
                       "blocks of padding on DUT3 \n"));
    EXPECT_TRUE(LogHas(r.eventLog, "2nd ptn, start at blk #5, total #3 blks\n"));

    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        SCOPED_TRACE("socket " + std::to_string(s));
        const SocketResult& sock = r.sockets[s];
        if (!ExpectSocketEnd(sock, s == kRefused)) continue;
        const TiSocket& t = kSockets[s];
        for (u32 b : {0u, 1u, 2u, 5u, 6u, 7u, 10u, 11u, 12u, 13u}) {
            const auto it = t.device.find(b);
            const u32 device = it == t.device.end() ? b : it->second;
            for (u32 p : {0u, kPages - 1})
                ASSERT_EQ(DevicePage(sock, device, p), ImagePage(spec.image, b, p))
                    << "logical " << b << " page " << p;
        }
        // The padding the images left free is not programmed.
        for (u32 b : {4u, 9u}) EXPECT_EQ(DevicePage(sock, b, 0), Bytes(kPage, 0xFF));
        for (u32 copy = 0; copy < 2; ++copy)
            EXPECT_EQ(DevicePage(sock, t.mapBlock + copy, 0),
                      MapPage({kArea - kAreaReserved, kAreaReserved, copy, t.entries}))
                << "copy " << copy;
        EXPECT_EQ(Stat(sock, "double_writes"), 0u);
    }
}

// Partitions out of order, and an image longer than the blocks in front of the next
// part (its padding would be negative): refused before anything is written.
TEST(TiXLoaderJob, PartitionsOutOfOrderAreRefused) {
    const std::vector<std::vector<std::pair<std::string, u32>>> cases = {
        {{"TI Partition: 2nd Image Start Block", 200}},
        {{"TI Partition: 1st Image Code Size (blocks)", 54}},
    };
    for (const auto& options : cases) {
        JobSpec spec;
        spec.image = JobImage(2);
        spec.scheme = 0x8D;
        spec.options = options;
        const JobResult r = RunJob(spec);
        ASSERT_FALSE(r.errors.empty());
        EXPECT_EQ(r.errors[0].code, 553u);
        EXPECT_EQ(r.errors[0].line, 277u);
        EXPECT_EQ(r.errors[0].text, "Image 1 followed by 2 then File System");
    }
}

}  // namespace
