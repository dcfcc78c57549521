// The reserved-area schemes in the registry: name, ID and source file answer, the class
// each builds (its own trace lines, then the base's), and host memory returned after
// two initialisations.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "kit/SchemeHarness.h"
#include "kit/TestSupport.h"
#include "sim/ose/OseSim.h"

namespace {

TEST(RbaRegistry, EachRegistrationAnswersAndBuildsItsClass) {
    struct Registration {
        u32 id;
        const char* name;
        const char* file;
        u32 blocks;                      // a device the layout fits
        std::vector<const char*> trace;  // the scheme's own lines, in order, before the base's
    };
    const Registration registrations[] = {
        {0xDE,
         "Pellory RBA style",
         "BBMgr_Pellory_RBA",
         1024,
         {"BBMgrPelloryRBA: ctor\n", "BBMgrPelloryRBA: dtor\n"}},
        {0x113, "RBADWX25", "BBMgr_RBA_DWX25", 2048, {"BBMgrRBADWX25: dtor\n"}},
        // RBADWX22 derives from RBADWX25 and has no line of its own.
        {0x118, "RBADWX22", "BBMgr_RBA_DWX22", 4096, {"BBMgrRBADWX25: dtor\n"}},
        {0x115, "RBADWX14", "BBMgr_RBA_DWX14", 1024, {"BBMgrRBADWX14: dtor\n"}},
        {0xA3, "ADI With HiFFS System", "BBMgr_HiFFS_ADI", 1024, {}},
        {0xD6, "MTK_MTD_MP", "BBMgr_VX_HIFFS", 1024, {}},
        {0x10, "Samsung Windows CE style", "BBMgr_SamMS", 1024, {}},
    };
    for (const Registration& r : registrations) {
        SCOPED_TRACE(r.name);
        ASSERT_NO_FATAL_FAILURE(kit::ExpectRegistration(r.id, r.name, r.file));

        ose::sim::DebugOutputClear();
        {
            kit::SchemeHarness h(kit::SchemeGeometry{r.blocks, r.blocks, 64, 20, 2048, 64, 8},
                                 r.id);
            for (auto [option, v] :
                 std::vector<std::pair<const char*, u32>>{{"Pel: Manufactory ID", 0xAD},
                                                          {"Pel: Device ID", 0xA1},
                                                          {"Pel: Number of Reserved blocks", 20},
                                                          {"HiFFS Version", 2},
                                                          {"BootCode SizeBlock", 2}})
                h.Host().SetOption(option, v);
            h.Build();
            h.Initialize();
            h.Initialize();
        }
        const std::string trace = ose::sim::DebugOutput();
        std::size_t at = 0;
        for (const char* line : r.trace) {
            at = trace.find(line, at);
            ASSERT_NE(at, std::string::npos) << line << trace;
        }
        EXPECT_LT(at, trace.find("BadBlockMgr: dtor\n"));
    }
}

}  // namespace
