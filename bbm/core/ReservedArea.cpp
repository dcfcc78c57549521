#include "bbm/core/ReservedArea.h"

#include <algorithm>

namespace rba {

u32 ListedCount(const BadBlockMgr& m, u32 s) {
    if (!m.m_pBadBlockList[s]) return 0;
    return std::min(m.m_BadBlocksListed[s], m.m_BlkBadMax);
}

bool IsListed(const BadBlockMgr& m, u32 s, u32 block) {
    const u32 n = ListedCount(m, s);
    for (u32 k = 0; k < n; ++k)
        if (m.m_pBadBlockList[s][k].Block == block) return true;
    return false;
}

DownwardPicker::DownwardPicker(const BadBlockMgr& m, u32 socket, u32 top, u32 floor)
    : m_m(m), m_socket(socket), m_next(top), m_floor(floor) {}

bool DownwardPicker::Take(u32& block) {
    while (m_next >= m_floor && IsListed(m_m, m_socket, static_cast<u32>(m_next))) {
        --m_next;
        ++m_passed;
    }
    if (m_next < m_floor) return false;
    block = static_cast<u32>(m_next--);
    return true;
}

void TableBlockPage(u32 page, const HostBlock (&tablePages)[MAX_SOCKET_NUM],
                    const HostBlock& filler, BadBlockMgr::DATA_MODE_E& mode, u8** data) {
    if (page == 0) {
        mode = BadBlockMgr::DATA_MODE_PER_SOCKET;
        for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = tablePages[s].Bytes();
    } else {
        mode = BadBlockMgr::DATA_MODE_SHARED;
        for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = filler.Bytes();
    }
}

void EnableRange(FlashProgAPI& host, u32 kind, u32 first, u32 end, bool enable) {
    for (u32 b = first; b < end; ++b) host.BlockEnableSet(kind, b, enable);
}

}  // namespace rba
