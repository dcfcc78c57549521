// The flash-translation-layer schemes initialised twice: what building each sends, the
// lines the QJV style's Initialize sends, host memory kept across the second
// Initialize and returned at the end, and the destructor lines of each registry row.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit/SchemeHarness.h"
#include "kit/SchemeRows.h"
#include "schemes/mtk/MtkOptions.h"
#include "sim/ose/OseSim.h"

namespace {

TEST(MtkSchemes, InitialisedTwiceEachKeepsItsMemoryAndSendsTheLinesOfItsRow) {
    for (u32 id : {0x63u, 0x9Du, 0xB2u, 0xB9u, 0x6Fu}) {
        const kit::SchemeRow& row = kit::RowOf(id);
        SCOPED_TRACE(row.name);
        kit::SchemeHarness h(kit::kThisDevice, id);
        for (auto& [option, v] : mtkref::PartitionOptions({{0, 3}}, id == 0x9D))
            h.Host().SetOption(option, v);
        h.Host().SetOption("Version", 1);
        h.Host().SetOption("Feature set", id == 0xB2 || id == 0xB9 ? 0 : 1);
        h.Host().SetOption("Max Partitions", 1);
        h.Host().SetOption("MTK Partition 0 Start", 0);
        h.Host().SetOption("MTK Partition 0 Size", 3);
        for (u32 n = 1; n <= 7; ++n)
            for (const char* f : {"Start", "End", "Length", "Option"})
                h.Host().SetOption("PocketMory " + std::to_string(n) + " " + f,
                                   std::string(f) == "End"     ? 100 * n
                                   : std::string(f) == "Start" ? 100 * n - 99
                                                               : 0);
        ose::sim::DebugOutputClear();
        h.Build();
        EXPECT_EQ(ose::sim::DebugOutput(), row.ctorTrace);
        ose::sim::DebugOutputClear();
        h.Initialize();
        if (id == 0xB2) {
            // The QJV style marks the start and the end of its Initialize.
            const std::string trace = ose::sim::DebugOutput();
            const auto begin = trace.find("BBMgr_MTK_QJV: Initialize\n");
            ASSERT_NE(begin, std::string::npos) << trace;
            EXPECT_NE(trace.find("end of BBMgr_MTK_QJV: Initialize\n", begin), std::string::npos)
                << trace;
        }
        const std::size_t held = h.Host().OutstandingAllocations();
        h.Initialize();
        EXPECT_EQ(h.Host().OutstandingAllocations(), held);
        EXPECT_EQ(h.Destroy(), row.trace);
    }
}

}  // namespace
