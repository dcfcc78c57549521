// Every test binary: problems the simulated host finds when it ends (leaked or
// doubly freed host memory) fail the running test instead of aborting the binary.
#include <gtest/gtest.h>

#include "sim/host/SimHost.h"

namespace {
[[maybe_unused]] const bool g_installed = [] {
    sim::host::SimHost::SetProblemHandler(
        [](const std::string& problem) { ADD_FAILURE() << "simulated host: " << problem; });
    return true;
}();
}  // namespace
