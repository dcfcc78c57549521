// "Samsung Windows CE style": M reserved blocks at the top of the device (M = the
// maximum bad-block count); the topmost good one holds the BBFI table, one 16-bit entry
// per device block naming its replacement. The image's first page is a header page:
// it becomes page 0 of the BBFI block and lends its spare bytes to the table pages; the
// image data proper starts at the image's second page, so every device page receives
// the image page that follows it.
//
// The logical BBFI block is device blocks - M - 1 on both sides: the translation sends
// it to each socket's BBFI block and the page generator hands out its pages there.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "ByteOrder.h"
#include "bbm/BBSchemeFile.h"
#include "bbm/codec/HammingEcc.h"
#include "bbm/core/ReservedArea.h"
#include "platform/ose/ose.h"

namespace {

constexpr const char* kFile = "BBMgr_SamMS.cpp";
constexpr u16 kGoodEntry = 0xFFFF;
constexpr u32 kCountBytes = 2;
constexpr u32 kEntryBytes = 2;
// Spare of a table page: the template, then the 32-bit little-endian word at bytes 8-11
// holding the page's 512-byte code in its upper three bytes, its low byte cleared.
constexpr u32 kSpareEccWord = 8;
constexpr u32 kSpareEccBytes = 4;
constexpr u32 kSectorBytes = 512;

}  // namespace

class BBMgr_SamMS : public BadBlockMgr {
  public:
    using BadBlockMgr::BadBlockMgr;
    ~BBMgr_SamMS() override = default;

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);

    void Initialize() override;
    void BlockNumTranslate(u32 logical, u32* device) override;
    u32 NumBlocksProgGet() override;
    u32 NumBlocksReadGet() override { return NumBlocksProgGet(); }
    int PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data,
                    ImagePageInfo& window) override;
    int BadBlocksReadNotify() override;

    // Byte offset of device block b's entry in the table stream; the entries skip the
    // spare area of each page. Null when it lies outside the socket's table.
    u8* GetPointerToBlockInBBFI(u32 s, u32 b);

  private:
    u32 LogicalBbfi() const { return m_DevBlocks - m_BlkBadMax - 1; }
    u32 TableBytes() const { return (m_PagesPerBlock - 1) * m_PageBytes; }
    // Entries of socket s; false when the reserved area ran out.
    bool AssignEntries(u32 s);
    void BuildTable(u32 s);
    void FinishTablePage(u8* page) const;

    u32 m_BBFIBlock[MAX_SOCKET_NUM] = {};
    u32 m_BadCount[MAX_SOCKET_NUM] = {};
    u32 m_Next[MAX_SOCKET_NUM] = {};
    rba::HostBlock m_Table[MAX_SOCKET_NUM];    // (pages per block - 1) pages
    rba::HostBlock m_Entries[MAX_SOCKET_NUM];  // one u16 per device block
    rba::HostBlock m_Header;                   // image page 0
    rba::HostBlock m_LastPage;                 // an image page beyond the window
};

void BBMgr_SamMS::Initialize() {
    if (m_PagesPerBlock < 2 || m_BlkBadMax + 1 >= m_DevBlocks)
        ReportError(ERR_RUNTIME, __LINE__, kFile, "Bad pBFFI");
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s)
        if (!m_Table[s].Take(m_pProgAPI, TableBytes(), 0xFF) ||
            !m_Entries[s].Take(m_pProgAPI, m_DevBlocks * kEntryBytes, 0xFF))
            ReportError(ERR_RUNTIME, __LINE__, kFile, "No enough space for malloc.");
    if (!m_Header.Take(m_pProgAPI, m_PageBytes, 0xFF) ||
        !m_LastPage.Take(m_pProgAPI, m_PageBytes, 0xFF))
        ReportError(ERR_RUNTIME, __LINE__, kFile, "No enough space for malloc.");
    m_pProgAPI->ImageBufGet(0, m_Header.Bytes(), m_PageBytes);
    BadBlockMgr::Initialize();
}

u32 BBMgr_SamMS::NumBlocksProgGet() {
    return std::min(m_DataBlocks, m_DevBlocks - m_BlkBadMax);
}

u8* BBMgr_SamMS::GetPointerToBlockInBBFI(u32 s, u32 b) {
    const u64 W = m_MainWords, S = m_SpareWords;
    u64 i = b;
    if (b + u64{1} >= W) {
        const u64 skip = (b + u64{1}) / W * S;
        i = b + (skip == 0 ? S : skip);
    }
    const u64 at = kCountBytes + kEntryBytes * i;
    if (at + kEntryBytes > TableBytes()) return nullptr;
    return m_Table[s].Bytes() + at;
}

