// The data roads end to end through the simulated programmer, on the standard
// (processor-driven) and the accelerated (sequencer) engine: image in, device
// bytes, per-socket results and the event log out.
#include <algorithm>
#include <cstring>

#include "kit/KitSchemes.h"
#include "roads/RoadsFixture.h"

using namespace roads;
using sim::programmer::kEngineAccelerated;
using sim::programmer::kEngineStandard;
using sim::programmer::RunJob;

namespace {

class DataRoads : public ::testing::TestWithParam<EngineVersion> {};

std::string EngineName(const ::testing::TestParamInfo<EngineVersion>& info) {
    return info.param.version == kEngineStandard.version ? "Standard" : "Accelerated";
}

// A kit scheme with the identity translation over the first `blocks` blocks, so
// that the whole-range operations (blank check) stay small.
kit::KitAnswers SmallRange(u32 blocks) {
    kit::KitAnswers answers;
    answers.numBlocksProg = [blocks](BadBlockMgr&) { return blocks; };
    answers.numBlocksRead = [blocks](BadBlockMgr&) { return blocks; };
    return answers;
}

TEST_P(DataRoads, ImageGoesOntoEverySocketAndReadsBack) {
    const std::vector<u8> image = MakeImage(6, 6001);
    const JobResult result = RunJob(JobOf(GetParam(), image));
    ASSERT_TRUE(result.Passed()) << EventLogText(result);
    for (const SocketResult& s : result.sockets) {
        SCOPED_TRACE(s.index);
        EXPECT_EQ(DeviceDiffers(s, image), "");
        EXPECT_TRUE(PageErased(s, 6, 0));
        EXPECT_TRUE(s.readback == image) << "read back differs";
        EXPECT_EQ(s.device->Stats().misuse.Total(), 0u) << s.device->Stats().misuse.Describe();
        EXPECT_EQ(s.device->Stats().misuse.doubleWrites, 0u);
    }
}

TEST(DataRoadsPaths, ProcessorAndSequencerLeaveIdenticalDevices) {
    const std::vector<u8> image = MakeImage(3, 6002);
    const JobResult std = RunJob(JobOf(kEngineStandard, image, {JobOp::Program}));
    const JobResult acc = RunJob(JobOf(kEngineAccelerated, image, {JobOp::Program}));
    ASSERT_TRUE(std.Passed()) << EventLogText(std);
    ASSERT_TRUE(acc.Passed()) << EventLogText(acc);
    for (unsigned i = 0; i < MAX_SOCKET_NUM; ++i) {
        for (u32 n = 0; n < 4 * kPages; ++n) {
            ASSERT_EQ(DevicePage(std.sockets[i], n / kPages, n % kPages),
                      DevicePage(acc.sockets[i], n / kPages, n % kPages))
                << "socket " << i << " block " << n / kPages << " page " << n % kPages;
        }
    }
}

// A fault on one socket: that socket reports exactly one failure, with the
// operation and the address the host is told; the others finish with the image
// on the device.
struct FailCase {
    const char* name;
    unsigned socket;
    std::string fault;
    std::vector<JobOp> ops;
    JobStep step;
    u32 op;
    u32 address;
};

class DataRoadsFailure : public ::testing::TestWithParam<std::tuple<EngineVersion, FailCase>> {};

TEST_P(DataRoadsFailure, OnlyTheFaultySocketFailsAtTheFailingAddress) {
    const auto& [engine, c] = GetParam();
    const std::vector<u8> image = MakeImage(12, 6003);
    kit::KitAnswersForNext(SmallRange(12));
    JobSpec jobSpec = JobOf(engine, image, c.ops);
    jobSpec.scheme = kit::kKitSchemeId;
    jobSpec.faults[c.socket].push_back(c.fault);
    const JobResult result = RunJob(jobSpec);
    EXPECT_TRUE(result.errors.empty()) << result.errors.front().text;
    for (const SocketResult& s : result.sockets) {
        SCOPED_TRACE(s.index);
        const std::vector<SocketFailure> failures = FailuresOf(s, c.step);
        if (s.index != c.socket) {
            EXPECT_TRUE(s.Passed()) << EventLogText(result);
            if (std::find(c.ops.begin(), c.ops.end(), JobOp::Program) != c.ops.end()) {
                EXPECT_EQ(DeviceDiffers(s, image), "");
            }
            continue;
        }
        ASSERT_EQ(failures.size(), 1u) << EventLogText(result);
        EXPECT_EQ(failures[0].devOp, c.op);
        EXPECT_EQ(failures[0].address, c.address);
        EXPECT_FALSE(s.Passed());
    }
}

const FailCase kFailCases[] = {
    {"ProgramFailBlock3Page5",
     1,
     "weakpages=" + std::to_string(PageOf(3, 5)),
     {JobOp::Erase, JobOp::Program, JobOp::Verify},
     JobStep::Program,
     3,
     0x3005},
    {"EraseFailBlock10",
     2,
     "weakblocks=10",
     {JobOp::Erase, JobOp::Program, JobOp::Verify},
     JobStep::Erase,
     2,
     0xA000},
    {"BlankFailBlock5Page7",
     3,
     "gravepages=" + std::to_string(PageOf(5, 7)),
     {JobOp::Erase, JobOp::BlankCheck},
     JobStep::BlankCheck,
     1,
     AddressOf(5, 7)},
    {"VerifyFailBlock4Page9",
     0,
     "gravepages=" + std::to_string(PageOf(4, 9)),
     {JobOp::Erase, JobOp::Program, JobOp::Verify},
     JobStep::Verify,
     5,
     AddressOf(4, 9)},
    {"ProgramFailLastPageOfBlock",
     2,
     "weakpages=" + std::to_string(PageOf(7, 63)),
     {JobOp::Program},
     JobStep::Program,
     3,
     AddressOf(7, 63)},
};

INSTANTIATE_TEST_SUITE_P(Cases, DataRoadsFailure,
                         ::testing::Combine(::testing::Values(kEngineStandard, kEngineAccelerated),
                                            ::testing::ValuesIn(kFailCases)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).version ==
                                                        kEngineStandard.version
                                                    ? "Standard"
                                                    : "Accelerated") +
                                    "_" + std::get<1>(info.param).name;
                         });

