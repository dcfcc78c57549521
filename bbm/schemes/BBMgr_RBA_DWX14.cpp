// "RBADWX14": the reserved-area layout of "RBADWX25" with its own block numbers, one
// table block, little-endian table words and an interleaved page (each 512-byte sector
// followed by its 16 spare bytes) protected by Reed-Solomon over GF(2^10), 8 parity
// symbols in 10 bytes per sector. Logical block 0 stays on device block 0; the user
// area starts at device block 2 (logical 1 -> UBA start + 1).
//
// The table block is device block 0 on every socket, the block image block 0 also
// uses: image block 0 must be empty (erased) in the image and is then not programmed,
// so the one never overwrites the other; an image with data there is refused.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "bbm/BBSchemeFile.h"
#include "bbm/codec/Gf1024Rs.h"
#include "bbm/core/RbaDwxMap.h"
#include "bbm/core/ReservedArea.h"
#include "bbm/core/TablePage.h"
#include "platform/ose/ose.h"

namespace {

constexpr const char* kFile = "BBMgr_RBA_DWX14.cpp";

constexpr rba::DwxLayout kLayout{1, 959, 960};
constexpr u32 kProgBlocks = 960;
constexpr u32 kTableDeviceBlock = 0;
constexpr u32 kMagic = 0x8192A5A6;
constexpr u32 kEnableProgVerifyRead = 1;

// Interleaved sector: 512 data bytes, then a 16-byte slice: bytes 0-5 0xFF under the
// code, bytes 6-15 the parity.
constexpr u32 kSectorBytes = 512;
constexpr u32 kSliceBytes = 16;
constexpr u32 kChunkBytes = kSectorBytes + kSliceBytes;
constexpr u32 kSliceCovered = 6;
constexpr u32 kMessageBytes = kSectorBytes + kSliceCovered;  // 518 symbols

// The parity of one interleaved sector: its 518 covered bytes taken as little-endian
// 16-bit words, each word's high byte first, one byte per symbol; the parity bytes of
// the code follow them at slice bytes 6-15.
void Calculate_ECC(u8* chunk) {
    u8 message[kMessageBytes];
    for (u32 w = 0; w < kMessageBytes / 2; ++w) {
        message[2 * w] = chunk[2 * w + 1];
        message[2 * w + 1] = chunk[2 * w];
    }
    Gf1024RsParityBytes(message, kMessageBytes, chunk + kMessageBytes);
}

}  // namespace

class BBMgrRBADWX14 : public BadBlockMgr {
  public:
    using BadBlockMgr::BadBlockMgr;
    ~BBMgrRBADWX14() override { ose::dbgprintf("BBMgrRBADWX14: dtor\n"); }

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);

    void Initialize() override;
    void BlockNumTranslate(u32 logical, u32* device) override;
    u32 NumBlocksProgGet() override { return kProgBlocks; }
    u32 NumBlocksReadGet() override { return NumBlocksProgGet(); }
    int PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data,
                    ImagePageInfo& window) override;
    // Image block 0 is not programmed; read back, device block 0 lands in its place.
    int PageDataGetRead(u32 block, u32 page, u8*& data, ImagePageInfo& window) override {
        if (block == 0) return ImagePageGet(block, page, data, window);
        return BadBlockMgr::PageDataGetRead(block, page, data, window);
    }
    int BadBlocksReadNotify() override;

    int MapBlocks();
    void BMPBufferGenerate();

  private:
    // An interleaved page: `bytes` table bytes laid sector by sector, each sector's data
    // zero-filled behind them, slices 0xFF, then every sector's parity.
    void LayPage(u8* page, const u8* table, u32 bytes) const;
    u32 Sectors() const { return std::min(m_MainBytes / kSectorBytes, m_SpareBytes / kSliceBytes); }

    rba::HostBlock m_BlockMap[MAX_SOCKET_NUM];
    rba::HostBlock m_TablePage[MAX_SOCKET_NUM];
    rba::HostBlock m_Table[MAX_SOCKET_NUM];  // the table bytes before interleaving
    rba::DwxHeader m_Header[MAX_SOCKET_NUM] = {};
    rba::HostBlock m_PBankpage;  // the filler page
};

