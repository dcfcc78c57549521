// "Qualcomm MSM6100 style": by itself the plain skip of "Skip Bad Blocks"; above all
// the common base of the multi-partition schemes, which call its constructor and
// destructor and inherit its empty image-change handler. It adds no data: the
// object is exactly a BadBlockMgr.
#pragma once

#include "bbm/schemes/BBMgr_Skip.h"

class BBMgr_Qualcomm : public BBMgr_Skip {
  public:
    // The 14 values of the BadBlockMgr constructor, passed on unchanged.
    BBMgr_Qualcomm(const ConstructionRecord& record);
    ~BBMgr_Qualcomm() override;

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);

    // Slot 15: nothing to do when the image changes.
    void NewImageDataNotify() override;
};
