#include "bbm/frames/XsrNuaFrame.h"

namespace xsr {

namespace {

// Pages 0 and 1 of the six control blocks on 1024- and 2048-word pages: both unlocked
// control blocks carry the unlocked control page, the first locked one the partition
// table behind its control page.
constexpr AssembledTable kPages = {
    {{kBlank, kBlank}, {kBlank, kBlank}},
    {{kBlank, kBlank}, {kBlank, kBlank}},
    {{{KIND_ULOCKPCH, 0}, kBlank}, {kMap0, kMap1}},
    {{{KIND_ULOCKPCH, 0}, kBlank}, {kMap0, kMap1}},
    {{{KIND_LOCKPCHD, 0}, {KIND_PARTITION, 0}}, {kLMap0, kLMap1}},
    {{kBlank, kBlank}, {kBlank, kBlank}},
};

}  // namespace

int XsrNuaFrame::PCBBufferGenerate() {
    BuildPartitionRecords(true, m_PartitionTable, __LINE__);
    return GenerateControlPages("XSRPARTI", m_PartitionTable);
}

int XsrNuaFrame::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data,
                             ImagePageInfo& window) {
    CheckPageRequest(block, page, __LINE__);
    if (block < m_UBASize) return BadBlockMgr::PageDataGet(block, page, mode, data, window);
    const u32 d = block - m_UBASize;
    switch (m_MainWords) {
        case 2048:
        case 1024:
            return ServeAssembled(kPages, d, page, mode, data);
        case kSmallPageWords:
            return ServeSmallVersion22(d, page, mode, data);
        case 256:
            UnderDevelopment(__LINE__);
        default:
            UndefinedSpare(__LINE__);
    }
}

}  // namespace xsr