// "Error bits allowed in one page" = 4: a page read with 3 flipped bits passes,
// one with 5 fails, each on its own socket.
TEST_P(DataRoads, PageAllowanceTakesThreeBitErrorsAndRefusesFive) {
    const std::vector<u8> image = MakeImage(4, 6004);
    JobSpec jobSpec = JobOf(GetParam(), image, {JobOp::Program, JobOp::Verify});
    jobSpec.options.push_back({"Error bits allowed in one page", 4});
    jobSpec.faults[1].push_back("flipbits=" + std::to_string(PageOf(2, 3)) + ":3");
    jobSpec.faults[2].push_back("flipbits=" + std::to_string(PageOf(2, 3)) + ":5");
    const JobResult result = RunJob(jobSpec);
    EXPECT_TRUE(result.sockets[0].Passed());
    EXPECT_TRUE(result.sockets[1].Passed()) << EventLogText(result);
    EXPECT_TRUE(result.sockets[3].Passed());
    const std::vector<SocketFailure> failures = FailuresOf(result.sockets[2], JobStep::Verify);
    ASSERT_EQ(failures.size(), 1u) << EventLogText(result);
    EXPECT_EQ(failures[0].devOp, 5u);
    EXPECT_EQ(failures[0].address, AddressOf(2, 3));
}

