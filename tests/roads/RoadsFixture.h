// Jobs for the data-road tests: an image in device layout, a job on four
// sockets through the simulated programmer, and readers of what came back.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "sim/nand/NandChip.h"
#include "sim/programmer/JobRunner.h"

namespace roads {

using sim::programmer::EngineVersion;
using sim::programmer::JobOp;
using sim::programmer::JobResult;
using sim::programmer::JobSpec;
using sim::programmer::JobStep;
using sim::programmer::SocketFailure;
using sim::programmer::SocketResult;
using sim::programmer::StepResult;

constexpr u32 kMainBytes = 2048;
constexpr u32 kPageBytes = 2112;
constexpr u32 kPages = 64;
constexpr u32 kBlockBytes = kPageBytes * kPages;
constexpr u32 kDevBlocks = 1024;

inline u32 PageOf(u32 block, u32 page) {
    return block * kPages + page;
}
inline u32 AddressOf(u32 block, u32 page) {
    return block << 12 | page;
}

// Random bytes from `seed` (printed), except the mark byte (spare byte 0) of
// pages 0 and 1 of every block, which stays 0xFF: the program road refuses an
// image that would write a bad-block mark.
inline std::vector<u8> MakeImage(u32 blocks, u32 seed) {
    std::printf("image seed %u\n", seed);
    std::mt19937 rng(seed);
    std::vector<u8> image(static_cast<std::size_t>(blocks) * kBlockBytes);
    for (u8& b : image) {
        b = static_cast<u8>(rng());
    }
    for (u32 blk = 0; blk < blocks; ++blk) {
        for (u32 p = 0; p < 2; ++p) {
            image[static_cast<std::size_t>(PageOf(blk, p)) * kPageBytes + kMainBytes] = 0xFF;
        }
    }
    return image;
}

inline JobSpec JobOf(EngineVersion engine, std::vector<u8> image,
                    std::vector<JobOp> ops = {JobOp::Erase, JobOp::Program, JobOp::Verify,
                                              JobOp::Read}) {
    JobSpec jobSpec;
    jobSpec.image = std::move(image);
    jobSpec.scheme = 0;  // "None"
    jobSpec.engine = engine;
    jobSpec.ops = std::move(ops);
    jobSpec.windowBlocks = 2;  // several windows per job
    return jobSpec;
}

inline const StepResult* FindStep(const SocketResult& socket, JobStep step) {
    for (const StepResult& s : socket.steps) {
        if (s.step == step) {
            return &s;
        }
    }
    return nullptr;
}

inline std::vector<SocketFailure> FailuresOf(const SocketResult& socket, JobStep step) {
    const StepResult* s = FindStep(socket, step);
    return s == nullptr ? std::vector<SocketFailure>{} : s->failures;
}

inline std::vector<u8> DevicePage(const SocketResult& socket, u32 block, u32 page) {
    std::vector<u8> out(kPageBytes);
    socket.device->ReadPage(0, block, page, out.data());
    return out;
}

// Pages of the image's blocks on the device, page by page; empty string =
// equal.
inline std::string DeviceDiffers(const SocketResult& socket, const std::vector<u8>& image) {
    const u32 pages = static_cast<u32>(image.size() / kPageBytes);
    for (u32 n = 0; n < pages; ++n) {
        const std::vector<u8> got = DevicePage(socket, n / kPages, n % kPages);
        if (!std::equal(got.begin(), got.end(),
                        image.begin() + static_cast<long>(n) * kPageBytes)) {
            return "block " + std::to_string(n / kPages) + " page " + std::to_string(n % kPages);
        }
    }
    return {};
}

inline bool PageErased(const SocketResult& socket, u32 block, u32 page) {
    const std::vector<u8> got = DevicePage(socket, block, page);
    return std::all_of(got.begin(), got.end(), [](u8 b) { return b == 0xFF; });
}

// The job as a failing test shows it: errors, each socket's steps with their
// failures, then the event log.
inline std::string EventLogText(const JobResult& result) {
    std::string text;
    for (const auto& e : result.errors) {
        text += "error " + std::to_string(e.code) + " line " + std::to_string(e.line) + " " +
                e.file + ": " + e.text + "\n";
    }
    for (const SocketResult& s : result.sockets) {
        for (const StepResult& step : s.steps) {
            text += "socket " + std::to_string(s.index) + " " +
                    sim::programmer::StepName(step.step) + " result " + std::to_string(step.result);
            for (const SocketFailure& f : step.failures) {
                char buf[64];
                std::snprintf(buf, sizeof buf, " [op %u at 0x%X]", f.devOp, f.address);
                text += buf;
            }
            text += "\n";
        }
    }
    for (const std::string& line : result.eventLog) {
        text += line;
        text += '\n';
    }
    return text;
}

}  // namespace roads
