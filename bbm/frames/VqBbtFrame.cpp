#include "bbm/frames/VqBbtFrame.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "bbm/ProductSkip.h"
#include "bbm/codec/HammingEcc.h"
#include "bbm/core/TablePage.h"

namespace {

constexpr u32 kMainWordsRequired = 2048;
constexpr u32 kMovedMarkOffset = 48;  // the code of sector 0 takes spare bytes 0 and 1
constexpr u32 kTablePages = 2;        // page 0 the header, page 1 the two-bit table
constexpr u32 kCopies = 2;            // BBT0 in the topmost good block, BBT1 below it
constexpr u32 kEnableProgVerifyRead = 1;

// Header of page 0, fields 32-bit little-endian.
constexpr u8 kSignature[3] = {'B', 'B', 'T'};
constexpr u32 kCopyAt = 8;
constexpr u32 kVersionAt = 12;
constexpr u32 kVersion = 0x200;
constexpr u32 kBadCountAt = 16;
constexpr u32 kZeroedBytes = 31;  // bytes 0 to 30 of page 0 start as 0x00

constexpr u32 kSectorBytes = 256;
constexpr u8 kBadPair = 0x00;  // two bits per block: 11 good, 00 bad

// Bit positions in HammingParityPairs' answer for 8 byte-index bits: bit 2k + 1 the
// parity of the bytes whose index has bit k set; bit 2(8 + j) + 1 / 2(8 + j) the
// parity of the data bits whose bit index has bit j set / clear.
constexpr u32 IndexOnesBit(u32 k) {
    return 2 * k + 1;
}
constexpr u32 ColumnOnesBit(u32 j) {
    return 2 * (8 + j) + 1;
}
constexpr u32 ColumnZerosBit(u32 j) {
    return 2 * (8 + j);
}

u32 Bit(u32 v, u32 k) {
    return (v >> k) & 1u;
}

}  // namespace

VqBbtFrame::VqBbtFrame(const char* file, const ConstructionRecord& record)
    : BBMgr_Skip(record), m_File(file) {
    if (record.MainWords != kMainWordsRequired)
        ReportError(ERR_RUNTIME, __LINE__, m_File, "Not supported NAND GEOMETRY ");
    m_MarkOffsetOverride = kMovedMarkOffset;
}

VqBbtFrame::~VqBbtFrame() = default;

// One Hamming computation serves: bits 0-10 are the XOR of the numbers 8i + j of the
// set data bits, bit 12 the parity of those with j even, bit 13 of those with j in
// 0, 1, 4, 5, bit 15 makes data and code even together.
void VqBbtFrame::NAND_m_Ecc1Calculate(const u8* data, u16* code, u32 length) {
    for (u32 sector = 0; sector < length / kSectorBytes; ++sector) {
        const u32 p = HammingParityPairs(data + kSectorBytes * sector, kSectorBytes, 8);
        u32 c = Bit(p, ColumnOnesBit(0)) | Bit(p, ColumnOnesBit(1)) << 1 |
                Bit(p, ColumnOnesBit(2)) << 2;
        for (u32 k = 0; k < 8; ++k) c |= Bit(p, IndexOnesBit(k)) << (3 + k);
        c |= Bit(p, ColumnZerosBit(0)) << 12 | Bit(p, ColumnZerosBit(1)) << 13;
        u32 parity = Bit(p, ColumnZerosBit(0)) ^ Bit(p, ColumnOnesBit(0));  // all data bits
        for (u32 b = 0; b < 15; ++b) parity ^= Bit(c, b);
        code[sector] = static_cast<u16>(c | parity << 15);
    }
}

void VqBbtFrame::CheckTableFits() {
    // Page 1 holds two bits for every device block.
    if (m_DevBlocks > 4 * m_MainBytes || m_SpareBytes < 2 * (m_MainBytes / kSectorBytes))
        ReportError(ERR_RUNTIME, __LINE__, m_File, "Not supported NAND GEOMETRY ");
    if (!Tables().Allocate(*m_pProgAPI, m_DevBlocks))
        ReportError(ERR_RUNTIME, __LINE__, m_File, "Malloc is not successful.");
}

