// "DYO NAND Training": good blocks stay in place; each bad block of the user area is
// replaced by the next good block of the reserved area at the device end (bad-block
// table size + 2 blocks). The two highest good blocks carry the tables: page 0 the image
// page with the next free reserved block at bytes 12-13, page 3 the bit mask table (a
// clear bit for each replaced user block), pages 4 on the bad-block table (the replaced
// blocks as 16-bit little-endian entries), half a main area per page, with 11-bit
// parity words per 256 bytes in the spare.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "ByteOrder.h"
#include "bbm/BBSchemeFile.h"
#include "bbm/codec/HammingEcc.h"
#include "bbm/core/HostMemory.h"
#include "bbm/core/ReservedArea.h"
#include "bbm/core/TablePage.h"

namespace {

constexpr const char* kFile = "BBMgr_MTK_DYO.cpp";
constexpr u32 kTableBlocks = 2;
constexpr u32 kEntryBytes = 2;     // one bad block in the bad-block table
constexpr u32 kNextFreeByte = 12;  // page 0: next free reserved block, 16-bit LE
constexpr u32 kMaskPage = 3;
constexpr u32 kFirstBbtPage = 4;
constexpr u32 kEccUnits = 8;
constexpr u32 kEccUnitBytes = 256;
constexpr u32 kEccBits = 11;
constexpr u32 kEccFirstWord = 8;   // spare offset of unit 0's parity words
constexpr u32 kEccUnitSpare = 16;  // spare bytes from a unit's words to those two units on
constexpr u32 kLargeMainWords = 512;

}  // namespace

class BBMgr_MTK_DYO : public BadBlockMgr {
  public:
    using BadBlockMgr::BadBlockMgr;
    ~BBMgr_MTK_DYO() override = default;

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);

    void Initialize() override;
    void BlockNumTranslate(u32 logical, u32* device) override;
    u32 NumBlocksProgGet() override { return m_DevBlocks; }
    u32 NumBlocksReadGet() override { return m_DevBlocks; }
    u32 NumWordsProgPerPageGet(u32 block, u32 page) override;
    u32 NumWordsReadPerPageGet(u32 block, u32 page) override;
    int PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data,
                    ImagePageInfo& window) override;
    int BadBlocksReadNotify() override;
    void NewImageDataNotify() override {}

    virtual int CalculateReplacementBlks();

    void UpdateECCLargeBlk(u8* main, u8* spare);
    void UpdateECC() {}
    // Parity of the bits of a 256-byte unit (bit number 8 x byte + bit) whose number has
    // the bit of value n set (ecc1) or clear (ecc2).
    static u32 calculate_ecc1(const u8* unit, u32 n);
    static u32 calculate_ecc2(const u8* unit, u32 n);
    static u32 SwapEndian(u32 v) {
        return v >> 24 | (v >> 8 & 0xFF00u) | (v << 8 & 0xFF0000u) | v << 24;
    }
    static u16 SwapWord(u16 v) { return static_cast<u16>(v >> 8 | v << 8); }
    static void SwapEndianBuff(u8* buffer, u32 length);

    static constexpr const char* m_UnlockedStart = "Unlocked area: Start block";

  private:
    u32 RbaStart() const { return m_DevBlocks - m_usBBTSize - kTableBlocks; }
    u32 UserBlocks() const { return RbaStart(); }  // U: the user area starts at block 0
    u32 BbtPages() const { return (m_usBBTSize + m_MainBytes / 2 - 1) / (m_MainBytes / 2); }
    // Socket s's replacements and tables; false with msg set when they do not fit.
    bool Calculate(u32 s, char* msg, u32 size);
    u8* TablePage(u32 s, u32 page);

    u32 m_usBBTSize = 0;
    u32 m_usBitMaskSize = 0;
    u32 m_SpareSetting = 1;  // option "Spare area"
    u32 m_NextFree[MAX_SOCKET_NUM] = {};
    u32 m_TableBlock[MAX_SOCKET_NUM][kTableBlocks] = {};
    SocketPages m_Bbt;
    SocketPages m_Mask;
    SocketPages m_Page;
};

