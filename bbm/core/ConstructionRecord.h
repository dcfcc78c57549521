// What every scheme object is built from: the 13 values of the algorithm's
// BB_SCHEME_PARAMS and the mark-offset override the scheme's Construct chooses. A scheme
// class takes this one record and hands it to its base; only BadBlockMgr spells the
// values out.
#pragma once

#include "AlgorithmTypes.h"

class FlashProgAPI;

struct ConstructionRecord {
    u32 DevBlocks;   // blocks per device
    u32 DataBlocks;  // blocks of the image
    u32 PagesPerBlock;
    u32 BlkBadMax;   // bad blocks a socket may have
    u32 MainWords;   // main-area bus words per page
    u32 SpareWords;  // spare-area bus words per page
    FlashProgAPI* pProgAPI;
    u8 BusWidth;        // bits: 8 or 16
    u32 DieAvailStart;  // die and image size limits (all 0 on a single-die device)
    u32 DieDataStart;
    u32 DieAvailEnd;
    u32 DieDataEnd;
    u32 WholeAvailMax;
    u32 markOffsetOverride;  // what GetBadBlockMarkOffset answers; 0 = none
};
