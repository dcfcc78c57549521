#include "bbm/ProductSkip.h"

#include <cstdint>

namespace productskip {

bool IsListedBad(const BadBlockMgr& mgr, u32 s, u32 block) {
    const BadBlockMgr::BB_LIST_ENTRY* list = mgr.m_pBadBlockList[s].get();
    if (list == nullptr) return false;
    for (u32 k = 0; k < mgr.m_BadBlocksListed[s]; ++k)
        if (list[k].Block == block) return true;
    return false;
}

u32 CountListedBad(const BadBlockMgr& mgr, u32 s, u32 first, u32 last) {
    const BadBlockMgr::BB_LIST_ENTRY* list = mgr.m_pBadBlockList[s].get();
    if (list == nullptr || last < first) return 0;
    u32 n = 0;
    for (u32 k = 0; k < mgr.m_BadBlocksListed[s]; ++k)
        if (list[k].Block >= first && list[k].Block <= last) ++n;
    return n;
}

u32 FirstGoodRun(const BadBlockMgr& mgr, u32 s, u32 from, u32 run, u32 limit) {
    const BadBlockMgr::BB_LIST_ENTRY* list = mgr.m_pBadBlockList[s].get();
    u64 b = from;
    for (;;) {
        if (b + run > limit) return kNoBlock;
        u64 highestBad = 0;
        bool anyBad = false;
        for (u32 k = 0; list != nullptr && k < mgr.m_BadBlocksListed[s]; ++k) {
            const u64 x = list[k].Block;
            if (x >= b && x < b + run && (!anyBad || x > highestBad)) {
                highestBad = x;
                anyBad = true;
            }
        }
        if (!anyBad) return static_cast<u32>(b);
        b = highestBad + 1;
    }
}

u32 TopDownBlock(const BadBlockMgr& mgr, u32 s, u32 logical) {
    return mgr.m_DevBlocks == 0 ? kNoBlock : TopDownBlock(mgr, s, logical, mgr.m_DevBlocks - 1);
}

u32 TopDownBlock(const BadBlockMgr& mgr, u32 s, u32 logical, u32 last) {
    if (logical >= mgr.m_DevBlocks) return kNoBlock;
    std::int64_t p = logical;
    std::int64_t top = last;
    for (;;) {
        const u32 passed = CountListedBad(mgr, s, static_cast<u32>(p), static_cast<u32>(top));
        if (passed == 0) return static_cast<u32>(p);
        top = p - 1;
        p -= passed;
        if (p < 0) return kNoBlock;
    }
}

u32 SkipOrNone(const BadBlockMgr& mgr, u32 s, u32 logical, u32 start) {
    const u64 d = mgr.SkipTranslateSocket(s, logical, start);
    return d < mgr.m_DevBlocks ? static_cast<u32>(d) : kNoBlock;
}

}  // namespace productskip