// The event-log line of a socket that ran out of its page allowance, for pages with
// one buffer (compared by the processor; the sequencer's compare names no bits there)
// and with a buffer per socket (whose line has its own spacing).
TEST_P(DataRoads, PageAllowanceFailureNamesTheBitsInTheLog) {
    struct Case {
        const char* name;
        bool perSocket;
        const char* tail;
    };
    for (const Case& c : {Case{"one buffer", false, ", block=#2, page=#3"},
                          Case{"per-socket buffers", true, ", block=#2, page =#3"}}) {
        SCOPED_TRACE(c.name);
        if (!c.perSocket && GetParam().version != kEngineStandard.version) {
            continue;
        }
        kit::KitAnswers answers = SmallRange(4);
        if (c.perSocket) {
            answers.pageData = [](BadBlockMgr& scheme, u32 block, u32 page,
                                  BadBlockMgr::DATA_MODE_E& mode, u8** data,
                                  ImagePageInfo& window) {
                const int r = scheme.BadBlockMgr::PageDataGet(block, page, mode, data, window);
                mode = BadBlockMgr::DATA_MODE_PER_SOCKET;
                for (u32 i = 1; i < MAX_SOCKET_NUM; ++i) {
                    data[i] = data[0];
                }
                return r;
            };
        }
        kit::KitAnswersForNext(answers);
        JobSpec jobSpec = JobOf(GetParam(), MakeImage(4, 6012), {JobOp::Program, JobOp::Verify});
        jobSpec.scheme = kit::kKitSchemeId;
        jobSpec.options.push_back({"Error bits allowed in one page", 4});
        jobSpec.faults[2].push_back("flipbits=" + std::to_string(PageOf(2, 3)) + ":5");
        const JobResult result = RunJob(jobSpec);
        const std::vector<SocketFailure> failures = FailuresOf(result.sockets[2], JobStep::Verify);
        ASSERT_EQ(failures.size(), 1u) << EventLogText(result);
        EXPECT_EQ(failures[0].address, AddressOf(2, 3));
        bool found = false;
        for (const std::string& line : result.eventLog) {
            found = found || (line.rfind("Dut#2 found ErrorBits#5 till byte#", 0) == 0 &&
                              line.find(" (in one page)") != std::string::npos &&
                              line.size() >= std::strlen(c.tail) &&
                              line.compare(line.size() - std::strlen(c.tail), std::string::npos,
                                           c.tail) == 0);
        }
        EXPECT_TRUE(found) << EventLogText(result);
    }
}

// Without an allowance every mismatching bit fails its socket.
TEST_P(DataRoads, NoAllowanceFailsOneFlippedBit) {
    const std::vector<u8> image = MakeImage(2, 6005);
    JobSpec jobSpec = JobOf(GetParam(), image, {JobOp::Program, JobOp::Verify});
    jobSpec.faults[3].push_back("flipbits=" + std::to_string(PageOf(1, 0)) + ":1");
    const JobResult result = RunJob(jobSpec);
    const std::vector<SocketFailure> failures = FailuresOf(result.sockets[3], JobStep::Verify);
    ASSERT_EQ(failures.size(), 1u) << EventLogText(result);
    EXPECT_EQ(failures[0].address, AddressOf(1, 0));
    EXPECT_TRUE(result.sockets[0].Passed());
}

