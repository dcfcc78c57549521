// The operating-system stand-in: signals between a process thread and the host's.
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "sim/ose/OseSim.h"

namespace {

// Echoes signals 10 and 11 back (in that order of preference), stores what it saw.
std::vector<ose::SIGSELECT> g_seen;
// Runs in two phases: it first accepts signal 11 alone, however many others are queued, and
// answers it; then it takes whatever comes until 99 makes it throw. A selection array starts with
// its count, so {1, 11} names one signal and {0} accepts any.
void EchoProcess() {
    static const ose::SIGSELECT onlyEleven[] = {1, 11};
    static const ose::SIGSELECT any[] = {0};
    ose::SIGNAL* first = ose::receive(onlyEleven);
    g_seen.push_back(ose::signo(first));
    // For signal 11 the reply is number 111, with 12 bytes: the signal number in bytes 0-3 and the
    // pointer word from byte 4.
    ose::SIGNAL* reply = ose::alloc(12, 100 + ose::signo(first));
    ose::PutPointerWord(reply, 4, ose::GetPointerWord(first, 4));
    ose::send(&reply, ose::sender(&first));
    // Freed only now, because the reply's pointer word and its destination were both read from
    // this signal.
    ose::free_buf(&first);
    for (;;) {
        ose::SIGNAL* s = ose::receive(any);
        g_seen.push_back(ose::signo(s));
        if (ose::signo(s) == 99) {
            ose::free_buf(&s);
            throw std::runtime_error("asked to fail");
        }
        ose::free_buf(&s);
    }
}

const ose::ProcessDescriptor kEcho = {"echo", EchoProcess, 13, 4000};

}  // namespace

TEST(Ose, SelectionSenderPointerWordsAndKill) {
    g_seen.clear();
    const ose::PROCESS echo = ose::sim::StartProcess(kEcho);
    // Lets the process reach its selective receive. The later waits also keep this thread from
    // reading g_seen while the process is still adding to it.
    ose::sim::WaitIdle(echo);
    ose::SIGNAL* ten = ose::alloc(4, 10);
    ose::send(&ten, echo);
    EXPECT_EQ(ten, nullptr);
    ose::sim::WaitIdle(echo);
    EXPECT_TRUE(g_seen.empty()) << "10 waits in the queue while 11 is selected";

    int marker = 0;
    ose::SIGNAL* eleven = ose::alloc(4 + ose::kPointerWordBytes, 11);
    ose::PutPointerWord(eleven, 4, &marker);
    EXPECT_EQ(ose::sigbytes(eleven)[3], 11) << "word 0 is the big-endian signal number";
    ose::send(&eleven, echo);
    ose::sim::WaitIdle(echo);
    EXPECT_EQ(g_seen, (std::vector<ose::SIGSELECT>{11, 10}));

    static const ose::SIGSELECT any[] = {0};
    ose::SIGNAL* reply = ose::sim::Poll(any);
    ASSERT_NE(reply, nullptr);
    EXPECT_EQ(ose::signo(reply), 111u);
    EXPECT_EQ(ose::sigsize(reply), 12u);
    EXPECT_EQ(ose::GetPointerWord(reply, 4), &marker);
    // Offset 8 leaves 4 of the 12 bytes, while a pointer word here takes 8.
    EXPECT_EQ(ose::GetPointerWord(reply, 8), nullptr) << "too short for a pointer there";
    EXPECT_EQ(ose::sender(&reply), echo);
    ose::free_buf(&reply);
    EXPECT_EQ(ose::sim::Poll(any), nullptr);

    EXPECT_FALSE(ose::sim::HasEnded(echo));
    ose::sim::Kill(echo);
    EXPECT_EQ(ose::sim::LiveSignals(), 0u);
}

TEST(Ose, AnExceptionEndsTheProcessAndIsKept) {
    const ose::PROCESS echo = ose::sim::StartProcess(kEcho);
    ose::SIGNAL* eleven = ose::alloc(4, 11);
    ose::send(&eleven, echo);
    // Both signals are sent without a wait between them; the process answers 11 before it meets 99
    // and throws.
    ose::SIGNAL* fail = ose::alloc(4, 99);
    ose::send(&fail, echo);
    ose::sim::WaitIdle(echo);
    EXPECT_TRUE(ose::sim::HasEnded(echo));
    EXPECT_THROW(std::rethrow_exception(ose::sim::EndedWith(echo)), std::runtime_error);
    static const ose::SIGSELECT any[] = {0};
    ose::SIGNAL* reply = ose::sim::Poll(any);
    // The reply outlives the process that sent it and belongs to the test now; unfreed, it would
    // show in LiveSignals.
    ose::free_buf(&reply);
    ose::sim::Kill(echo);
    EXPECT_EQ(ose::sim::LiveSignals(), 0u);
}

TEST(Ose, DebugOutputIsCollected) {
    ose::sim::DebugOutputClear();
    ose::dbgprintf("a %d ", 1);
    ose::dbgprintf("%s\n", std::string(3000, 'z').c_str());
    EXPECT_EQ(ose::sim::DebugOutput(), "a 1 " + std::string(3000, 'z') + "\n");
}
