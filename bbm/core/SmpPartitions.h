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
        qmp::kShortageOnDut,
        file,
    };
    style.unit = QmpPartitionStyle::UNIT_PAGES;
    return style;
}

// What an SMP scheme varies besides its partitions' names and count: which partitions'
// spare blocks (behind their data) are deselected, whether the blocks outside every
// partition are deselected too, and the special mark record it hands out (none: the
// base's answers).
struct SmpStyle {
    const QmpPartitionStyle* parts;
    u32 firstSpareDeselected;  // partition index from which the spare blocks are deselected
    bool deselectOutside;
    const QmpMarkRecordStyle* marks;  // built at the first Initialize; null = no record
};

// Partitions in pages read by Start, End and Length (every one up to the count used),
// numbered from 1 as the options are, and a spare deselection that starts at a
// partition the scheme holds.
constexpr bool Check(const SmpStyle& s) {
    return s.parts != nullptr && Check(*s.parts) &&
           s.parts->unit == QmpPartitionStyle::UNIT_PAGES && s.parts->sizeName == nullptr &&
           s.parts->firstNumber == 1 && s.firstSpareDeselected < s.parts->count &&
           (s.marks == nullptr || Check(*s.marks));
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

// The frame of the SMP schemes in place of BBMgr_Skip: the partitions read and the
// blocks selected by the style at Initialize, translation from the maps, the device's
// block count, the maps rebuilt after every accepted scan (the partition table owns
// them), the mark record of the style. It is registered under no name and adds no
// trace line of its own.
//
// Hooks a member may override, and what each must keep:
//  - Initialize (slot 3): calls SmpPartitionScheme::Initialize first.
//  - ReadMemberOptions: options the member reads after the base set-up and before the
//    partitions.
//  - SelectMemberBlocks: selection of the member's own after the partitions are read
//    and before the spare blocks are deselected; it may shorten a partition's Length.
//  - BadBlocksReadNotify (slot 14): the maps are valid only when the base check
//    accepted the scan.
class SmpPartitionScheme : public BBMgr_Skip {
  public:
    SmpPartitionScheme(const SmpStyle& style, const ConstructionRecord& record);

    // Base set-up, the member's options, the partitions (checked), the member's
    // selection, the spare blocks and (by the style) the blocks outside the partitions
    // deselected, one commit, the maps and, at the first call, the mark record.
    void Initialize() override;
    // device[s] = socket s's map entry; 0xFFFFFFFF outside every partition; error 40
    // at or beyond the device.
    void BlockNumTranslate(u32 logical, u32* device) override;
    using BBMgr_Skip::BlockNumTranslate;
    u32 NumBlocksProgGet() override;  // DevBlocks
    // The base check; when it accepts, the maps are rebuilt. The base result.
    int BadBlocksReadNotify() override;
    // 1 and the record where the style has one; the base's answers otherwise.
    int HasSpecialBBmark() override;
    u16* GetSpecialBBmark() override;

    SmpPartitions m_Smp;
    HostArray<u16> m_pSpecialBBMark;  // host memory

  protected:
    virtual void ReadMemberOptions() {}
    virtual void SelectMemberBlocks() {}

    const SmpStyle& m_SmpStyle;
};
