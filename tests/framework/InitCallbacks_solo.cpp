// The init-callback table is process-wide and cannot be emptied: its own binary.
#include <gtest/gtest.h>

#include <vector>

#include "framework/LM_Phapi.h"
#include "sim/ose/OseSim.h"
#include "sim/programmer/Programmer.h"

namespace {
// Holds 1 for CallbackA and 2 for CallbackB in call order, so both the sequence and the number of
// runs can be checked.
std::vector<int> g_calls;
void CallbackA() {
    g_calls.push_back(1);
}
void CallbackB() {
    g_calls.push_back(2);
}
}  // namespace

TEST(LM_PhapiInitCallbacks, RunInOrderOnEveryInitializeAndTenAtMost) {
    LM_Phapi::InitCallbackSet(CallbackA);
    LM_Phapi::InitCallbackSet(CallbackB);
    sim::programmer::Programmer prog;
    ose::sim::DebugOutputClear();
    // Registering the host already runs the callbacks once, and the explicit Initialize below runs
    // them again.
    LM_Phapi::LMRegisterAPI(&prog.Host());
    EXPECT_EQ(g_calls, (std::vector<int>{1, 2}));
    EXPECT_EQ(ose::sim::DebugOutput(),
              "LM_Phapi: InitializeCallBack_0\nLM_Phapi: InitializeCallBack_1\n");
    theLM_Phapi.Initialize();
    EXPECT_EQ(g_calls, (std::vector<int>{1, 2, 1, 2}));

    // Eight more fill the table to ten. The same function may be entered repeatedly and runs once
    // per entry. The eleventh is CallbackB, so a last call of 1 shows it wasn't stored.
    for (int i = 0; i < 8; ++i) LM_Phapi::InitCallbackSet(CallbackA);
    ose::sim::DebugOutputClear();
    LM_Phapi::InitCallbackSet(CallbackB);
    EXPECT_EQ(ose::sim::DebugOutput(), "LM_Phapi::InitCallbackSet: Max exceeded\n");
    g_calls.clear();
    theLM_Phapi.Initialize();
    EXPECT_EQ(g_calls.size(), 10u);
    EXPECT_EQ(g_calls.back(), 1) << "the eleventh was dropped";
}
