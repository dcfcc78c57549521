// SMP partition schemes in whole jobs: image in, factory bad blocks per socket, the
// devices' pages out.
#include <gtest/gtest.h>

#include "sim/nand/NandChip.h"
#include "sim/programmer/JobRunner.h"
#include "kit/SmpFixture.h"

using namespace sim::programmer;

namespace {

constexpr u32 kPage = 2112;
constexpr u32 kPagesPerBlock = 64;
constexpr u32 kImageBlocks = 12;

std::vector<u8> TestImage() {
    std::vector<u8> image(u64{kImageBlocks} * kPagesPerBlock * kPage, 0xFF);
    for (size_t i = 0; i < image.size(); ++i) {
        const size_t inPage = i % kPage;
        if (inPage == 2048 || inPage == 2049) continue;  // the bad-block mark stays erased
        image[i] = static_cast<u8>((i / kPage) * 29 + inPage * 3 + (inPage >> 9) +
                                   (i / (kPage * kPagesPerBlock)) * 71);
    }
    return image;
}

// Which image block each of the first device blocks holds (-1 erased, -2 anything else).
std::vector<int> Holdings(const SocketResult& s, const std::vector<u8>& image) {
    std::vector<int> out;
    std::vector<u8> page(kPage);
    for (u32 block = 0; block < kImageBlocks; ++block) {
        int held = -2;
        for (int candidate = -1; candidate < static_cast<int>(kImageBlocks) && held == -2;
             ++candidate) {
            bool all = true;
            for (u32 p = 0; p < kPagesPerBlock && all; ++p) {
                s.device->ReadPage(0, block, p, page.data());
                for (u32 i = 0; i < kPage && all; ++i) {
                    const u8 want =
                        candidate < 0
                            ? 0xFF
                            : image[(u64{static_cast<u32>(candidate)} * kPagesPerBlock + p) *
                                        kPage +
                                    i];
                    all = page[i] == want;
                }
            }
            if (all) held = candidate;
        }
        out.push_back(held);
    }
    return out;
}

struct JobCase {
    u32 scheme;
    std::vector<std::vector<int>> holdings;  // sockets 0 to 2
};

// Partitions: blocks 0 to 3 (data 1 block), 4 to 11 (data 4 blocks). Socket 1 has block 1
// bad, socket 2 block 5. Blocks 0 and 4 of the image differ from every other.
TEST(SmpJob, DevicesHoldEachPartitionsDataInsideIt) {
    const JobCase cases[] = {
        // 0x42: data blocks only; the rest erased.
        {0x42,
         {{{0, -1, -1, -1, 4, 5, 6, 7, -1, -1, -1, -1}},
          {{0, -2, -1, -1, 4, 5, 6, 7, -1, -1, -1, -1}},
          {{0, -1, -1, -1, 4, -2, 5, 6, 7, -1, -1, -1}}}},
        // 0x78: the boot area's good blocks but its last hold image block 0.
        {0x78,
         {{{0, 0, 0, -1, 4, 5, 6, 7, -1, -1, -1, -1}},
          {{0, -2, 0, 0, 4, 5, 6, 7, -1, -1, -1, -1}},
          {{0, 0, 0, -1, 4, -2, 5, 6, 7, -1, -1, -1}}}},
        // 0x95: partition 1's spare blocks stay selected and get the image's blocks.
        {0x95,
         {{{0, 1, 2, 3, 4, 5, 6, 7, -1, -1, -1, -1}},
          {{0, -2, 1, 2, 4, 5, 6, 7, -1, -1, -1, -1}},
          {{0, 1, 2, 3, 4, -2, 5, 6, 7, -1, -1, -1}}}},
    };
    const std::vector<u8> image = TestImage();
    for (const JobCase& c : cases) {
        SCOPED_TRACE("scheme " + std::to_string(c.scheme));
        JobSpec jobSpec;
        jobSpec.image = image;
        jobSpec.scheme = c.scheme;
        jobSpec.socketMask = 0x7;
        jobSpec.options = smptest::SmpOptions({{0, 3, 1}, {4, 11, 4}});
        jobSpec.faults[1] = {"badblocks=1"};
        jobSpec.faults[2] = {"badblocks=5"};
        const JobResult result = RunJob(jobSpec);
        for (const ErrorRecord& e : result.errors)
            ADD_FAILURE() << e.code << " " << e.file << " " << e.text;
        for (unsigned s = 0; s < 3; ++s)
            for (const StepResult& st : result.sockets[s].steps)
                EXPECT_EQ(st.result, 0u) << "socket " << s << " step " << int(st.step);
        for (unsigned s = 0; s < 3; ++s) {
            ASSERT_TRUE(result.sockets[s].device);
            EXPECT_EQ(Holdings(result.sockets[s], image), c.holdings[s]) << "socket " << s;
            for (const auto& [name, value] : result.sockets[s].chip)
                if (name == "double writes") {
                    EXPECT_EQ(value, 0u);
                }
        }
    }
}

}  // namespace
