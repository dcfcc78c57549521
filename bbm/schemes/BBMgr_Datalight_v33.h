// "Datalight FlashFX Pro 3.3": the "dBBM5.00" header frame with B = device blocks x 24 /
// 1024 replacement blocks and the header in logical block data blocks - 2.
#pragma once

#include "bbm/frames/DatalightHeaderFrame.h"

class BBMgrDatalight_v33 : public DatalightHeaderFrame {
  public:
    explicit BBMgrDatalight_v33(const ConstructionRecord& record)
        : DatalightHeaderFrame(kV33Style, record) {}
    ~BBMgrDatalight_v33() override;

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);

  protected:
    BBMgrDatalight_v33(const DatalightHeaderStyle& style, const ConstructionRecord& record)
        : DatalightHeaderFrame(style, record) {}

  private:
    static const DatalightHeaderStyle kV33Style;
};
