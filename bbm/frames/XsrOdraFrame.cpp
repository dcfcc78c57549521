#include "bbm/frames/XsrOdraFrame.h"

#include <algorithm>
#include <cstring>

#include "bbm/core/TablePage.h"
#include "platform/ose/ose.h"

namespace xsr {

namespace {

constexpr const char* kOptPartCount = "NumOfPartEntry";
constexpr const char* kOptEnuaId = "ENUAID";
constexpr const char* kOptEnuaSize = "ENUASize";
constexpr const char* kOptEnuaText[] = {"ENUAInf1", "ENUAInf2"};
constexpr u32 kEnuaHeaderBytes = 8;  // ID and size in front of the texts
constexpr u32 kWideMapSectors = 2;   // map sectors an assembled page 1 carries
constexpr u32 kMapLimit = 255;

// Pages 0 and 1 of the six control blocks on 2048-word pages.
constexpr AssembledTable kPages2048 = {
    {{kBlank, kBlank}, {kBlank, kBlank}},
    {{kBlank, kBlank}, {kBlank, kBlank}},
    {{{KIND_ULOCKPCH, 0}, {KIND_ENUA, 0}}, {kMap0, kMap1}},
    {{{KIND_ULOCKPCH_FIRST, 0}, {KIND_ENUA, 0}}, {kMap0, kMap1}},
    {{{KIND_LOCKPCHD, 0}, {KIND_PARTITION, 0}}, {kLMap0, kLMap1}},
    {{kBlank, kBlank}, {kBlank, kBlank}},
};
// 1024-word pages: the unlocked control pages with a blank second half.
constexpr AssembledTable kPages1024 = {
    {{kBlank, kBlank}, {kBlank, kBlank}},
    {{kBlank, kBlank}, {kBlank, kBlank}},
    {{{KIND_ULOCKPCH, 0}, kBlank}, {kMap0, kMap1}},
    {{{KIND_ULOCKPCH_FIRST, 0}, kBlank}, {kMap0, kMap1}},
    {{{KIND_LOCKPCHD, 0}, {KIND_PARTITION, 0}}, {kLMap0, kLMap1}},
    {{kBlank, kBlank}, {kBlank, kBlank}},
};

}  // namespace

XsrOdraFrame::XsrOdraFrame(const XsrStyle& style, bool rebuildAtPassStart,
                           const ConstructionRecord& record)
    : XsrFrame(style, record), m_RebuildAtPassStart(rebuildAtPassStart) {}

void XsrOdraFrame::Initialize() {
    const char* file = m_Style.file;
    u32 count = 0;
    SFValueGetPrivate(kOptPartCount, &count, __LINE__, file);
    ReadPartitionsCounted(count, __LINE__);
    SFValueGetPrivate(kOptUnlockedStart, &m_UnlockedAreaStartBlk, __LINE__, file);
    ReadRbaCountForMax(__LINE__);
    BadBlockMgr::Initialize();
    AllocatePages(true, __LINE__);
    ReadAreaOptions(__LINE__);
    ReadEnua();
    LogUnlockedStart();
    CheckAreasAndSizeUba(__LINE__);
    // A map page is refused once it holds more than the pages serving it carry.
    const u32 onFlash = m_MainWords == kSmallPageWords ? 1 : std::min(kWideMapSectors, Sectors());
    m_MapRefuseAt = std::min(kMapLimit, onFlash * kMapEntriesPerSector + 1);
    SelectBlocks(m_usRBAStartNo, m_Style.controlBlocks);
}

void XsrOdraFrame::ReadEnua() {
    SFValueGetPrivate(kOptEnuaId, &m_ENUAID, __LINE__, m_Style.file);
    SFValueGetPrivate(kOptEnuaSize, &m_ENUASize, __LINE__, m_Style.file);
    std::memset(m_EnuaText, 0xFF, sizeof m_EnuaText);
    // Each text goes into its half without a terminator; what it leaves stays 0xFF, and
    // a missing text leaves the whole half so.
    for (u32 k = 0; k < 2; ++k) {
        const char* text = nullptr;
        if (!m_pProgAPI->SFStringGet(kOptEnuaText[k], &text) || text == nullptr) continue;
        std::memcpy(m_EnuaText + k * kEnuaTextHalf, text, strnlen(text, kEnuaTextHalf));
    }
}

int XsrOdraFrame::BadBlocksReadNotify() {
    const int base = BadBlockMgr::BadBlocksReadNotify();
    if (base != 0) return base;
    return PCBBufferGenerate();
}

int XsrOdraFrame::CalculateReplacementBlks() {
    const int result = XsrFrame::CalculateReplacementBlks();
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s)
        ose::dbgprintf(" m_first_UPCB_blk[%u] = %u m_first_LPCB_blk[%u] = %u\n", s, m_CtrlBlk[s][2],
                       s, m_CtrlBlk[s][4]);
    return result;
}

int XsrOdraFrame::PCBBufferGenerate() {
    BuildPartitionRecords(false, m_PartitionTable, __LINE__);
    if (CalculateReplacementBlks() != 0) return 1;
    bool refused[MAX_SOCKET_NUM];
    const int result = CheckMapLimit(refused);
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (refused[s]) continue;
        BuildControlPages(s, "XSRPARTI", m_PartitionTable);
        BuildEnuaPage(s);
        FinishSpares(s);
    }
    return result;
}

void XsrOdraFrame::BuildEnuaPage(u32 s) {
    // A page smaller than the sector (a device FinishSpares refuses) takes no text.
    PageWriter page(Page(s, KIND_ENUA), m_PageBufSize);
    page.Put32(0, m_ENUAID, FieldOrder::Little);
    page.Put32(4, m_ENUASize, FieldOrder::Little);
    page.Bytes(kEnuaHeaderBytes, m_EnuaText, kSectorBytes - kEnuaHeaderBytes);
}

int XsrOdraFrame::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data,
                              ImagePageInfo& window) {
    constexpr u32 kTracedBlock = 511;
    CheckPageRequest(block, page, __LINE__);
    if (m_RebuildAtPassStart && block == 0 && page == 0) PCBBufferGenerate();
    if (block < m_UBASize) return BadBlockMgr::PageDataGet(block, page, mode, data, window);
    const u32 d = block - m_UBASize;
    if (block == kTracedBlock) ose::dbgprintf("block_num = 511, blk_num = %u\n", d);
    switch (m_MainWords) {
        case 2048:
            return ServeAssembled(kPages2048, d, page, mode, data);
        case 1024:
            return ServeAssembled(kPages1024, d, page, mode, data);
        case kSmallPageWords:
            return ServeSmallVersion22(d, page, mode, data);
        case 256:
            UnderDevelopment(__LINE__);
        default:
            UndefinedSpare(__LINE__);
    }
}

}  // namespace xsr
