// The reserved-area schemes initialised twice on a device their layout fits: what
// building each sends and the destructor lines of its registry row; the host's end
// check finds all their memory returned.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "kit/SchemeHarness.h"
#include "kit/SchemeRows.h"
#include "sim/ose/OseSim.h"

namespace {

TEST(RbaSchemes, InitialisedTwiceEachSendsTheLinesOfItsRow) {
    struct Case {
        u32 id;
        u32 blocks;  // a device the layout fits
    };
    const Case cases[] = {{0xDE, 1024}, {0x113, 2048}, {0x118, 4096}, {0x115, 1024},
                          {0xA3, 1024}, {0xD6, 1024},  {0x10, 1024}};
    const std::vector<std::pair<const char*, u32>> options{{"Pel: Manufactory ID", 0xAD},
                                                           {"Pel: Device ID", 0xA1},
                                                           {"Pel: Number of Reserved blocks", 20},
                                                           {"HiFFS Version", 2},
                                                           {"BootCode SizeBlock", 2}};
    for (const Case& c : cases) {
        const kit::SchemeRow& row = kit::RowOf(c.id);
        SCOPED_TRACE(row.name);
        kit::SchemeHarness h(kit::SchemeGeometry{c.blocks, c.blocks, 64, 20, 2048, 64, 8}, c.id);
        for (auto [option, v] : options) h.Host().SetOption(option, v);
        ose::sim::DebugOutputClear();
        h.Build();
        EXPECT_EQ(ose::sim::DebugOutput(), row.ctorTrace);
        h.Initialize();
        h.Initialize();
        EXPECT_EQ(h.Destroy(), row.trace);
    }
}

}  // namespace
