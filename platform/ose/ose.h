// What the target's real-time operating system gives the module: processes,
// signals (allocate, send, receive with a selection, sender, free), a microsecond
// clock and the debug print. Here the stand-in runs each process on a thread with
// a signal queue (sim/ose/OseSim.h controls it).
#pragma once

#include <cstddef>
#include <cstdint>

namespace ose {

using PROCESS = std::uint32_t;
using SIGSELECT = std::uint32_t;
using OSBUFSIZE = std::uint32_t;

// A signal buffer. Its bytes are the signal: word 0 (big-endian) is the signal
// number, set by alloc; the rest belongs to the protocol that uses the signal.
struct SIGNAL;

// A buffer of `size` bytes (at least 4) with word 0 = signo; the rest is zero.
SIGNAL* alloc(OSBUFSIZE size, SIGSELECT signo);
// Hands the buffer to process `to` and clears *sig.
void send(SIGNAL** sig, PROCESS to);
// Waits for the first queued signal the selection accepts and takes it from the
// queue. selection[0] = 0: any signal; n > 0: one of the n numbers that follow.
SIGNAL* receive(const SIGSELECT* selection);
PROCESS sender(SIGNAL** sig);
void free_buf(SIGNAL** sig);

SIGSELECT signo(const SIGNAL* sig);
OSBUFSIZE sigsize(const SIGNAL* sig);
std::uint8_t* sigbytes(SIGNAL* sig);
const std::uint8_t* sigbytes(const SIGNAL* sig);

// Signal words that carry a pointer hold it at native width (the target's 32-bit
// word is too small for a 64-bit pointer). Bytes needed for one such word:
constexpr OSBUFSIZE kPointerWordBytes = sizeof(void*);
// Write or read a pointer word at byte offset `at`; a buffer too short for it
// reads as null and is not written.
void PutPointerWord(SIGNAL* sig, OSBUFSIZE at, const void* p);
void* GetPointerWord(const SIGNAL* sig, OSBUFSIZE at);

PROCESS current_process();

// Microseconds since start; a 32-bit value that wraps.
std::uint32_t clock();

// Suspends the calling process for `ticks` system ticks (one tick = kTickUs microseconds).
constexpr std::uint32_t kTickUs = 1000;
void delay(std::uint32_t ticks);

// Debug output of the module.
int dbgprintf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// What the load module's start-up needs to create a process.
struct ProcessDescriptor {
    const char* name;
    void (*entry)();
    std::uint32_t priority;
    std::uint32_t stackBytes;
};

}  // namespace ose
