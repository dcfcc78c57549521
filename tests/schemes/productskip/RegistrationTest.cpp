// The product skip layouts in the registry: name, ID and source-file answer, the class
// each builds (its destructor's trace line before its base's), and their host memory
// returned after two initialisations.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit/SchemeHarness.h"
#include "kit/TestSupport.h"
#include "schemes/productskip/ProductSkipJob.h"
#include "sim/ose/OseSim.h"

namespace {

struct Registration {
    u32 id;
    const char* name;
    const char* file;
    const char* trace;  // the class's destructor line
    const char* base;   // the base destructor's line that follows it
    kit::SchemeGeometry geometry;
    std::vector<std::pair<std::string, u32>> options;
};

std::vector<Registration> Registrations() {
    const kit::SchemeGeometry mx31{64, 64, 64, 20, 2048, 64, 8};
    std::vector<std::pair<std::string, u32>> imbry;
    for (u32 k = 0; k < 9; ++k) {
        const std::string n = "QMP Partition " + std::to_string(k + 1);
        imbry.emplace_back(n + " Start", 2 + 4 * k);
        imbry.emplace_back(n + " End", 5 + 4 * k);
        imbry.emplace_back(n + " Length", 2);
    }
    std::vector<std::pair<std::string, u32>> v21{{"SMP Partition Number", 1},
                                                 {"SMP Partition 1 Start", 0},
                                                 {"SMP Partition 1 End", 1024 * 64 - 1},
                                                 {"SMP Partition 1 Length", 1000 * 64},
                                                 {"SWP: Special Range End Block", 708}};
    return {
        {0xB7,
         "Skip in Partitions with Table",
         "BBMgr_Skip_Partition_Table",
         "BBMgr_Skip_Partition_Table: dtor\n",
         "BadBlockMgr: dtor\n",
         {4096, 4096, 128, 100, 4096, 224, 8},
         {}},
        {0xD7, "Skip with Partition V21 style", "BBMgr_SkipMPF_V21", "BBMgr_SkipMPF_V21: dtor\n",
         "BBMgr_Skip: dtor\n", kit::kThisDevice, v21},
        {0xCB,
         "Mixed style Multiple Partition",
         "BBMgr_SaltrySkipType",
         "BBMgr_SaltrySkipType: dtor\n",
         "BBMgr_Skip: dtor\n",
         kit::kThisDevice,
         {{"Saltry FileSystem Partition Length", 900}}},
        {0xD5,
         "MTK_MTD_MP",
         "BBMgr_MTK_MTD_MP",
         "BBMgr_MTK_MTD_MP: dtor\n",
         "BadBlockMgr: dtor\n",
         kit::kThisDevice,
         {}},
        {0x86,
         "Skip_MX31",
         "BBMgr_Skip_MX31",
         "BBMgr_Skip_MX31: dtor\n",
         "BBMgr_Skip: dtor\n",
         mx31,
         {}},
        {0xA6,
         "Skip HCC EFFS",
         "BBMgr_Skip_HCC_EFFS",
         "BBMgr_Skip_HCC_EFFS: dtor\n",
         "BBMgr_Skip: dtor\n",
         kit::kThisDevice,
         {}},
        {0x92,
         "ZUN File System for SDKR2A",
         "BBMgr_ZUN_SDKR2A",
         "BBMgr_ZUN_SDKR2A:\tdtor\n",
         "BadBlockMgr: dtor\n",
         kit::kThisDevice,
         {}},
        {0xEE,
         "MTK Android Nand Writer 6516",
         "BBMgr_MTK_Android_NAND_6516",
         "BBMgr_MTK6516: dtor\n",
         "BBMgr_Skip: dtor\n",
         kit::kThisDevice,
         {}},
        // Its own line is the base's name, printed before the base prints it again.
        {0x10B, "Skip Imbry", "BBMgr_Skip_Imbry", "BBMgr_Skip: dtor\nBBMgr_Skip: dtor\n",
         "BadBlockMgr: dtor\n", kit::kThisDevice, imbry},
    };
}

TEST(ProductSkipRegistry, EachRegistrationAnswersAndBuildsItsClass) {
    for (const Registration& r : Registrations()) {
        SCOPED_TRACE(r.name);
        ASSERT_NO_FATAL_FAILURE(kit::ExpectRegistration(r.id, r.name, r.file));

        ose::sim::DebugOutputClear();
        {
            kit::SchemeHarness h(r.geometry, r.id);
            for (const auto& [option, value] : r.options) h.Host().SetOption(option, value);
            if (r.id == 0x86) {
                // The boot table's magic in the image's fourth block from the end.
                std::vector<u8> image = pstest::StampedImage(r.geometry.DevBlocks);
                const u8 magic[] = {0xB1, 0xB1, 0x0D, 0x40};
                std::copy(magic, magic + 4, image.begin() + 60 * pstest::kBlockBytes);
                h.Host().SetImage(image);
            }
            h.Build();
            h.Initialize();
            h.Initialize();
            h.PowerUp({});
        }
        const std::string trace = ose::sim::DebugOutput();
        const auto at = trace.find(std::string(r.trace) + r.base);
        EXPECT_NE(at, std::string::npos) << trace;
    }
}

}  // namespace

namespace {

// A host without memory for a scheme's buffers ends Initialize with error 553 and a
// text; nothing is written through a null buffer and nothing leaks.
TEST(ProductSkipRegistry, AHostWithoutMemoryIsReported) {
    for (const Registration& r : Registrations()) {
        // MTK_MTD_MP allocates nothing; the ZUN scheme goes on without its list.
        if (r.id == 0xD5 || r.id == 0x92) continue;
        SCOPED_TRACE(r.name);
        kit::SchemeHarness h(r.geometry, r.id);
        for (const auto& [option, value] : r.options) h.Host().SetOption(option, value);
        if (r.id == 0x86) {
            std::vector<u8> image = pstest::StampedImage(r.geometry.DevBlocks);
            const u8 magic[] = {0xB1, 0xB1, 0x0D, 0x40};
            std::copy(magic, magic + 4, image.begin() + 60 * pstest::kBlockBytes);
            h.Host().SetImage(image);
        }
        h.Build();
        h.Host().FailMallocAfter(0);
        const auto err = kit::CatchHostError([&] { h.Initialize(); });
        ASSERT_TRUE(err.has_value());
        EXPECT_EQ(err->code, 553u);
        EXPECT_TRUE(err->text == "No Enough Memory!" || err->text == "Malloc is not successful.")
            << err->text;
    }
}

}  // namespace
