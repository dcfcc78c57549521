// The skip frame: logical block n of the image goes, on each socket separately, to the
// n-th good block of that socket's device (counted from a start block). Every skipping
// scheme is built on it: "Skip Bad Blocks" itself and the skips that derive from
// BadBlockMgr directly with a translation of their own. The frame is registered under
// no name and prints nothing; it keeps only a reference to the member's SkipStyle. What
// a member makes observable (its trace lines, the file its error reports name) is the
// member's.
//
// Hooks a member may override, and what each must keep:
//  - NumBlocksProgGet (slot 5): the blocks the member programs; at most the good
//    blocks every accepted socket has past the translation's start, or the
//    translation of the last one reaches the device end (error 40).
//  - NumBlocksReadGet (slot 6): follows the member's slot 5 unless overridden.
//  - BlockNumTranslate(logical, device, start) (slot 45): device[s] for all four
//    sockets; the two-argument form calls it with start 0, so overriding it changes
//    both. A member that overrides one overload adds `using SkipFrame::BlockNumTranslate;`.
#pragma once

#include "bbm/BadBlockMgr.h"

// What a member gives the frame.
struct SkipStyle {
    const char* file;  // the member's source file, named by error 40 of the translation
};

constexpr bool Check(const SkipStyle& style) {
    return style.file != nullptr && style.file[0] != '\0';
}

class SkipFrame : public BadBlockMgr {
  public:
    // Slot 4: the three-argument translation with start block 0.
    void BlockNumTranslate(u32 logical, u32* device) override;
    // Slot 5: min(DataBlocks, DevBlocks - BlkBadMax): every socket that passed the base
    // bad-block check has that many good blocks.
    u32 NumBlocksProgGet() override;
    // Slot 6: the virtual NumBlocksProgGet.
    u32 NumBlocksReadGet() override;
    // Slot 45: device[s] = the (logical - start)-th good block of socket s counted from
    // start upwards; blocks below start map to themselves. Error 40 (no text, the
    // style's file) when the result reaches DevBlocks on any socket, active or not.
    virtual void BlockNumTranslate(u32 logical, u32* device, u32 start);

  protected:
    SkipFrame(const SkipStyle& style, const ConstructionRecord& record)
        : BadBlockMgr(record), m_SkipStyle(style) {}

    const SkipStyle& m_SkipStyle;
};
