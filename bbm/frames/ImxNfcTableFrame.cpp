/*
 * Supplies page 0 of the table blocks as a page built per socket and the image's data elsewhere,
 * and adds logging and debug control to the table scan. PageDataGet starts from the base page,
 * replaces it for a table block, and applies the bad-block rule last. The buffer is prepared in
 * stages: image bytes first, then an erased table area, then the table itself. The ECC depends on
 * both table and signature, so these must be final before it is computed.
 */
#include "bbm/frames/ImxNfcTableFrame.h"

#include <cstring>

#include "platform/ose/ose.h"

namespace {

// What the image carries at offset 0 of the table page.
constexpr u8 kPlaceholder[bbt::kHeaderCheckBytes] = {'B', 'b', 't', '0', 0x01, 0xFF};

// Spare bytes of the first sector, counted from the signature.
constexpr u32 kEccAt = bbt::kHeaderCheckBytes;
constexpr u32 kSpareEccMask = 0x3;  // bits 8-9 of the 10-bit code

}  // namespace

ImxNfcTableFrame::ImxNfcTableFrame(const BbtFrameStyle& style, bool writeHeader,
                                   const ConstructionRecord& record)
    : TableFrame(style, record), m_WriteHeader(writeHeader) {}

int ImxNfcTableFrame::GetNumBlocksPreProg() {
    return static_cast<int>(m_Style.tableCopies);
}

u32 ImxNfcTableFrame::GetPreProgBlock(u32 n, u32* device) {
    if (n >= m_Style.tableCopies) return BadBlockMgr::GetPreProgBlock(n, device);
    // Copies count down from the top: with 4096 blocks, n = 0 gives 4095 and n = 1 gives 4094. The
    // return value is the logical block; the physical ones go to device.
    const u32 table = m_DevBlocks - 1 - n;
    BlockNumTranslate(table, device);
    qmp::LogPostf(*m_pProgAPI, "GMPF_NFC_IMX_ECC- PreProgram (BB-table) Block # %d ",
                  static_cast<int>(table));
    return table;
}

int ImxNfcTableFrame::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data,
                                  ImagePageInfo& window) {
    BadBlockMgr::PageDataGet(block, page, mode, data, window);
    mode = DATA_MODE_SHARED;
    if (page == 0 && block >= m_DevBlocks - m_Style.tableCopies)
        WriteImxTablePages(block, mode, data);
    // Must come last: WriteImxTablePages sets data[s] for every socket and would overwrite an
    // entry changed here.
    WithholdBadBlocks(block, mode, data);
    return 0;
}

void ImxNfcTableFrame::WriteImxTablePages(u32 block, DATA_MODE_E& mode, u8** data) {
    // Kept aside because the loop overwrites data[0] in its first pass, while later sockets still
    // copy from the image.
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
        // The image's page with table bytes 0 to 511 erased, the table to go there.
        PageWriter buffer = m_pTablePage.Page(s, 0);
        buffer.Bytes(0, image, m_PageBytes);
        // This also wipes the placeholder, whose zero bits would otherwise read as bad-block
        // marks. It stops at the header offset, so a header supplied by the image survives.
        buffer.Fill(0, m_Layout.headerOffset, kErasedByte);
        BuildTablePage(s, copy);
        data[s] = buffer.Data();
    }
}

void ImxNfcTableFrame::WriteTableHeader(u8* page, bbt::Copy copy) {
    if (m_WriteHeader) bbt::WriteHeader(page, m_Layout, copy);
}

void ImxNfcTableFrame::WriteTableEcc(u8* page) {
    u8* spare = page + m_Layout.headerOffset;
    const u32 e = static_cast<u32>(make_ecc_512byte(page));
    // Covers the first three signature bytes, so the header must already be in the spare.
    const u32 s = static_cast<u32>(make_ecc_3byte(spare));
    u8* out = spare + kEccAt;
    out[0] = static_cast<u8>(e);
    out[1] = static_cast<u8>(e >> 8);
    out[2] = static_cast<u8>(e >> 16);
    out[3] = static_cast<u8>(s);
    // Keeps the code's top two bits: s = 0x2A5 is stored as 0xA5, then 0x02.
    out[4] = static_cast<u8>((s >> 8) & kSpareEccMask);
}

int ImxNfcTableFrame::BB_TableAnalyzeResult(int n, u16** data) {
    // Read before the base scan so that TableListsItsOwnBlock acts on the current level.
    m_pProgAPI->SFValueGet("Debug Messages in Eventlog", &m_DebugLevel);
    return TableFrame::BB_TableAnalyzeResult(n, data);
}

void ImxNfcTableFrame::PostSearchLine(int n) {
    if (n == 0)
        qmp::LogPostf(*m_pProgAPI, "GMPF_NFC_IMX_ECC- Searching BBTABLE pageindex:#%d %x", n,
                      static_cast<unsigned>(m_MainWords));
}

void ImxNfcTableFrame::TableListsItsOwnBlock(u32 s, u32 block, int n) {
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
