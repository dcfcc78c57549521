#include "bbm/schemes/BBMgr_GMPF_NFC_IMX_ECC_BBT.h"

#include <cstring>

#include "bbm/BBSchemeFile.h"
#include "bbm/codec/HammingEcc.h"
#include "platform/ose/ose.h"

namespace {

constexpr const char* kFile = "BBMgr_GMPF_NFC_IMX_ECC_BBT";

constexpr QmpPartitionStyle kPartitionStyle = BbtFramePartitionStyle(kFile);
constexpr QmpMarkRecordStyle kMarkStyle = BbtFrameMarkStyle(kFile);

constexpr BbtFrameStyle kStyle{
    kFile,
    &kPartitionStyle,
    &kMarkStyle,
    "BBMgr_GMPF_NFC_IMX_ECC_BBT was built on %s %s",
    "GMPF_NFC_IMX_ECC- ",
    true,
    1,  // the controller's first sector: 512 table bytes, the header in its spare
    0,
    false,
    BbtFrameStyle::TABLE_ALWAYS,
    1,
};

// What the image carries at offset 0 of the table page.
constexpr u8 kPlaceholder[bbt::kHeaderCheckBytes] = {'B', 'b', 't', '0', 0x01, 0xFF};

// Spare bytes of the first sector, counted from the signature.
constexpr u32 kSpareCodedBytes = 3;  // what the 10-bit code covers
constexpr u32 kEccAt = bbt::kHeaderCheckBytes;
constexpr u32 kSpareEccMask = 0x3;  // bits 8-9 of the 10-bit code

constexpr u32 kSectorBytes = 512;
constexpr u32 kSectorAddressBits = 9;
constexpr u32 kSpareAddressBits = 2;

// HammingParityPairs gives the byte-index pairs from bit 0 up, then the columns; the
// controller takes byte-index bit 0 last.
int ImxHamming(const u8* data, u32 bytes, u32 addressBits) {
    const u32 width = 2 * (addressBits + 3);
    const u32 mask = (1u << width) - 1;
    const u32 code = ~HammingParityPairs(data, bytes, addressBits) & mask;
    return static_cast<int>((code >> 2) | (code & 3u) << (width - 2));
}

}  // namespace

int make_ecc_512byte(const u8* data) {
    return ImxHamming(data, kSectorBytes, kSectorAddressBits);
}

int make_ecc_3byte(const u8* data) {
    return ImxHamming(data, kSpareCodedBytes, kSpareAddressBits);
}

void parity_code(char byte, int bits[9]) {
    const u32 v = static_cast<u8>(byte);
    bits[8] = 0;
    for (u32 i = 0; i < 8; ++i) {
        bits[i] = static_cast<int>((v >> i) & 1u);
        bits[8] ^= bits[i];
    }
}

BBMgr_GMPF_NFC_IMX_ECC_BBT::BBMgr_GMPF_NFC_IMX_ECC_BBT(const ConstructionRecord& record)
    : BBMgr_GMPF_NFC_IMX_ECC_BBT(kStyle, true, record) {}

BBMgr_GMPF_NFC_IMX_ECC_BBT::BBMgr_GMPF_NFC_IMX_ECC_BBT(const BbtFrameStyle& style, bool writeHeader,
                                                       const ConstructionRecord& record)
    : TableFrame(style, record), m_WriteHeader(writeHeader) {}

BBMgr_GMPF_NFC_IMX_ECC_BBT::~BBMgr_GMPF_NFC_IMX_ECC_BBT() {
    ose::dbgprintf("BBMgr_GMPF_NFC_IMX_ECC_BBT: dtor\n");
}

int BBMgr_GMPF_NFC_IMX_ECC_BBT::GetNumBlocksPreProg() {
    return static_cast<int>(m_Style.tableCopies);
}

u32 BBMgr_GMPF_NFC_IMX_ECC_BBT::GetPreProgBlock(u32 n, u32* device) {
    if (n >= m_Style.tableCopies) return BadBlockMgr::GetPreProgBlock(n, device);
    const u32 table = m_DevBlocks - 1 - n;
    BlockNumTranslate(table, device);
    qmp::LogPostf(*m_pProgAPI, "GMPF_NFC_IMX_ECC- PreProgram (BB-table) Block # %d ",
                  static_cast<int>(table));
    return table;
}

