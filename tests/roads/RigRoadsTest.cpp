// Program and verify driven operation by operation on the simulated programmer (the
// test kit's rig), on the processor-driven and the accelerated engine: an image window
// in, the chips' pages and the host's socket failures out.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <vector>

#include "ImagePageInfo.h"
#include "kit/NandRig.h"
#include "kit/TestDevices.h"
#include "nand/stdnand.h"

namespace {

constexpr u32 kPageBytes = 2112;
constexpr u32 kPages = 64;

// Random bytes from a printed seed; the mark byte (spare byte 0) of pages 0 and 1 of
// every block stays 0xFF, as the program road requires of an image.
std::vector<u8> Image(u32 blocks, u32 seed) {
    std::printf("image seed %u\n", seed);
    std::mt19937 rng(seed);
    std::vector<u8> image(static_cast<std::size_t>(blocks) * kPages * kPageBytes);
    for (u8& b : image) b = static_cast<u8>(rng());
    for (u32 n = 0; n < blocks * kPages; n += kPages) {
        image[static_cast<std::size_t>(n) * kPageBytes + 2048] = 0xFF;
        image[static_cast<std::size_t>(n + 1) * kPageBytes + 2048] = 0xFF;
    }
    return image;
}

ImagePageInfo Window(std::vector<u8>& image, u32 blocks) {
    ImagePageInfo w;
    w.pData = image.data();
    w.pDataLast = image.data() + image.size() - 1;
    w.FirstBlock = 0;
    w.NumBlocks = blocks;
    return w;
}

class RigRoads : public ::testing::TestWithParam<sim::fpga::EngineKind> {
  protected:
    kit::RigOptions Options() const {
        kit::RigOptions o;
        o.engine = GetParam();
        return o;
    }
};

TEST_P(RigRoads, ProgramAndVerifyPutTheImageOnEverySocket) {
    kit::NandRig rig(Options());
    StdNand& alg = rig.Load();
    ASSERT_TRUE(rig.InitAndPowerUp());
    std::vector<u8> image = Image(3, 6201);
    ImagePageInfo window = Window(image, 3);
    rig.Host().SetCurOperation(3);
    EXPECT_EQ(static_cast<AlgImagePaging&>(alg).Program(window), ALG_OK);
    rig.Host().SetCurOperation(5);
    EXPECT_EQ(static_cast<AlgImagePaging&>(alg).Verify(window), ALG_OK);
    EXPECT_TRUE(rig.Host().SocketFailures().empty());
    std::vector<u8> page(kPageBytes);
    for (unsigned s = 0; s < MAX_SOCKET_NUM; ++s) {
        for (u32 n = 0; n < 3 * kPages; ++n) {
            rig.Chip(s).ReadPage(0, n / kPages, n % kPages, page.data());
            ASSERT_TRUE(std::equal(page.begin(), page.end(), image.begin() + n * kPageBytes))
                << "socket " << s << " page " << n;
        }
        EXPECT_EQ(rig.Chip(s).Stats().misuse.Total(), 0u) << rig.Chip(s).Stats().misuse.Describe();
    }
}

// The failing page is reported at the address of the program command whose status
// failed (block 3, page 5), once, on its socket alone; the others are programmed.
TEST_P(RigRoads, ProgramFailureIsReportedAtItsOwnPage) {
    kit::RigOptions o = Options();
    o.faults[1] = "weakpages=" + std::to_string(3 * kPages + 5);
    kit::NandRig rig(o);
    StdNand& alg = rig.Load();
    ASSERT_TRUE(rig.InitAndPowerUp());
    std::vector<u8> image = Image(5, 6202);
    ImagePageInfo window = Window(image, 5);
    rig.Host().SetCurOperation(3);
    EXPECT_EQ(static_cast<AlgImagePaging&>(alg).Program(window), ALG_OK);
    ASSERT_EQ(rig.Host().SocketFailures().size(), 1u);
    const sim::host::SocketFailure& f = rig.Host().SocketFailures()[0];
    EXPECT_EQ(f.op, AlgorithmTypes::DEV_OP_PROGRAM);
    EXPECT_EQ(f.socketMask, 0x2u);
    EXPECT_EQ(f.address, 0x3005u);
    std::vector<u8> page(kPageBytes);
    rig.Chip(0).ReadPage(0, 4, 63, page.data());
    EXPECT_TRUE(
        std::equal(page.begin(), page.end(), image.begin() + (4 * kPages + 63) * kPageBytes));
}

// A host that hands over 16-bit words byte-swapped (hardware flag 8) only moves the
// mark byte inside the mark word; the data go onto the bus as the host delivers them,
// on every road alike: what is programmed verifies, and reads back as it was given.
TEST_P(RigRoads, SixteenBitWordsGoOutAsTheHostDeliversThemWhenItSwapsBytes) {
    kit::TestDevice device = kit::SixteenBitDevice(8);
    kit::RigOptions o = Options();
    o.geometry = device.Geometry();
    kit::NandRig rig(o);
    rig.Host().SetHwFlag(8, 1);
    StdNand& alg = rig.Build(device);
    ASSERT_TRUE(rig.InitAndPowerUp());
    std::vector<u8> image = Image(3, 6203);
    for (u32 n = 0; n < 3 * kPages; ++n)
        image[static_cast<std::size_t>(n) * kPageBytes + 2049] = 0xFF;
    ImagePageInfo window = Window(image, 3);
    rig.Host().SetCurOperation(3);
    EXPECT_EQ(static_cast<AlgImagePaging&>(alg).Program(window), ALG_OK);
    rig.Host().SetCurOperation(5);
    EXPECT_EQ(static_cast<AlgImagePaging&>(alg).Verify(window), ALG_OK);
    EXPECT_TRUE(rig.Host().SocketFailures().empty());
    std::vector<u8> back(image.size(), 0);
    ImagePageInfo readWindow = Window(back, 3);
    rig.Host().SetCurOperation(13);
    EXPECT_EQ(static_cast<AlgImagePaging&>(alg).Read(readWindow), ALG_OK);
    EXPECT_TRUE(back == image);
    std::vector<u8> page(kPageBytes);
    for (unsigned s = 0; s < MAX_SOCKET_NUM; ++s) {
        for (u32 n = 0; n < 3 * kPages; ++n) {
            rig.Chip(s).ReadPage(0, n / kPages, n % kPages, page.data());
            ASSERT_TRUE(std::equal(page.begin(), page.end(), image.begin() + n * kPageBytes))
                << "socket " << s << " page " << n;
        }
    }
}

// The error-bit accounting of a sequencer compare: with 4 bits allowed per page, the
// socket whose two differing bits the engine counted passes; the socket that compared
// wrong while the engine counted no bit error for it still fails (a mismatch the
// counters missed is a mismatch), and so does one that timed out.
TEST(RigRoadsBitErrors, MismatchWithoutCountedBitsStillFails) {
    kit::RigOptions o;
    o.options.push_back({"Error bits allowed in one page", 4});
    kit::NandRig rig(o);
    StdNand& alg = rig.Load();
    ASSERT_TRUE(rig.InitAndPowerUp());
    // Socket 0: 2 bits at bus word 10; socket 1: none counted; socket 2: timed out (its
    // bit in both nibbles).
    rig.Engine().SetBitErrRecords(0x00000002u, {10u << 16 | 0x2u});
    const u16 failed = alg.ProcessVerifyBitFail(1, 2, 0x0047, nullptr);
    EXPECT_EQ(failed & 0x0F, 0x06);
}

INSTANTIATE_TEST_SUITE_P(Engines, RigRoads,
                         ::testing::Values(sim::fpga::EngineKind::Standard(),
                                           sim::fpga::EngineKind::Accel()),
                         [](const auto& info) {
                             return info.param.Accelerated() ? "Accelerated" : "Standard";
                         });

}  // namespace
