// "Skip MPF RUNQ": the QMP partition skip (16 partitions, "QMP Partition 1 Start" to
// "QMP Partition 16 Attribute") that also writes each socket's own bad-block list
// into device block 0. Pages 0 to 2 get the table page, page 3 the status page; the
// rest of block 0 carries the image's block 0. Both pages are built in the host's
// work space after every power-up scan, per socket:
//
//   table page   0: BA DD B1 0C   4: n (BE16)   6: n bad block numbers (BE16, ascending)
//                6 + 2n: CRC of bytes 0 .. 5 + 2n, low byte first; 0xFF behind
//   status page  0: "STAT"  4: n  6: 0x0001  8: 0x0001  10-15: 0  1266-1269: 0
//                2020: CRC of bytes 0 .. 2019, low byte first; 0xFF elsewhere
//   spare area   4 + 14k: the 13 BCH check bytes of main sector k (512 bytes), k = 0..3;
//                every other byte 0xFF, so the bad-block mark position stays erased
#include <algorithm>
#include <cstring>

#include "ByteOrder.h"
#include "bbm/BBSchemeFile.h"
#include "bbm/codec/Crc.h"
#include "bbm/codec/SectorBch8.h"
#include "bbm/frames/QmpFrame.h"
#include "platform/ose/ose.h"

using bo::PutBE16;
using bo::PutLE16;

namespace {

constexpr const char* kFile = "BBMgr_Skip_MPF_RUNQ";

constexpr QmpPartitionStyle kPartitionStyle = [] {
    QmpPartitionStyle style = qmp::Mpf16PartitionStyle(kFile);
    style.commit = false;  // block 0 is selected before the one commit
    style.attributeName = qmp::kPartitionAttributeOption;
    return style;
}();

constexpr QmpStyle kFamilyStyle = QmpWithoutMarks(kPartitionStyle);
static_assert(Check(kFamilyStyle));

// CRC-16, polynomial 0x8005, start 0x4F4E, MSB first, no reflection, no final XOR.
constexpr CrcEngine kTableCrc{CrcParams{16, 0x8005u, 0x4F4Eu, false, false, 0}};

constexpr u32 kMinWorkSpace = 0x4200;  // eight pages of 2112 bytes
constexpr u32 kTablePages = 3;         // pages 0..2 of block 0; page 3 is the status page
constexpr u8 kSignature[4] = {0xBA, 0xDD, 0xB1, 0x0C};
constexpr u8 kStatusTag[4] = {'S', 'T', 'A', 'T'};
constexpr u32 kStatusZeroAt = 1266, kStatusZeroBytes = 4;
constexpr u32 kStatusCrcAt = 2020;
constexpr u32 kSectors = 4;
constexpr u32 kSectorBytes = 512;
constexpr u32 kCheckAt = 4, kCheckStride = 14;
// The page layout needs four whole sectors, the status fields, the spare bytes up to
// the last check byte, and 16-bit block numbers.
constexpr u32 kMinMainBytes = kSectors * kSectorBytes;
constexpr u32 kMinSpareBytes = kCheckAt + (kSectors - 1) * kCheckStride + 13;
constexpr u32 kMaxBlocks = 0x10000;

}  // namespace

class BBMgr_MPF_RUQN : public QmpFrame {
  public:
    BBMgr_MPF_RUQN(const ConstructionRecord& record)
        : QmpFrame(kFamilyStyle, record), m_WorkSpaceSize(0), m_pWorkSpace(nullptr) {}

    ~BBMgr_MPF_RUQN() override { ose::dbgprintf("BBMgr_MPF_RUQN: dtor\n"); }

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);

    // The family's set-up (partitions checked, their data selected, maps), block 0
    // selected and committed, then the work space.
    void Initialize() override;
    // Block 0 pages 0-2: each socket's table page, page 3 its status page; every
    // other page from the image.
    int PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data,
                    ImagePageInfo& window) override;
    // The family's check and mapping, then the pages of all four sockets, whatever
    // the check answered.
    int BadBlocksReadNotify() override;

  private:
    void CheckLayout();
    void BuildPages();
    void BuildTablePage(u32 s, u8* page);
    void BuildStatusPage(u32 s, u8* page) const;
    void AddChecks(u8* page) const;
    u8* TablePage(u32 s) const { return m_pWorkSpace + 2 * s * m_PageBytes; }
    u8* StatusPage(u32 s) const { return TablePage(s) + m_PageBytes; }

    u32 m_WorkSpaceSize;
    u8* m_pWorkSpace;  // the host's
};

