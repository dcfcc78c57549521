#include "bbm/frames/MonahansFrame.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "bbm/codec/Monahans_BCH.h"
#include "bbm/core/ReservedArea.h"
#include "framework/LM_Phapi.h"
#include "platform/ose/ose.h"

namespace {

constexpr u32 kEnableProgram = 1;
constexpr u8 kErased = 0xFF;
constexpr u32 kInvalidBlock = 0xFFFFFFFF;
constexpr u32 kSectorEccSpareAt = 40;  // six bytes per sector from here
constexpr u32 kSectorEccBytes = 6;
constexpr u32 kBootRomEccSpareAt = 32;
constexpr u32 kEccSectorBytes = 512;
// The spare bytes a device's on-chip ECC takes per 512-byte sector: 8 + 16j to 15 + 16j.
constexpr u32 kOnChipSlotAt = 8;
constexpr u32 kOnChipSlotStride = 16;
constexpr u32 kOnChipSlotBytes = 8;

}  // namespace

MonahansFrame::MonahansFrame(const MonahansTexts& texts, const ConstructionRecord& record)
    : BadBlockMgr(record),
      m_ReservedCount(kDefaultReserved),
      m_ReservedTop(record.DevBlocks),
      m_Texts(texts) {}

// ---- Initialize ----------------------------------------------------------------------

void MonahansFrame::Initialize() {
    ose::dbgprintf(m_Texts.initLine, static_cast<int>(m_BytesPerWord));
    BadBlockMgr::Initialize();
    ReadLeadingOptions();
    RequireBusAndSpare();
    m_ReservedCount = kDefaultReserved;
    ReadReservedCount();
    CheckTableSpace();
    ose::dbgprintf(m_Texts.reservedLine, static_cast<int>(m_ReservedCount));
    m_TableEcc = 0;
    u32 spare = 0;
    if (m_pProgAPI->SFValueGet(m_spec_func_spare_area_type, &spare) && spare != 0) {
        m_TableEcc = 1;
        ose::dbgprintf("%s", m_Texts.eccLine);
    }
    ReadEccOptions();
    u32 forceFF = 0;
    m_ForceFF = 0;
    if (m_Texts.forceFfOption != nullptr &&
        m_pProgAPI->SFValueGet(m_Texts.forceFfOption, &forceFF) && forceFF == 1)
        m_ForceFF = 1;
    ReadTopOption();
    DeselectReservedBlocks();
    AllocateBuffers();
}

void MonahansFrame::RequireBusAndSpare() {
    if (m_BytesPerWord != 1 && m_BytesPerWord != 2)
        ReportError(ERR_RUNTIME, __LINE__, m_Texts.file, m_Texts.widthError);
    if (m_SpareBytes != kSpareBytes)
        ReportError(ERR_RUNTIME, __LINE__, m_Texts.file, m_Texts.largePageError);
}

void MonahansFrame::ReadReservedCount() {
    if (!m_pProgAPI->SFValueGet(m_Texts.countOption, &m_ReservedCount))
        ReportError(ERR_RUNTIME, __LINE__, m_Texts.file, m_Texts.countMissing);
    if (m_ReservedCount > m_DevBlocks)
        ReportError(ERR_RUNTIME, __LINE__, m_Texts.file, m_Texts.countRange);
}

void MonahansFrame::CheckTableSpace() {
    if (u64{kEntryBytes} * m_ReservedCount + kHeaderBytes >= m_MainBytes)
        ReportError(ERR_RUNTIME, __LINE__, m_Texts.file, m_Texts.tableSpaceError);
}

// A reserved area that would start below block 0 or end beyond the device cannot be
// laid out. One moved below the device end limits the image to the blocks in front of
// it, so an image that reaches into it does not fit.
void MonahansFrame::ReadTopOption() {
    m_ReservedTop = m_DevBlocks;
    if (m_Texts.topOption == nullptr) return;
    if (!m_pProgAPI->SFValueGet(m_Texts.topOption, &m_ReservedTop)) return;
    if (m_ReservedTop > m_DevBlocks || m_ReservedTop < m_ReservedCount)
        ReportError(ERR_RUNTIME, __LINE__, m_Texts.file, m_Texts.topRange);
    if (ReservedStart() < std::min(m_DataBlocks, m_DevBlocks - m_ReservedCount))
        UserDataSizeCheck(ReservedStart() * m_PagesPerBlock * m_PageBytesImage);
}

void MonahansFrame::DeselectReservedBlocks() {
    rba::EnableRange(*m_pProgAPI, kEnableProgram, m_DevBlocks - m_ReservedCount, m_DevBlocks,
                     false);
    m_pProgAPI->BlockEnableCommit();
}

