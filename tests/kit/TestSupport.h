// Small helpers every test binary shares.
#pragma once

#include <functional>
#include <optional>

#include "AlgorithmTypes.h"
#include "sim/host/SimHost.h"

namespace kit {

// Runs fn; the error report it ended with, or nothing when it returned normally.
std::optional<sim::host::HostError> CatchHostError(const std::function<void()>& fn);

// Scheme `id` is registered and its query answers `name` and `file`. Call it through
// ASSERT_NO_FATAL_FAILURE: a registration that is missing or does not answer ends the
// test there.
void ExpectRegistration(u32 id, const char* name, const char* file);

// Seed of a randomised test: NAND_TEST_SEED from the environment to replay a run,
// else a fresh one. Printed either way, with what it is for.
u32 TestSeed(const char* what);

}  // namespace kit
