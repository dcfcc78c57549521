// The version 2.2 layout whose partitions come from numbered option groups ended by
// the first missing one, with start and length in bytes or blocks, five page kinds
// from the heap and the page's code in the spare bytes of large pages.
#pragma once

#include "bbm/frames/XsrFrame.h"

namespace xsr {

// The style of every member: six control blocks, kinds 0 to 4, four-sector maps.
constexpr XsrStyle NuaStyle(const char* file) {
    return XsrStyle{file, 6, 2, KIND_ULOCKPCH_FIRST, 4, SPARE_ECC, false, true};
}

class XsrNuaFrame : public XsrFrame {
  public:
    using XsrFrame::XsrFrame;

    int PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data,
                    ImagePageInfo& window) override;
    // Partition records, replacement, map limit, control pages: 0, or 1 when the host
    // said stop.
    virtual int PCBBufferGenerate();

    u8 m_PartitionTable[kPartitionTableBytes] = {};
};

}  // namespace xsr
