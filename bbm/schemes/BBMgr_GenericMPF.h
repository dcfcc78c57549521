// "Generic Multiple Partition": the QMP partitions with a plain selection (every
// block deselected, then each partition's data blocks selected, nothing committed)
// and a short fixed mark record, handed out on small-page devices only. The base of
// "X-Loader Skip" and "NFC MPF".
#pragma once

#include "bbm/schemes/BBMgr_QmpFamily.h"

class BBMgr_GenericMPF : public BBMgr_QmpFamily {
  public:
    BBMgr_GenericMPF(u32 DevBlocks, u32 DataBlocks, u32 PagesPerBlock, u32 BlkBadMax,
                     u32 MainWords, u32 SpareWords, FlashProgAPI* pProgAPI, u8 BusWidth,
                     u32 DieAvailStart, u32 DieDataStart, u32 DieAvailEnd, u32 DieDataEnd,
                     u32 WholeAvailMax, u32 markOffsetOverride);
    ~BBMgr_GenericMPF() override;

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);
};
