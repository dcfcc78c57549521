// Zone skips: the device is cut into zones of 1024 blocks and each zone holds 1000
// logical blocks, so a bad block is skipped only inside its own zone and the 24 spare
// blocks of a zone absorb it; no other zone moves. The styles of the family differ
// only in the constants of ZONE_STYLE: how many logical blocks zone 0 holds beyond
// 1000 (they stay unshifted at its start), the bad blocks a zone may hold, and whether
// option "Bad Block Marker Offset" is read.
#pragma once

#include "bbm/schemes/BBMgr_Skip.h"

class BBMgr_1000_Logical_Block_Skip : public BBMgr_Skip {
  public:
    static constexpr u32 ZONE_BLOCKS = 1024;
    static constexpr u32 ZONE_LOGICAL_BLOCKS = 1000;
    static constexpr u32 ZONE_SPARE_BLOCKS = ZONE_BLOCKS - ZONE_LOGICAL_BLOCKS;

    struct ZONE_STYLE {
        const char* className;  // of the destructor's trace line
        const char* fileName;   // of the error reports
        u32 leadBlocks;         // logical blocks of zone 0 beyond ZONE_LOGICAL_BLOCKS
        u32 zoneBadMax;         // bad blocks one zone of a socket may hold at power-up
        bool markOffsetOption;  // "Bad Block Marker Offset" = 1 moves the mark to 53
    };

    // The 14 values of the BadBlockMgr constructor.
    BBMgr_1000_Logical_Block_Skip(const ConstructionRecord& record);
    ~BBMgr_1000_Logical_Block_Skip() override;

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);

    // Slot 3: a device without one whole zone is error 553; then the base.
    void Initialize() override;
    // Slot 4: the skip of the logical block's zone, from the zone's first block on.
    // Bad blocks below the zone never move it; the result is not bounded by the zone's
    // end (BadBlocksReadNotify sees to that), only by the device's (error 40).
    using BBMgr_Skip::BlockNumTranslate;
    void BlockNumTranslate(u32 logical, u32* device) override;
    // Slot 5: min(DataBlocks, DevBlocks - 24 x zones + lead blocks).
    u32 NumBlocksProgGet() override;
    // Slot 14: the base check, then every whole zone of a socket may hold at most
    // zoneBadMax bad blocks; the first zone over it fails the socket.
    int BadBlocksReadNotify() override;

    u16 m_Zones;  // whole zones: DevBlocks / 1024 (a partial last zone is not counted)

  protected:
    BBMgr_1000_Logical_Block_Skip(const ZONE_STYLE& style, const ConstructionRecord& record);

  private:
    const ZONE_STYLE& m_Style;
};