void BBMgr_MPF_RUQN::Initialize() {
    QmpFrame::Initialize();
    CheckLayout();
    m_pProgAPI->BlockEnableSet(1, 0, true);
    m_pProgAPI->BlockEnableCommit();

    void* area = nullptr;
    m_WorkSpaceSize = m_pProgAPI->WorkSpaceGet(&area);
    m_pWorkSpace = static_cast<u8*>(area);
    const u64 needed = std::max<u64>(kMinWorkSpace, u64{2} * MAX_SOCKET_NUM * m_PageBytes);
    if (m_pWorkSpace == nullptr || m_WorkSpaceSize < needed)
        ReportError(ERR_WORKSPACE, __LINE__, kFile,
                    "Work Space not large enough, check Database !!!");
}

// The table belongs in device block 0, so the first partition must hold it (a map
// without logical block 0 would leave the table pages nowhere); the pages must hold
// their fields and every listed bad block.
void BBMgr_MPF_RUQN::CheckLayout() {
    if (!m_Parts.IsPartitionUsed(0) || m_Parts.m_PartStart[0] != 0)
        ReportError(ERR_RUNTIME, __LINE__, kFile,
                    "QMP Partition 1 Start must be 0: block 0 holds the bad-block table.");
    const u64 tableBytes = 8 + u64{2} * (u64{m_BlkBadMax} + 1);
    if (m_MainBytes < kMinMainBytes || m_SpareBytes < kMinSpareBytes || tableBytes > m_MainBytes ||
        m_DevBlocks > kMaxBlocks)
        ReportError(ERR_RUNTIME, __LINE__, kFile,
                    "Device geometry not supported by the bad-block table.");
}

int BBMgr_MPF_RUQN::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data,
                                ImagePageInfo& window) {
    if (block != 0 || page > kTablePages)
        return BadBlockMgr::PageDataGet(block, page, mode, data, window);
    mode = DATA_MODE_PER_SOCKET;
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s)
        data[s] = page < kTablePages ? TablePage(s) : StatusPage(s);
    return 0;
}

int BBMgr_MPF_RUQN::BadBlocksReadNotify() {
    const int result = QmpFrame::BadBlocksReadNotify();
    BuildPages();
    return result;
}

void BBMgr_MPF_RUQN::BuildPages() {
    std::memset(m_pWorkSpace, 0xFF, m_WorkSpaceSize);
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        BuildTablePage(s, TablePage(s));
        BuildStatusPage(s, StatusPage(s));
        AddChecks(TablePage(s));
        AddChecks(StatusPage(s));
    }
}

void BBMgr_MPF_RUQN::BuildTablePage(u32 s, u8* page) {
    u32* blocks = nullptr;
    const u32 n = GetBadBlockTable(s, &blocks);
    std::sort(blocks, blocks + n);
    std::memcpy(page, kSignature, sizeof kSignature);
    PutBE16(page + 4, static_cast<u16>(n));
    for (u32 i = 0; i < n; ++i) PutBE16(page + 6 + 2 * i, static_cast<u16>(blocks[i]));
    const u32 crcAt = 6 + 2 * n;
    PutLE16(page + crcAt, static_cast<u16>(kTableCrc.Compute(page, crcAt)));
}

void BBMgr_MPF_RUQN::BuildStatusPage(u32 s, u8* page) const {
    std::memcpy(page, kStatusTag, sizeof kStatusTag);
    PutBE16(page + 4, static_cast<u16>(m_BadBlocksListed[s]));
    PutBE16(page + 6, 1);
    PutBE16(page + 8, 1);
    std::memset(page + 10, 0, 6);
    std::memset(page + kStatusZeroAt, 0, kStatusZeroBytes);
    PutLE16(page + kStatusCrcAt, static_cast<u16>(kTableCrc.Compute(page, kStatusCrcAt)));
}

void BBMgr_MPF_RUQN::AddChecks(u8* page) const {
    u8* spare = page + m_MainBytes;
    for (u32 k = 0; k < kSectors; ++k)
        bch_compute_checks(page + k * kSectorBytes, spare + kCheckAt + k * kCheckStride);
}

BB_SCHEME_CONSTRUCT(BBMgr_MPF_RUQN)
BB_SCHEME_REGISTER(BBMgr_MPF_RUQN, "Skip MPF RUNQ", 0xED, "BBMgr_Skip_MPF_RUNQ",
                   BBMgr_MPF_RUQN::Construct)
