#include "bbm/schemes/BBMgr_Qualcomm.h"

#include "bbm/BBSchemeFile.h"
#include "platform/ose/ose.h"

BBMgr_Qualcomm::BBMgr_Qualcomm(const ConstructionRecord& record) : BBMgr_Skip(record) {}

BBMgr_Qualcomm::~BBMgr_Qualcomm() {
    ose::dbgprintf("BBMgr_Qualcomm: dtor\n");
}

void BBMgr_Qualcomm::NewImageDataNotify() {}

BB_SCHEME_CONSTRUCT(BBMgr_Qualcomm)
BB_SCHEME_REGISTER(BBMgr_Qualcomm, "Qualcomm MSM6100 style", 0x06, "BBMgr_Qualcomm",
                   BBMgr_Qualcomm::Construct)