bool BBMgr_SamMS::AssignEntries(u32 s) {
    const u32 M = m_BlkBadMax;
    const u32 floor = LogicalBbfi();
    u32 bbfi = m_DevBlocks - 1;
    u32& count = m_BadCount[s];
    count = 0;
    while (bbfi > floor && rba::IsListed(*this, s, bbfi)) {
        --bbfi;
        ++count;
    }
    m_BBFIBlock[s] = bbfi;
    if (count >= M || rba::IsListed(*this, s, bbfi)) return false;
    u16* entries = m_Entries[s].Words16();
    u32 candidate = bbfi - 1;
    for (u32 b = 0; b < m_DevBlocks; ++b) {
        if (!rba::IsListed(*this, s, b)) continue;
        while (candidate >= floor && count <= M && rba::IsListed(*this, s, candidate)) {
            --candidate;
            ++count;
        }
        if (candidate < floor || candidate == bbfi) return false;
        entries[b] = static_cast<u16>(candidate--);
        ++count;
    }
    m_Next[s] = candidate;
    return count < M;
}

void BBMgr_SamMS::FinishTablePage(u8* page) const {
    u8* spare = page + m_MainBytes;
    std::memcpy(spare, m_Header.Bytes() + m_MainBytes, m_SpareBytes);
    if (m_MainBytes < kSectorBytes || m_SpareBytes < kSpareEccWord + kSpareEccBytes) return;
    make_ecc_512(page);
    bo::PutLE32(spare + kSpareEccWord,
                (u32{ecc_gen[0]} | u32{ecc_gen[1]} << 8 | u32{ecc_gen[2]} << 16) << 8);
}

void BBMgr_SamMS::BuildTable(u32 s) {
    m_Table[s].Fill(0xFF);
    u8* table = m_Table[s].Bytes();
    bo::PutLE16(table, static_cast<u16>(m_BadCount[s]));
    const u16* entries = m_Entries[s].Words16();
    for (u32 b = 0; b < m_DevBlocks; ++b) {
        u8* at = GetPointerToBlockInBBFI(s, b);
        if (at == nullptr) ReportError(ERR_RUNTIME, __LINE__, kFile, "Bad pBFFI");
        bo::PutLE16(at, entries[b]);
    }
    for (u32 p = 0; p + 1 < m_PagesPerBlock; ++p) FinishTablePage(table + p * m_PageBytes);
}

int BBMgr_SamMS::BadBlocksReadNotify() {
    int result = BadBlockMgr::BadBlocksReadNotify();
    if (result != 0) return result;
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        m_Entries[s].Fill(0xFF);
        if (AssignEntries(s)) {
            BuildTable(s);
            continue;
        }
        m_Entries[s].Fill(0xFF);
        char msg[80];
        std::snprintf(msg, sizeof msg, "Number of bad blocks exceeds maximum on dut%u",
                      SocketNumChange(s + 1));
        if (!RejectSocket(s, msg)) result = 1;
    }
    return result;
}

void BBMgr_SamMS::BlockNumTranslate(u32 logical, u32* device) {
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        u32 d = logical;
        if (logical == LogicalBbfi()) {
            d = m_BBFIBlock[s];
        } else if (logical < m_DevBlocks) {
            const u16 e = m_Entries[s].Words16()[logical];
            if (e != kGoodEntry) d = e;
        }
        device[s] = d;
        if (d >= m_DevBlocks) ReportError(ERR_ADDR_RANGE, __LINE__, kFile, nullptr);
    }
}

int BBMgr_SamMS::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data,
                             ImagePageInfo& window) {
    if (block == LogicalBbfi()) {
        mode = DATA_MODE_PER_SOCKET;
        const u64 at = u64{page - 1} * m_PageBytes;
        if (page != 0 && (page >= m_PagesPerBlock || at >= TableBytes()))
            ReportError(ERR_RUNTIME, __LINE__, kFile, "Bad pBFFI");
        for (u32 s = 0; s < MAX_SOCKET_NUM; ++s)
            data[s] = page == 0 ? m_Header.Bytes() : m_Table[s].Bytes() + at;
        return 0;
    }
    if (block >= NumBlocksProgGet() || page >= m_PagesPerBlock)
        ReportError(ERR_ADDR_RANGE, __LINE__, kFile, nullptr);
    if (page + 1 < m_PagesPerBlock)
        return BadBlockMgr::PageDataGet(block, page + 1, mode, data, window);
    // The last page of a block takes page 0 of the next block, from the host's image
    // when the window ends here.
    const u64 next = (u64{block} + 1) * m_PagesPerBlock * m_PageBytesImage;
    u8* place = ImagePagePlace(next, window);
    if (place == nullptr) {
        m_LastPage.Fill(0xFF);
        m_pProgAPI->ImageBufGet(next, m_LastPage.Bytes(), m_PageBytes);
        place = m_LastPage.Bytes();
    }
    mode = DATA_MODE_SHARED;
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = place;
    return 0;
}

BB_SCHEME_CONSTRUCT(BBMgr_SamMS)
BB_SCHEME_REGISTER(BBMgr_SamMS, "Samsung Windows CE style", 0x10, "BBMgr_SamMS",
                   BBMgr_SamMS::Construct)
