// "Ventrel NAND": good blocks stay in place, each bad block of the image area is
// replaced by a good block of the reserve (from R - 4 upward, R = device blocks - maximum
// bad blocks - 1), and the five highest good blocks carry the tables: a replacement map
// (BBM, one 16-bit entry per block, two copies) and a bad-block table (BBT, two bits per
// block, three copies). Page 0 of every table block carries 00 in spare byte 1 and a
// 4-byte marker in the last spare bytes; every 512-byte unit of a table page has its
// 3-byte Hamming code in the spare from byte 40 on.
//
// Logical blocks L - 5 .. L - 1 (L = data blocks - maximum bad blocks) name the table
// copies: L - 5 goes to the highest good block, L - 1 to the fifth good one from the top.
#include <cstdio>
#include <cstring>

#include "bbm/BBSchemeFile.h"
#include "bbm/codec/HammingEcc.h"
#include "bbm/core/HostMemory.h"
#include "bbm/core/ReservedArea.h"
#include "bbm/core/TablePage.h"

namespace {

constexpr const char* kFile = "BBMgr_Ventrel_NAND.cpp";
constexpr u32 kTableBlocks = 5;  // three BBT copies, then two BBM copies
constexpr u32 kBbtCopies = 3;
constexpr u32 kMaxDeviceBlocks = 8192;  // one block's worth of BBM entries
constexpr u32 kEccUnitBytes = 512;
constexpr u32 kSpareEcc = 40;       // first spare byte of the Hamming codes
constexpr u32 kSpareTableFlag = 1;  // spare byte holding 00 on page 0 of a table block
constexpr u32 kMarkerBytes = 4;
constexpr u16 kNoEntry = 0xFFFF;
constexpr u32 kSpecialMarkWords = 64;
constexpr u16 kSpecialMarkEnd = 15;
// Markers of the table copies L - 5 .. L - 1, in the byte order they are stored.
constexpr const char* kMarkers[kTableBlocks] = {"fN0i", "bB0t", "t1Bb", "bB0m", "m1Bb"};

// Hamming code of one 512-byte unit taken as 256 16-bit little-endian words: column
// parities over the 16 bit positions, line parities over the 8 bits of the word index.
// Bit position 8 of a word is the odd byte of the pair, so the byte-addressed parity
// pairs give col 3 from byte-address bit 0 and line k from byte-address bit k + 1.
void VentrelHamming(const u8* unit, u8* code) {
    const u32 pairs = HammingParityPairs(unit, kEccUnitBytes, 9);
    auto primed = [pairs](u32 i) { return pairs >> (2 * i) & 1u; };
    auto set = [pairs](u32 i) { return pairs >> (2 * i + 1) & 1u; };
    auto col = [](u32 k) { return k == 3 ? 0u : 9u + k; };  // pair index of col k
    auto line = [](u32 k) { return k + 1; };                // pair index of line k
    u32 b0 = 0, b1 = 0, b2 = 0;
    for (u32 k = 0; k < 4; ++k) {
        b0 |= primed(line(k)) << (4 + k) | primed(col(k)) << k;
        b1 |= set(line(k)) << (4 + k) | set(col(k)) << k;
        b2 |= set(line(k + 4)) << (4 + k) | primed(line(k + 4)) << k;
    }
    code[0] = static_cast<u8>(b0);
    code[1] = static_cast<u8>(b1);
    code[2] = static_cast<u8>(b2);
}

}  // namespace

