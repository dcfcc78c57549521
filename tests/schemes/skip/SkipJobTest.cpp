// "Skip Bad Blocks" on the simulated programmer: the NAND algorithm of this device
// with chips that carry factory bad blocks, an image programmed window by window, the
// chips' pages, statistics, the event log and the host's socket failures out.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "ImagePageInfo.h"
#include "kit/DevicePages.h"
#include "kit/KitSchemes.h"
#include "kit/NandRig.h"
#include "kit/TestSupport.h"
#include "nand/stdnand.h"

namespace {

constexpr u32 kPageBytes = 2112;
constexpr u32 kPages = 64;
constexpr u64 kBlockBytes = u64{kPages} * kPageBytes;
constexpr int kHostOpProgram = 3;

// Random bytes from a seed; the mark byte (spare byte 0) of pages 0 and 1 of every
// block stays 0xFF, as the program road requires of an image.
std::vector<u8> Image(u32 blocks, u32 seed) {
    std::mt19937 rng(seed);
    std::vector<u8> image(blocks * kBlockBytes);
    for (u8& b : image) b = static_cast<u8>(rng());
    for (u32 n = 0; n < blocks * kPages; n += kPages) {
        image[n * kPageBytes + 2048] = 0xFF;
        image[(n + 1) * kPageBytes + 2048] = 0xFF;
    }
    return image;
}

// A window over image blocks [first, first + count), as the host hands it out.
ImagePageInfo Window(std::vector<u8>& bytes, u32 first, u32 count) {
    ImagePageInfo w;
    w.pData = bytes.data();
    w.pDataLast = bytes.data() + bytes.size() - 1;
    w.ImageOffsetLo = static_cast<u32>(first * kBlockBytes);
    w.FirstBlock = first;
    w.NumBlocks = count;
    return w;
}

using kit::BadBlocksFault;

struct SkipJob {
    explicit SkipJob(const std::array<std::vector<u32>, MAX_SOCKET_NUM>& bad, u32 scheme = 1) {
        kit::RigOptions o;
        for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) o.faults[s] = BadBlocksFault(bad[s]);
        o.options = {{"Bad block handling type", scheme}};
        rig = std::make_unique<kit::NandRig>(o);
        alg = &rig->Load();
    }
    ALG_RESULT_E Program(ImagePageInfo window) {
        rig->Host().SetCurOperation(kHostOpProgram);
        return static_cast<AlgImagePaging&>(*alg).Program(window);
    }
    std::vector<u8> Page(unsigned socket, u32 block, u32 page) {
        std::vector<u8> bytes(kPageBytes);
        rig->Chip(socket).ReadPage(0, block, page, bytes.data());
        return bytes;
    }
    // The first blocks of the device, page after page with the spare area (the rest
    // of the device stays erased in these jobs).
    std::vector<u8> Dump(unsigned socket, u32 blocks = 40) {
        std::vector<u8> out(blocks * kBlockBytes);
        for (u32 n = 0; n < blocks * kPages; ++n)
            rig->Chip(socket).ReadPage(0, n / kPages, n % kPages, out.data() + n * kPageBytes);
        return out;
    }
    std::unique_ptr<kit::NandRig> rig;
    StdNand* alg = nullptr;
};

std::vector<u32> BlockRun(u32 from, u32 count) {
    std::vector<u32> v(count);
    for (u32 i = 0; i < count; ++i) v[i] = from + i;
    return v;
}

const std::array<std::vector<u32>, MAX_SOCKET_NUM> kBad{
    std::vector<u32>{}, {2, 3, 7}, {10, 11, 12}, BlockRun(4, 20)};

