#include "bbm/frames/TovBootAreaFrame.h"

#include <algorithm>
#include <cstdio>
#include <numeric>

#include "bbm/core/ReservedArea.h"
#include "framework/LM_Phapi.h"

namespace {

constexpr u32 kEnableProgram = 1;

}  // namespace

TovBootAreaFrame::TovBootAreaFrame(const TovTexts& texts, const ConstructionRecord& record)
    : BadBlockMgr(record), m_Texts(texts) {
    const BootArea* row = nullptr;
    for (const BootArea& a : findNumBootBlocks)
        if (a.mainWords == record.MainWords && a.pagesPerBlock == record.PagesPerBlock) row = &a;
    if (row == nullptr)
        ReportError(ERR_ADDR_RANGE, __LINE__, m_Texts.file,
                    "Device with these parameters is not found in table");
    m_BootBlocks = row->bootBlocks;
    m_ReserveCount = row->allowedBad;
    m_AllowedBadInBootArea = row->allowedBad;
    for (std::vector<u32>& map : m_Map) map.resize(m_BootBlocks);
}

void TovBootAreaFrame::Initialize() {
    BadBlockMgr::Initialize();
    if (m_Texts.allowedOption != nullptr)
        m_pProgAPI->SFValueGet(m_Texts.allowedOption, &m_AllowedBadInBootArea);
    rba::EnableRange(*m_pProgAPI, kEnableProgram, Usable(), m_DevBlocks, false);
    // The batch of de-selections ends with a commit, as every block choice does.
    m_pProgAPI->BlockEnableCommit();
}

u32 TovBootAreaFrame::NumBlocksProgGet() {
    return std::min(m_DataBlocks, Usable());
}

u32 TovBootAreaFrame::NumBlocksReadGet() {
    return NumBlocksProgGet();
}

void TovBootAreaFrame::BlockNumTranslate(u32 logical, u32* device) {
    if (logical >= m_BootBlocks) ReportError(ERR_ADDR_RANGE, __LINE__, m_Texts.file, nullptr);
    const u16 active = ActiveDUTMaskGet();
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        device[s] = m_Map[s][logical];
        if ((active & (1u << s)) && device[s] >= m_DevBlocks)
            ReportError(ERR_ADDR_RANGE, __LINE__, m_Texts.file, nullptr);
    }
}

u32 TovBootAreaFrame::CountedBad(u32 s) const {
    if (m_Texts.allowedOption == nullptr) return m_BadBlocksListed[s];
    u32 c = 0;
    for (u32 n = 0; n < m_BadBlocksListed[s]; ++n)
        if (m_pBadBlockList[s][n].Block < m_BootBlocks) ++c;
    return c;
}

int TovBootAreaFrame::BadBlocksReadNotify() {
    int result = BadBlockMgr::BadBlocksReadNotify();
    const u32 limit = m_Texts.allowedOption != nullptr ? m_AllowedBadInBootArea : m_ReserveCount;
    // A socket already out of the job (refused by the base check) is not failed again.
    u8 refused = static_cast<u8>(~ActiveDUTMaskGet() & 0xF);
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        const u32 counted = CountedBad(s);
        if (!(refused & (1u << s)) && counted > limit) {
            char msg[96];
            std::snprintf(msg, sizeof msg, m_Texts.tooManyLine,
                          static_cast<int>(SocketNumChange(s + 1)), static_cast<int>(counted));
            refused |= static_cast<u8>(1u << s);
            if (!RejectSocket(s, msg)) result = 1;
        }
        BuildMap(s, (refused >> s) & 1);
    }
    return result;
}

// For the bad block of list index k (ascending) in the usable part: f = top - 1 - k,
// then one block down for every listed bad block g with f <= g < top, from the last
// to the first. A replacement below the usable part's end is error 40 for a socket
// still in the job; a refused socket keeps the block's own number there.
void TovBootAreaFrame::BuildMap(u32 s, bool refused) {
    std::vector<u32>& map = m_Map[s];
    std::iota(map.begin(), map.end(), 0u);
    const u32 listed = m_BadBlocksListed[s];
    for (u32 k = 0; k < listed; ++k) {
        const u32 b = m_pBadBlockList[s][k].Block;
        if (b >= Usable()) continue;
        s32 f = static_cast<s32>(m_BootBlocks) - 1 - static_cast<s32>(k);
        for (u32 n = listed; n-- > 0;) {
            const u32 g = m_pBadBlockList[s][n].Block;
            if (f >= 0 && static_cast<u32>(f) <= g && g < m_BootBlocks) --f;
        }
        if (f < static_cast<s32>(Usable())) {
            if (refused) continue;
            ReportError(ERR_ADDR_RANGE, __LINE__, m_Texts.file, "Too many bad blocks in Device");
        }
        map[b] = static_cast<u32>(f);
    }
}
