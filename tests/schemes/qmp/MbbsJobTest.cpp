// "Multi bad block scheme multi partition style" as a whole job: blocks of groups 1
// and 2 keep their places on every socket, a socket simply gets no data where such a
// block (or its pair partner) is bad, and the others are programmed in full.
#include <gtest/gtest.h>

#include <algorithm>

#include "kit/MbbsFixture.h"
#include "kit/QmpJobFixture.h"
#include "sim/programmer/JobRunner.h"

namespace {

using namespace sim::programmer;

TEST(MbbsJob, BlocksWithoutAPlaceAreLeftUnwrittenOnTheirSocketOnly) {
    const mbbstest::Layout layout{{{0, 4, 4}, {4, 6, 6}, {10, 100, 110}}, {}, {}};
    const std::array<std::vector<u32>, MAX_SOCKET_NUM> bad{
        std::vector<u32>{}, {2}, {7}, {11}};
    JobSpec jobSpec;
    // Every block of the three partitions' data carries two pages of data.
    jobSpec.image = qmptest::StampedImage([](u32 b) { return b < 110 ? 2u : 0u; });
    jobSpec.scheme = mbbstest::kMbbsScheme;
    jobSpec.options = mbbstest::Options(layout);
    jobSpec.windowBlocks = 64;
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) jobSpec.faults[s] = {qmptest::BadBlocksFault(bad[s])};
    const JobResult result = RunJob(jobSpec);
    ASSERT_TRUE(result.errors.empty()) << result.errors[0].text;

    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        const SocketResult& socket = result.sockets[s];
        EXPECT_TRUE(socket.Passed()) << "socket " << s;
        ASSERT_TRUE(socket.device);
        std::vector<u32> failed;
        const std::vector<u32> map = mbbstest::ReferenceMap(1024, layout, bad[s], &failed);
        EXPECT_TRUE(failed.empty());
        u64 blocks = 0;
        for (u32 logical = 0; logical < 110; ++logical) {
            if (map[logical] == mbbstest::kNone) continue;
            ++blocks;
            for (u32 p = 0; p < 2; ++p)
                ASSERT_EQ(qmptest::DevicePage(*socket.device, map[logical], p),
                          qmptest::ImagePage(jobSpec.image, logical, p))
                    << "socket " << s << " logical " << logical << " page " << p;
        }
        EXPECT_EQ(qmptest::Statistic(socket, "pages_programmed"), blocks * qmptest::kPages)
            << "socket " << s;
        EXPECT_EQ(qmptest::Statistic(socket, "double_writes"), 0u);
        EXPECT_EQ(qmptest::Statistic(socket, "protocol_misuse"), 0u);
    }
    // Hand-worked: socket 1 loses logical 2 only, socket 2 the pair 6/7, socket 3
    // moves logical 11 to device 12 and still holds all 100 blocks of partition 2.
    EXPECT_EQ(qmptest::Statistic(result.sockets[0], "pages_programmed"), 110u * qmptest::kPages);
    EXPECT_EQ(qmptest::Statistic(result.sockets[1], "pages_programmed"), 109u * qmptest::kPages);
    EXPECT_EQ(qmptest::Statistic(result.sockets[2], "pages_programmed"), 108u * qmptest::kPages);
    EXPECT_EQ(qmptest::Statistic(result.sockets[3], "pages_programmed"), 110u * qmptest::kPages);
    EXPECT_TRUE(qmptest::Erased(qmptest::DevicePage(*result.sockets[2].device, 6, 0)));
    EXPECT_EQ(qmptest::DevicePage(*result.sockets[3].device, 12, 0),
              qmptest::ImagePage(jobSpec.image, 11, 0));
}

}  // namespace
