// Control of the operating-system stand-in, for the simulated programmer and the
// tests (never the module). Processes are threads; the calling thread becomes a
// process of its own on its first signal call (the host's process).
#pragma once

#include <exception>
#include <string>

#include "platform/ose/ose.h"

namespace ose::sim {

// Starts the process described on a thread of its own.
PROCESS StartProcess(const ProcessDescriptor& descriptor);
// Returns once the process waits in receive with nothing it accepts queued, or has
// ended. Deterministic: a signal sent before the call is seen by the process.
void WaitIdle(PROCESS pid);
// Ends a process that waits in receive (its receive does not return) and joins its
// thread. Signals still queued for it are freed.
void Kill(PROCESS pid);
bool HasEnded(PROCESS pid);
// The exception that ended the process, or null.
std::exception_ptr EndedWith(PROCESS pid);
// Takes the first queued signal of the calling process the selection accepts,
// without waiting; null when there is none.
SIGNAL* Poll(const SIGSELECT* selection);
// Signal buffers allocated and not yet freed, over all processes.
std::size_t LiveSignals();

// The debug output collected so far (dbgprintf), and clearing it. With echo on
// (or the environment variable NAND_DEBUG_ECHO set) it is also written to stderr.
std::string DebugOutput();
void DebugOutputClear();
void SetDebugEcho(bool on);

}  // namespace ose::sim