// Blocks not on the device: the scheme answers "no block" (0xFFFFFFFF) for
// logical block 2 on socket 1 and a block past the end (1024) on socket 3.
// Socket 1 sits that block out (its device block 2 is never addressed, and
// reads back as erased); socket 3 is failed for it without its address ever
// reaching the bus; the others are untouched.
TEST_P(DataRoads, BlocksOffTheDeviceAreNeverAddressed) {
    const std::vector<u8> image = MakeImage(4, 6006);
    kit::KitAnswers answers = SmallRange(4);
    answers.translate = [](BadBlockMgr&, u32 logical, u32* device) {
        for (u32 i = 0; i < MAX_SOCKET_NUM; ++i) {
            device[i] = logical;
        }
        if (logical == 2) {
            device[1] = 0xFFFFFFFF;
            device[3] = kDevBlocks;
        }
    };
    kit::KitAnswersForNext(answers);
    JobSpec jobSpec = JobOf(GetParam(), image, {JobOp::Program, JobOp::Verify, JobOp::Read});
    jobSpec.scheme = kit::kKitSchemeId;
    const JobResult result = RunJob(jobSpec);

    const SocketResult& sitOut = result.sockets[1];
    EXPECT_TRUE(sitOut.Passed()) << EventLogText(result);
    // Block 2 saw only what a block outside the image sees: the bad-block scans.
    const auto& accesses = sitOut.device->Stats().accessesPerBlock;
    EXPECT_EQ(accesses.at(2), accesses.at(100));
    EXPECT_GT(result.sockets[0].device->Stats().accessesPerBlock.at(2), accesses.at(100));
    for (u32 p = 0; p < kPages; ++p) {
        EXPECT_TRUE(PageErased(sitOut, 2, p));
    }
    ASSERT_EQ(sitOut.readback.size(), image.size());
    EXPECT_TRUE(std::all_of(sitOut.readback.begin() + 2 * kBlockBytes,
                            sitOut.readback.begin() + 3 * kBlockBytes,
                            [](u8 b) { return b == 0xFF; }));

    const SocketResult& pastEnd = result.sockets[3];
    EXPECT_FALSE(pastEnd.Passed());
    const std::vector<SocketFailure> failures = FailuresOf(pastEnd, JobStep::Program);
    ASSERT_FALSE(failures.empty());
    EXPECT_EQ(failures[0].address, AddressOf(2, 0));
    EXPECT_EQ(pastEnd.device->Stats().misuse.addressOutOfRange, 0u);

    for (unsigned i : {0u, 2u}) {
        EXPECT_TRUE(result.sockets[i].Passed());
        EXPECT_EQ(DeviceDiffers(result.sockets[i], image), "");
    }
}

// An image that carries a bad-block mark (spare byte 0 of page 1) stops the
// program with its 553 report before that page is written.
TEST_P(DataRoads, ImageWithBadBlockMarkStopsTheProgram) {
    std::vector<u8> image = MakeImage(4, 6007);
    image[static_cast<std::size_t>(PageOf(2, 1)) * kPageBytes + kMainBytes] = 0x00;
    const JobResult result = RunJob(JobOf(GetParam(), image, {JobOp::Program}));
    ASSERT_EQ(result.errors.size(), 1u);
    EXPECT_EQ(result.errors[0].code, 553u);
    EXPECT_NE(result.errors[0].text.find("Datafile has invalid bad block mark: blk=2, page=1"),
              std::string::npos)
        << result.errors[0].text;
    for (const SocketResult& s : result.sockets) {
        EXPECT_TRUE(PageErased(s, 2, 1));
    }
}

// The scheme consultation of the blank check: a scheme that gives no data for
// block 1 on any socket has that block skipped, so a non-blank page there is
// not seen.
TEST_P(DataRoads, BlankCheckSkipsBlocksTheSchemeLeavesOut) {
    kit::KitAnswers answers = SmallRange(3);
    answers.disturbBlankCheck = 1;
    answers.pageData = [](BadBlockMgr& scheme, u32 block, u32 page, BadBlockMgr::DATA_MODE_E& mode,
                          u8** data, ImagePageInfo& window) {
        const int r = scheme.BadBlockMgr::PageDataGet(block, page, mode, data, window);
        if (block == 1) {
            for (u32 i = 0; i < MAX_SOCKET_NUM; ++i) {
                data[i] = nullptr;
            }
        }
        return r;
    };
    kit::KitAnswersForNext(answers);
    JobSpec jobSpec = JobOf(GetParam(), MakeImage(3, 6008), {JobOp::BlankCheck});
    jobSpec.scheme = kit::kKitSchemeId;
    jobSpec.faults[0].push_back("gravepages=" + std::to_string(PageOf(1, 4)));
    jobSpec.faults[2].push_back("gravepages=" + std::to_string(PageOf(2, 4)));
    const JobResult result = RunJob(jobSpec);
    EXPECT_TRUE(result.sockets[0].Passed()) << EventLogText(result);
    const std::vector<SocketFailure> failures = FailuresOf(result.sockets[2], JobStep::BlankCheck);
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].address, AddressOf(2, 4));
}

