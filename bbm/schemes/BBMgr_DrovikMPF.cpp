// "Drovik Multiple Partition style": the QMP partitions of "Qualcomm Multiple Partition
// style" with a bad-block mark record of 64 entries whatever the page size.
#include "bbm/BBSchemeFile.h"
#include "bbm/schemes/BBMgr_QualcommMPF.h"

namespace {

constexpr const char* kFile = "BBMgr_DrovikMPF";

constexpr QmpPartitionStyle kPartitionStyle =
    BBMgr_QualcommMPF::PartitionStyle("Not enough blocks in partition %d on DUT%d \n", kFile);

constexpr QmpMarkRecordStyle kMarkStyle =
    BBMgr_QualcommMPF::MarkStyle(QmpMarkRecordStyle::SIZE_FIXED_64, kFile);

constexpr BBMgr_QualcommMPF::Variant kVariant{&kPartitionStyle, &kMarkStyle,
                                              "BBMgr_DrovikMPF: dtor\n"};

}  // namespace

class BBMgr_DrovikMPF : public BBMgr_QualcommMPF {
  public:
    BBMgr_DrovikMPF(const ConstructionRecord& record) : BBMgr_QualcommMPF(kVariant, record) {}

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);
};

BB_SCHEME_CONSTRUCT(BBMgr_DrovikMPF)
BB_SCHEME_REGISTER(BBMgr_DrovikMPF, "Drovik Multiple Partition style", 0xBE, kFile,
                   BBMgr_DrovikMPF::Construct)