TEST(SkipJob, LogicalBlockNLandsInTheNthGoodBlockOfEachSocket) {
    constexpr u32 kImageBlocks = 30;
    const u32 seed = kit::TestSeed("skip job image");
    std::vector<u8> image = Image(kImageBlocks, seed);
    SkipJob job(kBad);
    ASSERT_TRUE(job.rig->InitAndPowerUp());
    // Two windows, as the host feeds a job.
    std::vector<u8> first(image.begin(), image.begin() + 12 * kBlockBytes);
    std::vector<u8> rest(image.begin() + 12 * kBlockBytes, image.end());
    ASSERT_EQ(job.Program(Window(first, 0, 12)), ALG_OK);
    ASSERT_EQ(job.Program(Window(rest, 12, kImageBlocks - 12)), ALG_OK);
    EXPECT_TRUE(job.rig->Host().SocketFailures().empty());

    for (unsigned s = 0; s < MAX_SOCKET_NUM; ++s) {
        const std::vector<u32>& bad = kBad[s];
        u32 device = 0;
        for (u32 logical = 0; logical < kImageBlocks; ++logical, ++device) {
            while (std::find(bad.begin(), bad.end(), device) != bad.end()) {
                for (u32 p = 0; p < kPages; ++p)
                    ASSERT_FALSE(job.rig->Chip(s).PageProgrammed(0, device, p) && p > 1)
                        << "bad block " << device << " programmed on socket " << s;
                ++device;
            }
            for (u32 p = 0; p < kPages; ++p) {
                const std::vector<u8> bytes = job.Page(s, device, p);
                ASSERT_TRUE(std::equal(bytes.begin(), bytes.end(),
                                       image.begin() + (logical * kPages + p) * kPageBytes))
                    << "socket " << s << " logical " << logical << " device " << device << " page "
                    << p;
            }
        }
        if (s == 1) {
            EXPECT_EQ(device, kImageBlocks + 3);
        }
        const auto& misuse = job.rig->Chip(s).Stats().misuse;
        EXPECT_EQ(misuse.Total(), 0u) << "socket " << s << ": " << misuse.Describe();
    }
    // Worked by hand: logical 5 is block 8 on the socket with {2, 3, 7}.
    EXPECT_EQ(job.Page(1, 8, 0), std::vector<u8>(image.begin() + 5 * kBlockBytes,
                                                 image.begin() + 5 * kBlockBytes + kPageBytes));
}

TEST(SkipJob, TwentyOneBadBlocksFailThatSocketOnly) {
    SkipJob job(std::array<std::vector<u32>, MAX_SOCKET_NUM>{{{}, {}, BlockRun(100, 21), {}}});
    ASSERT_TRUE(job.rig->InitAndPowerUp());
    EXPECT_EQ(job.rig->LogLines("To many"),
              std::vector<std::string>{"To many bad blocks on Skt2, need:22 blocks"});
    ASSERT_EQ(job.rig->Host().SocketFailures().size(), 1u);
    EXPECT_EQ(job.rig->Host().SocketFailures()[0].socketMask, 1u << 2);
    std::vector<u8> image = Image(2, 17);
    ASSERT_EQ(job.Program(Window(image, 0, 2)), ALG_OK);
    for (unsigned s : {0u, 1u, 3u})
        EXPECT_EQ(job.Page(s, 1, 9), std::vector<u8>(image.begin() + (64 + 9) * kPageBytes,
                                                     image.begin() + (64 + 10) * kPageBytes));
}

TEST(SkipJob, ProductIdsGiveTheDumpsOfIdOne) {
    std::vector<u8> image = Image(12, 4242);
    std::array<std::vector<u8>, MAX_SOCKET_NUM> reference;
    for (u32 id : {0x01u, 0xB5u, 0x116u}) {
        SkipJob job(kBad, id);
        ASSERT_TRUE(job.rig->InitAndPowerUp());
        ASSERT_EQ(job.Program(Window(image, 0, 12)), ALG_OK);
        for (unsigned s = 0; s < MAX_SOCKET_NUM; ++s) {
            if (id == 0x01) {
                reference[s] = job.Dump(s);
                continue;
            }
            EXPECT_TRUE(job.Dump(s) == reference[s])
                << "ID 0x" << std::hex << id << " socket " << s;
        }
    }
}

