/*
 * Answers three questions about fault texts through the chip model's parser, turning its
 * FaultParseError into a plain return value instead of letting it out.
 */
#include "sim/programmer/Faults.h"

#include "sim/nand/NandChip.h"
#include "sim/nand/NandFaults.h"

namespace sim::programmer {

std::string CheckFault(const std::string& fault) {
    try {
        return nand::CheckFaults(nand::ParseFaults(fault), nand::ChipGeometry{});
    } catch (const nand::FaultParseError& error) {
        return error.what();
    }
}

bool FaultHasSeed(const std::string& fault) {
    try {
        return nand::ParseFaults(fault).seed.has_value();
    } catch (const nand::FaultParseError&) {
        return false;
    }
}

bool FaultsNeedSeed(const std::array<std::vector<std::string>, MAX_SOCKET_NUM>& faults) {
    for (const auto& socket : faults) {
        nand::FaultConfig config;
        try {
            for (const std::string& fault : socket) nand::ParseFaults(fault, config);
        } catch (const nand::FaultParseError&) {
            continue;
        }
        // The socket's texts were merged into one config, so a seed in one text serves bit flips
        // asked for in another; other sockets' seeds do not count.
        if (config.bitflips != 0 && !config.seed) return true;
    }
    return false;
}

}  // namespace sim::programmer
