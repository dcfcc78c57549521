// "Skip Bad Blocks": logical block n of the image goes, on each socket separately, to
// the n-th good block of that socket's device. The skip frame as it stands, and the
// base of the schemes whose class tree passes through BBMgr_Skip: they inherit its
// trace line and the file its translation's error 40 names.
#pragma once

#include "bbm/frames/SkipFrame.h"

class BBMgr_Skip : public SkipFrame {
  public:
    explicit BBMgr_Skip(const ConstructionRecord& record);
    ~BBMgr_Skip() override;

    // The object from the pool, mark-offset override 0; null when the pool is empty.
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);
};
