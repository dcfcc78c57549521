// The controller-ECC table schemes in the registry: name, ID and source file answer,
// the class each builds (its own trace lines, then its bases'), and host memory
// returned after two initialisations.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "ByteOrder.h"
#include "kit/SchemeHarness.h"
#include "kit/TestSupport.h"
#include "kit/MbbsFixture.h"
#include "sim/ose/OseSim.h"
#include "kit/QmpFixture.h"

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

TEST(EcctableRegistry, EachRegistrationAnswersAndBuildsItsClass) {
    struct Registration {
        u32 id;
        const char* name;
        const char* file;
        kit::SchemeGeometry geometry;
        Options options;
        std::vector<const char*> trace;  // in order
        const char* absent;              // a base the class does not have; null = none
    };
    const kit::SchemeGeometry big{64, 64, 64, 20, 4096, 224, 8};
    const Options qmp = qmptest::PartitionOptions({{0, 9, 5}, {10, 1023, 900}});
    const Registration registrations[] = {
        {0xF9,
         "Multi bad block scheme multi partition style",
         "BBMgr_MBBS_MPF_BCH4",
         kit::kThisDevice,
         mbbstest::Options({{{0, 6, 6}, {6, 20, 30}}, {}, {}}),
         {"BBMgr_MBBS_MPF_BCH4: dtor\n", "BBMgr_Qualcomm: dtor\n", "BBMgr_Skip: dtor\n"},
         nullptr},
        {0x119,
         "Generic MPF NFC IMX28 BBT",
         "BBMgr_GMPF_NFC_IMX28_BBT",
         kit::kThisDevice,
         qmp,
         {"BBMgr_Qualcomm: dtor\n", "BBMgr_Skip: dtor\n"},
         nullptr},
        {0xB8,
         "Multiple Partition Uboot",
         "BBMgr_MPF_Uboot",
         kit::kThisDevice,
         qmp,
         {"BBMgr_MPF_Uboot: dtor\n", "BBMgr_GenericMPF: dtor\n", "BBMgr_Qualcomm: dtor\n"},
         nullptr},
        {0x9C,
         "Mixed style Multiple Partition",
         "BBMgr_MixedStyleMPF",
         kit::kThisDevice,
         {},
         {"BBMgr_MixedStyleMPF: construct\n", "BBMgr_MixedStyleMPF: dtor\n"},
         "BBMgr_Skip: dtor\n"},
        {0xB1,
         "Skip_MX51",
         "BBMgr_Skip_MX51",
         big,
         {},
         {"page pattern: 4096 + 224\n", "BBMgr_Skip: dtor\n"},
         "BBMgr_Qualcomm: dtor\n"},
        {0xC5,
         "Skip_iMX51_2Kpage",
         "BBMgr_Skip_iMX51_2Kpage",
         kit::kThisDevice,
         Smp(),
         {"BBMgr_Skip_iMX51_2Kpage: dtor\n", "BBMgr_Skip: dtor\n"},
         "BBMgr_Qualcomm: dtor\n"},
        {0x11C,
         "MPF - Davinci",
         "BBMgr_MPF_DaVinci",
         kit::kThisDevice,
         qmp,
         {"BBMgr_Qualcomm: dtor\n", "BBMgr_Skip: dtor\n"},
         nullptr},
    };
    for (const Registration& r : registrations) {
        SCOPED_TRACE(r.name);
        ASSERT_NO_FATAL_FAILURE(kit::ExpectRegistration(r.id, r.name, r.file));

        std::vector<u8> image;
        if (r.geometry.MainWords == 4096) image = Mx51Image(r.geometry);
        ose::sim::DebugOutputClear();
        {
            kit::SchemeHarness h(r.geometry, r.id);
            for (const auto& [option, v] : r.options) h.Host().SetOption(option, v);
            if (!image.empty()) h.Host().SetImage(image);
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
        if (r.absent != nullptr) {
            EXPECT_EQ(trace.find(r.absent), std::string::npos);
        }
    }
}

}  // namespace
