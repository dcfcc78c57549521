// "Skip with Partition style": up to 28 partitions set in pages by the SMP options;
// bad blocks are skipped inside each partition on each socket; every block without
// image data (each partition's spare blocks, the blocks between and behind the
// partitions) is deselected; the scheme hands out a 64-entry bad-block mark record.
#include "bbm/BBSchemeFile.h"
#include "bbm/core/SmpPartitions.h"
#include "platform/ose/ose.h"

namespace {

constexpr const char* kFile = "BBMgr_Skip_Partition";

constexpr QmpPartitionStyle kPartitionStyle = SmpPartitionStyle(28, kFile);

constexpr QmpMarkRecordStyle kMarkStyle{
    QmpMarkRecordStyle::SIZE_FIXED_64,
    QmpMarkRecordStyle::FIRST_0_AND_SMALL_5,
    "device data width specified niether 16 nor 8!?",
    kFile,
};

}  // namespace

class BBMgr_SkipMPF : public SmpPartitionScheme {
  public:
    BBMgr_SkipMPF(const ConstructionRecord& record)
        : SmpPartitionScheme(kPartitionStyle, record),
          m_pSpecialBBMark(nullptr),
          m_SpecialBBMarkEntries(0) {}

    ~BBMgr_SkipMPF() override {
        ose::dbgprintf("BBMgr_SkipMPF: dtor\n");
        if (m_pSpecialBBMark != nullptr) m_pProgAPI->HostFree(m_pSpecialBBMark);
    }

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);

    // Base set-up, the partitions (checked), the deselection of every block without
    // image data, the maps and, at the first call, the mark record.
    void Initialize() override {
        BadBlockMgr::Initialize();
        m_Smp.ReadOptions(*this);
        m_Smp.DeselectSpare(*m_pProgAPI, 0);
        m_Smp.DeselectOutside(*m_pProgAPI, m_DevBlocks);
        m_pProgAPI->BlockEnableCommit();
        m_Smp.m_Parts.AllocateMaps(*m_pProgAPI, m_DevBlocks);
        if (m_pSpecialBBMark == nullptr)
            qmp::BuildMarkRecord(*this, kMarkStyle, &m_pSpecialBBMark, &m_SpecialBBMarkEntries);
    }

    int HasSpecialBBmark() override { return 1; }
    u16* GetSpecialBBmark() override { return m_pSpecialBBMark; }

  private:
    u16* m_pSpecialBBMark;
    u32 m_SpecialBBMarkEntries;
};

BB_SCHEME_CONSTRUCT(BBMgr_SkipMPF)
BB_SCHEME_REGISTER(BBMgr_SkipMPF, "Skip with Partition style", 0x42, kFile,
                   BBMgr_SkipMPF::Construct)
