// The MLC skip frame: blocks are skipped as by the skip frame, and some pages are left
// unprogrammed by handing out no data for them on any socket (the program road then
// suspends every socket for that page). The family's rule is a list of the pages of
// logical block 0 that the product's boot code reserves; a member may replace the rule.
// Registered under no name; prints nothing.
//
// Hooks a member may override, and what each must keep:
//  - PageGetsNoData (slot 46): true = the page gets no data on any socket. It decides
//    for programming and verify alike (PageDataGetRead always hands out the image's
//    page), so a page it withholds must be one an erased page matches when verified.
//  - the hooks of the skip frame.
#pragma once

#include "bbm/frames/SkipFrame.h"

struct MlcStyle {
    SkipStyle skip;
    const u32* reservedPages;  // pages of logical block 0 that get no data
    u32 reservedCount;
};

constexpr bool Check(const MlcStyle& style) {
    return Check(style.skip) && (style.reservedCount == 0 || style.reservedPages != nullptr);
}

// The reserved pages of logical block 0 the members name. Pages beyond the block's last
// page do not occur on smaller blocks.
constexpr u32 kMlcReservedPages[] = {2, 3, 4, 5, 126, 127};
constexpr u32 kMlc2ReservedPages[] = {4, 5, 6, 7, 8, 9, 126, 127};

class MlcFrame : public SkipFrame {
  public:
    // Slot 9: the base page, one buffer for all sockets; no data on any socket where
    // PageGetsNoData says so.
    int PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data,
                    ImagePageInfo& window) override;
    // Slot 10: the base page for every page, the unprogrammed ones included.
    int PageDataGetRead(u32 block, u32 page, u8*& data, ImagePageInfo& window) override;

  protected:
    MlcFrame(const MlcStyle& style, const ConstructionRecord& record)
        : SkipFrame(style.skip, record), m_MlcStyle(style) {}

    // Slot 46: true = logical block `block`'s page gets no data; pageData is its image
    // page (m_PageBytesImage bytes). The style's reserved pages of logical block 0.
    virtual bool PageGetsNoData(u32 block, u32 page, const u8* pageData);

  private:
    const MlcStyle& m_MlcStyle;
};
