#include "bbm/schemes/BBMgr_Datalight_v33.h"

#include "bbm/BBSchemeFile.h"
#include "platform/ose/ose.h"

const DatalightHeaderStyle BBMgrDatalight_v33::kV33Style{"BBMgr_Datalight_v33.cpp", 24, 2, 569};

BBMgrDatalight_v33::~BBMgrDatalight_v33() {
    ose::dbgprintf("BBMgrDatalight_v33: dtor\n");
}

BB_SCHEME_CONSTRUCT(BBMgrDatalight_v33)
BB_SCHEME_REGISTER(BBMgrDatalight_v33, "Datalight FlashFX Pro 3.3", 0xCE, "BBMgr_Datalight_v33",
                   BBMgrDatalight_v33::Construct)