class BBMgr_Ventrel_NAND : public BadBlockMgr {
  public:
    explicit BBMgr_Ventrel_NAND(const ConstructionRecord& r)
        : BadBlockMgr(r), m_ReserveBase(r.DevBlocks - r.BlkBadMax - 1) {}
    ~BBMgr_Ventrel_NAND() override = default;

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);

    void Initialize() override;
    void BlockNumTranslate(u32 logical, u32* device) override;
    u32 NumBlocksProgGet() override { return m_DevBlocks; }
    u32 NumBlocksReadGet() override { return m_DevBlocks; }
    int PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data,
                    ImagePageInfo& window) override;
    int BadBlocksReadNotify() override;
    int HasSpecialBBmark() override { return 1; }
    u16* GetSpecialBBmark() override { return m_SpecialMark.get(); }

    virtual int MapTableGenerate();
    virtual bool FindReplacement(u32 block, u32 index, u32 socket, u32& replacement);
    virtual void UPDATE_BBT(u32 block, u8* buffer);
    virtual u32 UPDATE_BBM(u32 block, u8* buffer, u32 replacement);
    virtual void InsertTableMarker(u32 block, u8* page);

    void ECC_Hamming_3BYTE(const unsigned char* data, unsigned char* code, unsigned char width);

  private:
    u32 Logical() const { return m_DataBlocks - m_BlkBadMax; }  // L
    u32 FirstTable() const { return Logical() - kTableBlocks; }
    u32 ReserveFirst() const { return m_ReserveBase - 4; }
    void BuildSpecialMarks();
    void PutTableEcc(u8* page);
    // The five highest good blocks of socket s, highest first; false when the reserve
    // holds fewer.
    bool FindTableBlocks(u32 s);

    u32 m_ReserveBase;  // R
    u32 m_BbmPages = 0;
    u32 m_BbtPages = 0;
    u32 m_TableBlock[MAX_SOCKET_NUM][kTableBlocks] = {};
    SocketTablePages m_Bbm;  // m_BbmPages pages per socket
    SocketTablePages m_Bbt;  // m_BbtPages pages per socket
    HostArray<u8> m_Blank;
    HostArray<u16> m_SpecialMark;
};

void BBMgr_Ventrel_NAND::Initialize() {
    BadBlockMgr::Initialize();
    const u32 M = m_MainBytes;
    m_BbmPages = m_DevBlocks * 2 / M;
    if (m_BbmPages < 1024 && m_MainWords > 512) ++m_BbmPages;
    // Every entry needs its place: a map that does not fill whole pages gets its last
    // page too.
    const u32 entryPages = (m_DevBlocks * 2 + M - 1) / M;
    if (m_BbmPages < entryPages) m_BbmPages = entryPages;
    m_BbtPages = (m_DevBlocks + M * 4 - 1) / (M * 4);
    if (!m_Blank.AllocateFilled(*m_pProgAPI, m_PageBytes, 0xFF))
        ReportError(ERR_RUNTIME, __LINE__, kFile, "Unable to allocate Blank Page memory");
    if (!m_Bbm.Allocate(*m_pProgAPI, m_PageBytes, m_BbmPages))
        ReportError(ERR_RUNTIME, __LINE__, kFile, "Unable to allocate BBM table memory");
    if (!m_Bbt.Allocate(*m_pProgAPI, m_PageBytes, m_BbtPages))
        ReportError(ERR_RUNTIME, __LINE__, kFile, "Unable to allocate BBT table memory");
    if (m_DataBlocks > m_DevBlocks)
        ReportError(ERR_RUNTIME, __LINE__, kFile, "Image blks exceed device blks");
    // The table blocks and the reserve need blocks below them.
    if (m_DataBlocks < m_BlkBadMax + kTableBlocks)
        ReportError(ERR_RUNTIME, __LINE__, kFile, "Image too small for the table blocks");
    BuildSpecialMarks();
    if (m_BusWidth != 8 && m_BusWidth != 16)
        ReportError(ERR_RUNTIME, __LINE__, kFile, "device data width specified niether 16 nor 8!?");
}

void BBMgr_Ventrel_NAND::BuildSpecialMarks() {
    if (!m_SpecialMark.Allocate(*m_pProgAPI, kSpecialMarkWords))
        ReportError(ERR_RUNTIME, __LINE__, kFile, "Unable to allocate special mark memory");
    u16* w = m_SpecialMark.get();
    std::fill(w, w + kSpecialMarkWords, u16{0});
    w[kSpecialMarkWords - 1] = kSpecialMarkEnd;
    u32 valid = 0, offset = 0, mask = 0;
    m_pProgAPI->SFValueGet("Special BB Mark Valid", &valid);
    m_pProgAPI->SFValueGet("Bad Block Marker Offset", &offset);
    m_pProgAPI->SFValueGet("Bad Block Mark Masks", &mask);
    // The last word ends the list: an offset there or beyond names no spare word.
    if (valid != 0 && offset >= kSpecialMarkWords - 1)
        ReportError(ERR_RUNTIME, __LINE__, kFile, "Bad Block Marker Offset out of range");
    if (m_BusWidth == 8) {
        w[0] = 3;
        if (m_MainWords == 512) w[5] = 3;
        if (valid != 0) w[offset] = 3;
        return;
    }
    const bool word5 = m_MainWords != 256;
    const u16 code = mask == 1 ? 3 : mask == 2 ? 5 : 1;
    w[0] = code;
    if (word5) w[5] = code;
    if (valid != 0) w[offset] = code;
}

