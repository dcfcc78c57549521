// The registry holds 256 query functions; the 257th registration is refused and
// changes nothing. A binary of its own, since it fills the process-wide registry.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "bbm/BBSchemeFile.h"
#include "bbm/BadBlockMgr.h"
#include "kit/SchemeHarness.h"
#include "sim/ose/OseSim.h"

namespace {

// A filler that claims ID 0 under another name: the first registered entry wins.
bool Impostor(BadBlockMgr::BB_SUPPORT_QUERY_E query, void** out) {
    return BBSchemeQueryAnswer(query, out, "Impostor", 0, "Impostor", nullptr);
}

// Registers fillers up to the last free entry; each registration answers the new count.
void FillRegistry() {
    int count = BadBlockMgr::GetAllBBSchemes();
    ASSERT_LE(count, 256);
    while (count < 256) {
        const int next = BadBlockMgr::AddBBScheme(Impostor);
        ASSERT_EQ(next, count + 1);
        count = next;
    }
}

TEST(RegistryFull, The257thRegistrationIsRefused) {
    FillRegistry();
    ose::sim::DebugOutputClear();
    EXPECT_EQ(BadBlockMgr::AddBBScheme(Impostor), -1);
    EXPECT_EQ(ose::sim::DebugOutput(),
              "BadBlockMgr::AddBBScheme Over range while iNumBBQEntries = #256\n");
    EXPECT_EQ(BadBlockMgr::GetAllBBSchemes(), 256);

    // ID 0 still builds "None", registered first.
    kit::SchemeHarness h(kit::kThisDevice, 0);
    h.Build();
    EXPECT_EQ(h.Host().EventLog().back(), "Bad blocking scheme = None");
}

TEST(RegistryFull, LongListingIsPrintedWhole) {
    // 256 entries make a listing far beyond one 1024-character flush.
    FillRegistry();
    ose::sim::DebugOutputClear();
    const int count = BadBlockMgr::GetAllBBSchemes();
    const std::string out = ose::sim::DebugOutput();
    std::size_t lines = 0;
    for (char c : out) lines += c == '\n';
    EXPECT_EQ(lines, static_cast<std::size_t>(count) + 1);
    EXPECT_GT(out.size(), 2048u);
}

}  // namespace
