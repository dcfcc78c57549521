// The frame of the boot-loader partition schemes (i.MX28 boot blocks, DaVinci): the
// QMP partitions "QMP Partition 1 Start" .. "QMP Partition 16 Length" skipped per
// socket from their Start, the special mark record, a page buffer per socket and a
// bad-block information array from the host, and the partition and mapping lines of
// the event log after every scan. Partitions 0 and 1 hold the boot loader's blocks;
// how many of their blocks may be bad and whether their blocks move is the member's.
// Not a scheme of its own: nothing registers it and it prints nothing of its own.
#pragma once

#include "bbm/core/HostMemory.h"
#include "bbm/core/QmpPartitions.h"
#include "bbm/schemes/BBMgr_Qualcomm.h"

struct BootPartitionStyle {
    const QmpPartitionStyle* partitions;
    const QmpMarkRecordStyle* marks;
    const char* file;
    // Partitions 0 and 1: a socket fails when `bootBadLimit` or more of a partition's
    // blocks are bad (0 = only when all are); their blocks keep their places when
    // bootKeepsPlaces, else they are skipped like the others.
    u32 bootBadLimit;
    bool bootKeepsPlaces;
};

// The partitions and the mark record as the QMP table checks them, a file to name,
// and room for the two boot partitions.
constexpr bool Check(const BootPartitionStyle& s) {
    return s.partitions != nullptr && Check(*s.partitions) && s.marks != nullptr &&
           Check(*s.marks) && qmp::IsText(s.file) && s.partitions->count >= 2;
}

class BootPartitionFrame : public BBMgr_Qualcomm {
  public:
    static constexpr u32 kBootPartitions = 2;

    // 552 "Wrong Block # Passed In" beyond the device; else the socket maps.
    void BlockNumTranslate(u32 logical, u32* device) override;
    using BBMgr_Skip::BlockNumTranslate;
    u32 NumBlocksProgGet() override;  // DevBlocks
    u32 NumBlocksReadGet() override;
    // Read data is the image's page, whatever the sockets are programmed with.
    int PageDataGetRead(u32 block, u32 page, u8*& data, ImagePageInfo& window) override;
    // The base check; then the maps and the event-log lines. The base result.
    int BadBlocksReadNotify() override;
    int HasSpecialBBmark() override;  // 1
    u16* GetSpecialBBmark() override;
    int GetNumBlocksPreProg() override;  // 0

    bool IsPartitionUsed(u32 k) const { return m_Parts.IsPartitionUsed(k); }

    QmpPartitionTable m_Parts;
    HostArray<u16> m_pSpecialBBMark;  // host memory
    SocketPages m_pPage;              // host memory, one page each
    HostArray<u8> m_pBBInfo;          // host memory, DevBlocks bytes
    u32 m_DebugLevel;                 // "Debug Messages in Eventlog"

  protected:
    BootPartitionFrame(const BootPartitionStyle& style, const ConstructionRecord& record);

    // Base set-up, buffers, partitions (checked), the selection (with lastFromEnd the
    // last used partition's Length blocks from its End down), maps and, once, the mark
    // record.
    void InitializeFrame(bool lastFromEnd);
    // Logical blocks without a device block on a socket get no data there.
    void WithholdUnmapped(u32 block, DATA_MODE_E& mode, u8** data);
    virtual void MapBlocks();

    const BootPartitionStyle& m_Frame;

  private:
    void MapBootPartition(u32 s, u32 k);
};