void VqBbtFrame::SelectTablesAndCheckWorkSpace() {
    m_pProgAPI->BlockEnableSet(kEnableProgVerifyRead, m_DevBlocks - 1, true);
    m_pProgAPI->BlockEnableSet(kEnableProgVerifyRead, m_DevBlocks - 2, true);
    m_pProgAPI->BlockEnableCommit();
    void* area = nullptr;
    const u32 size = m_pProgAPI->WorkSpaceGet(&area);
    // Per socket the four table pages.
    if (area == nullptr || size < u64{MAX_SOCKET_NUM} * kCopies * kTablePages * m_PageBytes)
        ReportError(ERR_WORKSPACE, __LINE__, m_File,
                    "Work Space not large enough, check Database !!!");
    m_pWorkSpace = static_cast<u8*>(area);
}

void VqBbtFrame::BlockNumTranslate(u32 logical, u32* device) {
    SocketTables& tables = Tables();
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s)
        device[s] = logical < m_DevBlocks && tables[s] != nullptr ? tables[s][logical]
                                                                  : productskip::kNoBlock;
}

void VqBbtFrame::ClearTables(u32 s) {
    for (u32 copy = 0; copy < kCopies; ++copy) {
        PageWriter pages(TablePage(s, copy, 0), kTablePages * m_PageBytes);
        pages.Fill();
        pages.Fill(0, kZeroedBytes, 0x00);
    }
}

void VqBbtFrame::NewDevicesNotify() {
    BadBlockMgr::NewDevicesNotify();
    if (m_pWorkSpace == nullptr) return;
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) ClearTables(s);
}

void VqBbtFrame::WriteTables(u32 s) {
    ClearTables(s);
    for (u32 copy = 0; copy < kCopies; ++copy) {
        PageWriter header(TablePage(s, copy, 0), m_PageBytes);
        header.Bytes(0, kSignature, sizeof kSignature);
        header.Put32(kCopyAt, copy, FieldOrder::Little);
        header.Put32(kVersionAt, kVersion, FieldOrder::Little);
        header.Put32(kBadCountAt, m_BadBlocksListed[s], FieldOrder::Little);
        u8* bits = TablePage(s, copy, 1);
        for (u32 k = 0; k < m_BadBlocksListed[s]; ++k) {
            const u32 b = m_pBadBlockList[s][k].Block;
            const u32 shift = 2 * (b % 4);
            bits[b / 4] = static_cast<u8>((bits[b / 4] & ~(3u << shift)) | (kBadPair << shift));
        }
        // Each 256-byte sector's 16-bit code at spare 2 x sector, low byte first.
        const SectorCodeLayout sectors{kSectorBytes, kSectorBytes, m_MainBytes, 2, 2};
        for (u32 page = 0; page < kTablePages; ++page) {
            PageWriter p(TablePage(s, copy, page), m_PageBytes);
            PutSectorCodes(p, m_MainBytes, sectors, [this](const u8* sector, u8* at) {
                u16 code = 0;
                NAND_m_Ecc1Calculate(sector, &code, kSectorBytes);
                PageWriter(at, 2).Put16(0, code, FieldOrder::Little);
            });
        }
    }
}

int VqBbtFrame::BadBlocksReadNotify() {
    int result = BadBlockMgr::BadBlocksReadNotify();
    if (result != 0) return result;
    SocketTables& tables = Tables();
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        std::fill_n(tables[s], m_DevBlocks, productskip::kNoBlock);
        MapFront(s);
        for (u32 copy = 0; copy < kCopies; ++copy)
            tables[s][m_DevBlocks - 1 - copy] =
                productskip::TopDownBlock(*this, s, m_DevBlocks - 1 - copy);
        const u32 lowerTable = tables[s][m_DevBlocks - kCopies];
        const u32 highest = HighestDataBlock(s);
        if (lowerTable == productskip::kNoBlock ||
            (highest != productskip::kNoBlock && highest >= lowerTable)) {
            // The image would reach the table blocks: the socket fails, and its tables
            // are not handed out.
            char msg[80];
            std::snprintf(msg, sizeof msg, "No room for the bad block table blocks on Skt%u",
                          SocketNumChange(s + 1));
            if (!RejectSocket(s, msg)) result = 1;
            tables[s][m_DevBlocks - 1] = tables[s][m_DevBlocks - 2] = productskip::kNoBlock;
        }
        WriteTables(s);
    }
    return result;
}

int VqBbtFrame::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data,
                            ImagePageInfo& window) {
    if (block + kCopies < m_DevBlocks || block >= m_DevBlocks || page >= kTablePages ||
        m_pWorkSpace == nullptr)
        return BadBlockMgr::PageDataGet(block, page, mode, data, window);
    const u32 copy = m_DevBlocks - 1 - block;
    mode = DATA_MODE_PER_SOCKET;
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = TablePage(s, copy, page);
    return 0;
}
