// "Skip with mixed ECC": the QMP partitions of "Qualcomm Multiple Partition style",
// with the device's on-chip ECC off in front of partition 2 and on from its start
// block on, on all four sockets. The first partition is typically a boot area whose
// reader does its own ECC.
#include "bbm/BBSchemeFile.h"
#include "bbm/frames/QmpFrame.h"
#include "platform/ose/ose.h"

namespace {

constexpr const char* kFile = "BBMgr_Skip_MixedECC";

constexpr QmpStyle kStyle =
    QmpReferenceStyle(qmp::kShortageOnSkt, QmpMarkRecordStyle::SIZE_SPARE_BYTES, kFile);
static_assert(Check(kStyle));

// Answers of QueryExpOnChipECCState: no socket, all four sockets.
constexpr u32 kOnChipEccOff = 0x0;
constexpr u32 kOnChipEccAllSockets = 0xF;

// Partition 2 (index 1) is where the on-chip ECC starts.
constexpr u32 kFirstOnChipEccPartition = 1;

}  // namespace

class BBMgr_Skip_MixedECC : public QmpFrame {
  public:
    BBMgr_Skip_MixedECC(const ConstructionRecord& record) : QmpFrame(kStyle, record) {}
    ~BBMgr_Skip_MixedECC() override { ose::dbgprintf("BBMgr_Skip_MixedECC: dtor\n"); }

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);

    // Off below partition 2's start block (unsigned: an unused partition 2, start
    // 0xFFFFFFFF, keeps it off everywhere), on for all sockets from there.
    u32 QueryExpOnChipECCState(int block) override {
        const u32 start = m_Parts.m_PartStart[kFirstOnChipEccPartition];
        return static_cast<u32>(block) < start ? kOnChipEccOff : kOnChipEccAllSockets;
    }
};

BB_SCHEME_CONSTRUCT(BBMgr_Skip_MixedECC)
BB_SCHEME_REGISTER(BBMgr_Skip_MixedECC, "Skip with mixed ECC", 0x103, kFile,
                   BBMgr_Skip_MixedECC::Construct)
