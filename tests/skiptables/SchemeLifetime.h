// The lifetime of a scheme that keeps host buffers: built on the harness's host
// (without the harness's own Build), initialised twice, deleted.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "kit/SchemeHarness.h"
#include "platform/ose/OseSim.h"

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

}  // namespace skiptables
