// Host memory of the schemes that keep per-socket pages, maps and mark lists: a host
// that runs out at any one of a scheme's allocations ends Initialize (with error 553,
// or silently where the scheme goes on without the buffer), and whatever was taken
// before goes back to the host when the scheme is destroyed. A second Initialize then
// takes exactly the missing ones. The host itself fails the test on a leak or a
// double free when it ends.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "ByteOrder.h"
#include "kit/SchemeHarness.h"
#include "kit/TestSupport.h"

namespace {

struct Case {
    u32 id;
    const char* name;  // for the failure message
    kit::SchemeGeometry geometry;
    std::vector<std::pair<std::string, u32>> options;
};

constexpr kit::SchemeGeometry kLargePage{64, 64, 64, 20, 4096, 224, 8};
constexpr u32 kBlockBytes = 64 * 2048;  // main bytes of a block of this device

std::vector<Case> Cases() {
    std::vector<std::pair<std::string, u32>> imbry;
    for (u32 k = 0; k < 9; ++k) {
        const std::string n = "QMP Partition " + std::to_string(k + 1);
        imbry.emplace_back(n + " Start", 2 + 4 * k);
        imbry.emplace_back(n + " End", 5 + 4 * k);
        imbry.emplace_back(n + " Length", 2);
    }
    // One partition over the device, the others unused.
    std::vector<std::pair<std::string, u32>> qmp{{"QMP Partition 1 Start", 0},
                                                 {"QMP Partition 1 End", 1023},
                                                 {"QMP Partition 1 Length", 1000}};
    for (u32 k = 2; k <= 32; ++k) {
        const std::string n = "QMP Partition " + std::to_string(k);
        qmp.emplace_back(n + " Start", 0xFFFFFFFFu);
        qmp.emplace_back(n + " End", 0xFFFFFFFFu);
        qmp.emplace_back(n + " Length", 0);
    }
    return {
        {0x0B, "File System style", kit::kThisDevice, {}},
        {0x35, "Mode4", kit::kThisDevice, {}},
        {0xEE, "MTK Android 6516", kit::kThisDevice, {}},
        {0x8C,
         "Read back",
         kit::kThisDevice,
         {{"BBM RB: BB Mark Style", 3}, {"BBM RB: BB Mark Location", 0}}},
        {0x3C, "Skip with special mark", kit::kThisDevice, {{"Bad Block Marker Offset", 1}}},
        {0xF7, "Skip BBT", kit::kThisDevice, {}},
        {0x54, "Skip with DPS", kit::kThisDevice, {}},
        {0x105, "Skip ECC BL", kit::kThisDevice, qmp},
        {0x10B, "Skip Imbry", kit::kThisDevice, imbry},
        {0x27, "Skip Lumicor", kit::kThisDevice, {}},
        {0xB1, "Skip_MX51", kLargePage, {}},
        {0xF2, "Skip with Reed-Solomon ECC", kit::kThisDevice, {}},
        {0xC5,
         "Skip iMX51 2K page",
         kit::kThisDevice,
         {{"SMP Partition Number", 1},
          {"SMP Partition 1 Start", 0},
          {"SMP Partition 1 End", 20 * kBlockBytes - 1},
          {"SMP Partition 1 Length", 10 * kBlockBytes}}},
        {0x56, "BroadCom XOR remapping", kit::kThisDevice, qmp},
        {0x92, "ZUN", kit::kThisDevice, {}},
        {0x09, "MSM6100 EFS", kit::kThisDevice, {}},
        {0x38, "MSM6280 EFS", kit::kThisDevice, {}},
        {0x2B, "MSM EFS Skip", kit::kThisDevice, {}},
        {0xA6, "Skip HCC EFFS", kit::kThisDevice, {}},
        {0xCB, "Saltry skip", kit::kThisDevice, {{"Saltry FileSystem Partition Length", 900}}},
        {0xB7, "Skip in partitions with table", {4096, 4096, 128, 100, 4096, 224, 8}, {}},
        {0x86, "Skip_MX31", {64, 64, 64, 20, 2048, 64, 8}, {}},
    };
}

// The scheme built and its options and image set; Initialize is the caller's.
void Prepare(kit::SchemeHarness& h, const Case& c) {
    for (const auto& [option, value] : c.options) h.Host().SetOption(option, value);
    if (c.id == 0x86) {
        // The boot table's signature in page 0 of the fourth block from the end.
        std::vector<u8> image = kit::PatternImage(c.geometry, c.geometry.DataBlocks);
        const u32 blockBytes = c.geometry.PagesPerBlock * c.geometry.PageBytes();
        bo::PutLE32(image.data() + (c.geometry.DataBlocks - 4) * blockBytes, 0x400DB1B1);
        h.Host().SetImage(image);
    }
    if (c.id == 0xB1) {
        // The boot structure in page 0 of the fourth block from the end: its signature
        // and 16 entries of no kind (255), 48 bytes apart from 96 on, stepping over the
        // first sector's spare bytes.
        std::vector<u8> image = kit::PatternImage(c.geometry, c.geometry.DataBlocks);
        const u32 blockBytes = c.geometry.PagesPerBlock * c.geometry.PageBytes();
        u8* dps = image.data() + (c.geometry.DataBlocks - 4) * blockBytes;
        bo::PutLE32(dps, 0x400DB1B1);
        for (u32 k = 0; k < 16; ++k) {
            const u32 at = 96 + 48 * k;
            bo::PutLE32(dps + (at >= 513 ? at + 26 : at) + 4, 255);
        }
        h.Host().SetImage(image);
    }
    h.Build();
}

// What one Initialize on a host with memory enough takes.
std::size_t AllocationsOfInitialize(const Case& c) {
    kit::SchemeHarness h(c.geometry, c.id);
    Prepare(h, c);
    const std::size_t before = h.Host().OutstandingAllocations();
    h.Initialize();
    return h.Host().OutstandingAllocations() - before;
}

TEST(OwnedHostMemory, EveryAllocationThatFailsLeavesNothingBehind) {
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        const std::size_t needed = AllocationsOfInitialize(c);
        EXPECT_GT(needed, 0u);
        for (u32 k = 0; k < needed; ++k) {
            SCOPED_TRACE("allocation " + std::to_string(k) + " fails");
            kit::SchemeHarness h(c.geometry, c.id);
            Prepare(h, c);
            const std::size_t before = h.Host().OutstandingAllocations();
            h.Host().FailMallocAfter(k);
            const auto err = kit::CatchHostError([&] { h.Initialize(); });
            if (err) {
                EXPECT_EQ(err->code, 553u) << err->text;
            }
            EXPECT_LT(h.Host().OutstandingAllocations() - before, needed);
            h.Initialize();
            EXPECT_EQ(h.Host().OutstandingAllocations() - before, needed);
        }
    }
}

}  // namespace
