#include "bbm/core/ReservedArea.h"

#include <algorithm>
#include <cstring>

namespace rba {

bool HostBlock::Take(FlashProgAPI* host, u32 bytes, u8 fill) {
    if (m_p != nullptr && m_bytes != bytes) Release();
    if (m_p == nullptr) {
        m_host = host;
        m_p = static_cast<u8*>(host->HostMalloc(bytes));
        if (m_p == nullptr) return false;
        m_bytes = bytes;
    }
    Fill(fill);
    return true;
}

void HostBlock::Release() {
    if (m_p != nullptr) m_host->HostFree(m_p);
    m_p = nullptr;
    m_bytes = 0;
}

void HostBlock::Fill(u8 fill) {
    if (m_p != nullptr) std::memset(m_p, fill, m_bytes);
}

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

void EnableRange(FlashProgAPI& host, u32 kind, u32 first, u32 end, bool enable) {
    for (u32 b = first; b < end; ++b) host.BlockEnableSet(kind, b, enable);
}

}  // namespace rba
