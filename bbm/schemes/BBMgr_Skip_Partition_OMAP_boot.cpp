// "Skip with Partition style" with a boot area: up to 16 partitions set in pages by the
// SMP options, bad blocks skipped inside each partition on each socket. Partition 1 is
// the boot area of a boot ROM that looks for its image in any of the first blocks: each
// of its good blocks but the last one receives a copy of the image's first block
// (spare areas included), and its last block stays unprogrammed, so the area takes
// one bad block. Behind it the image's own data; only the spare blocks of partitions
// 2 on are deselected, the blocks outside the partitions stay as the host selected
// them. No mark record of its own.
#include <cstring>

#include "bbm/BBSchemeFile.h"
#include "bbm/core/SmpPartitions.h"
#include "platform/ose/ose.h"

namespace {

constexpr const char* kFile = "BBMgr_Skip_Partition_OMAP_boot";

constexpr QmpPartitionStyle kPartitionStyle = SmpPartitionStyle(16, kFile);
// Only the spare blocks of partitions 2 on are deselected.
constexpr SmpStyle kStyle{&kPartitionStyle, 1, false, nullptr};
static_assert(Check(kStyle));

constexpr u32 kBoot = 0;  // the boot area's partition index

}  // namespace

class BBMgr_SkipMPF_OMAP : public SmpPartitionScheme {
  public:
    BBMgr_SkipMPF_OMAP(const ConstructionRecord& record)
        : SmpPartitionScheme(kStyle, record), m_pBootBlock(nullptr) {}

    ~BBMgr_SkipMPF_OMAP() override { ose::dbgprintf("BBMgr_SkipMPF_OMAP: dtor\n"); }

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);

    void Initialize() override {
        SmpPartitionScheme::Initialize();
        LoadBootBlock();
    }

    // Blocks up to the boot area's end: every socket gets page `page` of the copy of the
    // image's first block. Later blocks: the image's own page.
    int PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data,
                    ImagePageInfo& window) override {
        const QmpPartitionTable& parts = m_Smp.m_Parts;
        if (m_Smp.Count() == kBoot || block > parts.m_PartEnd[kBoot] || m_pBootBlock == nullptr)
            return BadBlockMgr::PageDataGet(block, page, mode, data, window);
        if (page >= m_PagesPerBlock) ReportError(ERR_ADDR_RANGE, __LINE__, kFile, nullptr);
        mode = DATA_MODE_PER_SOCKET;
        for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = m_pBootBlock + page * m_PageBytes;
        return 0;
    }

  protected:
    // The boot area's blocks but its last are selected, its last deselected; its data
    // is then one block short of its size.
    void SelectMemberBlocks() override {
        if (m_Smp.Count() == kBoot) return;
        QmpPartitionTable& parts = m_Smp.m_Parts;
        for (u32 b = parts.m_PartStart[kBoot]; b < parts.m_PartEnd[kBoot]; ++b)
            m_pProgAPI->BlockEnableSet(1, b, true);
        m_pProgAPI->BlockEnableSet(1, parts.m_PartEnd[kBoot], false);
        parts.m_PartLength[kBoot] = parts.m_PartSize[kBoot] - 1;
    }

  private:
    // The image's first block, page after page with its spare areas, into the host's
    // work space. A work space too small for it is error 545; what the image does not
    // fill reads erased.
    void LoadBootBlock() {
        const u32 bytes = m_PageBytes * m_PagesPerBlock;
        void* area = nullptr;
        const u32 room = m_pProgAPI->WorkSpaceGet(&area);
        if (area == nullptr || room < bytes)
            ReportError(ERR_WORKSPACE, __LINE__, kFile,
                        "Work Space not large enough, check Database !!!");
        m_pBootBlock = static_cast<u8*>(area);
        std::memset(m_pBootBlock, 0xFF, bytes);
        m_pProgAPI->ImageBufGet(0, m_pBootBlock, bytes);
    }

    u8* m_pBootBlock;  // host work space: one image block with its spare areas
};

BB_SCHEME_CONSTRUCT(BBMgr_SkipMPF_OMAP)
BB_SCHEME_REGISTER(BBMgr_SkipMPF_OMAP, "Skip with Partition style", 0x78, kFile,
                   BBMgr_SkipMPF_OMAP::Construct)
