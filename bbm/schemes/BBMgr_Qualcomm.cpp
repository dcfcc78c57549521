#include "bbm/schemes/BBMgr_Qualcomm.h"

#include "bbm/BBSchemeFile.h"
#include "platform/ose/ose.h"

BBMgr_Qualcomm::BBMgr_Qualcomm(u32 DevBlocks, u32 DataBlocks, u32 PagesPerBlock, u32 BlkBadMax,
                               u32 MainWords, u32 SpareWords, FlashProgAPI* pProgAPI, u8 BusWidth,
                               u32 DieAvailStart, u32 DieDataStart, u32 DieAvailEnd, u32 DieDataEnd,
                               u32 WholeAvailMax, u32 markOffsetOverride)
    : BBMgr_Skip(DevBlocks, DataBlocks, PagesPerBlock, BlkBadMax, MainWords, SpareWords, pProgAPI,
                 BusWidth, DieAvailStart, DieDataStart, DieAvailEnd, DieDataEnd, WholeAvailMax,
                 markOffsetOverride) {}

BBMgr_Qualcomm::~BBMgr_Qualcomm() {
    ose::dbgprintf("BBMgr_Qualcomm: dtor\n");
}

void BBMgr_Qualcomm::NewImageDataNotify() {}

BB_SCHEME_CONSTRUCT(BBMgr_Qualcomm)
BB_SCHEME_REGISTER(BBMgr_Qualcomm, "Qualcomm MSM6100 style", 0x06, "BBMgr_Qualcomm",
                   BBMgr_Qualcomm::Construct)
