// "MPF - Davinci": the QMP partitions for TI DaVinci boot loaders. Below the block
// "Kernel Block #" nothing is remapped: a device block that is bad on a socket is
// simply not written there, and page 0 of block 1 must carry the boot descriptor's
// signature ED AC A1 (or a zero among those bytes). Partitions 0 and 1 keep every
// block in its place and fail a socket only when all their blocks are bad; the
// others are skipped from their Start.
#pragma once

#include "bbm/frames/BootPartitionFrame.h"

class BBMgr_MPF_DaVinci : public BootPartitionFrame {
  public:
    BBMgr_MPF_DaVinci(const ConstructionRecord& record);
    ~BBMgr_MPF_DaVinci() override;

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);

    void Initialize() override;
    int PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data,
                    ImagePageInfo& window) override;
    int BBMDisturbBlankCheck() override;  // 1
    int BB_QueryStyle() override;         // BBMARK_TABLE, with no table pages

    void SwapEndianBuff(u8* buffer, u32 length);

    u32 m_KernelBlock;  // "Kernel Block #"

  protected:
    void MapBlocks() override;
};
