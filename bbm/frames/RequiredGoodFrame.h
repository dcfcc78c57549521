// The required-good skip frame: a range of blocks must be good. A bad block inside the
// range fails its socket the moment the scan reports it and is never listed (so never
// skipped); bad blocks elsewhere are listed and skipped as by the skip frame. The
// members differ in where the range comes from: the two required-good options, or a
// fixed range. Registered under no name; the one trace line it sends (a refused block)
// opens with the member's class name from its record.
//
// Hooks a member may override: those of the skip frame (the range check stays in
// ReportBadBlock, which a member that overrides it must call).
#pragma once

#include "bbm/core/MarkCodes.h"
#include "bbm/frames/SkipFrame.h"

struct RequiredGoodStyle {
    SkipStyle skip;         // skip.file: the member's file, of every error report
    const char* className;  // the member's class, of the refused-block trace line
    bool rangeFromOptions;  // read the range from the two required-good options ...
    u32 start;              // ... or take this one
    u32 count;
};

constexpr bool Check(const RequiredGoodStyle& style) {
    return Check(style.skip) && style.className != nullptr &&
           (style.rangeFromOptions || style.count != 0);
}

class RequiredGoodFrame : public SkipFrame {
  public:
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
    MarkCodeList m_SpecialBBmark;  // spare words entries

  protected:
    RequiredGoodFrame(const RequiredGoodStyle& style, const ConstructionRecord& record);

  private:
    u32 RequiredOptionGet(const char* name, const char* missing, u32 line);

    const RequiredGoodStyle& m_Style;
};
