// What the job runner hands the module beyond the image's own blocks, what it refuses
// before touching a device, and how it reports each socket's end.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "kit/DevicePages.h"
#include "sim/nand/NandChip.h"
#include "sim/programmer/JobRunner.h"

using namespace sim::programmer;

namespace {

constexpr u32 kPage = 2112;
constexpr u32 kPagesPerBlock = 64;
constexpr u64 kBlockBytes = u64{kPage} * kPagesPerBlock;
constexpr u32 kMode5 = 0x48;  // "Halvern Mode5 style"
constexpr u32 kSkip = 1;      // "Skip Bad Blocks"

std::vector<u8> TestImage(u32 blocks) {
    std::vector<u8> image(blocks * kBlockBytes, 0xFF);
    for (size_t i = 0; i < image.size(); ++i) {
        const size_t inPage = i % kPage;
        if (inPage == 2048 || inPage == 2049) continue;  // the bad-block mark stays erased
        image[i] = static_cast<u8>((i / kPage) * 7 + inPage * 5 + 1);
    }
    return image;
}

std::vector<u8> Page(const SocketResult& socket, u32 block, u32 page) {
    std::vector<u8> bytes(kPage);
    socket.device->ReadPage(0, block, page, bytes.data());
    return bytes;
}

using kit::ImagePage;

// The Mode5 table page of a socket, from its layout: "NAND002GMODE5", 0x00, 0xFF 0xFF,
// the count (listed bad blocks + 1) as 16 bits low byte first, two 0x00, then each bad
// block as 16 bits low byte first, 0xFF to the end of the page's spare area.
std::vector<u8> Mode5Table(const std::vector<u32>& bad) {
    std::vector<u8> page(kPage, 0xFF);
    const std::string signature = "NAND002GMODE5";
    std::copy(signature.begin(), signature.end(), page.begin());
    page[13] = 0x00;
    const u32 count = static_cast<u32>(bad.size()) + 1;
    page[16] = static_cast<u8>(count);
    page[17] = static_cast<u8>(count >> 8);
    page[18] = 0x00;
    page[19] = 0x00;
    for (size_t k = 0; k < bad.size(); ++k) {
        page[20 + 2 * k] = static_cast<u8>(bad[k]);
        page[21 + 2 * k] = static_cast<u8>(bad[k] >> 8);
    }
    return page;
}

// A short image under Mode5: the table block is the scheme's last logical block, past
// the image's end; the job programs and verifies it on every socket (each its own list)
// and the image from the second good block on. No block past them is touched.
TEST(JobWindows, Mode5WritesItsTableBlockPastAShortImage) {
    const std::vector<u8> image = TestImage(5);
    JobSpec jobSpec;
    jobSpec.image = image;
    jobSpec.scheme = kMode5;
    jobSpec.faults[1] = {"badblocks=1"};
    jobSpec.faults[3] = {"badblocks=4,6"};
    const JobResult result = RunJob(jobSpec);
    ASSERT_TRUE(result.Passed()) << (result.errors.empty() ? "" : result.errors[0].text);
    const std::vector<u32> bad[MAX_SOCKET_NUM] = {{}, {1}, {}, {4, 6}};
    for (unsigned s = 0; s < MAX_SOCKET_NUM; ++s) {
        SCOPED_TRACE("socket " + std::to_string(s));
        const SocketResult& socket = result.sockets[s];
        for (u32 page : {0u, 1u, 63u}) EXPECT_EQ(Page(socket, 0, page), Mode5Table(bad[s]));
        // Image block L goes to the (L + 1)-th good block.
        u32 device = 0;
        for (u32 block = 0; block < 5; ++block) {
            do ++device;
            while (std::count(bad[s].begin(), bad[s].end(), device));
            EXPECT_EQ(Page(socket, device, 0), ImagePage(image, block, 0)) << "block " << block;
            EXPECT_EQ(Page(socket, device, 63), ImagePage(image, block, 63)) << "block " << block;
        }
        EXPECT_FALSE(socket.device->PageProgrammed(0, device + 1, 0));
        EXPECT_EQ(socket.device->Stats().pagesProgrammed, 6u * kPagesPerBlock);
        EXPECT_EQ(socket.device->Stats().misuse.doubleWrites, 0u);
    }
}

// "Multi-Partition w NFC an BBT" selects its partitions' blocks and writes its table page
// to page 0 of every block of the last partition: with the image in partition 1 alone,
// partition 2 lies wholly past it and still gets its tables, the other pages erased.
TEST(JobWindows, PartitionTablesPastAShortImageAreWritten) {
    constexpr u32 kLinBbt = 0xA0;
    constexpr u32 kNone = 0xFFFFFFFF;
    const std::vector<u8> image = TestImage(5);
    JobSpec jobSpec;
    jobSpec.image = image;
    jobSpec.scheme = kLinBbt;
    jobSpec.socketMask = 0x3;
    jobSpec.ops = {JobOp::Program, JobOp::Verify};  // the chips start erased
    // Its mark list reads the whole spare area, as the makers that mark all of it do.
    jobSpec.faults[1] = {"badblocks=3", "markbytes=all"};
    const u32 parts[2][3] = {{0, 9, 5}, {10, 29, 10}};  // start, end, length
    for (u32 k = 1; k <= 16; ++k) {
        const std::string n = std::to_string(k);
        const bool used = k <= 2;
        jobSpec.options.push_back(
            {"QMP Partition " + n + " Start", used ? parts[k - 1][0] : kNone});
        jobSpec.options.push_back({"QMP Partition " + n + " End", used ? parts[k - 1][1] : kNone});
        jobSpec.options.push_back(
            {"QMP Partition " + n + " Length", used ? parts[k - 1][2] : kNone});
    }
    const JobResult result = RunJob(jobSpec);
    ASSERT_TRUE(result.Passed()) << (result.errors.empty() ? "" : result.errors[0].text);
    for (unsigned s : {0u, 1u}) {
        SCOPED_TRACE("socket " + std::to_string(s));
        const SocketResult& socket = result.sockets[s];
        // Table byte 0 holds blocks 0-3, two bits each, 00 for a bad block: block 3 is bits 6-7.
        const u8 byte0 = s == 1 ? 0x3F : 0xFF;
        for (u32 block = 10; block < 20; ++block) {
            const std::vector<u8> page = Page(socket, block, 0);
            EXPECT_EQ(page[0], byte0) << "block " << block;
            EXPECT_TRUE(
                std::all_of(page.begin() + 1, page.begin() + 512, [](u8 b) { return b == 0xFF; }))
                << "block " << block;
            EXPECT_EQ(std::string(page.begin() + 512, page.begin() + 516), "Bbt0");
            EXPECT_EQ(page[516], 0x01);
            EXPECT_EQ(page[517], 0xFF);
            EXPECT_EQ(page[518], 0xFF);
            EXPECT_EQ(Page(socket, block, 1), std::vector<u8>(kPage, 0xFF));
        }
        EXPECT_FALSE(socket.device->PageProgrammed(0, 20, 0)) << "past the partition";
        EXPECT_EQ(socket.device->Stats().misuse.doubleWrites, 0u);
    }
}

// Past the image only what the scheme selected is fed: a plain skip selects nothing, so
// its devices hold the image's blocks and nothing else, whatever the window size.
TEST(JobWindows, BlocksPastTheImageNobodySelectedStayErased) {
    const std::vector<u8> image = TestImage(3);
    for (u32 windowBlocks : {1u, 2u, 8u}) {
        JobSpec jobSpec;
        jobSpec.image = image;
        jobSpec.scheme = kSkip;
        jobSpec.socketMask = 0x1;
        jobSpec.windowBlocks = windowBlocks;
        const JobResult result = RunJob(jobSpec);
        ASSERT_TRUE(result.Passed());
        EXPECT_EQ(result.sockets[0].device->Stats().pagesProgrammed, 3u * kPagesPerBlock)
            << windowBlocks << "-block windows";
    }
}

// An image with data beyond the blocks the scheme programs is refused after power-up,
// before any erase; erased pages there are no data and the job runs.
TEST(JobWindows, AnImageTheSchemeCannotHoldIsRefusedBeforeAnyErase) {
    struct Case {
        const char* what;
        u32 dataBlock;  // a block with one programmed byte, or 0 for none past the room
        bool refused;
    };
    // The plain skip keeps the device record's 20 blocks (BlkBadMax) of the 1024 in
    // reserve: it programs 1004 at most.
    const Case cases[] = {
        {"data in the last block of the device", 1023, true},
        {"data in the first block past the room", 1004, true},
        {"data in the last block of the room", 1003, false},
        {"only erased pages past the room", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        JobSpec jobSpec;
        jobSpec.image.assign(1024 * kBlockBytes, 0xFF);
        jobSpec.image[5] = 0x12;
        if (c.dataBlock) jobSpec.image[c.dataBlock * kBlockBytes + 100] = 0x00;
        jobSpec.scheme = kSkip;
        jobSpec.socketMask = 0x3;
        jobSpec.ops = {JobOp::Erase, JobOp::Program};
        const JobResult result = RunJob(jobSpec);
        EXPECT_EQ(result.Passed(), !c.refused);
        for (unsigned s : {0u, 1u}) {
            const SocketResult& socket = result.sockets[s];
            EXPECT_EQ(socket.device->Stats().blocksErased == 0, c.refused) << "socket " << s;
            if (c.refused) {
                EXPECT_EQ(socket.Outcome(), SocketOutcome::Aborted);
            }
        }
        if (!c.refused) continue;
        ASSERT_EQ(result.errors.size(), 1u);
        EXPECT_EQ(result.errors[0].file, kJobErrorFile);
        EXPECT_NE(result.errors[0].text.find("data in block " + std::to_string(c.dataBlock)),
                  std::string::npos)
            << result.errors[0].text;
    }
}

// With the host's stop policy the socket that failed is the only one failed: the others
// were cut short (aborted), and a socket left out of the job neither passed nor failed.
TEST(JobWindows, StopOnFailureAbortsTheOthersAndLeavesIdleSocketsOut) {
    JobSpec jobSpec;
    jobSpec.image = TestImage(3);
    jobSpec.scheme = kSkip;
    jobSpec.socketMask = 0x7;
    jobSpec.onFail = FailPolicy::Stop;
    jobSpec.faults[1] = {"weakpages=70"};  // block 1, page 6
    const JobResult result = RunJob(jobSpec);
    EXPECT_FALSE(result.Passed());
    EXPECT_EQ(result.sockets[1].Outcome(), SocketOutcome::Failed);
    EXPECT_EQ(result.sockets[0].Outcome(), SocketOutcome::Aborted);
    EXPECT_EQ(result.sockets[2].Outcome(), SocketOutcome::Aborted);
    EXPECT_EQ(result.sockets[3].Outcome(), SocketOutcome::NotInJob);
    EXPECT_FALSE(result.sockets[3].Passed());
}

// A power-up failure names its own cause: the module's line about that socket, or a
// device that never became ready.
TEST(JobWindows, EachPowerUpFailureCarriesItsOwnCause) {
    JobSpec jobSpec;
    jobSpec.image = TestImage(2);
    jobSpec.scheme = kSkip;
    jobSpec.faults[3] = {"stuckbusy"};    // Skt1
    jobSpec.faults[2] = {"badblocks=0"};  // Skt2
    std::string many = "badblocks=1";
    for (u32 b = 2; b <= 30; ++b) many += "," + std::to_string(b);
    jobSpec.faults[1] = {many};  // Skt3
    const JobResult result = RunJob(jobSpec);
    const struct {
        unsigned socket;
        const char* cause;
    } expected[] = {
        {3, "the device stayed busy"},
        {2, "Block 0 is bad on Skt2"},
        {1, "To many bad blocks on Skt3, need:"},
    };
    for (const auto& e : expected) {
        SCOPED_TRACE(e.cause);
        const SocketResult& socket = result.sockets[e.socket];
        EXPECT_EQ(socket.Outcome(), SocketOutcome::Failed);
        std::string causes;
        for (const StepResult& step : socket.steps)
            for (const SocketFailure& f : step.failures) causes += f.cause + "|";
        EXPECT_NE(causes.find(e.cause), std::string::npos) << causes;
    }
    EXPECT_EQ(result.sockets[0].Outcome(), SocketOutcome::Passed);
}

}  // namespace
