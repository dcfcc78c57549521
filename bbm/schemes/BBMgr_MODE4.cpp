// "Halvern Mode4 style": the skip with a bad-block table in each socket's first good
// block.
#include "bbm/schemes/BBMgr_MODE4.h"

#include <algorithm>
#include <cstring>

#include "ByteOrder.h"
#include "bbm/BBSchemeFile.h"
#include "platform/ose/ose.h"

namespace {

constexpr BBMgr_MODE4::TableLayout kMode4Layout{"NAND128MMODE4", 1, 19, "BBMgr_MODE4",
                                                "BBMgr_MODE4.cpp"};

constexpr const char* kOptionBlocksOffset = "device blocks offset";

}  // namespace

BBMgr_MODE4::BBMgr_MODE4(const ConstructionRecord& record) : BBMgr_MODE4(kMode4Layout, record) {}

BBMgr_MODE4::BBMgr_MODE4(const TableLayout& layout, const ConstructionRecord& record)
    : BBMgr_Skip(record), m_DevBlocksOffset(0), m_Layout(layout) {}

BBMgr_MODE4::~BBMgr_MODE4() {
    ose::dbgprintf("%s: dtor\n", m_Layout.className);
}

void BBMgr_MODE4::Initialize() {
    BadBlockMgr::Initialize();
    // The whole list of a socket after the base check (at most BlkBadMax entries) must
    // fit in the one page.
    if (m_Layout.entriesOffset + u64{2} * m_BlkBadMax > m_PageBytes)
        ReportError(ERR_RUNTIME, __LINE__, m_Layout.file,
                    "Bad block table does not fit in one page: too many bad blocks allowed");
    // Undefined until the first scan; erased-looking meanwhile.
    if (!m_pTablePage.AllocateFilled(*m_pProgAPI, m_PageBytes, 0xFF))
        ReportError(ERR_RUNTIME, __LINE__, m_Layout.file, "No Enough Memory!");
    m_DevBlocksOffset = 0;
    m_pProgAPI->SFValueGet(kOptionBlocksOffset, &m_DevBlocksOffset);
}

u32 BBMgr_MODE4::ImageRoom() const {
    // The offset is the user's: a value that leaves no room gives no image blocks
    // rather than a wrapped count.
    const u64 reserved = u64{m_DevBlocksOffset} + m_BlkBadMax;
    const u32 room = reserved >= m_DevBlocks ? 0 : static_cast<u32>(m_DevBlocks - reserved);
    return std::min(m_DataBlocks, room);
}

u32 BBMgr_MODE4::NumBlocksProgGet() {
    return ImageRoom() + (HasTableBlock() ? 1 : 0);
}

u32 BBMgr_MODE4::NumBlocksReadGet() {
    return ImageRoom();
}

void BBMgr_MODE4::BlockNumTranslate(u32 logical, u32* device) {
    if (HasTableBlock() && logical == ImageRoom()) {
        BBMgr_Skip::BlockNumTranslate(0, device);
        return;
    }
    const u64 skipped = u64{logical} + m_DevBlocksOffset + 1;
    if (skipped >= m_DevBlocks) ReportError(ERR_ADDR_RANGE, __LINE__, m_Layout.file, nullptr);
    BBMgr_Skip::BlockNumTranslate(static_cast<u32>(skipped), device);
}

int BBMgr_MODE4::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data,
                             ImagePageInfo& window) {
    if (block >= NumBlocksProgGet() || page >= m_PagesPerBlock)
        ReportError(ERR_ADDR_RANGE, __LINE__, m_Layout.file, nullptr);
    if (!HasTableBlock() || block != ImageRoom())
        return BadBlockMgr::PageDataGet(block, page, mode, data, window);
    mode = DATA_MODE_PER_SOCKET;
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = m_pTablePage[s];
    return 0;
}

int BBMgr_MODE4::BadBlocksReadNotify() {
    const int rejected = BBMgr_Skip::BadBlocksReadNotify();
    if (rejected != 0) return rejected;
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) BuildTablePage(s);
    return 0;
}

void BBMgr_MODE4::BuildTablePage(u32 socket) {
    u8* page = m_pTablePage[socket];
    const u32 listed = m_BadBlocksListed[socket];  // at most BlkBadMax after the base check
    std::memset(page, 0xFF, m_PageBytes);
    std::memcpy(page, m_Layout.signature, kSignatureBytes);
    page[kSignatureBytes] = 0x00;
    std::memset(page + kCountOffset, 0x00, m_Layout.entriesOffset - kCountOffset);
    const u32 count = listed + 1;
    if (m_Layout.countBytes == 2) {
        bo::PutLE16(page + kCountOffset, static_cast<u16>(count));
    } else {
        page[kCountOffset] = static_cast<u8>(count);
    }
    u8* entry = page + m_Layout.entriesOffset;
    for (u32 k = 0; k < listed; ++k, entry += 2)
        bo::PutLE16(entry, static_cast<u16>(m_pBadBlockList[socket][k].Block));
}

BB_SCHEME_CONSTRUCT(BBMgr_MODE4)

BB_SCHEME_REGISTER(BBMgr_MODE4, "Halvern Mode4 style", 0x35, "BBMgr_MODE4", BBMgr_MODE4::Construct)
