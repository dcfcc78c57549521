#include "bbm/schemes/BBMgr_Monahans.h"

#include "bbm/BBSchemeFile.h"
#include "bbm/codec/MonahansEcc.h"
#include "platform/ose/ose.h"

BBMgr_Monahans::~BBMgr_Monahans() {
    ose::dbgprintf("BBMgr_Monahans: dtor\n");
}

void BBMgr_Monahans::PutTableEcc(u8* page) {
    PutSectorEcc(page, ECC_Monahans_6BYTE, false);
}

BB_SCHEME_CONSTRUCT(BBMgr_Monahans)
BB_SCHEME_REGISTER(BBMgr_Monahans, "Monahans BBM", 0x6C, "BBMgr_Monahans",
                   BBMgr_Monahans::Construct)
