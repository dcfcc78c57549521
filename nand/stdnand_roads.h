// Pieces shared by the data roads of StdNand (erase and blank check, program, verify
// and read). Private to nand/stdnand_erase.cpp, nand/stdnand_program.cpp and
// nand/stdnand_verify.cpp (power-down reads the first-call flags).
#pragma once

#include <algorithm>

#include "nand/stdnand.h"

namespace stdnand_roads {

// Values of the host's current operation (*CurOperationGet()) that the roads look at.
// A separate verify that the host runs as part of a program-and-verify job: with
// "Verify After Programming" the accelerated program has verified every page already.
constexpr int kHostOpProgramVerify = 10;
// Reading the devices into the host's data file: a verify under it is bounded by the
// scheme's read range.
constexpr int kHostOpReadToFile = 13;

// Bits of the per-power-up first-call flags.
constexpr u8 kFirstProgramDue = 0x01;
constexpr u8 kFirstVerifyDue = 0x02;

constexpr const char* kVerifyAfterProgOption = "Verify After Programming";

// Spin rounds between status polls and after a program or erase command.
constexpr u32 kPollSpin = 10;
constexpr u32 kErasePollSpin = 100;

// Status bits of the 0x70 answer that a finished program or erase must show besides
// the ready bit: bit 7 = not write-protected, bit 0 = pass (0).
constexpr u16 kStatusNotProtected = 0x80;
constexpr u16 kStatusFail = 0x01;

// Per-socket bits of a sequencer result: a socket's status or time-out failure is in
// both nibbles (bit s and s + 4), a compare mismatch in the low nibble only.
inline u8 SocketBits(u32 result) {
    return static_cast<u8>((result | result >> 4) & 0x0F);
}

// Exclusive end of a window's block range, bounded by the scheme's block count.
inline u32 WindowEnd(const ImagePageInfo& window, u32 limit) {
    const u64 end = u64{window.FirstBlock} + window.NumBlocks;
    return static_cast<u32>(std::min<u64>(end, limit));
}

// Runs fn(die) for each die that the block uses on some socket and that still has a
// socket in the job, while fn returns 0; then brings back the sockets that a die
// switch or a block off the device took out. Returns fn's last result.
template <class Fn>
int ForEachBlockDie(StdNand& nand, const u32* dieIndex, Fn&& fn) {
    int result = 0;
    for (u32 die = 0; die < nand.m_NumDies && result == 0; ++die) {
        if (nand.CheckDieExist(die, dieIndex) == 0 || nand.SwitchToDie(die, dieIndex) != 1) {
            continue;
        }
        result = fn(die);
    }
    if (nand.m_SuspendedSktMask != 0) {
        nand.SetDutsState(0xFF);
    }
    return result;
}

}  // namespace stdnand_roads

// The block loop of the roads: blocks first to end - 1 that the host selects (kind 0
// erase, 1 the others; the host numbers blocks from hostBase), with the stop check
// before (stopFirst) or after the selection, each translated through the scheme and
// handed to perDie(block, physical, dieBlocks) for each die it uses. A translation that
// leaves no socket ends the loop with failCode; so does a non-zero perDie.
template <class PerDieFn>
int StdNand::ForEachSelectedBlock(u32 first, u32 end, u32 kind, u32 hostBase, bool stopFirst,
                                  int failCode, PerDieFn&& perDie) {
    int result = 0;
    for (u32 b = first; b < end && result == 0; ++b) {
        if (stopFirst && Host().SysEvtChk() != 0) {
            return ALG_ABORTED;
        }
        if (!Host().BlockEnableGet(kind, b + hostBase)) {
            continue;
        }
        if (!stopFirst && Host().SysEvtChk() != 0) {
            return ALG_ABORTED;
        }
        u32 physical[MAX_SOCKET_NUM], dieBlocks[MAX_SOCKET_NUM], dieIndex[MAX_SOCKET_NUM];
        if (BlockNumTranslate(b, physical, dieBlocks, dieIndex) == 0) {
            return failCode;
        }
        result = stdnand_roads::ForEachBlockDie(*this, dieIndex, [&](u32) {
            return perDie(b, physical, dieBlocks) != 0 ? failCode : 0;
        });
    }
    return result;
}
