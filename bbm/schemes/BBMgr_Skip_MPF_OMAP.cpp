// The QMP partitions of "Qualcomm Multiple Partition style", registered again under
// that name with its own ID, with a bad-block mark record whose length the main area
// fixes (16, 64 or 224 entries for 512, 2048 or 4096 bytes).
#include "bbm/BBSchemeFile.h"
#include "bbm/schemes/BBMgr_QualcommMPF.h"

namespace {

constexpr const char* kFile = "BBMgr_Skip_MPF_OMAP";

constexpr QmpPartitionStyle kPartitionStyle =
    BBMgr_QualcommMPF::PartitionStyle("Not enough blocks in partition %d on SKT %d \n", kFile);

constexpr QmpMarkRecordStyle kMarkStyle =
    BBMgr_QualcommMPF::MarkStyle(QmpMarkRecordStyle::SIZE_BY_MAIN_BYTES, kFile);

constexpr BBMgr_QualcommMPF::Variant kVariant{&kPartitionStyle, &kMarkStyle,
                                              "BBMgr_Skip_MPF_OMAP: dtor\n"};

}  // namespace

class BBMgr_Skip_MPF_OMAP : public BBMgr_QualcommMPF {
  public:
    BBMgr_Skip_MPF_OMAP(const ConstructionRecord& record) : BBMgr_QualcommMPF(kVariant, record) {}

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);
};

BB_SCHEME_CONSTRUCT(BBMgr_Skip_MPF_OMAP)
BB_SCHEME_REGISTER(BBMgr_Skip_MPF_OMAP, "Qualcomm Multiple Partition style", 0xD9, kFile,
                   BBMgr_Skip_MPF_OMAP::Construct)
