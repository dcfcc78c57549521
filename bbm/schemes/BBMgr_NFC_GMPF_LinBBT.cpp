// "Multi-Partition w NFC an BBT": QMP partitions with skip inside each, every one
// mapped alike, and a main two-bit table page "Bbt0" per socket (the i.MX NAND
// controller's interleaved page with its Reed-Solomon sector ECC) built once at the
// end of the power-up scan and written to page 0 of every block of the last used
// partition. No mirror, no table read back; bad blocks are filled with zeros.
//
// On a 16-bit bus only the header is swapped in 16-bit units; the entries stay where
// the controller reads them, byte b / 4 for block b (the low byte of a bus word sits at
// the even page offset, as the controller stores it).
#include <algorithm>
#include <cstring>

#include "bbm/BBSchemeFile.h"
#include "bbm/codec/ImxNfcRs.h"
#include "bbm/core/QmpPartitions.h"
#include "bbm/core/TablePage.h"
#include "bbm/core/TwoBitBbt.h"
#include "bbm/schemes/BBMgr_Qualcomm.h"
#include "framework/LM_Phapi.h"
#include "platform/ose/ose.h"

namespace {

constexpr const char* kFile = "BBMgr_NFC_GMPF_LinBBT";
constexpr AlgorithmTypes::DEV_OP_E kRejectSocketOp = AlgorithmTypes::DEV_OP_READ;
constexpr u32 kPartitions = 16;
constexpr u32 kMarkEntries = 64;
constexpr u32 kSectorTableBytes = 512;
constexpr u32 kEccOffsetInSector = kImxNfcRsSectorBytes - kImxNfcRsEccBytes;
// Sector 0's spare behind the table bytes: header, then erased bytes up to the ECC.
constexpr u32 kHeaderSpareBytes = kImxNfcRsSectorBytes - kSectorTableBytes;

constexpr QmpPartitionStyle kPartitionStyle = qmp::AnyOrder({
    qmp::kPartitionStartOption,
    qmp::kPartitionEndOption,
    qmp::kPartitionLengthOption,
    1,
    kPartitions,
    QmpPartitionStyle::SELECT_DATA,
    QmpPartitionStyle::MAP_NO_BLOCK,
    "Not enough blocks in partition %d on DUT%d \n",
    kFile,
});

// Mark positions: the spare's first bus word and, on an 8-bit bus, spare byte 53.
struct MarkList {
    u32 second;
    u16 code;
};
constexpr MarkList kMarks8{53, qmp::kMarkLowByte};
constexpr MarkList kMarks16{5, qmp::kMarkWord};

}  // namespace

class BBMgr_NFC_GMPF_LinBBT : public BBMgr_Qualcomm {
  public:
    BBMgr_NFC_GMPF_LinBBT(const ConstructionRecord& record);
    ~BBMgr_NFC_GMPF_LinBBT() override;

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);

    void Initialize() override;
    // Error 40 for a logical block without a device block on an active socket.
    void BlockNumTranslate(u32 logical, u32* device) override;
    using BBMgr_Skip::BlockNumTranslate;
    u32 NumBlocksProgGet() override;  // DevBlocks
    // The image's page; page 0 of every block from the table start block on is each
    // socket's table (none for a socket that has none).
    int PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data,
                    ImagePageInfo& window) override;
    // Read data goes to the host's window: the image's page.
    int PageDataGetRead(u32 block, u32 page, u8*& data, ImagePageInfo& window) override;
    int BadBlocksReadNotify() override;
    int FillBadBlocksWithZeros() override;  // 1
    int HasSpecialBBmark() override;        // 1
    u16* GetSpecialBBmark() override;

    QmpPartitionTable m_Parts;
    u16 m_SpecialBBMark[kMarkEntries];
    u32 m_TableStartBlock;          // DevBlocks = no table
    SocketTablePages m_pTablePage;  // host memory, one page each
    u16 m_TableBuilt;               // bit s: socket s's table page holds this power-up's table
    TwoBitBbtLayout m_Layout;

  private:
    void BuildTablePage(u32 s);
};

BBMgr_NFC_GMPF_LinBBT::BBMgr_NFC_GMPF_LinBBT(const ConstructionRecord& record)
    : BBMgr_Qualcomm(record),
      m_Parts(kPartitionStyle),
      m_SpecialBBMark{},
      m_TableStartBlock(record.DevBlocks),
      m_TableBuilt(0),
      m_Layout{kSectorTableBytes, kImxNfcRsSectorBytes,
               std::max(1u, m_MainBytes / kSectorTableBytes), kSectorTableBytes, 0x01} {
    const MarkList* marks = m_BytesPerWord == 1   ? &kMarks8
                            : m_BytesPerWord == 2 ? &kMarks16
                                                  : nullptr;
    if (marks == nullptr)
        ReportError(ERR_RUNTIME, __LINE__, kFile, "device data width specified niether 16 nor 8!?");
    m_SpecialBBMark[0] = marks->code;
    m_SpecialBBMark[marks->second] = marks->code;
    m_SpecialBBMark[marks->second + 1] = qmp::kMarkEnd;
}

BBMgr_NFC_GMPF_LinBBT::~BBMgr_NFC_GMPF_LinBBT() {
    ose::dbgprintf("BBMgr_NFC_GMPF_LinBBT: dtor\n");
    m_Parts.FreeMaps(*m_pProgAPI);
    m_pTablePage.Free();
}

