// The aligned object pool, against its size constant.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "framework/LM_Phapi.h"
#include "sim/ose/OseSim.h"
#include "sim/programmer/Programmer.h"

using sim::host::HostError;
using sim::programmer::Programmer;

namespace {

constexpr u32 kAlign = LM_Phapi::kPoolAlign;

std::uintptr_t At(void* p) {
    return reinterpret_cast<std::uintptr_t>(p);
}

class PoolTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(LM_Phapi::PoolBlocksOutstanding(), 0u);
        ose::sim::DebugOutputClear();
    }
    void TearDown() override {
        while (LM_Phapi::PoolBlocksOutstanding() > 0) LM_Phapi::AlignedBufFree(nullptr);
    }
    Programmer prog;  // no host registered: errors are debug lines
};

}  // namespace

TEST_F(PoolTest, SmallRequestsEachTakeOneAlignmentUnit) {
    void* first = LM_Phapi::AlignedBufGet(0);
    EXPECT_EQ(At(first) % kAlign, 0u);
    std::uintptr_t previous = At(first);
    for (u32 size : {1u, 3u, kAlign}) {
        void* p = LM_Phapi::AlignedBufGet(size);
        EXPECT_EQ(At(p) - previous, kAlign) << "after a block of " << size;
        previous = At(p);
    }
    EXPECT_EQ(LM_Phapi::PoolBlocksOutstanding(), 4u);
}

TEST_F(PoolTest, FourteenBlocksAtMost) {
    for (u32 i = 0; i < LM_Phapi::kPoolMaxBlocks; ++i)
        ASSERT_NE(LM_Phapi::AlignedBufGet(8), nullptr);
    EXPECT_EQ(LM_Phapi::AlignedBufGet(8), nullptr);
    EXPECT_THAT(ose::sim::DebugOutput(),
                ::testing::MatchesRegex("Error at LM_Phapi.cpp line [0-9]+: too many elements "
                                        "allocated\n"));
    EXPECT_EQ(LM_Phapi::PoolBlocksOutstanding(), LM_Phapi::kPoolMaxBlocks);
}

TEST_F(PoolTest, RequestBeyondTheBufferFailsAndTheNextThatFitsSucceeds) {
    void* a = LM_Phapi::AlignedBufGet(100);
    const u32 left = LM_Phapi::kPoolBytes - 104;
    EXPECT_EQ(LM_Phapi::AlignedBufGet(left + 1), nullptr);
    EXPECT_NE(
        ose::sim::DebugOutput().find(": unable to alloc " + std::to_string(left + 1) + " bytes\n"),
        std::string::npos)
        << ose::sim::DebugOutput();
    EXPECT_EQ(LM_Phapi::AlignedBufGet(0xFFFFFFFFu), nullptr) << "no wrap past the end";
    EXPECT_EQ(LM_Phapi::PoolBlocksOutstanding(), 1u) << "failures change nothing";
    void* b = LM_Phapi::AlignedBufGet(left);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(At(b), At(a) + 104);
}

TEST_F(PoolTest, FreesReleaseTheLatestBlockWhateverThePointer) {
    LM_Phapi::AlignedBufFree(nullptr);
    EXPECT_EQ(LM_Phapi::PoolBlocksOutstanding(), 0u) << "nothing outstanding: no change";
    void* a = LM_Phapi::AlignedBufGet(40);
    void* b = LM_Phapi::AlignedBufGet(40);
    LM_Phapi::AlignedBufGet(40);
    LM_Phapi::AlignedBufFree(a);
    void* again = LM_Phapi::AlignedBufGet(40);
    EXPECT_NE(again, a) << "the free released the third block, not the first";
    LM_Phapi::AlignedBufFree(b);
    LM_Phapi::AlignedBufFree(nullptr);
    LM_Phapi::AlignedBufFree(&again);
    EXPECT_EQ(LM_Phapi::PoolBlocksOutstanding(), 0u);
    EXPECT_EQ(LM_Phapi::AlignedBufGet(8), a) << "an empty pool starts over";
}

TEST_F(PoolTest, WithAHostFailuresAreErrorReports) {
    LM_Phapi::LMRegisterAPI(&prog.Host());
    try {
        LM_Phapi::AlignedBufGet(LM_Phapi::kPoolBytes + 1);
        FAIL() << "no report";
    } catch (const HostError& e) {
        EXPECT_EQ(e.code, 31u);
        EXPECT_EQ(e.file, "LM_Phapi.cpp");
        EXPECT_EQ(e.text, "unable to alloc " + std::to_string(LM_Phapi::kPoolBytes + 1) + " bytes");
    }
    EXPECT_EQ(LM_Phapi::PoolBlocksOutstanding(), 0u);
}
