// "Qualcomm MSM6100 EFS style": the EFS frame with the MSM6100 power-up checks; the
// base of "Qualcomm MSM6280 EFS style", which passes its own checks.
#pragma once

#include "bbm/frames/EfsFrame.h"

class BBMgr_QualcommEFS : public EfsFrame {
  public:
    BBMgr_QualcommEFS(const ConstructionRecord& record);
    ~BBMgr_QualcommEFS() override;

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);

  protected:
    // For the derived styles: the same layout with other checks.
    BBMgr_QualcommEFS(const ConstructionRecord& record, const EfsStyle& style);
};
