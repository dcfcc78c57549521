// "Multi bad block scheme multi partition style": up to 16 partitions set by the
// options "ALG_MBBS: Partition %d Start", "... Length" and "... Size" (%d = 0 to 15),
// split by the two boundaries "ALG_MBBS: BBS 0 partition" (B0) and "ALG_MBBS: BBS 1
// partition" (B1) into three consecutive groups that treat bad blocks differently:
//   group 1, partitions 0..B0: every block keeps its place; a bad block gets no data;
//   group 2, partitions B0+1..B1: blocks go in pairs from the partition's start; a
//            pair with a bad block gets no data as a whole;
//   group 3, partitions B1+1..15: bad blocks are skipped inside each partition (the
//            QMP model, QmpPartitions.h).
// A logical block without a device block on a socket is simply not written there.
#pragma once

#include "bbm/core/HostMemory.h"
#include "bbm/core/QmpPartitions.h"
#include "bbm/schemes/BBMgr_Qualcomm.h"

// The partitions "ALG_MBBS: Partition %d Start", "... Length", "... Size" (0 to 15)
// with a scheme's file name: unmapped blocks have no device block, the blocks without
// data are deselected gap by gap.
constexpr QmpPartitionStyle MbbsPartitionStyle(const char* file) {
    QmpPartitionStyle style{
        "ALG_MBBS: Partition %d Start",
        nullptr,
        "ALG_MBBS: Partition %d Length",
        0,
        16,
        QmpPartitionStyle::DESELECT_GAPS,
        QmpPartitionStyle::MAP_NO_BLOCK,
        qmp::kShortageOnSkt,
        file,
    };
    style.lengthText = "Partition size too small for data.";
    style.startErrorText = "Partition size is 0.";
    style.sizeName = "ALG_MBBS: Partition %d Size";
    return style;
}

class BBMgr_MBBS_MPF : public BBMgr_Qualcomm {
  public:
    static constexpr u32 kPartitions = 16;

    BBMgr_MBBS_MPF(const ConstructionRecord& record);
    ~BBMgr_MBBS_MPF() override;

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);

    // Base set-up, the partition options (checked), the two boundaries (checked),
    // the deselection of the blocks without data, maps and flags and, at the first
    // call, the mark record.
    void Initialize() override;
    // device[s] = socket s's map entry; 0xFFFFFFFF = no block there.
    void BlockNumTranslate(u32 logical, u32* device) override;
    using BBMgr_Skip::BlockNumTranslate;
    u32 NumBlocksProgGet() override;  // DevBlocks
    // The image page, withheld (null, per-socket mode) from every socket on which the
    // logical block has no device block.
    int PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data,
                    ImagePageInfo& window) override;
    // Slot 10: the image page itself, whichever sockets are withheld in slot 9, so a
    // read of one socket is not lost because socket 0 has no block there.
    int PageDataGetRead(u32 block, u32 page, u8*& data, ImagePageInfo& window) override;
    // The base check; when it accepts, the maps are rebuilt. The base result.
    int BadBlocksReadNotify() override;
    int HasSpecialBBmark() override;
    u16* GetSpecialBBmark() override;
    int BBMDisturbBlankCheck() override;  // 1: the blank check leaves withheld sockets out

    // Rebuilds flags and maps of the four sockets from the bad-block lists.
    void MapBlocks();
    // Group 1 on socket s: partitions first..last, each block in place.
    void MapBlocks_Branch1(u32 s, u32 first, u32 last);
    // Group 2 on socket s: partitions first..last, blocks in pairs.
    void MapBlocks_Branch2(u32 s, u32 first, u32 last);
    // Group 3 on socket s: partitions first..15, bad blocks skipped.
    void MapBlocks_Branch3(u32 s, u32 first);

    QmpPartitionTable m_Parts;
    u32 m_BBSPartition[2];            // B0, B1: last partition of group 1 and of group 2
    SocketPages m_pBadFlags;          // host memory, 1 = block bad on that socket
    HostArray<u16> m_pSpecialBBMark;  // host memory

  private:
    void ReadGroups();
    // Groups 1 and 2: each block of a used partition in place, in units of `unit`
    // blocks that are kept only when all are good. A partition without a good unit
    // fails the socket and ends the group.
    void MapInPlace(u32 s, u32 first, u32 last, u32 unit);
};
