// "Generic MPF NFC IMX25 BBT": the table frame for the i.MX25 NAND controller. The
// table is always written; the last used partition is the table partition, of four
// blocks from its End down: logical blocks DevBlocks - 1 to DevBlocks - 4 go, in this
// order, to the next good device blocks downwards. Page 0 of DevBlocks - 1 and
// DevBlocks - 2 carries the main table and the mirror, their other pages are
// programmed erased. No host options of its own; the trace goes to the debug output.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>

#include "bbm/BBSchemeFile.h"
#include "bbm/ProductSkip.h"
#include "bbm/frames/TableFrame.h"
#include "platform/ose/ose.h"

namespace {

constexpr const char* kFile = "BBMgr_GMPF_NFC_IMX25_BBT";

constexpr AlgorithmTypes::DEV_OP_E kRejectSocketOp = AlgorithmTypes::DEV_OP_READ;
constexpr u32 kFailNoTableBlocks = 0x4444;

constexpr u32 kTableBlocks = 4;    // logical blocks of the table partition
constexpr u32 kMaxTableShift = 4;  // how far below itself a table block may land
constexpr u32 kMarkEntries = 64;

constexpr QmpPartitionStyle kPartitionStyle{
    qmp::kPartitionStartOption,
    qmp::kPartitionEndOption,
    qmp::kPartitionLengthOption,
    1,
    TableFrame::kPartitions,
    QmpPartitionStyle::SELECT_DATA,
    QmpPartitionStyle::MAP_IDENTITY,
    "Not enough blocks in part %d on DUT%d \n",
    kFile,
    "Partition length exceeds part size.",
};

constexpr BbtFrameStyle kStyle{
    kFile,   &kPartitionStyle,
    nullptr,  // its own mark record
    nullptr, "GMPF_NFC_BBT_ECC- ", false, 0, kTableBlocks, false,
};

}  // namespace

class BBMgr_GMPF_NFC_IMX25_BBT : public TableFrame {
  public:
    BBMgr_GMPF_NFC_IMX25_BBT(const ConstructionRecord& record) : TableFrame(kStyle, record) {}
    ~BBMgr_GMPF_NFC_IMX25_BBT() override { ose::dbgprintf("BBMgr_GMPF_NFC_IMX25_BBT: dtor\n"); }

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);

    // Table blocks: pages other than 0 erased; page 0 the table of each socket (an
    // erased page for an inactive one).
    int PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data,
                    ImagePageInfo& window) override;
    int BadBlocksReadNotify() override;  // the base check, then the maps; no printout
    int GetNumBlocksPreProg() override;  // 0: the table blocks go with the rest

  protected:
    void PlaceTables(u32 s) override;
    void TableListsItsOwnBlock(u32 s, u32 block, int n) override;
    void BuildSpecialMarkRecord() override;
};

int BBMgr_GMPF_NFC_IMX25_BBT::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data,
                                          ImagePageInfo& window) {
    BadBlockMgr::PageDataGet(block, page, mode, data, window);
    if (block != m_DevBlocks - 1 && block != m_DevBlocks - 2) {
        WithholdBadBlocks(block, mode, data);
        return 0;
    }
    if (page != 0) {
        mode = DATA_MODE_SHARED;
        m_pTablePage.Page(0, 0).Fill();
        std::fill(data, data + MAX_SOCKET_NUM, m_pTablePage[0]);
        return 0;
    }
    WriteTablePages(block, mode, data);
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = m_pTablePage[s];
    return 0;
}

int BBMgr_GMPF_NFC_IMX25_BBT::BadBlocksReadNotify() {
    const int result = BadBlockMgr::BadBlocksReadNotify();
    if (result == 0) MapBlocks();
    return result;
}

int BBMgr_GMPF_NFC_IMX25_BBT::GetNumBlocksPreProg() {
    return 0;
}

