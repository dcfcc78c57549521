// The load module's signal handshake, with a test algorithm of type 5 in the pool
// (the binary brings its own factory).
#include <gtest/gtest.h>

#include <vector>

#include "framework/LM_Phapi.h"
#include "kit/KitAlgorithm.h"
#include "lm/AlgoCreate.h"
#include "lm/LmAlgInit.h"
#include "sim/ose/OseSim.h"
#include "sim/programmer/Programmer.h"

FlashAlg* AlgoCreate() {
    return kit::CreatePoolAlgorithm();
}

using sim::programmer::Programmer;
using sim::programmer::Reply;

namespace {

std::vector<ose::SIGSELECT> Numbers(const std::vector<Reply>& replies) {
    std::vector<ose::SIGSELECT> n;
    for (const Reply& r : replies) n.push_back(r.signo);
    return n;
}

bool Printed(const char* text) {
    return ose::sim::DebugOutput().find(text) != std::string::npos;
}

class HandshakeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(LM_Phapi::PoolBlocksOutstanding(), 0u);
        ose::sim::DebugOutputClear();
        constructed = kit::KitAlgorithm::s_constructed;
        destroyed = kit::KitAlgorithm::s_destroyed;
        prog.Load();
    }
    void TearDown() override { EXPECT_EQ(ose::sim::LiveSignals(), 0u); }
    int Destroyed() const { return kit::KitAlgorithm::s_destroyed - destroyed; }

    Programmer prog;
    int constructed = 0;
    int destroyed = 0;
};

}  // namespace

TEST_F(HandshakeTest, SignalThreeHandsOverTheHostAndReturnsTheAlgorithmView) {
    EXPECT_EQ(kit::KitAlgorithm::s_constructed - constructed, 1)
        << "built at load, before any host";
    EXPECT_EQ(LM_Phapi::PoolBlocksOutstanding(), 1u);
    ASSERT_TRUE(prog.Handshake());
    auto* alg = static_cast<kit::KitAlgorithm*>(static_cast<FlashAlg64*>(prog.Algorithm()));
    EXPECT_EQ(alg->Host(), &prog.Host());
    EXPECT_EQ(LM_Phapi::m_flashapi_p, &prog.Host());
    EXPECT_TRUE(LM_Phapi::m_initialized) << "the platform layer is initialised in the handshake";
    EXPECT_TRUE(Printed("LmAlgInit():  Received ptr to ProgAPI\n"));
    EXPECT_TRUE(Printed("LmAlgInit():  Sent ptr to KVAlgorithm.\n"));
    // Pool-placed type 5: the host sees 5, the stored word keeps the pool flag.
    EXPECT_EQ(prog.Algorithm()->AlgoTypeGet(), 5u);
    EXPECT_EQ(alg->StoredTypeWord(), 0x80000005u);

    ASSERT_TRUE(prog.Destroy());
    EXPECT_EQ(Destroyed(), 1);
    EXPECT_TRUE(Printed("KVAlg Destruct: manual delete from LM_Phapi buffer\n"));
    EXPECT_EQ(LM_Phapi::PoolBlocksOutstanding(), 0u);
}

TEST_F(HandshakeTest, SignalFourBeforeThreeIsAnsweredRightAfterTheHandshake) {
    prog.Send(kSigDestroy, 4);
    EXPECT_TRUE(prog.Replies().empty()) << "signal 4 waits while the handshake is pending";
    EXPECT_EQ(Destroyed(), 0);
    prog.Send(kSigHandshake, kHandshakeReplyBytes, static_cast<ProgAPI*>(&prog.Host()));
    const std::vector<Reply> replies = prog.Replies();
    EXPECT_EQ(Numbers(replies), (std::vector<ose::SIGSELECT>{3, 4}));
    ASSERT_EQ(replies.size(), 2u);
    EXPECT_EQ(replies[0].bytes, kHandshakeReplyBytes);
    EXPECT_NE(replies[0].pointer, nullptr);
    EXPECT_EQ(replies[1].bytes, kDestroyReplyBytes);
    EXPECT_EQ(Destroyed(), 1);
    EXPECT_EQ(LM_Phapi::PoolBlocksOutstanding(), 0u);
}