// The replacement arrays follow the reserved count, which a later Initialize may
// change; the table pages are one page each for the object's life.
void MonahansFrame::AllocateBuffers() {
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        HostArray<u32>& replacement = m_Replacement.Array(s);
        if (replacement.size() < m_ReservedCount) replacement.Free();
        // One element at least, so that an empty reserved area still holds an array.
        if (!replacement.Allocate(*m_pProgAPI, std::max<u32>(m_ReservedCount, 1)))
            ReportError(ERR_RUNTIME, __LINE__, m_Texts.file, m_Texts.memoryError);
    }
    if (!m_TablePage.Allocate(*m_pProgAPI, m_PageBytes))
        ReportError(ERR_RUNTIME, __LINE__, m_Texts.file, m_Texts.memoryError);
    m_Refused = 0xF;  // no map before the first power-up
}

// ---- blocks --------------------------------------------------------------------------

u32 MonahansFrame::ReservedStart() const {
    return m_ReservedTop - m_ReservedCount;
}

u32 MonahansFrame::NumBlocksProgGet() {
    const u32 inFront = std::min(m_DataBlocks, m_DevBlocks - m_ReservedCount);
    return std::min(inFront, ReservedStart());
}

u32 MonahansFrame::NumBlocksReadGet() {
    return NumBlocksProgGet();
}

void MonahansFrame::BlockNumTranslate(u32 logical, u32* device) {
    BlockNumTranslate(logical, device, 0);
}

void MonahansFrame::BlockNumTranslate(u32 logical, u32* device, u32) {
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        u32 physical = logical;
        if (!(m_Refused & (1u << s))) {
            for (u32 n = 0; n < m_BadBlocksListed[s]; ++n) {
                if (m_pBadBlockList[s][n].Block == logical) {
                    physical = m_Replacement[s][n];
                    break;
                }
            }
        }
        if (physical >= m_DevBlocks) ReportError(ERR_ADDR_RANGE, __LINE__, m_Texts.file, nullptr);
        device[s] = physical;
    }
}

// ---- power-up ------------------------------------------------------------------------

u32 MonahansFrame::Rank(u32 socket, u32 block) const {
    u32 k = 0;
    for (u32 n = 0; n < m_BadBlocksListed[socket]; ++n)
        if (m_pBadBlockList[socket][n].Block <= block) ++k;
    return k;
}

u32 MonahansFrame::Replacement(u32 socket, u32 rank) const {
    if (m_ReservedTop == 0) return kInvalidBlock;
    rba::DownwardPicker picker(*this, socket, m_ReservedTop - 1, 0);
    u32 block = kInvalidBlock;
    for (u32 k = 0; k < rank; ++k)
        if (!picker.Take(block)) return kInvalidBlock;
    return block;
}

int MonahansFrame::BadBlocksReadNotify() {
    const int base = BadBlockMgr::BadBlocksReadNotify();
    if (base != 0) return base;
    // A socket the base check refused, or one not in the job, gets no map.
    m_Refused = static_cast<u8>(~ActiveDUTMaskGet() & 0xF);
    int result = 0;
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (m_Refused & (1u << s)) continue;
        const u32 count = m_BadBlocksListed[s];
        if (count <= m_ReservedCount && BuildSocket(s)) continue;
        m_Refused |= static_cast<u8>(1u << s);
        char msg[128];
        std::snprintf(msg, sizeof msg, m_Texts.tooManyLine, static_cast<int>(count),
                      static_cast<int>(SocketNumChange(s + 1)), static_cast<int>(m_ReservedCount));
        if (!RejectSocket(s, msg)) result = 1;
    }
    return result;
}

bool MonahansFrame::BuildSocket(u32 s) {
    const u32 dataEnd = NumBlocksProgGet();
    for (u32 n = 0; n < m_BadBlocksListed[s]; ++n) {
        const u32 b = m_pBadBlockList[s][n].Block;
        const u32 r = Replacement(s, Rank(s, b));
        // A block that holds data must move into the reserved area's good blocks.
        if (b < dataEnd && (r < dataEnd || r >= m_DevBlocks)) return false;
        m_Replacement[s][n] = r;
    }
    BuildTablePage(s);
    return true;
}

FieldOrder MonahansFrame::Order() const {
    return m_BytesPerWord == 2 ? FieldOrder::Big : FieldOrder::Little;
}

