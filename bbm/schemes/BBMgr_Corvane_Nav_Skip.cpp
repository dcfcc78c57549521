// "Corvane Navigation Skip": the plain skip under a product's name.
#include "bbm/BBSchemeFile.h"
#include "bbm/schemes/BBMgr_Skip.h"
#include "platform/ose/ose.h"

class BBMgr_Corvane_Nav_Skip : public BBMgr_Skip {
  public:
    using BBMgr_Skip::BBMgr_Skip;
    ~BBMgr_Corvane_Nav_Skip() override { ose::dbgprintf("BBMgr_Corvane_Nav_Skip: dtor\n"); }

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);
};

BB_SCHEME_CONSTRUCT(BBMgr_Corvane_Nav_Skip)
BB_SCHEME_REGISTER(BBMgr_Corvane_Nav_Skip, "Corvane Navigation Skip", 0x17,
                   "BBMgr_Corvane_Nav_Skip", BBMgr_Corvane_Nav_Skip::Construct)