bool BBMgr_Ventrel_NAND::FindTableBlocks(u32 s) {
    u32 found = 0;
    for (u32 b = m_DevBlocks; b-- > ReserveFirst() && found < kTableBlocks;)
        if (!rba::IsListed(*this, s, b)) m_TableBlock[s][found++] = b;
    return found == kTableBlocks;
}

bool BBMgr_Ventrel_NAND::FindReplacement(u32 /*block*/, u32 index, u32 socket, u32& replacement) {
    // Replacements stay below the lowest table block of the socket.
    const u32 end = m_TableBlock[socket][kTableBlocks - 1];
    u32 good = 0;
    for (u32 b = ReserveFirst(); b < end; ++b) {
        if (rba::IsListed(*this, socket, b)) continue;
        if (good++ == index) {
            replacement = b;
            return true;
        }
    }
    return false;
}

void BBMgr_Ventrel_NAND::UPDATE_BBT(u32 block, u8* buffer) {
    const u32 M = m_MainBytes;
    const u32 page = block / (4 * M);
    if (page >= m_BbtPages) ReportError(ERR_RUNTIME, __LINE__, kFile, "Bad BBT table");
    // Two bits per block, block 0 in the low bits; a 16-bit bus sees the same bytes as
    // little-endian words, block b in word b / 8 at bits 2 (b mod 8).
    buffer[page * m_PageBytes + block / 4 % M] &= static_cast<u8>(~(3u << (2 * (block % 4))));
}

u32 BBMgr_Ventrel_NAND::UPDATE_BBM(u32 block, u8* buffer, u32 replacement) {
    const u32 M = m_MainBytes;
    const u32 entry = replacement - ReserveFirst();
    // The entries fill the main area of each page in turn.
    PageWriter table(buffer, m_BbmPages * m_PageBytes);
    if (!table.Put16(block / (M / 2) * m_PageBytes + 2 * block % M, static_cast<u16>(entry),
                     FieldOrder::Little))
        ReportError(ERR_RUNTIME, __LINE__, kFile, "Bad BBM table");
    return entry;
}

int BBMgr_Ventrel_NAND::MapTableGenerate() {
    if (m_DevBlocks > kMaxDeviceBlocks)
        ReportError(ERR_RUNTIME, __LINE__, kFile, "BBM table is larger than one block");
    int result = 0;
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        m_Bbm.Socket(s).Fill();
        m_Bbt.Socket(s).Fill();
        bool fits = FindTableBlocks(s);
        const u32 n = rba::ListedCount(*this, s);
        for (u32 j = 0; fits && j < n; ++j) {
            BB_LIST_ENTRY& e = m_pBadBlockList[s][j];
            e.Aux = rba::kNoReplacement;
            UPDATE_BBT(e.Block, m_Bbt.Data(s));
            if (e.Block > m_ReserveBase - 5) continue;
            u32 replacement = 0;
            fits = FindReplacement(e.Block, j, s, replacement);
            if (fits) {
                e.Aux = replacement;
                UPDATE_BBM(e.Block, m_Bbm.Data(s), replacement);
            }
        }
        if (fits) continue;
        char msg[LOG_LINE_MAX];
        std::snprintf(msg, sizeof msg, "Reserve area exhausted on DUT%u", SocketNumChange(s + 1));
        if (!RejectSocket(s, msg)) result = 1;
        if (result != 0) break;
    }
    return result;
}