void MonahansFrame::BuildTablePage(u32 s) {
    PageWriter page = m_TablePage.Page(s, 0);
    page.Fill();
    const bool wide = m_BytesPerWord == 2;
    page.Put8(0, kTableMagic[wide ? 1 : 0]);
    page.Put8(1, kTableMagic[wide ? 0 : 1]);
    page.Put16(2, static_cast<u16>(m_BadBlocksListed[s]), Order());
    // The socket lists no more blocks than the reserved count, whose table fits the
    // main area (CheckTableSpace).
    TableEntries entries(page, kHeaderBytes, kEntryBytes, m_ReservedCount);
    for (u32 n = 0; n < m_BadBlocksListed[s]; ++n) {
        const u32 b = m_pBadBlockList[s][n].Block;
        const u32 r = b >= m_ReservedTop - m_ReservedCount ? kNoReplacement : m_Replacement[s][n];
        entries.Put16(n, 0, static_cast<u16>(b), Order());
        entries.Put16(n, 2, static_cast<u16>(r), Order());
    }
}

// ---- page data -----------------------------------------------------------------------

int MonahansFrame::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data,
                               ImagePageInfo& window) {
    if (block >= NumBlocksProgGet() || page >= m_PagesPerBlock)
        ReportError(ERR_ADDR_RANGE, __LINE__, m_Texts.file, nullptr);
    mode = DATA_MODE_SHARED;
    const int result = BadBlockMgr::PageDataGet(block, page, mode, data, window);
    if (block != 0 || page + kForceFfPages < m_PagesPerBlock) return result;
    if (page == m_PagesPerBlock - 1) {
        const u8* image = data[0];
        mode = DATA_MODE_PER_SOCKET;
        for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
            if (m_Refused & (1u << s)) {
                data[s] = nullptr;
                continue;
            }
            TablePageFor(s, image);
            data[s] = m_TablePage.Data(s);
        }
    } else if (m_ForceFF) {
        mode = DATA_MODE_SHARED;
        for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = nullptr;
    }
    return result;
}

void MonahansFrame::TablePageFor(u32 s, const u8* image) {
    PageWriter page = m_TablePage.Page(s, 0);
    const u32 table = TableBytes();
    page.Bytes(table, image + table, m_PageBytes - table);
    if (m_TableEcc) PutTableEcc(page.Data());
}

int MonahansFrame::PageDataGetRead(u32 block, u32 page, u8*& data, ImagePageInfo& window) {
    return ImagePageGet(block, page, data, window);
}

// ---- table ECC -----------------------------------------------------------------------

void MonahansFrame::PutTableEcc(u8*) {}

void MonahansFrame::PutSectorEcc(u8* page, SectorEccFn sector, bool natural) {
    const bool swap = m_BytesPerWord == 2 && !natural;
    const SectorCodeLayout codes{kEccSectorBytes, kEccSectorBytes, m_MainBytes + kSectorEccSpareAt,
                                 kSectorEccBytes, kSectorEccBytes};
    PageWriter view(page, m_PageBytes);
    PutSectorCodes(view, m_MainBytes, codes, [&](const u8* data, u8* at) {
        u8 ecc[kSectorEccBytes];
        sector(data, ecc, static_cast<u8>(m_BytesPerWord));
        for (u32 i = 0; i < kSectorEccBytes; ++i) at[i] = ecc[swap ? i ^ 1 : i];
    });
}

void MonahansFrame::PutOnChipEccSlots(u8* page) {
    const SectorCodeLayout slots{kEccSectorBytes, kEccSectorBytes, m_MainBytes + kOnChipSlotAt,
                                 kOnChipSlotStride, kOnChipSlotBytes};
    PageWriter view(page, m_PageBytes);
    PutSectorCodes(view, m_MainBytes, slots,
                   [](const u8*, u8* at) { std::fill_n(at, kOnChipSlotBytes, kErased); });
}

void MonahansFrame::PutBootRomEcc(u8* page, bool swapInput) {
    if (m_PageBytes < BCH::kDataBytes || m_SpareBytes < kBootRomEccSpareAt + BCH::kEccBytes)
        ReportError(ERR_RUNTIME, __LINE__, m_Texts.file, m_Texts.largePageError);
    u8 input[BCH::kDataBytes];
    std::memcpy(input, page, BCH::kDataBytes);
    if (swapInput && m_BytesPerWord == 2)
        for (u32 i = 0; i < BCH::kDataBytes; i += 2) std::swap(input[i], input[i + 1]);
    u8 ecc[BCH::kEccBytes];
    CalBootRomEcc(input, ecc);
    const bool swap = m_BytesPerWord == 2;
    u8* at = page + m_MainBytes + kBootRomEccSpareAt;
    for (u32 n = 0; n < BCH::kEccBytes; ++n) at[n] = ecc[BCH::kEccBytes - 1 - (swap ? n ^ 1 : n)];
}
