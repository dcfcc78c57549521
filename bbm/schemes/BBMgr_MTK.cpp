// "MTK File Trans format" (unique ID 0x63): a MediaTek image of up to 16 partitions.
// The code partitions in front are skipped bad block by bad block from block 0; the
// file-system partition is cut into 256-block regions that place the image's data
// blocks as its block-number table says. Block 0 page 0 carries the boot block map,
// the last page of partition 2's start block the partition list, the start block of
// every code partition with code flag and MFlag 1 its block table, and page 0 of each
// region header block the region's bad-block count; those pages get the MTK spare
// values (ECC of each 512-byte sector and the spare checksum).
#include "bbm/BBSchemeFile.h"
#include "bbm/frames/MtkFrame.h"
#include "platform/ose/ose.h"

namespace {

constexpr const char* kFile = "BBMgr_MTK.cpp";

const mtk::MtkStyle kStyle{kFile, "MTK Partition %u MFlag", false, false, false};

}  // namespace

class BBMgr_MTK : public mtk::MtkFrame {
  public:
    BBMgr_MTK(const ConstructionRecord& record) : MtkFrame(kStyle, record) {
        ose::dbgprintf("BBMgr_MTK: ctor\n");
    }
    ~BBMgr_MTK() override { ose::dbgprintf("BBMgr_MTK: dtor\n"); }

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);

    void Initialize() override { InitializeFrame(); }
    int PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data,
                    ImagePageInfo& window) override;
};

int BBMgr_MTK::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data,
                           ImagePageInfo& window) {
    const int result = BadBlockMgr::PageDataGet(block, page, mode, data, window);
    const u8* image = data[0];
    u32 k = 0;
    const u32 region = page == 0 ? RegionOfHeaderBlock(block) : mtk::kUnmapped;
    const bool boot = block == 0 && page == 0;
    const bool list = !boot && block < m_FS_Start && IsPartitionUsed(1) && block == m_Start[1] &&
                      page == m_PagesPerBlock - 1;
    const bool table = !boot && !list && IsTablePartitionStart(block, k) && TablePageInUse(k, page);
    if (boot || list || table || region != mtk::kUnmapped) {
        for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
            u8* buf = StartPage(s, image);
            if (boot)
                MakeBootMap(s, buf);
            else if (list)
                MakePartitionList(s, buf, 1, m_Codepart_num - 1, 2, false);
            else if (table)
                MakeBlockTable(s, buf, k, page);
            else
                MakeRegionHeader(s, buf, region);
            const bool header = region != mtk::kUnmapped && !boot && !list && !table;
            SpareValues(buf, header, header ? RegionHeaderValue(s, region) : 0, false, true);
        }
        HandOut(mode, data);
    }
    WithholdUnmapped(block, mode, data);
    return result;
}

BB_SCHEME_CONSTRUCT(BBMgr_MTK)
BB_SCHEME_REGISTER(BBMgr_MTK, "MTK File Trans format", 0x63, "BBMgr_MTK", BBMgr_MTK::Construct)