int BBMgr_GMPF_NFC_IMX_ECC_BBT::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data,
                                            ImagePageInfo& window) {
    BadBlockMgr::PageDataGet(block, page, mode, data, window);
    mode = DATA_MODE_SHARED;
    if (page == 0 && block >= m_DevBlocks - m_Style.tableCopies)
        WriteImxTablePages(block, mode, data);
    WithholdBadBlocks(block, mode, data);
    return 0;
}

void BBMgr_GMPF_NFC_IMX_ECC_BBT::WriteImxTablePages(u32 block, DATA_MODE_E& mode, u8** data) {
    const u8* image = data[0];
    if (m_WriteHeader &&
        (image == nullptr || std::memcmp(image, kPlaceholder, sizeof kPlaceholder) != 0)) {
        qmp::LogPostf(*m_pProgAPI, "BB-TABLE not found in image.bin - %d", 0);
        ReportError(ERR_CONFIG, __LINE__, m_Style.file, "Bbt0 Signature not found in image.bin");
    }
    // Without an image page there is nothing to take the mirror's header from.
    if (image == nullptr) return;
    mode = DATA_MODE_PER_SOCKET;
    const bbt::Copy copy = block == m_DevBlocks - 1 ? bbt::Copy::Main : bbt::Copy::Mirror;
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        u8* buffer = m_pTablePage[s];
        std::memcpy(buffer, image, m_PageBytes);
        std::memset(buffer, 0xFF, m_Layout.headerOffset);
        BuildTablePage(s, copy);
        data[s] = buffer;
    }
}

void BBMgr_GMPF_NFC_IMX_ECC_BBT::WriteTableHeader(u8* page, bbt::Copy copy) {
    if (m_WriteHeader) bbt::WriteHeader(page, m_Layout, copy);
}

void BBMgr_GMPF_NFC_IMX_ECC_BBT::WriteTableEcc(u8* page) {
    u8* spare = page + m_Layout.headerOffset;
    const u32 e = static_cast<u32>(make_ecc_512byte(page));
    const u32 s = static_cast<u32>(make_ecc_3byte(spare));
    u8* out = spare + kEccAt;
    out[0] = static_cast<u8>(e);
    out[1] = static_cast<u8>(e >> 8);
    out[2] = static_cast<u8>(e >> 16);
    out[3] = static_cast<u8>(s);
    out[4] = static_cast<u8>((s >> 8) & kSpareEccMask);
}

int BBMgr_GMPF_NFC_IMX_ECC_BBT::BB_TableAnalyzeResult(int n, u16** data) {
    m_pProgAPI->SFValueGet("Debug Messages in Eventlog", &m_DebugLevel);
    return TableFrame::BB_TableAnalyzeResult(n, data);
}

void BBMgr_GMPF_NFC_IMX_ECC_BBT::PostSearchLine(int n) {
    if (n == 0)
        qmp::LogPostf(*m_pProgAPI, "GMPF_NFC_IMX_ECC- Searching BBTABLE pageindex:#%d %x", n,
                      static_cast<unsigned>(m_MainWords));
}

void BBMgr_GMPF_NFC_IMX_ECC_BBT::TableListsItsOwnBlock(u32 s, u32 block, int n) {
    if (m_DebugLevel == 0) return;
    const bool enable = m_DebugLevel >= 2;
    qmp::LogPostf(*m_pProgAPI,
                  "BBmark found: s:%d b:%d i:%d, %s Erase & Program for BBTABLE block.",
                  static_cast<int>(SocketNumChange(s + 1)), static_cast<int>(block), n,
                  enable ? "Enabling" : "Disabling");
    m_pProgAPI->BlockEnableSet(0, m_DevBlocks - 1, enable);
    m_pProgAPI->BlockEnableSet(1, m_DevBlocks - 1, enable);
    m_pProgAPI->BlockEnableCommit();
}

BB_SCHEME_CONSTRUCT(BBMgr_GMPF_NFC_IMX_ECC_BBT)
BB_SCHEME_REGISTER(BBMgr_GMPF_NFC_IMX_ECC_BBT, "Generic MPF NFC_IMX_ECC & BBT", 0xAD,
                   "BBMgr_GMPF_NFC_IMX_ECC_BBT", BBMgr_GMPF_NFC_IMX_ECC_BBT::Construct)
