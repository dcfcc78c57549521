// Zone skips: the device is cut into zones of 1024 blocks and each zone holds 1000
// logical blocks, so a bad block is skipped only inside its own zone and the 24 spare
// blocks of a zone absorb it; no other zone moves. The members differ only in the
// constants of their ZoneStyle: how many logical blocks zone 0 holds beyond 1000 (they
// stay unshifted at its start), the bad blocks a zone may hold, and whether option
// "Bad Block Marker Offset" is read. Registered under no name; prints nothing.
//
// Hooks a member may override: those of the skip frame; a member that changes slot 4
// keeps every zone's logical blocks inside the zone's own blocks.
#pragma once

#include "bbm/frames/SkipFrame.h"

class ZoneFrame : public SkipFrame {
  public:
    static constexpr u32 ZONE_BLOCKS = 1024;
    static constexpr u32 ZONE_LOGICAL_BLOCKS = 1000;
    static constexpr u32 ZONE_SPARE_BLOCKS = ZONE_BLOCKS - ZONE_LOGICAL_BLOCKS;

    struct ZoneStyle {
        SkipStyle skip;         // skip.file: the member's file, of every error report
        u32 leadBlocks;         // logical blocks of zone 0 beyond ZONE_LOGICAL_BLOCKS
        u32 zoneBadMax;         // bad blocks one zone of a socket may hold at power-up
        bool markOffsetOption;  // "Bad Block Marker Offset" = 1 moves the mark to 53
    };

    // Slot 3: a device without one whole zone is error 553; then the base.
    void Initialize() override;
    // Slot 4: the skip of the logical block's zone, from the zone's first block on.
    // Bad blocks below the zone never move it; the result is not bounded by the zone's
    // end (BadBlocksReadNotify sees to that), only by the device's (error 40).
    using SkipFrame::BlockNumTranslate;
    void BlockNumTranslate(u32 logical, u32* device) override;
    // Slot 5: min(DataBlocks, DevBlocks - 24 x zones + lead blocks).
    u32 NumBlocksProgGet() override;
    // Slot 14: the base check, then every whole zone of a socket may hold at most
    // zoneBadMax bad blocks; the first zone over it fails the socket.
    int BadBlocksReadNotify() override;

    u16 m_Zones;  // whole zones: DevBlocks / 1024 (a partial last zone is not counted)

  protected:
    ZoneFrame(const ZoneStyle& style, const ConstructionRecord& record);

  private:
    const ZoneStyle& m_Style;
};

constexpr bool Check(const ZoneFrame::ZoneStyle& style) {
    return Check(style.skip) && style.leadBlocks < ZoneFrame::ZONE_SPARE_BLOCKS &&
           style.zoneBadMax <= ZoneFrame::ZONE_SPARE_BLOCKS;
}