void BBMgr_MTK_DYO::Initialize() {
    SFValueGetPrivate("Bad Block Table Size", &m_usBBTSize, __LINE__, kFile);
    SFValueGetPrivate("Bit Mask Table Size", &m_usBitMaskSize, __LINE__, kFile);
    // The reserve is the table's size: no more bad blocks are served.
    m_BlkBadMax = m_usBBTSize;
    BadBlockMgr::Initialize();
    // The setting's own value: "unused" (0) and "enabled" (1) decide the page lengths.
    m_SpareSetting = 1;
    m_pProgAPI->SFValueGet(m_spec_func_spare_area_type, &m_SpareSetting);
    if (!m_Bbt.AllocateFilled(*m_pProgAPI, m_usBBTSize, 0xFF) ||
        !m_Mask.AllocateFilled(*m_pProgAPI, m_usBitMaskSize, 0xFF) ||
        !m_Page.AllocateFilled(*m_pProgAPI, m_PageBytes, 0xFF))
        ReportError(ERR_RUNTIME, __LINE__, kFile, "Unable to allocate memory");
    const std::int64_t rbaStart = std::int64_t{m_DevBlocks} - m_usBBTSize - kTableBlocks;
    if (m_DataBlocks > m_DevBlocks)
        ReportError(ERR_RUNTIME, __LINE__, kFile, "Image blks exceed device blks");
    if (m_DevBlocks == 0)
        ReportError(ERR_RUNTIME, __LINE__, kFile, "UBA area exceeds device size.");
    if (rbaStart < 0) ReportError(ERR_RUNTIME, __LINE__, kFile, "RBA area exceeds device size.");
    if (rbaStart == 0) ReportError(ERR_RUNTIME, __LINE__, kFile, "UBA start block is in RBA area.");
    // The table pages must lie inside one page and one block.
    if (m_usBitMaskSize > m_MainBytes)
        ReportError(ERR_RUNTIME, __LINE__, kFile, "Bit mask table is larger than a page");
    if (kFirstBbtPage + BbtPages() > m_PagesPerBlock)
        ReportError(ERR_RUNTIME, __LINE__, kFile, "Bad block table is larger than a block");
    rba::EnableRange(*m_pProgAPI, 1, RbaStart(), m_DevBlocks - kTableBlocks, false);
    rba::EnableRange(*m_pProgAPI, 1, m_DevBlocks - kTableBlocks, m_DevBlocks, true);
    m_pProgAPI->BlockEnableCommit();
}

bool BBMgr_MTK_DYO::Calculate(u32 s, char* msg, u32 size) {
    const u32 shown = SocketNumChange(s + 1);
    const u32 n = rba::ListedCount(*this, s);
    if (m_BadBlocksListed[s] > m_usBBTSize) {
        std::snprintf(msg, size, "Reserved block array too small, need:%u blocks on DUT%u \n",
                      m_BadBlocksListed[s], shown);
        return false;
    }
    // The two table blocks: the highest good blocks of the reserved area.
    u32 found = 0;
    for (u32 b = m_DevBlocks; b-- > RbaStart() && found < kTableBlocks;)
        if (!rba::IsListed(*this, s, b)) m_TableBlock[s][found++] = b;
    const u32 lower = m_TableBlock[s][kTableBlocks - 1];
    u8* mask = m_Mask[s];
    u32 next = RbaStart();
    u32 replaced = 0;
    bool fits = found == kTableBlocks;
    for (u32 j = 0; fits && j < n; ++j) {
        BB_LIST_ENTRY& e = m_pBadBlockList[s][j];
        e.Aux = rba::kNoReplacement;
        if (e.Block >= RbaStart()) {
            e.Aux = e.Block;
            continue;
        }
        while (next < lower && rba::IsListed(*this, s, next)) ++next;
        // A replacement stays below the lower table block; the mask and table hold it.
        fits = next < lower && e.Block / 8 < m_usBitMaskSize &&
               kEntryBytes * (replaced + 1) <= m_usBBTSize;
        if (!fits) break;
        e.Aux = next++;
        mask[e.Block / 8] &= static_cast<u8>(~(1u << (e.Block % 8)));
        ++replaced;
    }
    m_NextFree[s] = next;
    if (!fits) {
        std::snprintf(msg, size, "Bad block Table overflow : %u bad blocks on DUT%u \n", n, shown);
        return false;
    }
    PageWriter bbt(m_Bbt[s], m_usBBTSize);
    bbt.Fill();
    // Every replaced block has its entry: the check above let no more through.
    TableEntries entries(bbt, 0, kEntryBytes);
    u32 count = 0;
    for (u32 j = 0; j < n; ++j) {
        const u32 b = m_pBadBlockList[s][j].Block;
        if (b >= RbaStart()) continue;
        entries.Put16(count++, 0, static_cast<u16>(b), FieldOrder::Little);
    }
    return true;
}

