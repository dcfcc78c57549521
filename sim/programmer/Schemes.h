// The module's registry of bad-block schemes as the host sees it: unique ID and
// display name of every registered scheme, in registration order.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "AlgorithmTypes.h"

namespace sim::programmer {

struct SchemeEntry {
    u32 id = 0;
    std::string name;
};

std::vector<SchemeEntry> RegisteredSchemes();

// The first registered scheme with this ID (the one the module would build).
std::optional<SchemeEntry> FindScheme(u32 id);

}  // namespace sim::programmer