void BBMgr_NFC_GMPF_LinBBT::Initialize() {
    FlashProgAPI& host = *m_pProgAPI;
    BadBlockMgr::Initialize();
    m_Parts.ReadOptions(*this);
    m_Parts.SelectBlocks(host, m_DevBlocks);
    // The last used partition holds the table, unless it is the only one.
    const u32 last = m_Parts.m_MaxPartitions;
    m_TableStartBlock = last > 1 ? m_Parts.m_PartStart[last - 1] : m_DevBlocks;
    if (last > 1 && m_TableStartBlock == m_Parts.m_PartStart[0]) m_TableStartBlock = m_DevBlocks;
    // Page 0 of every block from the table start on carries the table, so no other
    // partition may reach there.
    for (u32 k = 0; k + 1 < last; ++k)
        if (m_Parts.IsPartitionUsed(k) && m_Parts.m_PartEnd[k] >= m_TableStartBlock)
            ReportError(ERR_RUNTIME, __LINE__, kFile, "Partition overlap.");
    m_Parts.AllocateMaps(host, m_DevBlocks);
    if (!m_pTablePage.Allocate(host, m_PageBytes))
        ReportError(ERR_RUNTIME, __LINE__, kFile, "No Enough memory allocated\n");
    m_TableBuilt = 0;
}

void BBMgr_NFC_GMPF_LinBBT::BlockNumTranslate(u32 logical, u32* device) {
    m_Parts.Translate(*m_pProgAPI, logical, device);
    const u16 active = ActiveDUTMaskGet();
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s)
        if ((active & (1u << s)) && device[s] >= m_DevBlocks)
            ReportError(ERR_ADDR_RANGE, __LINE__, kFile, nullptr);
}

u32 BBMgr_NFC_GMPF_LinBBT::NumBlocksProgGet() {
    return m_DevBlocks;
}

int BBMgr_NFC_GMPF_LinBBT::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data,
                                       ImagePageInfo& window) {
    if (block >= NumBlocksProgGet() || page >= m_PagesPerBlock)
        ReportError(ERR_ADDR_RANGE, __LINE__, kFile, nullptr);
    BadBlockMgr::PageDataGet(block, page, mode, data, window);
    if (page != 0 || block < m_TableStartBlock) return 0;
    ose::dbgprintf("\n Location of BBT is Block# %u; page %u\n", block, page);
    mode = DATA_MODE_PER_SOCKET;
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s)
        data[s] = (m_TableBuilt & (1u << s)) ? m_pTablePage[s] : nullptr;
    return 0;
}

int BBMgr_NFC_GMPF_LinBBT::PageDataGetRead(u32 block, u32 page, u8*& data, ImagePageInfo& window) {
    return ImagePageGet(block, page, data, window);
}

int BBMgr_NFC_GMPF_LinBBT::BadBlocksReadNotify() {
    int result = BadBlockMgr::BadBlocksReadNotify();
    if (result != 0) return result;
    m_TableBuilt = 0;
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (m_BadBlocksFound[s] > m_BlkBadMax) {
            qmp::LogPostf(*m_pProgAPI,
                          "Found too many bad blocks: %d, on DUT%d, max allowed is %d \n",
                          static_cast<int>(m_BadBlocksFound[s]),
                          static_cast<int>(SocketNumChange(s + 1)), static_cast<int>(m_BlkBadMax));
            if (!m_pProgAPI->SocketFailSet(kRejectSocketOp, 1u << s, 0, 1)) result = 1;
            continue;
        }
        BuildTablePage(s);
    }
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        m_Parts.StartMap(s, m_DevBlocks);
        m_Parts.MapPartitions(*this, s, kPartitions);
    }
    return result;
}

void BBMgr_NFC_GMPF_LinBBT::BuildTablePage(u32 s) {
    PageWriter view = m_pTablePage.Page(s, 0);
    u8* page = view.Data();
    view.Fill();
    bbt::WriteHeader(page, m_Layout, bbt::Copy::Main);
    const u32 tableBlocks = std::min(m_DevBlocks, bbt::TableBlocks(m_Layout));
    for (u32 i = 0; i < m_BadBlocksListed[s]; ++i)
        if (m_pBadBlockList[s][i].Block < tableBlocks)
            bbt::MarkBad(page, m_Layout, m_pBadBlockList[s][i].Block);
    if (m_BusWidth == 16)
        BBMgr_SwapEndian(page + m_Layout.headerOffset, kHeaderSpareBytes, nullptr, 16);
    // Every sector: an erased one carries nine 0xFF bytes, as if none were written.
    constexpr SectorCodeLayout kSectors{kSectorTableBytes, kImxNfcRsSectorBytes, kEccOffsetInSector,
                                        kImxNfcRsSectorBytes, kImxNfcRsEccBytes};
    PutSectorCodes(
        view, m_PageBytes, kSectors,
        [page](const u8* data, u8* out) {
            ImxNfcRsSectorEcc(page, out, static_cast<u32>(data - page));
        },
        m_Layout.sectors);
    ose::dbgprintf("\n ECC for Socket# %u: ", s);
    for (u32 i = 0; i < kImxNfcRsEccBytes; ++i)
        ose::dbgprintf("%02X ", page[kEccOffsetInSector + i]);
    m_TableBuilt |= static_cast<u16>(1u << s);
}

int BBMgr_NFC_GMPF_LinBBT::FillBadBlocksWithZeros() {
    return 1;
}

int BBMgr_NFC_GMPF_LinBBT::HasSpecialBBmark() {
    return 1;
}

u16* BBMgr_NFC_GMPF_LinBBT::GetSpecialBBmark() {
    return m_SpecialBBMark;
}

BB_SCHEME_CONSTRUCT(BBMgr_NFC_GMPF_LinBBT)
BB_SCHEME_REGISTER(BBMgr_NFC_GMPF_LinBBT, "Multi-Partition w NFC an BBT", 0xA0,
                   "BBMgr_NFC_GMPF_LinBBT", BBMgr_NFC_GMPF_LinBBT::Construct)
