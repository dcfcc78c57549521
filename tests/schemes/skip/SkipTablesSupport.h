// Shared by the table-writing skip tests: the lifetime of a scheme that keeps host
// buffers, and a small whole job through the NAND algorithm.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "ImagePageInfo.h"
#include "kit/NandRig.h"
#include "kit/SchemeHarness.h"
#include "kit/TestDevices.h"
#include "kit/TestSupport.h"
#include "nand/stdnand.h"
#include "sim/ose/OseSim.h"

namespace skiptables {

// Checks that the first Initialize takes hostBuffers host buffers, the second none,
// and that deleting the scheme returns them all; returns the deletion's debug trace.
inline std::string DeletedSchemeTrace(kit::SchemeHarness& h, u32 id, std::size_t hostBuffers) {
    sim::host::SimHost& host = h.Host();
    host.SetOption(BadBlockMgr::m_spec_func_BB_type, id);
    BadBlockMgr::BB_SCHEME_PARAMS params = h.Geometry().Params(&host);
    const std::size_t before = host.OutstandingAllocations();
    BadBlockMgr* scheme = BadBlockMgr::Construct(&params, nullptr);
    EXPECT_NE(scheme, nullptr);
    if (scheme == nullptr) return {};
    scheme->Initialize();
    EXPECT_EQ(host.OutstandingAllocations(), before + hostBuffers);
    scheme->Initialize();
    EXPECT_EQ(host.OutstandingAllocations(), before + hostBuffers);
    ose::sim::DebugOutputClear();
    scheme->DeleteObj();
    EXPECT_EQ(host.OutstandingAllocations(), before);
    return ose::sim::DebugOutput();
}

// A device of 32 blocks of 64 pages of 2048 + 64 bytes that allows 4 bad blocks, with
// factory bad blocks per socket and scheme `id`, initialised and powered up.
struct SmallJob {
    static constexpr u32 kPages = 64;
    static constexpr u32 kPageBytes = 2112;

    SmallJob(u32 id, const std::array<std::vector<u32>, MAX_SOCKET_NUM>& bad)
        : dev(kit::SmallDevice(32)) {
        dev.params.BlkBadMax = 4;
        kit::RigOptions o;
        o.geometry = dev.Geometry();
        for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
            std::string f;
            for (u32 b : bad[s]) f += (f.empty() ? "badblocks=" : ",") + std::to_string(b);
            o.faults[s] = f;
        }
        o.options = {{"Bad block handling type", id}};
        rig = std::make_unique<kit::NandRig>(o);
        alg = &rig->Build(dev);
        poweredUp = rig->InitAndPowerUp();
    }

    // Programs a random image of `blocks` blocks (mark bytes erased) through one window
    // of `windowBlocks` logical blocks; the image.
    std::vector<u8> ProgramRandom(u32 blocks, u32 windowBlocks, const char* what) {
        std::mt19937 rng(kit::TestSeed(what));
        std::vector<u8> image(std::size_t{blocks} * kPages * kPageBytes);
        for (u8& b : image) b = static_cast<u8>(rng());
        for (u32 n = 0; n < blocks * kPages; ++n) image[n * kPageBytes + 2048] = 0xFF;
        ImagePageInfo w;
        w.pData = image.data();
        w.pDataLast = image.data() + image.size() - 1;
        w.ImageOffsetLo = 0;
        w.FirstBlock = 0;
        w.NumBlocks = windowBlocks;
        rig->Host().SetCurOperation(3);
        programResult = static_cast<AlgImagePaging&>(*alg).Program(w);
        return image;
    }

    std::vector<u8> Page(u32 socket, u32 block, u32 page) {
        std::vector<u8> bytes(kPageBytes);
        rig->Chip(socket).ReadPage(0, block, page, bytes.data());
        return bytes;
    }

    kit::TestDevice dev;
    std::unique_ptr<kit::NandRig> rig;
    StdNand* alg = nullptr;
    bool poweredUp = false;
    ALG_RESULT_E programResult = ALG_FAIL;
};

}  // namespace skiptables
