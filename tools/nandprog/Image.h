// The image file: device layout (main then spare bytes per page, page after page from
// block 0, as nandwrite --oob takes it) or main areas only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sim/nand/NandChip.h"

namespace nandprog {

struct ImageLayout {
    bool mainOnly = false;  // pages of main bytes only; the spare is filled with 0xFF
    bool pad = false;       // a short last page is filled with 0xFF instead of refused
};

// Reads the image and returns it in device layout, a whole number of pages that fits
// the device. Throws UsageError naming the problem.
std::vector<std::uint8_t> LoadImage(const std::string& path, const ImageLayout& layout,
                                    const sim::nand::ChipGeometry& device);

}  // namespace nandprog