// An image of 1010 blocks: the plain skip programs 1004 of them. The host's last window
// holds blocks 1000 to 1009.
TEST(SkipJob, ImageDataBeyondTheProgrammedBlocksIsErrorFortyOne) {
    for (const bool dataInTail : {true, false}) {
        SkipJob job(kBad);
        ASSERT_TRUE(job.rig->InitAndPowerUp());
        std::vector<u8> tail(10 * kBlockBytes, 0xFF);
        for (u32 p = 0; p < 4 * kPages; ++p) tail[p * kPageBytes + 100] = 0x11;  // blocks 1000-1003
        if (dataInTail) tail[7 * kBlockBytes + 3 * kPageBytes + 5] = 0x00;       // block 1007
        const auto err = kit::CatchHostError([&] { job.Program(Window(tail, 1000, 10)); });
        ASSERT_EQ(err.has_value(), dataInTail);
        if (dataInTail) {
            EXPECT_EQ(err->code, 41u);
            EXPECT_EQ(
                err->text,
                "Image block 1007 holds data, but the bad block scheme programs only 1004 blocks");
            for (unsigned s = 0; s < MAX_SOCKET_NUM; ++s)
                EXPECT_EQ(job.rig->Chip(s).Stats().pagesProgrammed, 0u) << "socket " << s;
        } else {
            // Logical 1003 is the last good block of the socket with 20 bad blocks.
            EXPECT_EQ(job.Page(3, 1023, 0)[100], 0x11);
            EXPECT_EQ(job.Page(0, 1003, 0)[100], 0x11);
            EXPECT_FALSE(job.rig->Chip(0).PageProgrammed(0, 1004, 0));
        }
    }
}

// A kit scheme that skips (the base's translation) and declares block 20 newly bad on
// socket 2: its mark is written at the first program call and the image skips it.
TEST(SkipJob, MarkedBlockIsWrittenOnceAndNeverRewritten) {
    kit::KitAnswers a;
    a.translate = [](BadBlockMgr& s, u32 logical, u32* device) {
        s.BlockNumTranslate_Skip(logical, device, 0);
    };
    a.numBlocksProg = a.numBlocksRead = [](BadBlockMgr&) { return 1004u; };
    kit::MarkBadAnswer mark;
    mark.result = 0;
    mark.lists[2] = {20};
    mark.markPage = std::vector<u8>(kPageBytes, 0xFF);
    mark.markPage[2048] = 0x00;
    mark.pages = 1;
    a.blocksToMarkBad = mark;
    kit::KitAnswersForNext(a);
    SkipJob job(std::array<std::vector<u32>, MAX_SOCKET_NUM>{}, kit::kKitSchemeId);
    ASSERT_TRUE(job.rig->InitAndPowerUp());
    std::vector<u8> image = Image(24, 99);
    std::vector<u8> first(image.begin(), image.begin() + 12 * kBlockBytes);
    std::vector<u8> rest(image.begin() + 12 * kBlockBytes, image.end());
    ASSERT_EQ(job.Program(Window(first, 0, 12)), ALG_OK);
    ASSERT_EQ(job.Program(Window(rest, 12, 12)), ALG_OK);  // no marks at a second call

    EXPECT_EQ(job.Page(2, 20, 0), mark.markPage);
    for (u32 p = 1; p < kPages; ++p) EXPECT_FALSE(job.rig->Chip(2).PageProgrammed(0, 20, p));
    // Socket 2 takes logical 20 in block 21; the others in block 20.
    EXPECT_EQ(job.Page(2, 21, 0), job.Page(0, 20, 0));
    for (unsigned s = 0; s < MAX_SOCKET_NUM; ++s) {
        const auto& misuse = job.rig->Chip(s).Stats().misuse;
        EXPECT_EQ(misuse.Total(), 0u) << "socket " << s << ": " << misuse.Describe();
    }
    job.alg->PowerDown();
    EXPECT_TRUE(job.rig->LogLines("Inconsistent").empty());
    EXPECT_TRUE(job.rig->Host().SocketFailures().empty());
}

}  // namespace