int BBMgr_Ventrel_NAND::BadBlocksReadNotify() {
    int result = BadBlockMgr::BadBlocksReadNotify();
    if (result == 0) {
        rba::EnableRange(*m_pProgAPI, 1, FirstTable(), Logical(), true);
        // Logical blocks from L up to R would land in the reserve: never programmed.
        rba::EnableRange(*m_pProgAPI, 1, Logical(), m_ReserveBase + 1, false);
        rba::EnableRange(*m_pProgAPI, 0, m_ReserveBase + 1, m_DevBlocks, true);
        rba::EnableRange(*m_pProgAPI, 1, m_ReserveBase + 1, m_DevBlocks, false);
        result = MapTableGenerate();
    }
    m_pProgAPI->BlockEnableCommit();
    return result;
}

void BBMgr_Ventrel_NAND::BlockNumTranslate(u32 logical, u32* device) {
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (logical >= FirstTable() && logical < Logical()) {
            device[s] = m_TableBlock[s][logical - FirstTable()];
            continue;
        }
        device[s] = logical;
        if (logical >= FirstTable()) continue;
        const u32 n = rba::ListedCount(*this, s);
        for (u32 j = 0; j < n; ++j) {
            const BB_LIST_ENTRY& e = m_pBadBlockList[s][j];
            if (e.Block != logical) continue;
            if (e.Aux != rba::kNoReplacement) device[s] = e.Aux;
            break;
        }
    }
}

void BBMgr_Ventrel_NAND::ECC_Hamming_3BYTE(const unsigned char* data, unsigned char* code,
                                           unsigned char /*width*/) {
    // Both bus widths hold the unit as little-endian 16-bit words in the buffer.
    VentrelHamming(data, code);
}

void BBMgr_Ventrel_NAND::PutTableEcc(u8* page) {
    PageWriter view(page, m_PageBytes);
    if (m_BusWidth == 8) {
        const SectorCodeLayout units{kEccUnitBytes, kEccUnitBytes, m_MainBytes + kSpareEcc, 3, 3};
        PutSectorCodes(view, m_MainBytes, units,
                       [this](const u8* unit, u8* code) { ECC_Hamming_3BYTE(unit, code, 1); });
        return;
    }
    // Pairs of units: the six code bytes as three little-endian words in device order.
    const SectorCodeLayout pairs{2 * kEccUnitBytes, 2 * kEccUnitBytes, m_MainBytes + kSpareEcc, 6,
                                 6};
    PutSectorCodes(view, m_MainBytes, pairs, [this](const u8* unit, u8* code) {
        u8 c[2][3];
        ECC_Hamming_3BYTE(unit, c[0], 2);
        ECC_Hamming_3BYTE(unit + kEccUnitBytes, c[1], 2);
        const u8 order[6] = {c[0][1], c[0][0], c[1][0], c[0][2], c[1][2], c[1][1]};
        std::memcpy(code, order, sizeof order);
    });
}

void BBMgr_Ventrel_NAND::InsertTableMarker(u32 block, u8* page) {
    PageWriter view(page, m_PageBytes);
    view.Put8(m_MainBytes + kSpareTableFlag, 0x00);
    view.Bytes(m_PageBytes - kMarkerBytes, kMarkers[block - FirstTable()], kMarkerBytes);
}

int BBMgr_Ventrel_NAND::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data,
                                    ImagePageInfo& window) {
    if (block < FirstTable() || block >= Logical())
        return BadBlockMgr::PageDataGet(block, page, mode, data, window);
    const bool bbt = block - FirstTable() < kBbtCopies;
    const u32 pages = bbt ? m_BbtPages : m_BbmPages;
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (page >= pages) {
            data[s] = m_Blank.get();
            continue;
        }
        u8* p = (bbt ? m_Bbt : m_Bbm).Page(s, page).Data();
        PutTableEcc(p);
        if (page == 0) InsertTableMarker(block, p);
        data[s] = p;
    }
    mode = DATA_MODE_PER_SOCKET;
    return 0;
}

BB_SCHEME_CONSTRUCT(BBMgr_Ventrel_NAND)
BB_SCHEME_REGISTER(BBMgr_Ventrel_NAND, "Ventrel NAND", 0xAE, "BBMgr_Ventrel_NAND",
                   BBMgr_Ventrel_NAND::Construct)