// Walks down from the partition's End (at most the device's last block) over the
// socket's bad blocks; a socket is failed when the walk leaves the partition or puts
// a table block more than four blocks below itself.
void BBMgr_GMPF_NFC_IMX25_BBT::PlaceTables(u32 s) {
    const u32 k = TablePartition();
    const std::int64_t start = m_Parts.m_PartStart[k];
    std::int64_t device = std::min(m_Parts.m_PartEnd[k], m_DevBlocks - 1);
    u32* map = m_Parts.m_pBlockMap[s];
    const u32 shown = SocketNumChange(s + 1);
    for (u32 i = 0; i < kTableBlocks; ++i) {
        const u32 logical = m_DevBlocks - 1 - i;
        while (device >= start && productskip::IsListedBad(*this, s, static_cast<u32>(device)))
            --device;
        if (device < start || logical - device > kMaxTableShift) {
            qmp::LogPostf(*m_pProgAPI, "Too many bad (%d) blocks in part %d on DUT%d",
                          static_cast<int>(m_Parts.m_PartBadCount[s][k]), static_cast<int>(k),
                          static_cast<int>(shown));
            m_pProgAPI->SocketFailSet(kRejectSocketOp, 1u << s, m_Parts.m_PartBadCount[s][k],
                                      kFailNoTableBlocks);
            return;
        }
        map[logical] = static_cast<u32>(device);
        if (device != logical)
            DebugPost(0, "Mapped socket: %d  BB/PP-table %d blocks to: %d ",
                      static_cast<int>(shown), static_cast<int>(logical), static_cast<int>(device));
        --device;
    }
}

// Opens the block for erase and program, so that the table that replaces it can go
// there.
void BBMgr_GMPF_NFC_IMX25_BBT::TableListsItsOwnBlock(u32 s, u32 block, int n) {
    DebugPost(0, "BBmark found: s:%d b:%d i:%d, Enabling Erase & Program for BBTABLE block.",
              static_cast<int>(SocketNumChange(s + 1)), static_cast<int>(block), n);
    m_pProgAPI->BlockEnableSet(0, block, true);
    m_pProgAPI->BlockEnableSet(1, block, true);
    m_pProgAPI->BlockEnableCommit();
}

// 64 codes: the small-page mark position 5 on an 8-bit bus with 512-byte pages, else
// 0, and the position "Bad Block Marker Offset" names (in bytes; one code per bus word).
void BBMgr_GMPF_NFC_IMX25_BBT::BuildSpecialMarkRecord() {
    FlashProgAPI& host = *m_pProgAPI;
    u16* r = static_cast<u16*>(host.HostMalloc(kMarkEntries * 2));
    if (r == nullptr) ReportError(ERR_RUNTIME, __LINE__, kFile, "Malloc is not successful.");
    std::fill(r, r + kMarkEntries, qmp::kMarkNone);
    r[kMarkEntries - 1] = qmp::kMarkEnd;
    m_pSpecialBBMark = r;
    m_SpecialBBMarkEntries = kMarkEntries;

    const u32 preset = m_BytesPerWord == 1 && m_MainWords == 512 ? 5 : 0;
    u32 offset = preset;
    host.SFValueGet("Bad Block Marker Offset", &offset);
    if (m_BytesPerWord != 1 && m_BytesPerWord != 2)
        ReportError(ERR_RUNTIME, __LINE__, kFile, "device data width specified niether 16 nor 8!?");
    const u32 at = offset / m_BytesPerWord;
    if (at >= kMarkEntries - 1) {
        // On the end code or behind the record; nothing kept, so the next Initialize
        // reads the option again.
        host.HostFree(r);
        m_pSpecialBBMark = nullptr;
        ReportError(ERR_RUNTIME, __LINE__, kFile, "Invalid setting for \"BB Marker Offset\"");
    }
    const u16 code = m_BytesPerWord == 1 ? qmp::kMarkLowByte : qmp::kMarkWord;
    r[preset] = code;
    r[at] = code;
}

BB_SCHEME_CONSTRUCT(BBMgr_GMPF_NFC_IMX25_BBT)
BB_SCHEME_REGISTER(BBMgr_GMPF_NFC_IMX25_BBT, "Generic MPF NFC IMX25 BBT", 0xFC,
                   "BBMgr_GMPF_NFC_IMX25_BBT", BBMgr_GMPF_NFC_IMX25_BBT::Construct)
