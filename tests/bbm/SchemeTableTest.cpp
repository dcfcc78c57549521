// The registry table (kit/SchemeRows.cpp) against the registry: every row's query
// answers, the class its Construct builds, the lines its constructor and destructor
// chain send, and for the skips the file their range error names. A registered scheme
// without a row, or a row without a registration, fails.
#include <cxxabi.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <set>
#include <string>
#include <typeinfo>

#include "bbm/BadBlockMgr.h"
#include "kit/KitSchemes.h"
#include "kit/SchemeHarness.h"
#include "kit/SchemeRows.h"
#include "kit/TestSupport.h"
#include "sim/ose/OseSim.h"

namespace {

using kit::SchemeRow;

// The class of a built scheme, without the namespace of a file-local class.
std::string ClassOf(const BadBlockMgr& scheme) {
    int status = 0;
    char* name = abi::__cxa_demangle(typeid(scheme).name(), nullptr, nullptr, &status);
    std::string text = status == 0 && name != nullptr ? name : typeid(scheme).name();
    std::free(name);
    const std::string local = "(anonymous namespace)::";
    if (text.rfind(local, 0) == 0) text.erase(0, local.size());
    return text;
}

std::string Answer(BadBlockMgr::BBQueryFn fn, BadBlockMgr::BB_SUPPORT_QUERY_E query) {
    void* out = nullptr;
    if (!fn(query, &out) || out == nullptr) return "(none)";
    return static_cast<const char*>(out);
}

class SchemeTable : public ::testing::TestWithParam<SchemeRow> {};

TEST_P(SchemeTable, AnswersBuildsItsClassAndSendsItsTraceLines) {
    const SchemeRow& r = GetParam();
    BadBlockMgr::BBQueryFn fn = nullptr;
    ASSERT_TRUE(BadBlockMgr::GetBBSchemeCallBack(static_cast<int>(r.id), &fn));
    EXPECT_EQ(Answer(fn, BadBlockMgr::BB_QUERY_NAME), r.name);
    EXPECT_EQ(Answer(fn, BadBlockMgr::BB_QUERY_FILE), r.file);

    std::string trace;
    {
        kit::SchemeHarness h(kit::kThisDevice, r.id);
        ose::sim::DebugOutputClear();
        h.Build();
        EXPECT_EQ(ose::sim::DebugOutput(), r.ctorTrace) << "what building it sends";
        EXPECT_EQ(ClassOf(h.Scheme()), r.klass);
        if (r.rangeErrorFile != nullptr) {
            u32 device[MAX_SOCKET_NUM] = {};
            const auto e = kit::CatchHostError(
                [&] { h.Scheme().BlockNumTranslate(kit::kThisDevice.DevBlocks, device); });
            ASSERT_TRUE(e);
            EXPECT_EQ(e->code, 40u);
            EXPECT_EQ(e->file, r.rangeErrorFile);
        }
        ose::sim::DebugOutputClear();
    }
    trace = ose::sim::DebugOutput();
    EXPECT_EQ(trace, r.trace);
}

std::string RowName(const ::testing::TestParamInfo<SchemeRow>& info) {
    char id[16];
    std::snprintf(id, sizeof id, "Id%X", static_cast<unsigned>(info.param.id));
    return id;
}

INSTANTIATE_TEST_SUITE_P(Registry, SchemeTable, ::testing::ValuesIn(kit::SchemeRows()), RowName);

// The table and the registry hold the same schemes (the test kit's own aside), each
// ID once.
TEST(SchemeTable, ListsEveryRegisteredSchemeOnce) {
    std::set<u32> rows;
    for (const SchemeRow& r : kit::SchemeRows())
        EXPECT_TRUE(rows.insert(r.id).second) << "two rows for " << r.id;
    std::set<u32> registered;
    for (int n = 0; n < BadBlockMgr::BBSchemeCount(); ++n) {
        void* id = nullptr;
        BadBlockMgr::BBQueryFn fn = BadBlockMgr::BBSchemeEntry(n);
        if (!fn(BadBlockMgr::BB_QUERY_ID, &id)) continue;
        const u32 value = static_cast<u32>(reinterpret_cast<std::uintptr_t>(id));
        if (value < kit::kKitSchemeId) registered.insert(value);  // the kit sits above
    }
    for (u32 id : registered)
        EXPECT_TRUE(rows.count(id)) << "registered scheme 0x" << std::hex << id << " has no row";
    for (u32 id : rows)
        EXPECT_TRUE(registered.count(id)) << "row 0x" << std::hex << id << " is not registered";
}

}  // namespace
