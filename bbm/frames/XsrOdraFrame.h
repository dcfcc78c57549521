// The version 2.2 layout whose partitions come from "NumOfPartEntry" and its numbered
// option groups, with an information page of the "ENUA" options and its control pages
// in the host's work space. Its members differ only in their names and in whether a
// pass rebuilds the control pages when it starts (at block 0, page 0).
#pragma once

#include "bbm/frames/XsrFrame.h"

namespace xsr {

// The style of every member (six control blocks, seven page kinds, four-sector maps).
constexpr XsrStyle OdraStyle(const char* file) {
    return XsrStyle{file, 6, 2, KIND_COUNT, 4, SPARE_FIXED, false, true};
}

class XsrOdraFrame : public XsrFrame {
  public:
    XsrOdraFrame(const XsrStyle& style, bool rebuildAtPassStart, const ConstructionRecord& record);

    void Initialize() override;
    int BadBlocksReadNotify() override;
    int PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data,
                    ImagePageInfo& window) override;
    int CalculateReplacementBlks() override;
    virtual int PCBBufferGenerate();

    static constexpr u32 kEnuaTextBytes = 512;
    static constexpr u32 kEnuaTextHalf = 252;
    u32 m_ENUAID = 0;
    u32 m_ENUASize = 0;
    u8 m_EnuaText[kEnuaTextBytes] = {};
    u8 m_PartitionTable[kPartitionTableBytes] = {};

  private:
    void ReadEnua();
    void BuildEnuaPage(u32 s);

    bool m_RebuildAtPassStart;
};

}  // namespace xsr
