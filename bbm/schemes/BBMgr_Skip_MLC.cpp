// "Skip Bad Blocks for MLC": pages 2 to 5, 126 and 127 of logical block 0 get no data.
#include "bbm/schemes/BBMgr_Skip_MLC.h"

#include <algorithm>
#include <iterator>

#include "bbm/BBSchemeFile.h"
#include "platform/ose/ose.h"

namespace {

constexpr BBMgr_Skip_MLC::MLC_STYLE kStyle{"BBMgr_Skip_MLC", BBMgr_Skip_MLC::RESERVED_PAGES_MLC,
                                           std::size(BBMgr_Skip_MLC::RESERVED_PAGES_MLC)};

}  // namespace

BBMgr_Skip_MLC::BBMgr_Skip_MLC(const ConstructionRecord& record) : BBMgr_Skip_MLC(kStyle, record) {}

BBMgr_Skip_MLC::BBMgr_Skip_MLC(const MLC_STYLE& style, const ConstructionRecord& record)
    : BBMgr_Skip(record), m_Style(style) {}

BBMgr_Skip_MLC::~BBMgr_Skip_MLC() {
    ose::dbgprintf("%s: dtor\n", m_Style.className);
}

int BBMgr_Skip_MLC::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data,
                                ImagePageInfo& window) {
    const int result = BadBlockMgr::PageDataGet(block, page, mode, data, window);
    mode = DATA_MODE_SHARED;
    if (PageGetsNoData(block, page, data[0])) std::fill_n(data, MAX_SOCKET_NUM, nullptr);
    return result;
}

int BBMgr_Skip_MLC::PageDataGetRead(u32 block, u32 page, u8*& data, ImagePageInfo& window) {
    return ImagePageGet(block, page, data, window);
}

bool BBMgr_Skip_MLC::PageGetsNoData(u32 block, u32 page, const u8*) {
    const u32* end = m_Style.reservedPages + m_Style.reservedCount;
    return block == 0 && std::find(m_Style.reservedPages, end, page) != end;
}

BB_SCHEME_CONSTRUCT(BBMgr_Skip_MLC)
BB_SCHEME_REGISTER(BBMgr_Skip_MLC, "Skip Bad Blocks for MLC", 0x62, "BBMgr_Skip_MLC",
                   BBMgr_Skip_MLC::Construct)
