// The product skip layouts in a whole job on this device, as `nandprog run --scheme`
// runs it: those made for it program and verify four sockets with their own bad
// blocks, those made for other geometries end the job at Initialize with their refusal.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "schemes/productskip/ProductSkipJob.h"
#include "sim/programmer/JobRunner.h"

namespace {

// An image of `blocks` blocks of this device, its mark bytes erased, and the job's four
// sockets with their own factory bad blocks.
sim::programmer::JobSpec Spec(u32 scheme, std::vector<std::pair<std::string, u32>> options) {
    sim::programmer::JobSpec spec;
    spec.image = pstest::StampedImage(4);
    pstest::EraseMarkByte(spec.image, 48);
    spec.scheme = scheme;
    spec.options = std::move(options);
    const pstest::Bad bad{std::vector<u32>{}, {3, 700}, {1000}, {5, 6, 7}};
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) spec.faults[s] = {pstest::BadBlocksFault(bad[s])};
    spec.windowBlocks = 64;
    return spec;
}

TEST(ThisDeviceJob, LayoutsMadeForThisDevicePassOnEverySocket) {
    struct Case {
        u32 scheme;
        std::vector<std::pair<std::string, u32>> options;
    };
    const Case cases[] = {
        {0xA6, {}},
        {0xEE, {}},
        {0xCB, {{"Saltry FileSystem Partition Length", 900}}},
        {0xD5,
         {{"Partition 0 Physical Start", 0},
          {"Partition 0 Data Size", 500 * 64 * 2048},
          {"Partition 1 Physical Start", 600 * 64 * 2048},
          {"Partition 1 Data Size", 300 * 64 * 2048}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scheme);
        const sim::programmer::JobResult result =
            sim::programmer::RunJob(Spec(c.scheme, c.options));
        ASSERT_TRUE(result.errors.empty()) << result.errors[0].text;
        EXPECT_TRUE(result.Passed());
    }
}

TEST(ThisDeviceJob, LayoutsForOtherGeometriesAreRefusedAtInitialize) {
    struct Case {
        u32 scheme;
        std::vector<std::pair<std::string, u32>> options;
        const char* file;
        const char* text;
    };
    const Case cases[] = {
        {0x33, {}, "BBMgr_Talvoxine2", "Device too small for the Talvoxine2 layout"},
        {0x41,
         {{"Talvoxine2 - language cnt", 4}},
         "BBMgr_Talvoxine2_1_27",
         "Device too small for the Talvoxine2 layout"},
        {0xB7,
         {},
         "BBMgr_Skip_Partition_Table",
         "Not supported NAND GEOMETRY: the table pages need 4096-byte pages"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const sim::programmer::JobResult result =
            sim::programmer::RunJob(Spec(c.scheme, c.options));
        ASSERT_EQ(result.errors.size(), 1u);
        EXPECT_EQ(result.errors[0].code, 553u);
        EXPECT_EQ(result.errors[0].file, c.file);
        EXPECT_EQ(result.errors[0].text, c.text);
        EXPECT_FALSE(result.Passed());
    }
}

}  // namespace
