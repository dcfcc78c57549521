#include "bbm/frames/SkipFrame.h"

#include "bbm/core/SkipCore.h"

void SkipFrame::BlockNumTranslate(u32 logical, u32* device) {
    BlockNumTranslate(logical, device, 0);
}

u32 SkipFrame::NumBlocksProgGet() {
    // Unsigned, as the device records give it: BlkBadMax never exceeds DevBlocks.
    const u32 room = m_DevBlocks - m_BlkBadMax;
    return m_DataBlocks < room ? m_DataBlocks : room;
}

u32 SkipFrame::NumBlocksReadGet() {
    return NumBlocksProgGet();
}

void SkipFrame::BlockNumTranslate(u32 logical, u32* device, u32 start) {
    SkipTranslateAll(*this, logical, device, start, __LINE__, m_SkipStyle.file);
}
