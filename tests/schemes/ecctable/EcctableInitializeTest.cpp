// The controller-ECC table schemes initialised twice: what building each sends, and
// the destructor lines of its registry row; the host's end check finds all its memory
// returned.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "ByteOrder.h"
#include "kit/MbbsFixture.h"
#include "kit/QmpFixture.h"
#include "kit/SchemeHarness.h"
#include "kit/SchemeRows.h"
#include "kit/TestSupport.h"
#include "sim/ose/OseSim.h"

namespace {

using Options = std::vector<std::pair<std::string, u32>>;

Options Smp() {
    return {{"SMP Partition Number", 1},
            {"SMP Partition 1 Start", 0},
            {"SMP Partition 1 End", 10 * 64 * 2048 - 1},
            {"SMP Partition 1 Length", 5 * 64 * 2048}};
}

// A 4096 + 224-byte image whose boot structure carries its signature and no entries.
std::vector<u8> Mx51Image(const kit::SchemeGeometry& g) {
    std::vector<u8> image = kit::PatternImage(g, g.DevBlocks);
    u8* dps = &image[u64{g.DevBlocks - 4} * 64 * g.PageBytes()];
    bo::PutLE32(dps, 0x400DB1B1);
    for (u32 k = 0; k < 16; ++k) {
        const u32 h = 96 + 48 * k;
        bo::PutLE32(dps + (h >= 513 ? h + 26 : h) + 4, 255);
    }
    return image;
}

TEST(EcctableSchemes, InitialisedTwiceEachSendsTheLinesOfItsRow) {
    struct Case {
        u32 id;
        kit::SchemeGeometry geometry;
        Options options;
    };
    const kit::SchemeGeometry big{64, 64, 64, 20, 4096, 224, 8};
    const Options qmp = qmptest::PartitionOptions({{0, 9, 5}, {10, 1023, 900}});
    const Case cases[] = {
        {0xF9, kit::kThisDevice, mbbstest::Options({{{0, 6, 6}, {6, 20, 30}}, {}, {}})},
        {0x119, kit::kThisDevice, qmp},
        {0xB8, kit::kThisDevice, qmp},
        {0x9C, kit::kThisDevice, {}},
        {0xB1, big, {}},
        {0xC5, kit::kThisDevice, Smp()},
        {0x11C, kit::kThisDevice, qmp},
    };
    for (const Case& c : cases) {
        const kit::SchemeRow& row = kit::RowOf(c.id);
        SCOPED_TRACE(row.name);
        kit::SchemeHarness h(c.geometry, c.id);
        for (const auto& [option, v] : c.options) h.Host().SetOption(option, v);
        if (c.geometry.MainWords == 4096) h.Host().SetImage(Mx51Image(c.geometry));
        ose::sim::DebugOutputClear();
        h.Build();
        // The MX51 constructor names the page it was built for.
        EXPECT_EQ(ose::sim::DebugOutput(),
                  c.id == 0xB1 ? "page pattern: 4096 + 224\n" : row.ctorTrace);
        h.Initialize();
        h.Initialize();
        EXPECT_EQ(h.Destroy(), row.trace);
    }
}

}  // namespace
