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

constexpr QmpMarkRecordStyle kMarkStyle =
    QmpReferenceMarkStyle(QmpMarkRecordStyle::SIZE_FIXED_64, kFile);
constexpr SmpStyle kStyle{&kPartitionStyle, 0, true, &kMarkStyle};
static_assert(Check(kStyle));

}  // namespace

class BBMgr_SkipMPF : public SmpPartitionScheme {
  public:
    BBMgr_SkipMPF(const ConstructionRecord& record) : SmpPartitionScheme(kStyle, record) {}
    ~BBMgr_SkipMPF() override { ose::dbgprintf("BBMgr_SkipMPF: dtor\n"); }

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);
};

BB_SCHEME_CONSTRUCT(BBMgr_SkipMPF)
BB_SCHEME_REGISTER(BBMgr_SkipMPF, "Skip with Partition style", 0x42, kFile,
                   BBMgr_SkipMPF::Construct)
