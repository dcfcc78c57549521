// The SMP partition model, once for the schemes that take their partitions from the
// SMP options: "SMP Partition Number" partitions, each set by "SMP Partition %d Start",
// "... End" and "... Length" in the style's unit, laid out and skipped per socket by
// the QMP partition table (QmpPartitions.h): logical block Start + n of a partition
// goes to the n-th good block from its Start. Every partition up to the count is used.
#pragma once

#include "bbm/core/QmpPartitions.h"
#include "bbm/schemes/BBMgr_Skip.h"

// The style of an SMP scheme that holds `most` partitions and names `file` in its
// reports.
constexpr QmpPartitionStyle SmpPartitionStyle(u32 most, const char* file) {
    QmpPartitionStyle style{
        "SMP Partition %d Start",
        "SMP Partition %d End",
        "SMP Partition %d Length",
        1,
        most,
        QmpPartitionStyle::DESELECT_GAPS,  // not used: the SMP selection below
        QmpPartitionStyle::MAP_NO_BLOCK,
        "Not enough blocks in partition %d on DUT%d \n",
        file,
    };
    style.unit = QmpPartitionStyle::UNIT_PAGES;
    return style;
}

class SmpPartitions {
  public:
    static constexpr const char* kCountName = "SMP Partition Number";

    // `style` names the options and the file; its count is the most partitions the
    // scheme holds. The count in use is the option's.
    explicit SmpPartitions(const QmpPartitionStyle& style);
    SmpPartitions(const SmpPartitions&) = delete;
    SmpPartitions& operator=(const SmpPartitions&) = delete;

    // Reads the count (required; above the most partitions error 553 "Invalid setting
    // for \"SMP Partition Number\"", before anything else is read), then the partitions
    // as the QMP table reads and checks them.
    void ReadOptions(BadBlockMgr& mgr);
    u32 Count() const { return m_Parts.m_Count; }

    // Deselects each partition's blocks behind its data (its spare blocks), from the
    // last partition down to index `first`, each partition from its End down.
    void DeselectSpare(FlashProgAPI& host, u32 first);
    // Deselects every block that lies in no partition, in ascending order.
    void DeselectOutside(FlashProgAPI& host, u32 devBlocks);
    // The four maps rebuilt from the bad-block lists. A logical block left without a
    // good block inside its own partition maps to no block (0xFFFFFFFF).
    void MapBlocks(BadBlockMgr& mgr);

  private:
    void KeepInsidePartitions(u32 s);
    const u32 m_MostPartitions;

  public:
    QmpPartitionTable m_Parts;
};

// What the SMP schemes share besides their Initialize: translation from the maps, the
// device's block count, the maps rebuilt after every accepted scan (the partition table
// owns them). The base of those schemes in place of BBMgr_Skip; it adds no trace line of
// its own.
class SmpPartitionScheme : public BBMgr_Skip {
  public:
    SmpPartitionScheme(const QmpPartitionStyle& style, const ConstructionRecord& record);

    // device[s] = socket s's map entry; 0xFFFFFFFF outside every partition; error 40
    // at or beyond the device.
    void BlockNumTranslate(u32 logical, u32* device) override;
    using BBMgr_Skip::BlockNumTranslate;
    u32 NumBlocksProgGet() override;  // DevBlocks
    // The base check; when it accepts, the maps are rebuilt. The base result.
    int BadBlocksReadNotify() override;

    SmpPartitions m_Smp;
};
