// The one place in the stand-ins that reads the load module's own state: what a job
// reports of it (the bad blocks it found, its scheme's translations, the scheme's name
// and the registry), the scheme's block count the job runner feeds windows within,
// and the loader's part of a load (the module's process, the reset of its process-wide
// state). Every other file of sim/ knows the module only through include/: the host
// interface, the algorithm views and the handshake signals.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "AlgorithmTypes.h"
#include "platform/ose/ose.h"

class FlashAlg;

namespace sim::programmer {

struct SchemeEntry {
    u32 id = 0;
    std::string name;
};

// The module's registry of bad-block schemes as the host sees it: unique ID and display
// name of every registered scheme, in registration order.
std::vector<SchemeEntry> RegisteredSchemes();
// The first registered scheme with this ID (the one the module would build).
std::optional<SchemeEntry> FindScheme(u32 id);
// The host option whose value selects the scheme.
const char* SchemeOptionName();

namespace module {

// The module's process as its start-up code creates it.
const ose::ProcessDescriptor& Process();
// Process-wide state of the module back to that of a fresh load.
void ResetForLoad();

// What the NAND algorithm found bad on `socket` at power-up among the first `blocks`
// blocks, ascending; empty for an algorithm that is not the NAND algorithm (a test's
// own may stand in for it).
std::vector<u32> BadBlocks(FlashAlg* alg, unsigned socket, u32 blocks);
// Whether the algorithm erases through the scheme's translation.
bool EraseThroughScheme(FlashAlg* alg);
// The scheme's translation of logical block `block` on each internal socket; none
// without a scheme or when the translation reports an error.
std::optional<std::array<u32, MAX_SOCKET_NUM>> TranslateBlock(u32 block);
// The number of logical blocks the scheme programs and verifies (NumBlocksProgGet);
// none without a scheme.
std::optional<u32> SchemeProgBlocks();

}  // namespace module
}  // namespace sim::programmer
