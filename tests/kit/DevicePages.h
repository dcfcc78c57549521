// Pages out of an image in device layout and out of a simulated chip, and the chip
// model's fault text for factory bad blocks: the small helpers every job test reads its
// result with.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "AlgorithmTypes.h"
#include "sim/nand/NandChip.h"

namespace kit {

// Page `page` of block `block` of an image in device layout (main and spare bytes of
// each page in a row, `pages` pages a block).
inline std::vector<u8> ImagePage(const std::vector<u8>& image, u32 block, u32 page,
                                 u32 pageBytes = 2112, u32 pages = 64) {
    const auto at =
        image.begin() + static_cast<std::ptrdiff_t>((u64{block} * pages + page) * pageBytes);
    return {at, at + pageBytes};
}

// Main and spare bytes of a page of chip 0 as the device holds them.
inline std::vector<u8> DevicePage(const sim::nand::NandChip& chip, u32 block, u32 page) {
    std::vector<u8> bytes(chip.Geometry().PageBytes());
    chip.ReadPage(0, block, page, bytes.data());
    return bytes;
}

inline bool Erased(const std::vector<u8>& bytes) {
    for (u8 x : bytes)
        if (x != 0xFF) return false;
    return true;
}

// The chip model's fault text for factory bad blocks; empty for none.
inline std::string BadBlocksFault(const std::vector<u32>& blocks) {
    std::string text;
    for (u32 b : blocks) text += (text.empty() ? "badblocks=" : ",") + std::to_string(b);
    return text;
}

// Every block of socket s (1024 blocks of 64 pages)'s device against the logical block `holder`
// places there: the page `want` gives (empty = the job's image page), nothing programmed where no
// logical block lands; and no misuse of the chip. `Job` has `rig` and ImagePage().
template <class Job, class Want>
void ExpectDevice(Job& job, u32 s, const std::map<u32, u32>& holder, Want want) {
    SCOPED_TRACE("socket " + std::to_string(s));
    const sim::nand::NandChip& chip = job.rig->Chip(s);
    for (u32 d = 0; d < 1024; ++d) {
        const auto h = holder.find(d);
        for (u32 p = 0; p < 64; ++p) {
            if (h == holder.end()) {
                ASSERT_FALSE(chip.PageProgrammed(0, d, p)) << "block " << d << " page " << p;
                continue;
            }
            std::vector<u8> expect = want(h->second, p);
            if (expect.empty()) expect = job.ImagePage(h->second, p);
            ASSERT_EQ(DevicePage(chip, d, p), expect)
                << "block " << d << " page " << p << " logical " << h->second;
        }
    }
    EXPECT_EQ(chip.Stats().misuse.Total(), 0u) << chip.Stats().misuse.Describe();
}

}  // namespace kit
