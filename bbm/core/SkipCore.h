// The skip translation of all four sockets at once, as every skipping scheme hands it
// to the algorithm.
#pragma once

#include "AlgorithmTypes.h"

class BadBlockMgr;

// device[s] = the skip translation of socket s (BadBlockMgr::SkipTranslateSocket)
// for every socket, active or not. Error 40 (no text) with the caller's line and file
// when one reaches the device end; the report does not return.
void SkipTranslateAll(BadBlockMgr& mgr, u32 logical, u32* device, u32 start, u32 line,
                      const char* file);
