// The flash-translation-layer schemes in the registry: name, ID and source file answer,
// the class each builds (its own trace lines, then its bases'), and the pool and host
// memory returned after two initialisations.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit/SchemeHarness.h"
#include "kit/TestSupport.h"
#include "schemes/mtk/MtkOptions.h"
#include "sim/ose/OseSim.h"

namespace {

// Walks a table of registrations, asking for each one's registry answer and then running the
// scheme it builds through a harness with one shared set of options. The debug output gathered
// from construction to destruction is then searched for the row's lines, so the harness must be
// gone before the text is read.
TEST(MtkRegistry, EachRegistrationAnswersAndBuildsItsClass) {
    struct Registration {
        u32 id;
        const char* name;
        const char* file;
        std::vector<const char*> trace;  // in order, each before "BadBlockMgr: dtor\n"
    };
    const Registration registrations[] = {
        {0x63,
         "MTK File Trans format",
         "BBMgr_MTK",
         {"BBMgr_MTK: ctor\n", "BBMgr_MTK: dtor\n", "BBMgr_Qualcomm: dtor\n",
          "BBMgr_Skip: dtor\n"}},
        {0x9D,
         "MTK NAND FDM 4.5",
         "BBMgr_MTK_FDM45",
         {"BBMgr_MTK_FDM45: ctor\n", "BBMgr_MTK_FDM45: dtor\n", "BBMgr_Qualcomm: dtor\n",
          "BBMgr_Skip: dtor\n"}},
        {0xB2,
         "MTK QJV/RA4/TB8 Style",
         "BBMgr_MTK_QJV",
         {"BBMgr_MTK_QJV: ctor\n", "BBMgr_MTK_QJV: Initialize\n",
          "end of BBMgr_MTK_QJV: Initialize\n", "BBMgr_MTK_QJV: dtor\n", "BBMgr_Qualcomm: dtor\n",
          "BBMgr_Skip: dtor\n"}},
        {0xB9,
         "MTK QJV/RA4/TB8 Style V306",
         "BBMgr_MTK_QJV_V306",
         {"BBMgr_Qualcomm: dtor\n", "BBMgr_Skip: dtor\n"}},
        {0x6F, "Samsung PocketMory Filesystem", "BBMgr_SAMSUNG_Pocketmory", {}},
    };
    for (const Registration& r : registrations) {
        SCOPED_TRACE(r.name);
        // A fatal failure inside the helper only returns from the helper; this wrapper ends the
        // test as well.
        ASSERT_NO_FATAL_FAILURE(kit::ExpectRegistration(r.id, r.name, r.file));

        ose::sim::DebugOutputClear();
        std::size_t held = 0;
        {
            // The inner scope destroys the harness at its closing brace, which puts the destructor
            // lines into the output read below.
            kit::SchemeHarness h(kit::kThisDevice, r.id);
            for (auto& [option, v] : mtkref::PartitionOptions({{0, 3}}, r.id == 0x9D))
                h.Host().SetOption(option, v);
            h.Host().SetOption("Version", 1);
            h.Host().SetOption("Feature set", r.id == 0xB2 || r.id == 0xB9 ? 0 : 1);
            h.Host().SetOption("Max Partitions", 1);
            h.Host().SetOption("MTK Partition 0 Start", 0);
            h.Host().SetOption("MTK Partition 0 Size", 3);
            // Area n covers 100n - 99 to 100n, so area 2 runs from 101 to 200; Length and Option
            // stay 0.
            for (u32 n = 1; n <= 7; ++n)
                for (const char* f : {"Start", "End", "Length", "Option"})
                    h.Host().SetOption("PocketMory " + std::to_string(n) + " " + f,
                                       std::string(f) == "End"     ? 100 * n
                                       : std::string(f) == "Start" ? 100 * n - 99
                                                                   : 0);
            h.Build();
            h.Initialize();
            // Memory may stay held after the first Initialize, so the second is compared with this
            // count and not with zero.
            held = h.Host().OutstandingAllocations();
            h.Initialize();
            EXPECT_EQ(h.Host().OutstandingAllocations(), held);
        }
        const std::string trace = ose::sim::DebugOutput();
        std::size_t at = 0;
        for (const char* line : r.trace) {
            // Each search resumes where the last match began: other lines may lie between, but the
            // listed order must hold.
            at = trace.find(line, at);
            ASSERT_NE(at, std::string::npos) << line << trace;
        }
        // With an empty list the position is still 0, so the base line must not open the output.
        EXPECT_LT(at, trace.find("BadBlockMgr: dtor\n"));
    }
}

}  // namespace
