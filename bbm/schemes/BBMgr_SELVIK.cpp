// "SELVIK": every good block stays in place; each bad block is replaced by a good
// block of the reserved area (20 blocks per 1024 below the last two), taken from the
// top down. The last two device blocks carry the replacement table on page 0: the
// magic 81 7E, the count of replaced blocks and one (bad, replacement) pair per
// replaced block, all 16-bit little-endian, with the page's 512-byte Hamming code in
// the spare from byte 6.
#include <cstdio>
#include <cstring>

#include "bbm/BBSchemeFile.h"
#include "bbm/codec/HammingEcc.h"
#include "bbm/core/HostMemory.h"
#include "bbm/core/ReservedArea.h"
#include "bbm/core/TablePage.h"

namespace {

constexpr const char* kFile = "BBMgr_SELVIK.cpp";
constexpr u32 kReservedPer1024 = 20;
constexpr u32 kTableBlocks = 2;
constexpr u8 kMagic0 = 0x81;
constexpr u8 kMagic1 = 0x7E;
constexpr u32 kHeaderBytes = 4;  // magic, count
constexpr u32 kEntryBytes = 4;   // bad block, replacement
constexpr u32 kSpareEcc = 6;
constexpr u32 kEccBytes = 3;
constexpr u32 kEccUnit = 512;
constexpr u32 kUnmapped = 0xFFFFFFFFu;

}  // namespace

class BBMgrSELVIK : public BadBlockMgr {
  public:
    using BadBlockMgr::BadBlockMgr;
    ~BBMgrSELVIK() override = default;

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);

    void Initialize() override;
    void BlockNumTranslate(u32 logical, u32* device) override;
    u32 NumBlocksProgGet() override { return m_DevBlocks; }
    u32 NumBlocksReadGet() override { return m_DevBlocks; }
    int PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data,
                    ImagePageInfo& window) override;
    int BadBlocksReadNotify() override;

    int MapBlocks();
    void BMPBufferGenerate();
    // The 512-byte Hamming code, complemented: byte 0 = code bits 0-7 and so on, bit 2k
    // and 2k + 1 the clear and set parities of address bit k (byte offset, then bit).
    void Calculate_ECC(unsigned char* data, unsigned char* code);
    void SetSpareAreaValues(unsigned char* page, unsigned char* spare);
    static u16 SwapEndian(u16 v) { return static_cast<u16>(v >> 8 | v << 8); }
    static u32 SwapEndian1(u32 v) {
        return v >> 24 | (v >> 8 & 0xFF00u) | (v << 8 & 0xFF0000u) | v << 24;
    }

  private:
    u32 TableBlock() const { return m_DevBlocks - kTableBlocks; }
    // Socket s's map; false (message posted, socket failed) when it does not fit.
    bool MapSocket(u32 s, char* msg, u32 size);

    u32 m_Reserved = 0;      // replacement blocks R .. N - 3
    u32 m_ReserveStart = 0;  // R
    bool m_Mapped[MAX_SOCKET_NUM] = {};
    SocketArrays<u32> m_Map;   // device block of each logical block
    SocketTablePages m_Table;  // page 0 of the table blocks
};

void BBMgrSELVIK::Initialize() {
    const u32 N = m_DevBlocks;
    m_Reserved = kReservedPer1024 * (N / 1024);
    const std::int64_t R = std::int64_t{N} - m_Reserved - kTableBlocks;
    m_ReserveStart = R > 0 ? static_cast<u32>(R) : 0;
    char msg[LOG_LINE_MAX];
    std::snprintf(msg, sizeof msg, "Device Total Blocks=%u, Reserved Area Blocks = %u", N,
                  m_Reserved);
    m_pProgAPI->EventLogPost(msg);
    std::snprintf(msg, sizeof msg, "User Block Start=%u", 0u);
    m_pProgAPI->EventLogPost(msg);
    if (m_DataBlocks > N)
        ReportError(ERR_RUNTIME, __LINE__, kFile, "Image blks exceed device blks");
    if (N == 0) ReportError(ERR_RUNTIME, __LINE__, kFile, "UBA area exceeds device size.");
    if (R < 0) ReportError(ERR_RUNTIME, __LINE__, kFile, "RBA area exceeds device size.");
    if (R == 0) ReportError(ERR_RUNTIME, __LINE__, kFile, "UBA start block is in RBA area.");
    if (m_BlkBadMax > m_Reserved) m_BlkBadMax = m_Reserved;
    BadBlockMgr::Initialize();
    if (!m_Map.Allocate(*m_pProgAPI, N) ||
        !m_Table.AllocateFilled(*m_pProgAPI, m_PageBytes, 1, 0xFF))
        ReportError(ERR_RUNTIME, __LINE__, kFile, "Unable to allocate memory");
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s)
        for (u32 k = 0; k < N; ++k) m_Map[s][k] = k;
    rba::EnableRange(*m_pProgAPI, 1, TableBlock(), N, true);
    m_pProgAPI->BlockEnableCommit();
    rba::EnableRange(*m_pProgAPI, 1, m_ReserveStart, TableBlock(), false);
    m_pProgAPI->BlockEnableCommit();
}

