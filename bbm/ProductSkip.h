// Pieces the product skip layouts share: the bad-block list queries their layouts
// ask, and the downward skip that places tables in the topmost good blocks (their
// per-socket buffers are the owned host arrays of bbm/core/HostMemory.h). They print nothing and
// report nothing.
#pragma once

#include "bbm/BadBlockMgr.h"

namespace productskip {

constexpr u32 kNoBlock = 0xFFFFFFFFu;

// True when `block` is in socket s's bad-block list.
bool IsListedBad(const BadBlockMgr& mgr, u32 s, u32 block);
// Listed bad blocks of socket s in first .. last (none when last < first).
u32 CountListedBad(const BadBlockMgr& mgr, u32 s, u32 first, u32 last);
// The first block b at or after `from` with b .. b + run - 1 all good on socket s:
// whenever the run holds a bad block, the search restarts one past the highest bad
// one. kNoBlock when no such run lies below `limit`.
u32 FirstGoodRun(const BadBlockMgr& mgr, u32 s, u32 from, u32 run, u32 limit);
// The block that logical `logical` takes when tables are placed from the device end
// downwards: it moves down past the bad blocks between itself and the device end
// until no further one is passed, so DevBlocks - 1 gives the topmost good block and
// each lower logical block the next good one below. kNoBlock below block 0.
u32 TopDownBlock(const BadBlockMgr& mgr, u32 s, u32 logical);
// The same with the bad blocks counted only up to `last` (an area's last block) instead
// of the device end; kNoBlock for a logical block at or past the device end.
u32 TopDownBlock(const BadBlockMgr& mgr, u32 s, u32 logical, u32 last);
// The skip translation from `start` (the n-th good block from start), kNoBlock where
// it reaches the device end.
u32 SkipOrNone(const BadBlockMgr& mgr, u32 s, u32 logical, u32 start);

}  // namespace productskip
