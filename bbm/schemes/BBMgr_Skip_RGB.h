// Skips with a range of blocks that must be good: a bad block inside the range fails
// its socket the moment the scan reports it and is never listed (so never skipped);
// bad blocks elsewhere are listed and skipped as by "Skip Bad Blocks". The styles of
// the family differ in where the range comes from: the two required-good options, or
// a fixed range.
#pragma once

#include "bbm/schemes/BBMgr_Skip.h"

class BBMgr_Skip_RGB : public BBMgr_Skip {
  public:
    struct RGB_STYLE {
        const char* className;  // of the trace lines
        const char* fileName;   // of the error reports
        bool rangeFromOptions;  // read the range from the two required-good options ...
        u32 start;              // ... or take this one
        u32 count;
    };

    // The 14 values of the BadBlockMgr constructor.
    BBMgr_Skip_RGB(const ConstructionRecord& record);
    ~BBMgr_Skip_RGB() override;

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);

    // Slot 3: the base, then large pages only, the range, the mark-code list.
    void Initialize() override;
    // Slot 11: per socket of the mask, a block in the range fails the socket (failing
    // address block x 4096 + 2048); any other block is listed as the base lists it.
    // 1 when the host answered that no socket is left.
    int ReportBadBlock(u16 socketMask, u32 deviceBlock) override;
    // Slot 23: a list that ends at once; slot 22 stays 0, so nothing reads it.
    u16* GetSpecialBBmark() override;

    u32 m_RGBStart;  // required-good range [start, start + count)
    u32 m_RGBCount;
    u16* m_pSpecialBBmark;  // spare words entries, host memory

  protected:
    BBMgr_Skip_RGB(const RGB_STYLE& style, const ConstructionRecord& record);

  private:
    u32 RequiredOptionGet(const char* name, const char* missing, u32 line);

    const RGB_STYLE& m_Style;
};
