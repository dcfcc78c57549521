// "Skip with Partition style" without a boot area: up to 16 partitions set in pages by
// the SMP options, bad blocks skipped inside each partition on each socket. Only the
// spare blocks of partitions 2 on are deselected; partition 1's spare blocks and the
// blocks outside the partitions stay as the host selected them. Plain image data
// everywhere, no mark record of its own.
#include "bbm/BBSchemeFile.h"
#include "bbm/core/SmpPartitions.h"
#include "platform/ose/ose.h"

namespace {

constexpr const char* kFile = "BBMgr_Skip_Partition_NO_OMAP_boot";

constexpr QmpPartitionStyle kPartitionStyle = SmpPartitionStyle(16, kFile);
// Partition 1's spare blocks and the blocks outside the partitions stay selected.
constexpr SmpStyle kStyle{&kPartitionStyle, 1, false, nullptr};
static_assert(Check(kStyle));

}  // namespace

class BBMgr_SkipMPF_No_OMAP : public SmpPartitionScheme {
  public:
    BBMgr_SkipMPF_No_OMAP(const ConstructionRecord& record) : SmpPartitionScheme(kStyle, record) {}
    ~BBMgr_SkipMPF_No_OMAP() override { ose::dbgprintf("BBMgr_SkipMPF_No_OMAP: dtor\n"); }

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);
};

BB_SCHEME_CONSTRUCT(BBMgr_SkipMPF_No_OMAP)
BB_SCHEME_REGISTER(BBMgr_SkipMPF_No_OMAP, "Skip with Partition style", 0x95, kFile,
                   BBMgr_SkipMPF_No_OMAP::Construct)
