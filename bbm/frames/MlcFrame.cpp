/*
 * Withholds the pages PageGetsNoData picks from programming, while reads bypass that rule.
 */
#include "bbm/frames/MlcFrame.h"

#include <algorithm>

int MlcFrame::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data,
                          ImagePageInfo& window) {
    const int result = BadBlockMgr::PageDataGet(block, page, mode, data, window);
    mode = DATA_MODE_SHARED;
    // The rule gets data[0] before the entries are cleared.
    if (PageGetsNoData(block, page, data[0])) std::fill_n(data, MAX_SOCKET_NUM, nullptr);
    return result;
}

int MlcFrame::PageDataGetRead(u32 block, u32 page, u8*& data, ImagePageInfo& window) {
    return ImagePageGet(block, page, data, window);
}

bool MlcFrame::PageGetsNoData(u32 block, u32 page, const u8*) {
    // With a count of zero the range is empty, so find returns end and no page is withheld.
    const u32* end = m_MlcStyle.reservedPages + m_MlcStyle.reservedCount;
    return block == 0 && std::find(m_MlcStyle.reservedPages, end, page) != end;
}
