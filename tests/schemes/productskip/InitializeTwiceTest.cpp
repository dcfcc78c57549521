// The product skip layouts initialised twice and powered up: each sends its registry
// row's destructor lines, returns its host memory, and reports a host without memory.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit/SchemeHarness.h"
#include "kit/SchemeRows.h"
#include "kit/TestSupport.h"
#include "schemes/productskip/ProductSkipJob.h"

namespace {

struct Case {
    u32 id;
    kit::SchemeGeometry geometry;
    std::vector<std::pair<std::string, u32>> options;
};

std::vector<Case> Cases() {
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
        {0xB7, {4096, 4096, 128, 100, 4096, 224, 8}, {}},
        {0xD7, kit::kThisDevice, v21},
        {0xCB, kit::kThisDevice, {{"Saltry FileSystem Partition Length", 900}}},
        {0xD5, kit::kThisDevice, {}},
        {0x86, mx31, {}},
        {0xA6, kit::kThisDevice, {}},
        {0x92, kit::kThisDevice, {}},
        {0xEE, kit::kThisDevice, {}},
        {0x10B, kit::kThisDevice, imbry},
    };
}

// The image and options a case needs to initialise.
void Prepare(kit::SchemeHarness& h, const Case& c) {
    for (const auto& [option, value] : c.options) h.Host().SetOption(option, value);
    if (c.id == 0x86) {
        // The boot table's magic in the image's fourth block from the end.
        std::vector<u8> image = pstest::StampedImage(c.geometry.DevBlocks);
        const u8 magic[] = {0xB1, 0xB1, 0x0D, 0x40};
        std::copy(magic, magic + 4, image.begin() + 60 * pstest::kBlockBytes);
        h.Host().SetImage(image);
    }
}

TEST(ProductSkipSchemes, InitialisedTwiceAndPoweredUpEachSendsItsDestructorLines) {
    for (const Case& c : Cases()) {
        SCOPED_TRACE(kit::RowOf(c.id).name);
        kit::SchemeHarness h(c.geometry, c.id);
        Prepare(h, c);
        h.Build();
        h.Initialize();
        h.Initialize();
        h.PowerUp({});
        EXPECT_EQ(h.Destroy(), kit::RowOf(c.id).trace);
    }
}

}  // namespace

namespace {

// A host without memory for a scheme's buffers ends Initialize with error 553 and a
// text; nothing is written through a null buffer and nothing leaks.
TEST(ProductSkipSchemes, AHostWithoutMemoryIsReported) {
    for (const Case& c : Cases()) {
        // MTK_MTD_MP allocates nothing; the ZUN scheme goes on without its list.
        if (c.id == 0xD5 || c.id == 0x92) continue;
        SCOPED_TRACE(kit::RowOf(c.id).name);
        kit::SchemeHarness h(c.geometry, c.id);
        Prepare(h, c);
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