int BBMgr_MTK_DYO::CalculateReplacementBlks() {
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        std::memset(m_Mask[s], 0xFF, m_usBitMaskSize);
        std::memset(m_Bbt[s], 0xFF, m_usBBTSize);
        for (u32 k = 0; k < kTableBlocks; ++k) m_TableBlock[s][k] = m_DevBlocks - 1 - k;
        char msg[LOG_LINE_MAX + 16];
        if (Calculate(s, msg, sizeof msg)) continue;
        // No socket left: the power-up stops here.
        if (!RejectSocket(s, msg)) return 1;
    }
    return 0;
}

int BBMgr_MTK_DYO::BadBlocksReadNotify() {
    const int result = BadBlockMgr::BadBlocksReadNotify();
    if (result != 0) return result;
    return CalculateReplacementBlks();
}

void BBMgr_MTK_DYO::BlockNumTranslate(u32 logical, u32* device) {
    if (logical >= NumBlocksProgGet()) ReportError(ERR_ADDR_RANGE, __LINE__, kFile, nullptr);
    const u32 U = UserBlocks();
    if (logical >= U && logical + kTableBlocks < m_DevBlocks)
        ReportError(ERR_ADDR_RANGE, __LINE__, kFile, nullptr);
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (logical >= U) {
            device[s] = m_TableBlock[s][m_DevBlocks - 1 - logical];
            continue;
        }
        u32 d = logical;
        if (d >= RbaStart()) d += m_usBBTSize + kTableBlocks;
        if (d >= m_DevBlocks)
            ReportError(ERR_RUNTIME, __LINE__, kFile, "effective block number exceeds device size");
        const u32 n = rba::ListedCount(*this, s);
        for (u32 j = 0; j < n; ++j)
            if (m_pBadBlockList[s][j].Block == d) {
                if (m_pBadBlockList[s][j].Aux != rba::kNoReplacement) d = m_pBadBlockList[s][j].Aux;
                break;
            }
        device[s] = d;
    }
}

u32 BBMgr_MTK_DYO::NumWordsProgPerPageGet(u32 block, u32 /*page*/) {
    if (m_SpareSetting != 0 || block >= UserBlocks()) return m_MainWords + m_SpareWords;
    return m_MainWords;
}

u32 BBMgr_MTK_DYO::NumWordsReadPerPageGet(u32 /*block*/, u32 /*page*/) {
    return m_SpareSetting == 1 ? m_MainWords + m_SpareWords : m_MainWords;
}

// Bit number 8 x byte + bit: its bits 0-2 are the bit index, bits 3-10 the byte
// offset, so the byte-addressed parity pairs hold every parity asked for.
namespace {
u32 PairIndex(u32 n) {
    u32 i = 0;
    while ((1u << i) != n) ++i;
    return i < 3 ? 8 + i : i - 3;
}
bool PowerOfTwoBit(u32 n) {
    return n != 0 && (n & (n - 1)) == 0 && n < (1u << kEccBits);
}
}  // namespace

u32 BBMgr_MTK_DYO::calculate_ecc1(const u8* unit, u32 n) {
    if (!PowerOfTwoBit(n)) return 0;
    return HammingParityPairs(unit, kEccUnitBytes, 8) >> (2 * PairIndex(n) + 1) & 1u;
}

