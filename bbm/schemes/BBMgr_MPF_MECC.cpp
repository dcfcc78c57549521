// "MPF MECC": the mirrored two-bit table frame with a table page of two sectors whose
// spare carries a 4-byte software Hamming code instead of the controller's
// Reed-Solomon code. Partitions, options, placement, mapping and the table reader
// are the frame's.
//
// The code of a sector is the 512-byte Hamming code (HammingEcc.h) in another
// packing: an even word of the parities over the clear address and bit-index bits
// and an odd word over the set ones, each stored high byte first and inverted.
// Spare bytes 11 to 15 of both sectors stay erased.
#include <cstring>

#include "bbm/BBSchemeFile.h"
#include "bbm/codec/HammingEcc.h"
#include "bbm/frames/TableFrame.h"
#include "platform/ose/ose.h"

namespace {

constexpr const char* kFile = "BBMgr_MPF_MECC";

constexpr QmpPartitionStyle kPartitionStyle{
    qmp::kPartitionStartOption,
    qmp::kPartitionEndOption,
    qmp::kPartitionLengthOption,
    1,
    TableFrame::kPartitions,
    QmpPartitionStyle::SELECT_DATA,
    QmpPartitionStyle::MAP_IDENTITY,
    "Not enough blocks in partition %d on DUT%d \n",
    kFile,
};

constexpr QmpMarkRecordStyle kMarkStyle{
    QmpMarkRecordStyle::SIZE_FIXED_64,
    QmpMarkRecordStyle::FIRST_SMALL_5_ELSE_0,
    "device data width specified nither 16 nor 8!?",
    kFile,
};

constexpr u32 kEccSectors = 2;
constexpr u32 kSectorStride = 528;
constexpr u32 kEccOffsetInSector = 519;  // spare byte 7 of the sector

constexpr BbtFrameStyle kStyle{
    kFile,
    &kPartitionStyle,
    &kMarkStyle,
    "BBMgr_MPF_MECC was built on %s %s    Bbt-P?:%d dbg:%d",
    "BBMgr_MPF_MECC- ",
    true,
    kEccSectors,
    0,
    false,
};

}  // namespace

class BBMgr_MPF_MECC : public TableFrame {
  public:
    BBMgr_MPF_MECC(const ConstructionRecord& record) : TableFrame(kStyle, record) {}
    ~BBMgr_MPF_MECC() override { ose::dbgprintf("BBMgr_MPF_MECC: dtor\n"); }

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);

    // The 4-byte code of the 512 data bytes at data + offset into ecc[0..3]: ecc[0..1]
    // the odd word, ecc[2..3] the even word, high byte first, every byte inverted.
    static void ComputeECC_V1(const u8* data, u8* ecc, u32 offset);

  protected:
    void WriteTableHeader(u8* page, bbt::Copy copy) override;
    void WriteTableEcc(u8* page) override;
    void TableListsItsOwnBlock(u32 s, u32 block, int n) override;
};

void BBMgr_MPF_MECC::ComputeECC_V1(const u8* data, u8* ecc, u32 offset) {
    EccGen3(data + offset, false);
    // The 24 parities, bit 2i the one over the clear bit i of the (address, bit index)
    // pair list LP0..LP8, CP0..CP2, bit 2i + 1 the one over the set bit.
    const u32 v = ecc_gen[0] | u32{ecc_gen[1]} << 8 | u32{ecc_gen[2]} << 16;
    u32 even = 0;
    u32 odd = 0;
    for (u32 i = 0; i < 12; ++i) {
        even |= ((v >> (2 * i)) & 1u) << i;
        odd |= ((v >> (2 * i + 1)) & 1u) << i;
    }
    // Words: the three column parities in bits 0-2, the nine line parities above.
    const auto word = [](u32 parities) { return (parities >> 9) | (parities & 0x1FFu) << 3; };
    const u32 e = word(even);
    const u32 o = word(odd);
    ecc[0] = static_cast<u8>(~(o >> 8));
    ecc[1] = static_cast<u8>(~o);
    ecc[2] = static_cast<u8>(~(e >> 8));
    ecc[3] = static_cast<u8>(~e);
}

void BBMgr_MPF_MECC::WriteTableHeader(u8* page, bbt::Copy copy) {
    bbt::WriteHeader(page, m_Layout, copy);
}

void BBMgr_MPF_MECC::WriteTableEcc(u8* page) {
    for (u32 sector = 0; sector < m_Layout.sectors; ++sector) {
        const u32 offset = sector * kSectorStride;
        const u8* e = page + offset + kEccOffsetInSector;
        ComputeECC_V1(page, page + offset + kEccOffsetInSector, offset);
        DebugPost(sector == 0 ? 2 : 1, "ecc-tbl%dCheck %X %X %X %X %X %X %X %X %X",
                  static_cast<int>(sector), e[0], e[1], e[2], e[3], e[4], e[5], e[6], e[7], e[8]);
    }
}

// Such a table was not written here (a table never goes onto a bad block); the table
// block is opened for erase and program so that the next table replaces it.
void BBMgr_MPF_MECC::TableListsItsOwnBlock(u32 s, u32 block, int n) {
    if (m_DebugLevel == 0) return;
    qmp::LogPostf(*m_pProgAPI,
                  "BBmark found: s:%d b:%d i:%d, Enabling Erase & Program for BBTABLE block.",
                  static_cast<int>(SocketNumChange(s + 1)), static_cast<int>(block), n);
    m_pProgAPI->BlockEnableSet(0, m_DevBlocks - 1, true);
    m_pProgAPI->BlockEnableSet(1, m_DevBlocks - 1, true);
    m_pProgAPI->BlockEnableCommit();
}

BB_SCHEME_CONSTRUCT(BBMgr_MPF_MECC)
BB_SCHEME_REGISTER(BBMgr_MPF_MECC, "MPF MECC", 0xEA, "BBMgr_MPF_MECC", BBMgr_MPF_MECC::Construct)
