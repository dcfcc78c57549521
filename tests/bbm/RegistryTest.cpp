// The registry: the listing, construction by ID with its failures, and the lookups
// composite schemes use.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "bbm/BadBlockMgr.h"
#include "framework/LM_Phapi.h"
#include "kit/KitSchemes.h"
#include "kit/SchemeHarness.h"
#include "kit/TestSupport.h"
#include "sim/ose/OseSim.h"

namespace {

using sim::host::HostError;

std::string Pad(const std::string& s, std::size_t width) {
    return s + std::string(width > s.size() ? width - s.size() : 0, ' ');
}

TEST(Registry, ListingShowsEveryEntryWithPaddedIds) {
    ose::sim::DebugOutputClear();
    const int count = BadBlockMgr::GetAllBBSchemes();
    const std::string out = ose::sim::DebugOutput();

    const std::string header = "Registered Bad Blocking schemes are:\n";
    ASSERT_EQ(out.substr(0, header.size()), header);
    // A one-digit ID gets a blank before it.
    EXPECT_NE(
        out.find("    " + Pad("None", 30) + "\tID=0x 0  FileName=" + Pad("BBMgr_None", 20) + "\n"),
        std::string::npos)
        << out;
    EXPECT_NE(out.find("    " + Pad(kit::kKitSchemeName, 30) +
                       "\tID=0x7F0  FileName=" + Pad(kit::kKitSchemeFile, 20) + "\n"),
              std::string::npos);
    // The entries that fail a query (name, file) are listed as errors.
    std::size_t errors = 0;
    for (std::size_t at = out.find("Error querying BadBlocking Scheme\n"); at != std::string::npos;
         at = out.find("Error querying BadBlocking Scheme\n", at + 1))
        ++errors;
    EXPECT_EQ(errors, 2u);
    // One line per entry after the header.
    std::size_t lines = 0;
    for (char c : out) lines += c == '\n';
    EXPECT_EQ(lines, static_cast<std::size_t>(count) + 1);
}

struct ConstructFailure {
    const char* what;
    const char* option;        // option name given to Construct; null = the default name
    std::optional<u32> value;  // value of that option; none = missing
    const char* text;
    bool postsName;
};

class ConstructFails : public ::testing::TestWithParam<ConstructFailure> {};

TEST_P(ConstructFails, ReportsAndBuildsNothing) {
    const ConstructFailure& c = GetParam();
    kit::SchemeRig rig;
    const char* name = c.option != nullptr ? c.option : "Bad block handling type";
    if (c.value) rig.host.SetOption(name, *c.value);
    BadBlockMgr::BB_SCHEME_PARAMS params = kit::kThisDevice.Params(&rig.host);
    const u32 pool = LM_Phapi::PoolBlocksOutstanding();

    const auto e = kit::CatchHostError([&] { BadBlockMgr::Construct(&params, c.option); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, 553u);
    EXPECT_EQ(e->text, c.text);
    EXPECT_EQ(e->file, "BBSchemeRegistry.cpp");
    EXPECT_EQ(LM_Phapi::PoolBlocksOutstanding(), pool);
    const bool posted = !rig.host.EventLog().empty() &&
                        rig.host.EventLog().back().rfind("Bad blocking scheme = ", 0) == 0;
    EXPECT_EQ(posted, c.postsName);
}

INSTANTIATE_TEST_SUITE_P(
    Registry, ConstructFails,
    ::testing::Values(ConstructFailure{"missing", nullptr, std::nullopt,
                                       "Missing parameter: Bad block handling type", false},
                      ConstructFailure{"missing named", "My scheme option", std::nullopt,
                                       "Missing parameter: My scheme option", false},
                      ConstructFailure{"unknown id", nullptr, 7u,
                                       "Unsupported Bad block handling type ID=0x 7", false},
                      ConstructFailure{"unknown wide id", "My scheme option", 0x1234u,
                                       "Unsupported My scheme option ID=0x1234", false},
                      ConstructFailure{"name query fails", nullptr, kit::kKitNoNameId,
                                       "Error querying BadBlocking Scheme", false},
                      ConstructFailure{"null constructor", nullptr, kit::kKitNullCtorId,
                                       "Error constructing BadBlocking Scheme", true}),
    [](const auto& info) {
        std::string n = info.param.what;
        for (char& ch : n)
            if (ch == ' ') ch = '_';
        return n;
    });

TEST(Registry, ConstructBuildsTheChosenSchemeInThePool) {
    kit::SchemeRig rig;
    rig.host.SetOption("Bad block handling type", 0);
    rig.host.SetOption("Alt scheme option", kit::kKitSchemeId);
    BadBlockMgr::BB_SCHEME_PARAMS params = kit::kThisDevice.Params(&rig.host);
    const u32 pool = LM_Phapi::PoolBlocksOutstanding();

    BadBlockMgr* none = BadBlockMgr::Construct(&params, nullptr);
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(rig.host.EventLog().back(), "Bad blocking scheme = None");
    BadBlockMgr* kitScheme = BadBlockMgr::Construct(&params, "Alt scheme option");
    ASSERT_NE(dynamic_cast<kit::KitScheme*>(kitScheme), nullptr);
    EXPECT_EQ(rig.host.EventLog().back(), "Bad blocking scheme = Kit scheme");
    EXPECT_EQ(LM_Phapi::PoolBlocksOutstanding(), pool + 2);

    ose::sim::DebugOutputClear();
    kitScheme->DeleteObj();
    none->DeleteObj();
    EXPECT_EQ(LM_Phapi::PoolBlocksOutstanding(), pool);
    EXPECT_EQ(ose::sim::DebugOutput(), "BadBlockMgr: dtor\nBBMgr_None: dtor\nBadBlockMgr: dtor\n");
}

TEST(Registry, LookupsByIdNameAndConstructor) {
    BadBlockMgr::BBQueryFn fn = reinterpret_cast<BadBlockMgr::BBQueryFn>(1);
    EXPECT_FALSE(BadBlockMgr::GetBBSchemeCallBack(0x7777, &fn));
    EXPECT_EQ(fn, nullptr);

    ASSERT_TRUE(BadBlockMgr::GetBBSchemeCallBack(0, &fn));
    const char* name = nullptr;
    ASSERT_TRUE(BadBlockMgr::BBSchemeGetName(fn, &name));
    EXPECT_STREQ(name, "None");

    BadBlockMgr::BBQueryFn noName = nullptr;
    ASSERT_TRUE(BadBlockMgr::GetBBSchemeCallBack(kit::kKitNoNameId, &noName));
    name = "stale";
    EXPECT_FALSE(BadBlockMgr::BBSchemeGetName(noName, &name));
    EXPECT_EQ(name, nullptr);

    BadBlockMgr::BBQueryFn nullCtor = nullptr;
    ASSERT_TRUE(BadBlockMgr::GetBBSchemeCallBack(kit::kKitNullCtorId, &nullCtor));
    kit::SchemeRig rig;
    BadBlockMgr::BB_SCHEME_PARAMS params = kit::kThisDevice.Params(&rig.host);
    BadBlockMgr* out = nullptr;
    EXPECT_FALSE(BadBlockMgr::BBSchemeContruct(nullCtor, &params, &out));
    EXPECT_EQ(out, nullptr);

    BadBlockMgr::BBQueryFn kitFn = nullptr;
    ASSERT_TRUE(BadBlockMgr::GetBBSchemeCallBack(kit::kKitSchemeId, &kitFn));
    ASSERT_TRUE(BadBlockMgr::BBSchemeContruct(kitFn, &params, &out));
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->m_DevBlocks, 1024u);
    EXPECT_EQ(out->m_pProgAPI, &rig.host);
    out->DeleteObj();
}

TEST(Registry, SchemeConstructorFailureReturnsItsPoolBlock) {
    // "None" rejects a moved mark on a page that is not 2048 words: the error report
    // unwinds the constructor, and the pool gets its block back.
    kit::SchemeRig rig;
    rig.host.SetOption("Bad block handling type", 0);
    rig.host.SetOption("Bad Block Marker Offset", 1);
    BadBlockMgr::BB_SCHEME_PARAMS params = kit::kBus16Device.Params(&rig.host);
    const u32 pool = LM_Phapi::PoolBlocksOutstanding();
    const auto e = kit::CatchHostError([&] { BadBlockMgr::Construct(&params, nullptr); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, 553u);
    EXPECT_EQ(e->text, "Invalid setting for \"BB Marker Offset\"");
    EXPECT_EQ(LM_Phapi::PoolBlocksOutstanding(), pool);
}

}  // namespace
