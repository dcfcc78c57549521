// The load module's entry: its one process, which answers the host's handshake
// (LmHandshake.h).
#pragma once

#include "LmHandshake.h"
#include "platform/ose/ose.h"

// Process entry; never returns.
void lm_alg_main();
// Creates the algorithm, answers the handshake and then serves signal 4 forever.
[[noreturn]] void LmAlgInit();

// The algorithm process as the start-up code creates it.
extern const ose::ProcessDescriptor lm_alg_main_process;
