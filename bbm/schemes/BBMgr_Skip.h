// "Skip Bad Blocks": logical block n of the image goes, on each socket separately, to
// the n-th good block of that socket's device. The base of every skipping scheme:
// derived classes reuse its block count, its read count (which follows their own
// NumBlocksProgGet) and its three-argument translation, which skips from a given start
// block on. The class adds no data; the object is exactly a BadBlockMgr.
//
// A derived class that overrides one BlockNumTranslate overload hides the other in its
// own scope; add `using BBMgr_Skip::BlockNumTranslate;` there. Overriding the
// three-argument form changes the two-argument one too, which calls it.
#pragma once

#include "bbm/BadBlockMgr.h"

class BBMgr_Skip : public BadBlockMgr {
  public:
    // The 14 values of the BadBlockMgr constructor, passed on unchanged.
    BBMgr_Skip(const ConstructionRecord& record);
    ~BBMgr_Skip() override;

    // The object from the pool, mark-offset override 0; null when the pool is empty.
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);

    // Slot 4: the three-argument translation with start block 0.
    void BlockNumTranslate(u32 logical, u32* device) override;
    // Slot 5: min(DataBlocks, DevBlocks - BlkBadMax): every socket that passed the base
    // bad-block check has that many good blocks.
    u32 NumBlocksProgGet() override;
    // Slot 6: the virtual NumBlocksProgGet, so a class that overrides only the block
    // count gets the same read count.
    u32 NumBlocksReadGet() override;
    // Slot 45: device[s] = the (logical - start)-th good block of socket s counted from
    // start upwards; blocks below start map to themselves. Error 40 (no text) when the
    // result reaches DevBlocks on any socket, active or not.
    virtual void BlockNumTranslate(u32 logical, u32* device, u32 start);
};