u32 BBMgr_MTK_DYO::calculate_ecc2(const u8* unit, u32 n) {
    if (!PowerOfTwoBit(n)) return 0;
    return HammingParityPairs(unit, kEccUnitBytes, 8) >> (2 * PairIndex(n)) & 1u;
}

void BBMgr_MTK_DYO::UpdateECCLargeBlk(u8* main, u8* spare) {
    // Unit u's two parity words at spare 16 (u / 2) + 8 + 4 (u mod 2): the even units
    // and the odd ones each a pass with a stride of two units; the units whose words
    // fit the spare area are coded.
    PageWriter page(main, m_MainBytes + m_SpareBytes);
    const u32 sparePos = static_cast<u32>(spare - main);
    const auto code = [](const u8* unit, u8* words) {
        u32 a = 0, b = 0;
        for (u32 i = 0; i < kEccBits; ++i) {
            a |= calculate_ecc1(unit, 1u << i) << i;
            b |= calculate_ecc2(unit, 1u << i) << i;
        }
        bo::PutLE16(words, static_cast<u16>(a));
        bo::PutLE16(words + 2, static_cast<u16>(b));
    };
    for (u32 odd = 0; odd < 2; ++odd) {
        SectorCodeLayout units{kEccUnitBytes, 2 * kEccUnitBytes, sparePos + kEccFirstWord + 4 * odd,
                               kEccUnitSpare, 4};
        units.dataAt = odd * kEccUnitBytes;
        PutSectorCodes(page, m_MainBytes, units, code, kEccUnits / 2);
    }
}

void BBMgr_MTK_DYO::SwapEndianBuff(u8* buffer, u32 length) {
    PageWriter(buffer, length).SwapBusWords(0, length & ~1u);
}

u8* BBMgr_MTK_DYO::TablePage(u32 s, u32 page) {
    PageWriter p(m_Page[s], m_PageBytes);
    p.Fill();
    if (page == kMaskPage) {
        p.Bytes(0, m_Mask[s], m_usBitMaskSize);
        return p.Data();
    }
    const u32 piece = m_MainBytes / 2;
    const u32 from = (page - kFirstBbtPage) * piece;
    if (page < kFirstBbtPage || from >= m_usBBTSize) return p.Data();
    p.Bytes(0, m_Bbt[s] + from, std::min(piece, m_usBBTSize - from));
    if (m_MainWords > kLargeMainWords) {
        UpdateECCLargeBlk(p.Data(), p.Data() + m_MainBytes);
        if (m_BusWidth == 16) SwapEndianBuff(p.Data(), m_PageBytes);
    }
    return p.Data();
}

int BBMgr_MTK_DYO::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data,
                               ImagePageInfo& window) {
    if (block < UserBlocks()) return BadBlockMgr::PageDataGet(block, page, mode, data, window);
    if (block + kTableBlocks < m_DevBlocks || block >= m_DevBlocks || page >= m_PagesPerBlock)
        ReportError(ERR_ADDR_RANGE, __LINE__, kFile, nullptr);
    u8* image = nullptr;
    if (page == 0) {
        const int r = BadBlockMgr::PageDataGet(block, page, mode, data, window);
        if (r != 0) return r;
        image = data[0];
    }
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (page != 0) {
            data[s] = TablePage(s, page);
            continue;
        }
        PageWriter p(m_Page[s], m_PageBytes);
        p.Bytes(0, image, m_PageBytes);
        p.Put16(kNextFreeByte, static_cast<u16>(m_NextFree[s]), FieldOrder::Little);
        data[s] = p.Data();
    }
    mode = DATA_MODE_PER_SOCKET;
    return 0;
}

BB_SCHEME_CONSTRUCT(BBMgr_MTK_DYO)
BB_SCHEME_REGISTER(BBMgr_MTK_DYO, "DYO NAND Training", 0x94, "BBMgr_MTK_DYO",
                   BBMgr_MTK_DYO::Construct)
