// "MPF IECC": the QMP partitions of the table frame, every one ordinary, no table
// written or read, and from the block "Internal ECC Starting Block #" on the device's
// own on-chip ECC on every socket: the NAND algorithm programs those blocks with it
// and verifies their main area only, the chip having written its parity into the
// spare. The table-style scan reads no page, so the bad blocks are the device marks.
#include "bbm/BBSchemeFile.h"
#include "bbm/frames/TableFrame.h"
#include "platform/ose/ose.h"

namespace {

constexpr const char* kFile = "BBMgr_MPF_IECC";
constexpr u32 kAllSockets = 0xF;

constexpr QmpPartitionStyle kPartitionStyle = BbtFramePartitionStyle(kFile);
constexpr QmpMarkRecordStyle kMarkStyle = BbtFrameMarkStyle(kFile);

constexpr BbtFrameStyle kStyle{
    kFile,
    &kPartitionStyle,
    &kMarkStyle,
    nullptr,  // its own build line, with the start block
    "BBMgr_MPF_IECC- ",
    true,
    0,
    0,
    false,
    BbtFrameStyle::TABLE_NEVER,
};

}  // namespace

class BBMgr_MPF_IECC : public TableFrame {
  public:
    BBMgr_MPF_IECC(const ConstructionRecord& record)
        : TableFrame(kStyle, record), m_IntECCStartBlock(0) {}
    ~BBMgr_MPF_IECC() override { ose::dbgprintf("BBMgr_MPF_IECC: dtor\n"); }

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);

    void Initialize() override;
    // 0 below the start block, every socket from it on (logical block numbers).
    u32 QueryExpOnChipECCState(int block) override;
    // No table: nothing programmed first, no page read by the table scan, nothing
    // reported from it.
    int GetNumBlocksPreProg() override { return 0; }
    u32 GetPreProgBlock(u32 n, u32* device) override {
        return BadBlockMgr::GetPreProgBlock(n, device);
    }
    int BB_TableAnalyzeResult(int n, u16** data) override {
        return BadBlockMgr::BB_TableAnalyzeResult(n, data);
    }
    int BB_TableGetNumPages() override { return 0; }
    int BB_GetBadBlockInfo(u8* info) override { return BadBlockMgr::BB_GetBadBlockInfo(info); }

    u32 m_IntECCStartBlock;
};

void BBMgr_MPF_IECC::Initialize() {
    FlashProgAPI& host = *m_pProgAPI;
    m_DebugLevel = 1;
    host.SFValueGet("Debug Messages in Eventlog", &m_DebugLevel);
    m_IntECCStartBlock = 0;
    host.SFValueGet("Internal ECC Starting Block #", &m_IntECCStartBlock);
    qmp::LogPostf(host, "BBMgr_MPF_IECC was built on %s %s  Int. ECC Block# :%d dbg:%d", __DATE__,
                  __TIME__, static_cast<int>(m_IntECCStartBlock), static_cast<int>(m_DebugLevel));
    TableFrame::Initialize();
}

u32 BBMgr_MPF_IECC::QueryExpOnChipECCState(int block) {
    return block >= 0 && static_cast<u32>(block) >= m_IntECCStartBlock ? kAllSockets : 0;
}

BB_SCHEME_CONSTRUCT(BBMgr_MPF_IECC)
BB_SCHEME_REGISTER(BBMgr_MPF_IECC, "MPF IECC", 0x101, "BBMgr_MPF_IECC", BBMgr_MPF_IECC::Construct)
