// Helpers of the QMP and table scheme jobs on the simulated programmer: stamped images,
// chip fault texts, chip statistics and device pages out of a job's result.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AlgorithmTypes.h"
#include "kit/DevicePages.h"
#include "sim/nand/NandChip.h"
#include "sim/programmer/Job.h"

namespace qmptest {

constexpr u32 kDevBlocks = 1024;
constexpr u32 kPages = 64;
constexpr u32 kPageBytes = 2112;
constexpr u32 kMainBytes = 2048;
constexpr u64 kBlockBytes = u64{kPages} * kPageBytes;

// An image of the whole device in device layout in which the first pagesOf(b) pages of
// block b carry data that tells block and page apart (bytes 0 to 2: block low byte,
// block high byte, page), the rest erased. The bad-block mark bytes (spare bytes 0 and
// 1) stay erased, as the program road requires of an image.
template <class PagesOf>
std::vector<u8> StampedImage(PagesOf pagesOf) {
    std::vector<u8> image(kDevBlocks * kBlockBytes, 0xFF);
    for (u32 b = 0; b < kDevBlocks; ++b) {
        for (u32 p = 0; p < pagesOf(b); ++p) {
            u8* page = &image[b * kBlockBytes + p * kPageBytes];
            for (u32 i = 0; i < kPageBytes; ++i) page[i] = static_cast<u8>(b * 7 + p * 13 + i * 3);
            page[0] = static_cast<u8>(b);
            page[1] = static_cast<u8>(b >> 8);
            page[2] = static_cast<u8>(p);
            page[kMainBytes] = page[kMainBytes + 1] = 0xFF;
        }
    }
    return image;
}

using kit::BadBlocksFault;
using kit::DevicePage;
using kit::Erased;
using kit::ImagePage;

inline u64 Statistic(const sim::programmer::SocketResult& socket, const std::string& name) {
    for (const auto& [key, value] : socket.chip)
        if (key == name) return value;
    ADD_FAILURE() << "no statistic " << name;
    return 0;
}

}  // namespace qmptest
