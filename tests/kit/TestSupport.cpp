#include "kit/TestSupport.h"

#include <cstdio>
#include <cstdlib>
#include <random>

#include <gtest/gtest.h>

#include "bbm/BadBlockMgr.h"

namespace kit {

std::optional<sim::host::HostError> CatchHostError(const std::function<void()>& fn) {
    try {
        fn();
    } catch (const sim::host::HostError& e) {
        return e;
    }
    return std::nullopt;
}

void ExpectRegistration(u32 id, const char* name, const char* file) {
    BadBlockMgr::BBQueryFn fn = nullptr;
    ASSERT_TRUE(BadBlockMgr::GetBBSchemeCallBack(static_cast<int>(id), &fn)) << name;
    const char* answered = nullptr;
    ASSERT_TRUE(BadBlockMgr::BBSchemeGetName(fn, &answered));
    EXPECT_STREQ(answered, name);
    void* answeredFile = nullptr;
    ASSERT_TRUE(fn(BadBlockMgr::BB_QUERY_FILE, &answeredFile));
    EXPECT_STREQ(static_cast<const char*>(answeredFile), file);
}

u32 TestSeed(const char* what) {
    const char* env = std::getenv("NAND_TEST_SEED");
    const u32 seed =
        env != nullptr ? static_cast<u32>(std::strtoul(env, nullptr, 0)) : std::random_device{}();
    std::printf("%s: seed %u (replay with NAND_TEST_SEED=%u)\n", what, seed, seed);
    return seed;
}

}  // namespace kit
