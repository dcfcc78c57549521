// The chip model's fault texts as the job runner takes them per socket ("badblocks=3,77",
// "weakpages=197:0", "stuckbusy", ...).
#pragma once

#include <array>
#include <string>
#include <vector>

#include "AlgorithmTypes.h"

namespace sim::programmer {

// Empty when the chip model takes the text, else what is wrong with it.
std::string CheckFault(const std::string& fault);

// True when the text gives a seed of its own (seed=S).
bool FaultHasSeed(const std::string& fault);

// True when one of the faults draws from the randomised mode, which needs a seed.
bool FaultsNeedSeed(const std::array<std::vector<std::string>, MAX_SOCKET_NUM>& faults);

}  // namespace sim::programmer
