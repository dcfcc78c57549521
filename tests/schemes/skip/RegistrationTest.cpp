// The three schemes in the registry: name, ID and file name, the class each builds
// (its destructor's trace line before the base's), and their host memory returned.
#include <gtest/gtest.h>

#include <string>

#include "kit/SchemeHarness.h"
#include "kit/TestSupport.h"
#include "sim/ose/OseSim.h"

namespace {

TEST(SkipMoreRegistry, EachRegistrationAnswersAndBuildsItsClass) {
    struct Registration {
        u32 id;
        const char* name;
        const char* file;  // also the class of the destructor's trace line
        const char* base;  // the next destructor's line
    };
    const Registration registrations[] = {
        {0x54, "Skip with DPS", "BBMgr_Skip_DPS", "BadBlockMgr: dtor\n"},
        {0xF7, "Skip BBT", "BBMgr_Skip_BBT", "BBMgr_Skip: dtor\n"},
        {0x8C, "BBM_ReadBack", "BBMgr_ReadBack", "BadBlockMgr: dtor\n"},
    };
    for (const Registration& r : registrations) {
        ASSERT_NO_FATAL_FAILURE(kit::ExpectRegistration(r.id, r.name, r.file));

        ose::sim::DebugOutputClear();
        {
            // Initialised twice, as a job may be: buffers are allocated once, and the
            // host's memory check at the rig's end finds nothing left.
            kit::SchemeHarness h(kit::kThisDevice, r.id);
            h.Build();
            h.Initialize();
            h.Initialize();
        }
        const std::string trace = ose::sim::DebugOutput();
        const auto at = trace.find(std::string(r.file) + ": dtor\n");
        ASSERT_NE(at, std::string::npos) << r.name << "\n" << trace;
        EXPECT_LT(at, trace.find(r.base)) << r.name;
    }
}

}  // namespace