void BBMgrRBADWX14::Initialize() {
    const rba::DwxAreaCheck area = rba::CheckDwxArea(m_DevBlocks, m_DataBlocks, kLayout);
    for (u32 i = 0; i < area.lineCount; ++i) LogPost(area.lines[i]);
    if (area.failure) ReportError(ERR_RUNTIME, __LINE__, kFile, area.failure);
    m_BlkBadMax = std::min(m_BlkBadMax, area.rbaSize);
    BadBlockMgr::Initialize();

    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s)
        if (!m_BlockMap[s].Take(m_pProgAPI, m_DevBlocks * 4, 0xFF) ||
            !m_TablePage[s].Take(m_pProgAPI, m_PageBytes, 0) ||
            !m_Table[s].Take(m_pProgAPI, m_MainBytes, 0))
            ReportError(ERR_RUNTIME, __LINE__, kFile, "No enough space for malloc.");
    if (m_PBankpage.Empty()) {
        if (!m_PBankpage.Take(m_pProgAPI, m_PageBytes, 0))
            ReportError(ERR_RUNTIME, __LINE__, kFile, "No enough space for malloc m_PBankpage.");
        LayPage(m_PBankpage.Bytes(), nullptr, 0);
    }

    m_pProgAPI->BlockEnableSet(kEnableProgVerifyRead, kLayout.bbtBlock, true);
    ose::dbgprintf("%d devices set enabled for BBT program", static_cast<int>(kLayout.bbtBlock));
    m_pProgAPI->BlockEnableCommit();
    rba::EnableRange(*m_pProgAPI, kEnableProgVerifyRead, kLayout.rbaStart, m_DevBlocks, false);
    m_pProgAPI->BlockEnableCommit();
    if (m_BusWidth != 8 && m_BusWidth != 16)
        ReportError(ERR_RUNTIME, __LINE__, kFile, "device data width specified niether 16 nor 8!?");
}

void BBMgrRBADWX14::LayPage(u8* page, const u8* table, u32 bytes) const {
    PageWriter out(page, m_PageBytes);
    out.Fill();
    for (u32 i = 0; i < Sectors(); ++i) {
        const u32 at = kSectorBytes * i;
        out.Fill(kChunkBytes * i, kSectorBytes, 0x00);
        if (at < bytes) out.Bytes(kChunkBytes * i, table + at, std::min(kSectorBytes, bytes - at));
    }
    // Each chunk's parity behind the 518 bytes it covers, inside the chunk.
    constexpr SectorCodeLayout kChunks{kMessageBytes, kChunkBytes, kMessageBytes, kChunkBytes,
                                       kChunkBytes - kMessageBytes};
    PutSectorCodes(
        out, m_PageBytes, kChunks, [](u8* chunk, u8*) { Calculate_ECC(chunk); }, Sectors());
}

int BBMgrRBADWX14::BadBlocksReadNotify() {
    const int result = CheckListedBadBlocks(false);
    if (result != 0) return result;
    if (MapBlocks() != 0) return 1;
    BMPBufferGenerate();
    return 0;
}

int BBMgrRBADWX14::MapBlocks() {
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        const u32 shown = SocketNumChange(s + 1);
        char msg[96];
        if (rba::IsListed(*this, s, 0)) {
            std::snprintf(msg, sizeof msg, "0 block is bad block on DUT%u \n", shown);
            if (!RejectSocket(s, msg)) return 1;
        }
        u32* map = m_BlockMap[s].Words32();
        if (!rba::DwxMapSocket(*this, s, kLayout, kMagic, map, m_Header[s])) {
            std::snprintf(msg, sizeof msg, "Not enough blocks for reserved %u on DUT%u \n",
                          rba::ListedCount(*this, s), shown);
            if (!RejectSocket(s, msg)) return 1;
        }
        if (!rba::DwxTableFits(*this, s, Sectors() * kSectorBytes)) {
            std::snprintf(msg, sizeof msg, "Bad block table of DUT%u cannot hold %u entries \n",
                          shown, rba::DwxEntryCount(*this, s));
            if (!RejectSocket(s, msg)) return 1;
        }
        map[kLayout.bbtBlock] = kTableDeviceBlock;
    }
    return 0;
}

void BBMgrRBADWX14::BMPBufferGenerate() {
    const u32 capacity = Sectors() * kSectorBytes;
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        u8* table = m_Table[s].Bytes();
        const u32 bytes =
            rba::DwxWriteTable(*this, s, m_Header[s], false, table, capacity)
                ? rba::kDwxHeaderBytes + rba::kDwxEntryBytes * rba::DwxEntryCount(*this, s)
                : 0;
        LayPage(m_TablePage[s].Bytes(), table, bytes);
    }
}

void BBMgrRBADWX14::BlockNumTranslate(u32 logical, u32* device) {
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (logical == 0)
            device[s] = 0;
        else
            device[s] = logical < m_DevBlocks ? m_BlockMap[s].Words32()[logical] : rba::kNoDevice;
        if (device[s] >= m_DevBlocks) ReportError(ERR_ADDR_RANGE, __LINE__, kFile, nullptr);
    }
}

int BBMgrRBADWX14::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data,
                               ImagePageInfo& window) {
    const int result = BadBlockMgr::PageDataGet(block, page, mode, data, window);
    if (block == 0) {
        const u8* image = data[0];
        if (!std::all_of(image, image + m_PageBytes, [](u8 b) { return b == 0xFF; }))
            ReportError(ERR_RUNTIME, __LINE__, kFile,
                        "Image block 0 holds data, but device block 0 holds the BBT.");
        for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = nullptr;
        return result;
    }
    if (block != kLayout.bbtBlock) return result;
    rba::TableBlockPage(page, m_TablePage, m_PBankpage, mode, data);
    return result;
}

BB_SCHEME_CONSTRUCT(BBMgrRBADWX14)
BB_SCHEME_REGISTER(BBMgrRBADWX14, "RBADWX14", 0x115, "BBMgr_RBA_DWX14", BBMgrRBADWX14::Construct)