TEST_F(HandshakeTest, SecondSignalThreeAndUnknownSignalsGetNoReply) {
    ASSERT_TRUE(prog.Handshake());
    ose::sim::DebugOutputClear();
    prog.Send(kSigHandshake, kHandshakeReplyBytes, static_cast<ProgAPI*>(&prog.Host()));
    prog.Send(7, 16);
    EXPECT_TRUE(prog.Replies().empty());
    EXPECT_EQ(ose::sim::DebugOutput(),
              "LmAlgInit(): Received unknown signal\nLmAlgInit(): Received unknown signal\n");
    EXPECT_EQ(Destroyed(), 0) << "the algorithm is untouched";
    EXPECT_EQ(prog.Algorithm()->GetNumSectors(), 1024u);
}

TEST_F(HandshakeTest, TwoSignalsFourGiveTwoRepliesAndOneDestruction) {
    ASSERT_TRUE(prog.Handshake());
    prog.Send(kSigDestroy, 4);
    prog.Send(kSigDestroy, 32);
    const std::vector<Reply> replies = prog.Replies();
    EXPECT_EQ(Numbers(replies), (std::vector<ose::SIGSELECT>{4, 4}));
    for (const Reply& r : replies) EXPECT_EQ(r.bytes, kDestroyReplyBytes);
    EXPECT_EQ(Destroyed(), 1);
    EXPECT_EQ(LM_Phapi::PoolBlocksOutstanding(), 0u);
}

TEST_F(HandshakeTest, RequestWithoutPointerWordRegistersNoHost) {
    prog.Send(kSigHandshake, 4);
    const std::vector<Reply> replies = prog.Replies();
    EXPECT_EQ(Numbers(replies), (std::vector<ose::SIGSELECT>{3}));
    EXPECT_EQ(LM_Phapi::m_flashapi_p, nullptr);
    prog.Send(kSigDestroy, 4);
    EXPECT_EQ(Numbers(prog.Replies()), (std::vector<ose::SIGSELECT>{4}));
    EXPECT_EQ(Destroyed(), 1);
}

TEST(HandshakeEmptyPool, FailedCreationLeavesSignalThreeUnansweredAndAcknowledgesFour) {
    Programmer prog;
    // Without a host the pool's refusals are debug lines and null results.
    for (u32 i = 0; i < LM_Phapi::kPoolMaxBlocks; ++i)
        ASSERT_NE(LM_Phapi::AlignedBufGet(4), nullptr);
    ose::sim::DebugOutputClear();
    prog.Load();
    EXPECT_TRUE(Printed("too many elements allocated\n"));
    EXPECT_TRUE(Printed("LmAlgInit():  Unable to create algorithm.\n"));
    EXPECT_FALSE(prog.Handshake());
    EXPECT_EQ(prog.Algorithm(), nullptr);
    EXPECT_TRUE(Printed("LmAlgInit(): Received unknown signal\n"));
    EXPECT_EQ(LM_Phapi::m_flashapi_p, nullptr) << "the host object was never used";
    EXPECT_TRUE(prog.Destroy());
    for (u32 i = 0; i < LM_Phapi::kPoolMaxBlocks; ++i) LM_Phapi::AlignedBufFree(nullptr);
}

TEST(HandshakeBoard, ErrorReportDuringTheHandshakeEndsTheModuleProcess) {
    sim::programmer::ProgrammerConfig config;
    config.board.type = sim::board::BoardType::Unknown;
    Programmer prog(config);
    prog.Load();
    EXPECT_FALSE(prog.Handshake());
    ASSERT_TRUE(prog.ModuleEnded());
    try {
        std::rethrow_exception(prog.ModuleError());
    } catch (const sim::host::HostError& e) {
        EXPECT_EQ(e.code, 37u);
        EXPECT_EQ(e.text, "unable to determine Controller Board type");
    }
    // The module is gone with its algorithm; a new load starts from an empty pool.
    LM_Phapi::AlignedBufFree(nullptr);
}
