// "Boot Rom": the relocation table of the Monahans frame for a boot ROM that replaces
// bad blocks from a reserved block area set by the "RBA area" options, taking the
// replacements downwards from the area's top (default) or upwards from its start
// ("Reserved block direction" 0). The table page always carries the boot ROM's BCH
// parity; no page is left unprogrammed.
#include <algorithm>
#include <cstdint>

#include "bbm/BBSchemeFile.h"
#include "bbm/frames/MonahansFrame.h"
#include "platform/ose/ose.h"

namespace {

constexpr MonahansTexts kTexts{
    "BBMgr_BootRom.cpp",
    "BBMgr_BootRom::Initialize () m_dev_word_size = #%dByte\n",
    "Number of Reserved blocks=#%d\n",
    "",
    "Not Supportted A\n",
    "Only Large page devices supportted by this BBM now",
    BadBlockMgr::m_spec_func_RBA_size,
    "Missed Special Feature 'RBA area: Number of blocks'",
    "the value of 'RBA area: Number of blocks' is over range!",
    "No Enough space for the BB table\n",
    nullptr,
    nullptr,
    nullptr,
    "Found too many bad blocks: %d, on DUT%d, max allowed is %d \n",
    "No Enough memory allocated\n",
};
constexpr const char* kDirectionOption = "Reserved block direction";
constexpr u32 kDownwards = 1;
constexpr u32 kPresetPercent = 2;  // of the device's blocks
constexpr u32 kInvalidBlock = 0xFFFFFFFF;

static_assert(Check(kTexts));

}  // namespace

class BBMgr_BootRom : public MonahansFrame {
  public:
    explicit BBMgr_BootRom(const ConstructionRecord& record) : MonahansFrame(kTexts, record) {
        m_ReservedCount = m_DevBlocks * kPresetPercent / 100;
        m_RbaStart = m_DevBlocks - m_ReservedCount;
        m_TableEcc = m_BchOn;
    }
    ~BBMgr_BootRom() override { ose::dbgprintf("BBMgr_BootRom: dtor\n"); }

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);

    void Initialize() override;
    int BadBlocksReadNotify() override;

    u32 m_RbaStart;
    u8 m_BchOn = 1;
    u8 m_Downwards = 1;

  protected:
    u32 Replacement(u32 socket, u32 rank) const override;
    u32 ReservedStart() const override { return m_RbaStart; }
    void PutTableEcc(u8* page) override { PutBootRomEcc(page, false); }

  private:
    u32 ListedBetween(u32 socket, u32 low, u32 high) const;
};

void BBMgr_BootRom::Initialize() {
    ose::dbgprintf(m_Texts.initLine, static_cast<int>(m_BytesPerWord));
    BadBlockMgr::Initialize();
    RequireBusAndSpare();
    ReadReservedCount();
    CheckTableSpace();
    ose::dbgprintf(m_Texts.reservedLine, static_cast<int>(m_ReservedCount));
    u32 v = 0;
    m_Downwards = 1;
    if (m_pProgAPI->SFValueGet(kDirectionOption, &v)) m_Downwards = v == kDownwards ? 1 : 0;
    // Without a start block the area is the device's last RBA-count blocks, the ones
    // taken out of the program selection.
    m_RbaStart = m_DevBlocks - m_ReservedCount;
    m_ReservedTop = m_DevBlocks;
    if (m_pProgAPI->SFValueGet(m_spec_func_RBA_start, &v)) {
        m_RbaStart = v;
        if (u64{v} + m_ReservedCount < m_DevBlocks) m_ReservedTop = v + m_ReservedCount;
        if (m_RbaStart < std::min(m_DataBlocks, m_DevBlocks - m_ReservedCount))
            UserDataSizeCheck(m_RbaStart * m_PagesPerBlock * m_PageBytesImage);
    }
    m_TableEcc = m_BchOn;
    DeselectReservedBlocks();
    AllocateBuffers();
}

int BBMgr_BootRom::BadBlocksReadNotify() {
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s)
        ose::dbgprintf("m_usBadBlkFound[skt] %d", static_cast<int>(m_BadBlocksFound[s]));
    return MonahansFrame::BadBlocksReadNotify();
}

u32 BBMgr_BootRom::ListedBetween(u32 s, u32 low, u32 high) const {
    u32 c = 0;
    for (u32 n = 0; n < m_BadBlocksListed[s]; ++n) {
        const u32 b = m_pBadBlockList[s][n].Block;
        if (b >= low && b <= high) ++c;
    }
    return c;
}

// Upwards: the rank-th good block counting up from the area's start.
u32 BBMgr_BootRom::Replacement(u32 s, u32 rank) const {
    if (m_Downwards) return MonahansFrame::Replacement(s, rank);
    if (rank == 0) return kInvalidBlock;
    // r = start + rank - 1 + c, c = listed bad blocks in [start, r], until c stays.
    const u64 first = u64{m_RbaStart} + rank - 1;
    u64 r = first;
    for (;;) {
        if (r >= m_DevBlocks) return kInvalidBlock;
        const u64 moved = first + ListedBetween(s, m_RbaStart, static_cast<u32>(r));
        if (moved == r) return static_cast<u32>(r);
        r = moved;
    }
}

BB_SCHEME_CONSTRUCT(BBMgr_BootRom)
BB_SCHEME_REGISTER(BBMgr_BootRom, "Boot Rom", 0xE1, "BBMgr_BootRom", BBMgr_BootRom::Construct)
