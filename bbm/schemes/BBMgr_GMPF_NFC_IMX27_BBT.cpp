// "Generic MPF IMX27 BBT": the i.MX NFC Hamming table with a mirror. Every used
// partition is ordinary (skip inside it) and must end at or below DevBlocks - 5; the
// main table (logical DevBlocks - 1) and the mirror (DevBlocks - 2) go to the first
// two good blocks from the top among the last four. The image carries the headers
// itself ("Bbt0" 0x01 0xFF and "1tbB" 0x01 0xFF at spare byte 0 of page 0 of the two
// blocks); the table bytes and the ECC replace what it holds there. Both tables are
// programmed before everything else. The table blocks stay inside the blocks the NAND
// algorithm erases and programs (DevBlocks of them): outside, a device programmed
// again would get its new tables over the old ones without an erase, and the image's
// headers there would count as data no block receives.
#include "bbm/BBSchemeFile.h"
#include "bbm/ProductSkip.h"
#include "bbm/frames/ImxNfcTableFrame.h"
#include "framework/LM_Phapi.h"
#include "platform/ose/ose.h"

namespace {

constexpr const char* kFile = "BBMgr_GMPF_NFC_IMX27_BBT";

constexpr AlgorithmTypes::DEV_OP_E kRejectSocketOp = AlgorithmTypes::DEV_OP_READ;
constexpr u32 kFailNoTableBlocks = 0x5555;
constexpr u32 kTableCopies = 2;
// Blocks kept free of partitions: the four the scan reads, and one below them.
constexpr u32 kReservedTopBlocks = 5;

constexpr QmpPartitionStyle kPartitionStyle = BbtFramePartitionStyle(kFile);
constexpr QmpMarkRecordStyle kMarkStyle = BbtFrameMarkStyle(kFile);

constexpr BbtFrameStyle kStyle{
    kFile,
    &kPartitionStyle,
    &kMarkStyle,
    "BBMgr_GMPF_NFC_IMX27_BBT was built on %s %s",
    "GMPF_NFC_IMX_ECC- ",
    true,
    1,
    0,
    false,
    BbtFrameStyle::TABLE_ALWAYS,
    kTableCopies,
};

}  // namespace

class BBMgr_GMPF_NFC_IMX27_BBT : public ImxNfcTableFrame {
  public:
    BBMgr_GMPF_NFC_IMX27_BBT(const ConstructionRecord& record)
        : ImxNfcTableFrame(kStyle, false, record) {}
    ~BBMgr_GMPF_NFC_IMX27_BBT() override { ose::dbgprintf("BBMgr_GMPF_NFC_IMX27_BBT: dtor\n"); }

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);

    // The frame's, then the room check and the two table blocks selected.
    void Initialize() override;

  protected:
    u32 TablePartition() const override;  // none: every partition is ordinary
    bool PlacesTables() const override;   // always
    void PlaceTables(u32 s) override;
    // The mirror too, while the socket has shown no table in this scan.
    bool AcceptsTablePage(u32 s, const u8* page) const override;
    // 1 while an active socket has shown no table yet.
    int TableScanResult() const override;
};

void BBMgr_GMPF_NFC_IMX27_BBT::Initialize() {
    ImxNfcTableFrame::Initialize();
    FlashProgAPI& host = *m_pProgAPI;
    const u32 max = m_Parts.m_MaxPartitions;
    if (max > 0 && m_Parts.m_PartEnd[max - 1] > m_DevBlocks - kReservedTopBlocks)
        ReportError(ERR_RUNTIME, __LINE__, kFile, "There are no enough blocks for BBTs.");
    for (u32 i = 0; i < kTableCopies; ++i) host.BlockEnableSet(1, m_DevBlocks - 1 - i, true);
    host.BlockEnableCommit();
}

u32 BBMgr_GMPF_NFC_IMX27_BBT::TablePartition() const {
    return m_Parts.m_MaxPartitions;
}

bool BBMgr_GMPF_NFC_IMX27_BBT::PlacesTables() const {
    return true;
}

void BBMgr_GMPF_NFC_IMX27_BBT::PlaceTables(u32 s) {
    const u32 top = m_DevBlocks - 1;
    u32 found[kTableCopies];
    u32 n = 0;
    for (u32 b = top + 1; b-- > m_DevBlocks - kTableScanBlocks && n < kTableCopies;)
        if (!productskip::IsListedBad(*this, s, b)) found[n++] = b;
    const int shown = static_cast<int>(SocketNumChange(s + 1));
    if (n < kTableCopies) {
        const u32 bad = kTableScanBlocks - n;
        qmp::LogPostf(*m_pProgAPI, "Too many bad (%d) blocks in BBTs reserved blocks on DUT%d",
                      static_cast<int>(bad), shown);
        m_pProgAPI->SocketFailSet(kRejectSocketOp, 1u << s, bad, kFailNoTableBlocks);
        return;
    }
    u32* map = m_Parts.m_pBlockMap[s];
    map[top] = found[0];
    map[top - 1] = found[1];
    qmp::LogPostf(*m_pProgAPI, "SKT:%d BBT[0] mapped %d --> %d, BBT[1] mapped %d --> %d\n", shown,
                  static_cast<int>(top), static_cast<int>(found[0]), static_cast<int>(top - 1),
                  static_cast<int>(found[1]));
}

bool BBMgr_GMPF_NFC_IMX27_BBT::AcceptsTablePage(u32 s, const u8* page) const {
    return bbt::HasHeader(page, m_Layout, bbt::Copy::Main) ||
           (m_TableBlock[s] == 0 && bbt::HasHeader(page, m_Layout, bbt::Copy::Mirror));
}

int BBMgr_GMPF_NFC_IMX27_BBT::TableScanResult() const {
    const u16 active = ActiveDUTMaskGet();
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s)
        if ((active & (1u << s)) && m_TableBlock[s] == 0) return 1;
    return 0;
}

BB_SCHEME_CONSTRUCT(BBMgr_GMPF_NFC_IMX27_BBT)
BB_SCHEME_REGISTER(BBMgr_GMPF_NFC_IMX27_BBT, "Generic MPF IMX27 BBT", 0x10E,
                   "BBMgr_GMPF_NFC_IMX27_BBT", BBMgr_GMPF_NFC_IMX27_BBT::Construct)