// A scheme that names a read destination running past the host's window: the
// read stops with error 40 before a byte lands outside the window.
TEST_P(DataRoads, ReadStaysInsideTheHostWindow) {
    kit::KitAnswers answers = SmallRange(2);
    answers.pageData = [](BadBlockMgr& scheme, u32 block, u32 page, BadBlockMgr::DATA_MODE_E& mode,
                          u8** data, ImagePageInfo& window) {
        const int r = scheme.BadBlockMgr::PageDataGet(block, page, mode, data, window);
        if (block == 1 && page == 3) {
            for (u32 i = 0; i < MAX_SOCKET_NUM; ++i) {
                data[i] = window.pDataLast - 100;
            }
        }
        return r;
    };
    kit::KitAnswersForNext(answers);
    JobSpec jobSpec = JobOf(GetParam(), MakeImage(2, 6009), {JobOp::Read});
    jobSpec.scheme = kit::kKitSchemeId;
    const JobResult result = RunJob(jobSpec);
    ASSERT_EQ(result.errors.size(), 1u) << EventLogText(result);
    EXPECT_EQ(result.errors[0].code, 40u);
}

// Free pages: with "Skip Last Free Space" the trailing all-0xFF pages of a
// block stay unprogrammed; with "Skip Free Pages" every all-0xFF page does.
// Verify passes either way.
TEST_P(DataRoads, FreePagesAreLeftUnprogrammed) {
    std::vector<u8> image = MakeImage(2, 6010);
    const auto blank = [&](u32 block, u32 page) {
        std::fill_n(image.begin() + static_cast<long>(PageOf(block, page)) * kPageBytes, kPageBytes,
                    0xFF);
    };
    for (u32 p = 40; p < kPages; ++p) {
        blank(1, p);
    }
    blank(1, 10);
    struct Case {
        const char* option;
        bool page10Programmed;
    };
    for (const Case c : {Case{"Skip Last Free Space", true}, Case{"Skip Free Pages", false}}) {
        SCOPED_TRACE(c.option);
        JobSpec jobSpec = JobOf(GetParam(), image, {JobOp::Program, JobOp::Verify});
        jobSpec.options.push_back({c.option, 1});
        const JobResult result = RunJob(jobSpec);
        ASSERT_TRUE(result.Passed()) << EventLogText(result);
        const sim::nand::NandChip& chip = *result.sockets[2].device;
        EXPECT_TRUE(chip.PageProgrammed(0, 1, 39));
        EXPECT_EQ(chip.PageProgrammed(0, 1, 10), c.page10Programmed);
        for (u32 p = 40; p < kPages; ++p) {
            EXPECT_FALSE(chip.PageProgrammed(0, 1, p)) << "page " << p;
        }
        EXPECT_EQ(DeviceDiffers(result.sockets[2], image), "");
    }
}

// A block the scheme wants programmed first (logical 1 here) is programmed and
// verified from its place in the image before the windows, and taken out of the
// host's selection so the windows do not write it twice.
TEST_P(DataRoads, PreProgrammedBlockIsWrittenOnceFromItsImageBlock) {
    const std::vector<u8> image = MakeImage(3, 6011);
    kit::KitAnswers answers;
    answers.preProgBlocks = std::vector<kit::PreProgBlock>{{1, {1, 1, 1, 1}}};
    kit::KitAnswersForNext(answers);
    JobSpec jobSpec = JobOf(GetParam(), image, {JobOp::Program, JobOp::Verify});
    jobSpec.scheme = kit::kKitSchemeId;
    const JobResult result = RunJob(jobSpec);
    ASSERT_TRUE(result.Passed()) << EventLogText(result);
    for (const SocketResult& s : result.sockets) {
        EXPECT_EQ(DeviceDiffers(s, image), "");
        EXPECT_EQ(s.device->Stats().misuse.doubleWrites, 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, DataRoads, ::testing::Values(kEngineStandard, kEngineAccelerated),
                         EngineName);

}  // namespace
