// Skips for MLC devices: blocks are skipped as by "Skip Bad Blocks", and some pages
// are left unprogrammed by handing out no data for them on any socket (the program
// road then suspends every socket for that page). The family's rule is a list of the
// pages of logical block 0 that the product's boot code reserves; a style may replace
// the rule (PageGetsNoData).
#pragma once

#include "bbm/schemes/BBMgr_Skip.h"

class BBMgr_Skip_MLC : public BBMgr_Skip {
  public:
    struct MLC_STYLE {
        const char* className;     // of the destructor's trace line
        const u32* reservedPages;  // pages of logical block 0 that get no data
        u32 reservedCount;
    };
    // Reserved pages of logical block 0, by style. Pages beyond the block's last page
    // do not occur on smaller blocks.
    static constexpr u32 RESERVED_PAGES_MLC[] = {2, 3, 4, 5, 126, 127};
    static constexpr u32 RESERVED_PAGES_MLC2[] = {4, 5, 6, 7, 8, 9, 126, 127};

    // The 14 values of the BadBlockMgr constructor.
    BBMgr_Skip_MLC(const ConstructionRecord& record);
    ~BBMgr_Skip_MLC() override;

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);

    // Slot 9: the base page, one buffer for all sockets; no data on any socket where
    // PageGetsNoData says so.
    int PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data,
                    ImagePageInfo& window) override;
    // Slot 10: the base page for every page, the unprogrammed ones included.
    int PageDataGetRead(u32 block, u32 page, u8*& data, ImagePageInfo& window) override;

  protected:
    BBMgr_Skip_MLC(const MLC_STYLE& style, const ConstructionRecord& record);

    // Slot 46: true = logical block `block`'s page gets no data; pageData is its image
    // page (m_PageBytesImage bytes). The style's reserved pages of logical block 0.
    virtual bool PageGetsNoData(u32 block, u32 page, const u8* pageData);

  private:
    const MLC_STYLE& m_Style;
};
