#include "kit/TestSupport.h"

#include <cstdio>
#include <cstdlib>
#include <random>

namespace kit {

std::optional<sim::host::HostError> CatchHostError(const std::function<void()>& fn) {
    try {
        fn();
    } catch (const sim::host::HostError& e) {
        return e;
    }
    return std::nullopt;
}

u32 TestSeed(const char* what) {
    const char* env = std::getenv("NAND_TEST_SEED");
    const u32 seed =
        env != nullptr ? static_cast<u32>(std::strtoul(env, nullptr, 0)) : std::random_device{}();
    std::printf("%s: seed %u (replay with NAND_TEST_SEED=%u)\n", what, seed, seed);
    return seed;
}

}  // namespace kit