bool BBMgrSELVIK::MapSocket(u32 s, char* msg, u32 size) {
    const u32 N = m_DevBlocks;
    const u32 n = rba::ListedCount(*this, s);
    const u32 shown = SocketNumChange(s + 1);
    if (m_BadBlocksListed[s] > m_BlkBadMax) {
        std::snprintf(msg, size, "Not enough blocks for reserved %u on DUT%u \n",
                      m_BadBlocksListed[s], shown);
        return false;
    }
    u32* map = m_Map[s];
    for (u32 k = 0; k < N; ++k) map[k] = k;
    std::int64_t candidate = std::int64_t{N} - 3;
    for (u32 j = 0; j < n; ++j) {
        BB_LIST_ENTRY& e = m_pBadBlockList[s][j];
        e.Aux = rba::kNoReplacement;
        if (e.Block >= TableBlock()) {
            std::snprintf(msg, size, "Not enough blocks for bad block table area %u on DUT%u \n",
                          e.Block, shown);
            return false;
        }
        while (candidate >= m_ReserveStart && rba::IsListed(*this, s, static_cast<u32>(candidate)))
            --candidate;
        // The walk ends at the reserved area's first block.
        if (candidate < m_ReserveStart) {
            std::snprintf(msg, size, "Not enough blocks for reserved %u on DUT%u \n", n, shown);
            return false;
        }
        e.Aux = static_cast<u32>(candidate--);
        map[e.Block] = e.Aux;
    }
    return true;
}

int BBMgrSELVIK::MapBlocks() {
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        char msg[LOG_LINE_MAX];
        m_Mapped[s] = MapSocket(s, msg, sizeof msg);
        if (m_Mapped[s]) continue;
        // A failed socket is programmed no more; it keeps every block in place.
        for (u32 k = 0; k < m_DevBlocks; ++k) m_Map[s][k] = k;
        // No socket left: the power-up stops here.
        if (!RejectSocket(s, msg)) return 1;
    }
    return 0;
}

void BBMgrSELVIK::Calculate_ECC(unsigned char* data, unsigned char* code) {
    EccGen3(data, true);
    std::memcpy(code, ecc_gen, kEccBytes);
}

void BBMgrSELVIK::SetSpareAreaValues(unsigned char* page, unsigned char* spare) {
    std::memset(spare, 0xFF, m_SpareBytes);
    // One code, of the page's first 512 bytes.
    PageWriter view(page, m_PageBytes);
    const SectorCodeLayout unit{kEccUnit, kEccUnit, m_MainBytes + kSpareEcc, kEccBytes, kEccBytes};
    PutSectorCodes(
        view, m_MainBytes, unit, [this](u8* data, u8* code) { Calculate_ECC(data, code); }, 1);
}

void BBMgrSELVIK::BMPBufferGenerate() {
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        PageWriter page = m_Table.Page(s, 0);
        page.Fill();
        if (!m_Mapped[s]) continue;
        page.Put8(0, kMagic0);
        page.Put8(1, kMagic1);
        // The pairs stay in the main area: those past it are left out of the table.
        TableEntries entries(PageWriter(page.Data(), m_MainBytes), kHeaderBytes, kEntryBytes);
        const u32 n = rba::ListedCount(*this, s);
        u32 count = 0;
        for (u32 j = 0; j < n; ++j) {
            const BB_LIST_ENTRY& e = m_pBadBlockList[s][j];
            if (e.Aux == rba::kNoReplacement || count >= entries.Capacity()) continue;
            entries.Put16(count, 0, static_cast<u16>(e.Block), FieldOrder::Little);
            entries.Put16(count, 2, static_cast<u16>(e.Aux), FieldOrder::Little);
            ++count;
        }
        page.Put16(2, static_cast<u16>(count), FieldOrder::Little);
        SetSpareAreaValues(page.Data(), page.Data() + m_MainBytes);
    }
}

int BBMgrSELVIK::BadBlocksReadNotify() {
    int result = BadBlockMgr::BadBlocksReadNotify();
    if (result != 0) return result;
    result = MapBlocks();
    if (result == 0) BMPBufferGenerate();
    return result;
}

void BBMgrSELVIK::BlockNumTranslate(u32 logical, u32* device) {
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        device[s] = logical < m_DevBlocks ? m_Map[s][logical] : kUnmapped;
        if (device[s] >= m_DevBlocks) ReportError(ERR_ADDR_RANGE, __LINE__, kFile, nullptr);
    }
}

int BBMgrSELVIK::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data,
                             ImagePageInfo& window) {
    if (page != 0 || block < TableBlock() || block >= m_DevBlocks)
        return BadBlockMgr::PageDataGet(block, page, mode, data, window);
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = m_Table.Data(s);
    mode = DATA_MODE_PER_SOCKET;
    return 0;
}

BB_SCHEME_CONSTRUCT(BBMgrSELVIK)
BB_SCHEME_REGISTER(BBMgrSELVIK, "SELVIK", 0xDA, "BBMgr_SELVIK", BBMgrSELVIK::Construct)
