#include "bbm/schemes/BBMgr_Datalight_v3.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <vector>

#include "bbm/BBSchemeFile.h"
#include "bbm/codec/DatalightEcc.h"
#include "bbm/codec/HammingEcc.h"
#include "platform/ose/ose.h"

namespace {

constexpr u32 kSpareFfBytes = 13;

}  // namespace

const DatalightTexts BBMgrDatalight_v3::kV3Texts{
    "BBMgr_Datalight_v3.cpp", 452, 455, 458, 461, 1199};

BBMgrDatalight_v3::~BBMgrDatalight_v3() {
    ose::dbgprintf("BBMgrDatalight_v3: dtor\n");
}

int BBMgrDatalight_v3::BadBlocksReadNotify() {
    const int result = BadBlockMgr::BadBlocksReadNotify();
    if (result != 0) return result;
    return BMPBufferGenerate();
}

int BBMgrDatalight_v3::BMPBufferGenerate() {
    // Never fewer entries than the reserved area has blocks, so the map of a large
    // reserved area cannot overrun; the page carries the first MapEntries() of them.
    std::vector<u32> map(std::max(MapEntries(), m_RbaSize));
    int result = 0;
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        FillUnbuilt(s);
        std::fill(map.begin(), map.end(), kEntryFree);
        const u32 count = m_BadBlocksListed[s];
        bool fits = true;
        if (!CheckSocketFits(s, count, &fits)) result = 1;
        if (!fits) continue;  // a failed socket gets no map: nothing is written to it
        const int top = BlockMapGenerate(static_cast<int>(s), map.data(), true);
        if (top < 0) {
            char msg[96];
            if (top == kNoMapPair)
                std::snprintf(msg, sizeof msg,
                              "No two adjacent good blocks for the block map on DUT%u \n", s + 1);
            else
                std::snprintf(msg, sizeof msg, "BlockMapGenerate found too many blocks! DUT%u \n",
                              s + 1);
            if (!RejectSocket(s, msg)) result = 1;
            continue;
        }
        m_MapBlock[s] = static_cast<u32>(top) - 1;
        WriteMapPages(s, {m_DevBlocks - m_RbaSize, static_cast<u16>(m_RbaSize)}, map.data(),
                      MapEntries());
    }
    return result;
}

int BBMgrDatalight_v3::BlockMapGenerate(int socket, u32* map, bool fromTop) {
    const u32 s = static_cast<u32>(socket);
    const u32 last = m_DevBlocks - 1;
    const u32 reservedStart = m_DevBlocks - m_RbaSize;
    std::fill(map, map + std::max(MapEntries(), m_RbaSize), kEntryFree);
    char line[64];
    for (u32 k = m_BadBlocksListed[s]; k-- > 0;) {
        const u32 block = m_pBadBlockList[s][k].Block;
        if (block < reservedStart) break;
        map[last - block] = kEntryBadReserved;
        std::snprintf(line, sizeof line, "RBA area bad blocks - Skt:%X Index:%X", s, k);
        LogPost(line);
    }
    int result = -1;
    for (u32 i = 0; i + 3 <= m_RbaSize; ++i) {
        if (map[i] == kEntryFree && map[i + 1] == kEntryFree) {
            map[i] = map[i + 1] = kEntryMapCopy;
            result = static_cast<int>(last - i);
            break;
        }
    }
    if (result < 0) return kNoMapPair;

    u32 candidate = fromTop ? last : static_cast<u32>(result) - 2;
    for (u32 k = 0; k < m_BadBlocksListed[s]; ++k) {
        BB_LIST_ENTRY& e = m_pBadBlockList[s][k];
        if (e.Block >= reservedStart) continue;
        // The search stops at the reserved area's first block.
        while (candidate >= reservedStart && map[last - candidate] != kEntryFree) --candidate;
        if (candidate < reservedStart || candidate > last) return kReservedExhausted;
        e.Aux = candidate;
        map[last - candidate] = kEntryReplacement + e.Block;
        std::snprintf(line, sizeof line, "Main Area bad blocks - Skt:%x Index:%X", s,
                      last - candidate);
        LogPost(line);
        --candidate;
    }
    return result;
}

u32 BBMgrDatalight_v3::DclEccGenerate(const u8* data, u32 length) {
    return ::DclEccGenerate(data, length);
}

void BBMgrDatalight_v3::SetSpareAreaValues(u8* data, u8* spare) {
    std::memset(spare, 0xFF, kSpareFfBytes);
    EccGen3(data, false);
    std::copy(std::begin(ecc_gen), std::end(ecc_gen), spare + kSpareFfBytes);
}

BB_SCHEME_CONSTRUCT(BBMgrDatalight_v3)
BB_SCHEME_REGISTER(BBMgrDatalight_v3, "Datalight FlashFX Pro 3.0", 0x4C, "BBMgr_Datalight_v3",
                   BBMgrDatalight_v3::Construct)
