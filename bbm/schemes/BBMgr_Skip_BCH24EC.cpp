// "Skip BCH24-EC": the plain skip under a product's name.
#include "bbm/BBSchemeFile.h"
#include "bbm/schemes/BBMgr_Skip.h"
#include "platform/ose/ose.h"

class BBMgr_Skip_BCH24EC : public BBMgr_Skip {
  public:
    using BBMgr_Skip::BBMgr_Skip;
    ~BBMgr_Skip_BCH24EC() override { ose::dbgprintf("BBMgr_Skip_BCH24EC: dtor\n"); }

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);
};

BB_SCHEME_CONSTRUCT(BBMgr_Skip_BCH24EC)
BB_SCHEME_REGISTER(BBMgr_Skip_BCH24EC, "Skip BCH24-EC", 0xFB, "BBMgr_Skip_BCH24EC",
                   BBMgr_Skip_BCH24EC::Construct)
