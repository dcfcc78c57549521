// "Skip with Specail Bad Block Mark": the mark-code list built from "Bad Block Marker
// Offset" and "Bad Block Mark Masks", and the bad-block scan that uses it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit/NandRig.h"
#include "kit/SchemeHarness.h"
#include "kit/TestDevices.h"
#include "kit/TestSupport.h"
#include "nand/stdnand.h"
#include "sim/ose/OseSim.h"
#include "schemes/skip/SkipTablesSupport.h"

namespace {

using kit::BadBlocks;

constexpr u32 kBBMark = 0x3C;
constexpr const char* kOffset = "Bad Block Marker Offset";
constexpr const char* kMasks = "Bad Block Mark Masks";

std::vector<u16> List(kit::SchemeHarness& h) {
    const u16* list = h.Scheme().GetSpecialBBmark();
    if (list == nullptr) return {};
    return std::vector<u16>(list, list + 32);
}

// 32 codes: `code` at the given entries, 15 at entry 31, 0 elsewhere.
std::vector<u16> Expected(u16 code, std::vector<u32> at) {
    std::vector<u16> v(32, 0);
    for (u32 i : at) v[i] = code;
    v[31] = 15;
    return v;
}

TEST(SpecialMarkList, BuiltFromTheOptions) {
    struct Case {
        const kit::SchemeGeometry* g;
        u32 offset;
        std::optional<u32> masks;
        std::vector<u16> list;
    };
    const Case cases[] = {
        {&kit::kThisDevice, 8, std::nullopt, Expected(3, {0, 5, 8})},
        {&kit::kThisDevice, 8, 2, Expected(3, {0, 5, 8})},  // the masks concern 16 bits only
        {&kit::kThisDevice, 3, 0, Expected(3, {0, 3, 5})},  // inside the cleared 1 to 4
        {&kit::kThisDevice, 30, 0, Expected(3, {0, 5, 30})},
        {&kit::kBus16Device, 7, std::nullopt, Expected(1, {0, 5, 7})},
        {&kit::kBus16Device, 9, 1, Expected(3, {0, 5, 9})},
        {&kit::kBus16Device, 2, 2, Expected(5, {0, 2, 5})},
        {&kit::kBus16Device, 2, 3, Expected(0, {})},
    };
    for (const Case& c : cases) {
        kit::SchemeHarness h(*c.g, kBBMark);
        h.Host().SetOption(kOffset, c.offset);
        if (c.masks) h.Host().SetOption(kMasks, *c.masks);
        h.Build();
        EXPECT_EQ(h.Initialize(), 0u);
        EXPECT_EQ(h.Scheme().HasSpecialBBmark(), 1);
        EXPECT_EQ(List(h), c.list) << "bus " << int{c.g->BusWidth} << " offset " << c.offset
                                   << " masks " << c.masks.value_or(99);
    }
}

TEST(SpecialMarkList, KeptAcrossInitializeWhateverTheOptionsSayLater) {
    kit::SchemeHarness h(kit::kBus16Device, kBBMark);
    h.Host().SetOption(kOffset, 2);
    h.Host().SetOption(kMasks, 2);
    h.Build();
    h.Initialize();
    const u16* first = h.Scheme().GetSpecialBBmark();
    h.Host().SetOption(kOffset, 9);
    h.Host().SetOption(kMasks, 0);
    h.Initialize();
    EXPECT_EQ(h.Scheme().GetSpecialBBmark(), first);
    EXPECT_EQ(List(h), Expected(5, {0, 2, 5}));
}

// A failed Initialize leaves no list, so the scan keeps the device's own marks, and the
// next Initialize with a good setting builds it.
TEST(SpecialMarkList, BadSettingsBuildNothing) {
    struct Case {
        std::optional<u32> offset;
        std::string text;
    };
    const Case cases[] = {
        {std::nullopt, "Missing parameter: Bad Block Marker Offset"},
        {31, "Bad Block Marker Offset 31 is beyond the mark list (0 to 30)"},
        {1000, "Bad Block Marker Offset 1000 is beyond the mark list (0 to 30)"},
    };
    for (const Case& c : cases) {
        kit::SchemeHarness h(kit::kThisDevice, kBBMark);
        if (c.offset) h.Host().SetOption(kOffset, *c.offset);
        h.Build();
        const std::size_t allocations = h.Host().OutstandingAllocations();
        const auto err = kit::CatchHostError([&] { h.Initialize(); });
        ASSERT_TRUE(err.has_value());
        EXPECT_EQ(err->code, 553u);
        EXPECT_EQ(err->text, c.text);
        EXPECT_EQ(err->file, "BBMgr_Skip_BBMark.cpp");
        EXPECT_EQ(h.Scheme().HasSpecialBBmark(), 0);
        EXPECT_EQ(h.Scheme().GetSpecialBBmark(), nullptr);
        EXPECT_EQ(h.Host().OutstandingAllocations(), allocations);
        h.Host().SetOption(kOffset, 8);
        h.Initialize();
        EXPECT_EQ(List(h), Expected(3, {0, 5, 8}));
    }
    {
        kit::SchemeGeometry g = kit::kThisDevice;
        g.BusWidth = 32;
        kit::SchemeHarness h(g, kBBMark);
        h.Host().SetOption(kOffset, 8);
        h.Build();
        const auto err = kit::CatchHostError([&] { h.Initialize(); });
        ASSERT_TRUE(err.has_value());
        EXPECT_EQ(err->text, "device data width specified niether 16 nor 8!?");
        EXPECT_EQ(h.Scheme().GetSpecialBBmark(), nullptr);
    }
}

TEST(SpecialMarkList, WithoutHostMemoryNoListIsOffered) {
    kit::SchemeHarness h(kit::kThisDevice, kBBMark);
    h.Host().SetOption(kOffset, 8);
    h.Build();
    h.Host().FailMallocAfter(0);
    h.Initialize();
    EXPECT_EQ(h.Scheme().HasSpecialBBmark(), 0);
    EXPECT_EQ(h.Scheme().GetSpecialBBmark(), nullptr);
}

TEST(SpecialMarkList, DestructorLineAndListReturned) {
    kit::SchemeHarness h(kit::kThisDevice, kBBMark);
    h.Host().SetOption(kOffset, 8);
    EXPECT_EQ(skiptables::DeletedSchemeTrace(h, kBBMark, 1),
              "BBMgr_Skip_BBMark: dtor\nBadBlockMgr: dtor\n");
}

// The power-up scan with the list: a block whose marks sit at spare bytes 0, 5 and 8
// is bad under offset 8 and, on the socket that has it, skipped; offset 9 examines a
// byte the mark does not cover, and the block counts as good.
TEST(SpecialMarkJob, ScanUsesTheList) {
    for (const auto& [offset, found] : {std::pair<u32, bool>{8, true}, {9, false}}) {
        kit::TestDevice dev = kit::SmallDevice(32);
        kit::RigOptions o;
        o.geometry = dev.Geometry();
        o.geometry.markSpareBytes = {0, 5, 8};
        o.faults[1] = "badblocks=5";
        o.options = {{"Bad block handling type", kBBMark}, {kOffset, offset}};
        kit::NandRig rig(o);
        StdNand& alg = rig.Build(dev);
        ASSERT_TRUE(rig.InitAndPowerUp());
        EXPECT_EQ(alg.m_PrimaryBadBlockInfo_p[5], found ? 0x02 : 0x00) << "offset " << offset;
        u32 device[MAX_SOCKET_NUM];
        alg.m_bb_mgr_p->BlockNumTranslate(5, device);
        EXPECT_EQ(device[1], found ? 6u : 5u);
        EXPECT_EQ(device[0], 5u);
    }
}

}  // namespace
