// Super-Boost program and verify from the host's mass-storage stream, against
// the accelerated path on the same image: device contents, the stream's running
// check, blocks the host leaves out, stops, failures, schemes that do not fit,
// and the conditions that switch Super-Boost off.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ImagePageInfo.h"
#include "kit/KitSchemes.h"
#include "kit/NandRig.h"
#include "kit/TestDevices.h"
#include "nand/stdnand.h"

namespace {

using sim::fpga::EngineKind;
using sim::host::StreamRun;

// Every test describes a job in a JobSetup and lets RunJob play the host: it builds the rig,
// programs and verifies the image window by window, and returns copies of all results in a
// JobOutcome. The same image usually runs twice, once from the stream and once from a buffer with
// another engine, and the chip contents are compared byte for byte. The stream's recorded runs
// show whether its bytes were taken once, in order and without gaps. Schemes are functions that
// fill in the answers before the algorithm is built.
constexpr u32 kPageBytes = 2112;
constexpr u32 kPages = 64;
constexpr u32 kBlockBytes = kPages * kPageBytes;
constexpr u32 kImageBlocks = 6;
// Six image blocks in windows of two give three calls to Program and three to Verify.
constexpr u32 kWindowBlocks = 2;

// Image bytes that differ from page to page; spare bytes 0 of every page stay
// 0xFF so the image never writes a bad-block mark.
std::vector<u8> Image(u32 blocks = kImageBlocks) {
    std::vector<u8> image(u64{blocks} * kBlockBytes);
    // The column adds 3 per byte and the page number 29 per page, and the cast keeps the low byte.
    // Byte 0 is 1 on page 0 and 222 on page 1 (2112 * 3 + 29 + 1 = 6366, modulo 256), so a page
    // put in the wrong neighbour's place is noticed.
    for (u64 i = 0; i < image.size(); ++i)
        image[i] = static_cast<u8>(i * 3 + (i / kPageBytes) * 29 + 1);
    for (u64 p = 0; p < u64{blocks} * kPages; ++p) image[p * kPageBytes + 2048] = 0xFF;
    return image;
}

// Stream marks each window as coming from mass storage; Buffer leaves the window's source kind at
// its default.
enum class Source { Buffer, Stream };

struct JobSetup {
    EngineKind engine = EngineKind::SuperBoostEngine(2);
    std::vector<std::pair<std::string, u32>> options;
    std::array<std::string, MAX_SOCKET_NUM> faults;
    std::function<void(kit::KitAnswers&, sim::host::SimHost&)> scheme;  // unset: "None"
    std::vector<u32> deselected;  // blocks the host does not select
    u64 streamHeader = 0;         // bytes in front of the image in the stream
    // A negative value means no stop is scheduled; 0 is already a valid count.
    int stopAfter = -1;           // SysEvtChk calls before the stop request
    u32 windowBlocks = kWindowBlocks;
    kit::TestDevice device = kit::SmallDevice(16);
    sim::fpga::Wiring wiring;
};

// Holds copies of everything the tests look at, because the rig and its host are gone once RunJob
// returns.
struct JobOutcome {
    std::vector<ALG_RESULT_E> program, verify;
    std::array<std::vector<u8>, MAX_SOCKET_NUM> devices;
    std::vector<sim::host::SocketFailure> failures;
    std::vector<std::string> log;
    std::vector<sim::host::HostError> errors;
    std::vector<StreamRun> programRuns, verifyRuns;
    u64 streamed = 0;  // bytes the engine took from the stream
    u64 advanceMismatches = 0;
};

// Searches for the text anywhere in a line, so a message may be logged with something before or
// after it.
bool Logged(const JobOutcome& o, const std::string& text) {
    for (const std::string& line : o.log)
        if (line.find(text) != std::string::npos) return true;
    return false;
}

// The event log keeps lines without their line feed.
std::string LogText(std::string message) {
    if (!message.empty() && message.back() == '\n') message.pop_back();
    return message;
}

// Initialize, power up, then program and verify the image window by window, as
// the host does; the windows come through the stream or from the host's buffer.
JobOutcome RunJob(JobSetup setup, Source source, const std::vector<u8>& image = Image()) {
    kit::RigOptions o;
    o.engine = setup.engine;
    o.geometry = setup.device.Geometry();
    o.faults = setup.faults;
    o.wiring = setup.wiring;
    o.options = {{"Bad block handling type", setup.scheme ? kit::kKitSchemeId : 0}};
    for (auto& opt : setup.options) o.options.push_back(opt);
    kit::NandRig rig(o);
    sim::host::SimHost& host = rig.Host();
    // Dies other than the first start deselected, as the adapter's pull-ups hold
    // them.
    for (std::size_t d = 1; d < setup.wiring.diePins.size(); ++d)
        host.PinStateSet(setup.wiring.diePins[d], 1, 0, 0);
    // The scheme function receives the host, so it can run only after the rig exists, and its
    // answers must be registered before Build creates the algorithm.
    if (setup.scheme) {
        kit::KitAnswers answers;
        setup.scheme(answers, host);
        kit::KitAnswersForNext(answers);
    }
    std::vector<u8> stream(setup.streamHeader, 0x5A);
    stream.insert(stream.end(), image.begin(), image.end());
    host.SetImage(stream);
    host.OpenMassStorage();
    for (u32 b : setup.deselected) host.SetBlockEnable(1, b, false);
    rig.Build(setup.device);
    JobOutcome out;
    const bool up = rig.InitAndPowerUp();
    EXPECT_TRUE(up) << (host.ErrorReports().empty() ? "" : host.ErrorReports().back().text);
    // Runs one pass over the image. The stream check is reset first, so program and verify each
    // record their own runs, and the mismatches of both passes are added up.
    auto pass = [&](bool program, std::vector<ALG_RESULT_E>& results) {
        host.MassStorage().ResetCheck();
        host.SetCurOperation(program ? sim::host::CUR_OP_PROGRAM : sim::host::CUR_OP_VERIFY);
        const u32 blocks = static_cast<u32>(image.size() / kBlockBytes);
        for (u32 first = 0; first < blocks; first += setup.windowBlocks) {
            // The block count of the image must be a multiple of windowBlocks, otherwise the end
            // iterator of the last window would pass the end of the image. The buffer is filled
            // for stream windows too, so a job that falls back to the accelerated path still has
            // its data.
            std::vector<u8> buffer(image.begin() + u64{first} * kBlockBytes,
                                   image.begin() + u64{first + setup.windowBlocks} * kBlockBytes);
            ImagePageInfo w;
            w.pData = buffer.data();
            w.pDataLast = buffer.data() + buffer.size() - 1;
            w.ImageOffsetLo = first * kBlockBytes;
            w.FirstBlock = first;
            w.NumBlocks = setup.windowBlocks;
            if (source == Source::Stream) w.SourceKind = ImagePageInfo::SOURCE_MASS_STORAGE;
            // Without a header the position is left at its default and follows from the image
            // offset. With 4096 header bytes, the window at block 2 starts at 4096 + 2 * 135168 =
            // 274432.
            if (setup.streamHeader != 0)
                w.StreamPos = setup.streamHeader + u64{first} * kBlockBytes;
            // A call that does not complete normally counts as ALG_FAIL, and the first result
            // other than ALG_OK ends the pass, so the last entry tells how the pass ended.
            ALG_RESULT_E r = ALG_FAIL;
            if (!rig.Try([&] { r = program ? rig.Alg().Program(w) : rig.Alg().Verify(w); }))
                r = ALG_FAIL;
            results.push_back(r);
            if (r != ALG_OK) break;
        }
        host.SetCurOperation(sim::host::CUR_OP_NONE);
        (program ? out.programRuns : out.verifyRuns) = host.MassStorage().Check().runs;
        out.advanceMismatches += host.MassStorage().Check().advanceMismatches;
    };
    if (up) {
        if (setup.stopAfter >= 0) host.ScheduleStop(static_cast<u32>(setup.stopAfter));
        pass(true, out.program);
        // A stop request that is still pending must not reach the verify pass.
        host.CancelStop();
        if (out.program.back() == ALG_OK) pass(false, out.verify);
    }
    for (unsigned s = 0; s < MAX_SOCKET_NUM; ++s) {
        std::vector<u8>& dump = out.devices[s];
        dump.resize(image.size());
        // Reads the chip directly, past the algorithm, and covers die 0 only. That is enough for
        // the two-die device as well, since the image's 6 blocks fit into the first die's 8.
        for (u32 pg = 0; pg < image.size() / kPageBytes; ++pg)
            rig.Chip(s).ReadPage(0, pg / kPages, pg % kPages, dump.data() + u64{pg} * kPageBytes);
        EXPECT_EQ(rig.Chip(s).Stats().misuse.Total(), 0u)
            << s << rig.Chip(s).Stats().misuse.Describe();
    }
    EXPECT_EQ(rig.Engine().Stats().misuse.Total(), 0u) << rig.Engine().Stats().misuse.Describe();
    out.streamed = rig.Engine().Stats().massStorageBytes;
    out.failures = host.SocketFailures();
    out.log = host.EventLog();
    out.errors = host.ErrorReports();
    return out;
}

void ExpectAllPassed(const JobOutcome& o) {
    for (ALG_RESULT_E r : o.program) EXPECT_EQ(r, ALG_OK);
    for (ALG_RESULT_E r : o.verify) EXPECT_EQ(r, ALG_OK);
    // Verify runs only after a fully successful program pass. Without this check, a job that never
    // came up would pass the two loops above with nothing to compare.
    EXPECT_FALSE(o.verify.empty());
    EXPECT_TRUE(o.failures.empty());
    EXPECT_TRUE(o.errors.empty()) << o.errors.front().text;
}

// A single run from 0 to 6 * 135168 = 811008; a gap, a repeat or an early end would give a
// different list.
const std::vector<StreamRun> kWholeImageOnce = {{0, u64{kImageBlocks} * kBlockBytes}};

// Per-socket pages: socket i gets the image page with byte 100 changed by i
// + 1. A scheme fit for Super-Boost writes the page into the one-page window it
// is handed there (whose buffer holds no image bytes) from the host's image.
struct PerSocketScheme {
    // When false, the one-page window is left unwritten, which the test of unsuitable schemes uses
    // to provoke the configuration error.
    bool fillsPseudoPage = true;
    void operator()(kit::KitAnswers& a, sim::host::SimHost& host) const {
        // The callback hands out pointers into these pages, so it shares ownership of them and
        // they live as long as the callback does. Each call overwrites the pages of the previous
        // one.
        auto pages = std::make_shared<std::array<std::vector<u8>, MAX_SOCKET_NUM>>();
        const bool fills = fillsPseudoPage;
        a.pageData = [pages, fills, &host](BadBlockMgr&, u32 block, u32 page,
                                           BadBlockMgr::DATA_MODE_E& mode, u8** data,
                                           ImagePageInfo& w) {
            // Block 3 page 5 gives (3 * 64 + 5) * 2112 = 416064. Subtracting the window's own
            // image offset on the next line turns this into a position inside the window's buffer.
            const u64 offset = (u64{block} * kPages + page) * kPageBytes;
            u8* src = w.pData + (offset - w.ImageOffset());
            if (w.SourceKind == ImagePageInfo::SOURCE_PSEUDO_PAGE && fills)
                host.ImageBufGet(offset, src, kPageBytes);
            // The XOR values run from 1 to 4, so byte 100 differs from the image on every socket
            // and between any two sockets. Data sent to the wrong socket cannot go unnoticed.
            for (unsigned i = 0; i < MAX_SOCKET_NUM; ++i) {
                (*pages)[i].assign(src, src + kPageBytes);
                (*pages)[i][100] = static_cast<u8>((*pages)[i][100] ^ (i + 1));
                data[i] = (*pages)[i].data();
            }
            mode = BadBlockMgr::DATA_MODE_PER_SOCKET;
            return 0;
        };
    }
};

TEST(SuperBoost, ProgramAndVerifyFromTheStreamMatchTheAcceleratedPathInBothDataModes) {
    struct Case {
        const char* name;
        std::function<void(kit::KitAnswers&, sim::host::SimHost&)> scheme;
    };
    const Case cases[] = {{"shared image pages", {}}, {"per-socket pages", PerSocketScheme{}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        JobSetup setup;
        setup.scheme = c.scheme;
        const JobOutcome sb = RunJob(setup, Source::Stream);
        ExpectAllPassed(sb);
        EXPECT_EQ(sb.programRuns, kWholeImageOnce);
        EXPECT_EQ(sb.verifyRuns, kWholeImageOnce);
        EXPECT_EQ(sb.advanceMismatches, 0u);

        // Only the engine changes between the two runs, so a difference in the devices comes from
        // the data path.
        setup.engine = EngineKind::Accel();
        const JobOutcome accel = RunJob(setup, Source::Buffer);
        ExpectAllPassed(accel);
        EXPECT_EQ(accel.streamed, 0u);
        for (unsigned s = 0; s < MAX_SOCKET_NUM; ++s)
            EXPECT_TRUE(sb.devices[s] == accel.devices[s]) << s;
        // Per-socket pages differ from the image in byte 100, so only the shared case can be
        // compared with the image itself.
        if (!c.scheme) {
            EXPECT_TRUE(sb.devices[0] == Image());
        }
    }
}

// On a 16-bit bus, bus word k of a page carries image bytes 2k (D0-D7) and 2k + 1
// (D8-D15) whichever way the page reaches the sequencer: from the stream, from the
// page RAM or from the processor. The image's words are all different from their
// byte-swapped selves, so a swapped lane shows on every page.
TEST(SuperBoost, SixteenBitPagesFromTheStreamMatchTheAcceleratedAndProcessorPaths) {
    std::vector<u8> image = Image();
    for (u64 p = 0; p < u64{kImageBlocks} * kPages; ++p) {
        u8* page = image.data() + p * kPageBytes;
        // The low byte is the word index plus the page number, the high byte its XOR with 0xA5.
        // Word 0 of page 0 is therefore 00 A5, and since the XOR value is not zero, the two bytes
        // of a word never match.
        for (u32 i = 0; i < kPageBytes; i += 2) {
            page[i] = static_cast<u8>(i / 2 + p);
            page[i + 1] = static_cast<u8>(page[i] ^ 0xA5);
        }
        page[2048] = page[2049] = 0xFF;  // the mark word carries no mark
    }
    JobSetup setup;
    setup.device = kit::SixteenBitDevice(16);
    const JobOutcome sb = RunJob(setup, Source::Stream, image);
    ExpectAllPassed(sb);
    EXPECT_EQ(sb.programRuns, kWholeImageOnce);
    EXPECT_GT(sb.streamed, 0u);
    for (EngineKind engine : {EngineKind::Accel(), EngineKind::Standard()}) {
        setup.engine = engine;
        const JobOutcome other = RunJob(setup, Source::Buffer, image);
        ExpectAllPassed(other);
        for (unsigned s = 0; s < MAX_SOCKET_NUM; ++s) {
            EXPECT_TRUE(sb.devices[s] == other.devices[s]) << s;
            // Comparing with the image as well rules out that all paths swap the bytes in the same
            // way and still agree.
            EXPECT_TRUE(other.devices[s] == image) << s;
        }
    }
}

TEST(SuperBoost, AStreamPositionOfItsOwnIsTakenOverTheImageOffset) {
    JobSetup setup;
    setup.streamHeader = 4096;  // the host's stream carries a header before the image
    const JobOutcome sb = RunJob(setup, Source::Stream);
    ExpectAllPassed(sb);
    EXPECT_TRUE(sb.devices[2] == Image());
    // The run starts at 4096, so the header bytes were never taken as page data.
    EXPECT_EQ(sb.programRuns,
              (std::vector<StreamRun>{{4096, 4096 + u64{kImageBlocks} * kBlockBytes}}));
}

TEST(SuperBoost, ABlockTheHostLeavesOutStillTakesItsPagesOutOfTheStream) {
    JobSetup setup;
    // Block 2 opens the second window, so its pages must be drained from the stream before those
    // of block 3 can arrive in the right place.
    setup.deselected = {2};
    const JobOutcome sb = RunJob(setup, Source::Stream);
    ExpectAllPassed(sb);
    EXPECT_EQ(sb.programRuns, kWholeImageOnce);
    const std::vector<u8> image = Image();
    for (unsigned s = 0; s < MAX_SOCKET_NUM; ++s) {
        for (u32 b = 0; b < kImageBlocks; ++b) {
            const auto from = sb.devices[s].begin() + u64{b} * kBlockBytes;
            const std::vector<u8> got(from, from + kBlockBytes);
            if (b == 2) {
                EXPECT_TRUE(got == std::vector<u8>(kBlockBytes, 0xFF)) << "socket " << s;
            } else {
                EXPECT_TRUE(got == std::vector<u8>(image.begin() + u64{b} * kBlockBytes,
                                                   image.begin() + u64{b + 1} * kBlockBytes))
                    << "socket " << s << " block " << b;
            }
        }
    }
}

TEST(SuperBoost, AStopInTheMiddleStillConsumesTheWholeStream) {
    JobSetup setup;
    setup.windowBlocks = kImageBlocks;  // one window: the stop lands inside it
    setup.stopAfter = 3;
    const JobOutcome sb = RunJob(setup, Source::Stream);
    ASSERT_EQ(sb.program.size(), 1u);
    EXPECT_EQ(sb.program[0], ALG_ABORTED);
    // The pages after the stop are still taken from the stream, although they are not programmed:
    // the run covers the whole image while the last block stays erased.
    EXPECT_EQ(sb.programRuns, kWholeImageOnce);
    EXPECT_EQ(sb.advanceMismatches, 0u);
    const std::vector<u8> image = Image();
    EXPECT_TRUE(std::equal(image.begin(), image.begin() + kBlockBytes, sb.devices[0].begin()))
        << "block 0 was programmed before the stop";
    EXPECT_TRUE(std::all_of(sb.devices[0].end() - kBlockBytes, sb.devices[0].end(), [](u8 v) {
        return v == 0xFF;
    })) << "the last block was not";
}

TEST(SuperBoost, FailuresAreReportedAtThePageThatFailed) {
    struct Case {
        const char* name;
        std::function<void(kit::KitAnswers&, sim::host::SimHost&)> scheme;
        std::string fault;
        u32 op;
    };
    // Device page 197 is block 3 page 5; flipped bits on reads fail the verify
    // there.
    const Case cases[] = {
        {"sequencer program", {}, "weakpages=197:0", AlgorithmTypes::DEV_OP_PROGRAM},
        {"per-socket program", PerSocketScheme{}, "weakpages=197:0",
         AlgorithmTypes::DEV_OP_PROGRAM},
        {"sequencer verify", {}, "flipbits=197:1", AlgorithmTypes::DEV_OP_VERIFY},
        {"per-socket verify", PerSocketScheme{}, "flipbits=197:1", AlgorithmTypes::DEV_OP_VERIFY},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        JobSetup setup;
        setup.scheme = c.scheme;
        // The fault sits on index 1 only, which is why a single failure with mask 0x2 is expected.
        setup.faults[1] = c.fault;
        const JobOutcome sb = RunJob(setup, Source::Stream);
        ASSERT_EQ(sb.failures.size(), 1u);
        EXPECT_EQ(sb.failures[0].op, c.op);
        EXPECT_EQ(sb.failures[0].socketMask, 0x2u);
        // The shift binds tighter than the OR: the block goes above bit 12 and the page below it,
        // so block 3 page 5 is 0x3005.
        EXPECT_EQ(sb.failures[0].address, 3u << 12 | 5);
        // One failing socket does not cut the stream short, as the other sockets still need the
        // remaining pages.
        EXPECT_EQ(sb.programRuns, kWholeImageOnce);
    }
}

TEST(SuperBoost, SchemesWhosePagesDoNotComeFromTheStreamStopTheJob) {
    struct Case {
        const char* name;
        std::function<void(kit::KitAnswers&, sim::host::SimHost&)> scheme;
        u32 code;
        std::string text;
    };
    // All sockets get the same page, but it lies in the scheme's own memory instead of the window,
    // so the stream could not supply it.
    auto privateBuffer = [](kit::KitAnswers& a, sim::host::SimHost&) {
        auto page = std::make_shared<std::vector<u8>>(kPageBytes, 0x11);
        a.pageData = [page](BadBlockMgr&, u32, u32, BadBlockMgr::DATA_MODE_E& mode, u8** data,
                            ImagePageInfo&) {
            mode = BadBlockMgr::DATA_MODE_SHARED;
            for (unsigned i = 0; i < MAX_SOCKET_NUM; ++i) data[i] = page->data();
            return 0;
        };
    };
    // 2048 words leave out the last 64 of the 2112-byte page.
    auto partialPage = [](kit::KitAnswers& a, sim::host::SimHost&) {
        a.numWordsProg = [](BadBlockMgr&, u32, u32) { return 2048u; };
    };
    const Case cases[] = {
        {"private buffer", privateBuffer, ERR_RUNTIME, "buf_p != data_pp[0]"},
        {"per-socket pages not written", PerSocketScheme{false}, ERR_CONFIG,
         "SB not compatible with this BBM\n"},
        {"partial page", partialPage, ERR_RUNTIME, "SB des not support  partial page yet\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        JobSetup setup;
        setup.scheme = c.scheme;
        const JobOutcome sb = RunJob(setup, Source::Stream);
        ASSERT_FALSE(sb.errors.empty());
        EXPECT_EQ(sb.errors[0].code, c.code);
        // Error reports keep their trailing line feed, so the text is compared as it stands,
        // whereas event log lines go through LogText.
        EXPECT_EQ(sb.errors[0].text, c.text);
    }
}

TEST(SuperBoost, EachDisableConditionPostsItsReasonAndTheJobRunsAccelerated) {
    struct Case {
        const char* name;
        std::function<void(JobSetup&)> setup;
        std::string message;
    };
    const Case cases[] = {
        {"skip free pages",
         [](JobSetup& s) {
             s.options = {{"Skip Free Pages", 1}};
         },
         "Disable SB as Skip Free Pages enabled.\n"},
        {"skip last free space",
         [](JobSetup& s) {
             s.options = {{"Skip Last Free Space", 1}};
         },
         "Disable SB as Skip Free Pages enabled.\n"},
        {"on-chip ECC",
         [](JobSetup& s) {
             // On-chip ECC is reported for block 4 alone; one such block is enough to switch
             // Super-Boost off for the whole job.
             s.scheme = [](kit::KitAnswers& a, sim::host::SimHost&) {
                 a.onChipEcc = [](int b) { return b == 4 ? 1u : 0u; };
             };
         },
         "Disable SB as On-Chip ECC enabled.\n"},
        {"two dies",
         [](JobSetup& s) {
             s.device = kit::MultiDieDevice(2, 8, 8);
             s.wiring.diePins = {8, 9};
         },
         "Disable SB as Multi-Dies not supported yet\n"},
        {"option",
         [](JobSetup& s) {
             s.options = {{"Disable Super-Boost", 1}};
         },
         "Disable SB as special feature disabled it\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        JobSetup setup;
        c.setup(setup);
        // The windows are still marked as stream windows and the engine still offers Super-Boost,
        // so the algorithm itself has to fall back. Zero streamed bytes and a passing verify show
        // that it used the buffer instead.
        const JobOutcome sb = RunJob(setup, Source::Stream);
        EXPECT_TRUE(Logged(sb, LogText(c.message))) << c.message;
        ExpectAllPassed(sb);
        EXPECT_EQ(sb.streamed, 0u) << "the stream is not used";
        setup.engine = EngineKind::Accel();
        const JobOutcome accel = RunJob(setup, Source::Buffer);
        for (unsigned s = 0; s < MAX_SOCKET_NUM; ++s)
            EXPECT_TRUE(sb.devices[s] == accel.devices[s]) << s;
    }
}

}  // namespace
