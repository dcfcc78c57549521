// The shared body of the QMP schemes that are not derived from "Qualcomm Multiple
// Partition style" but repeat its behaviour with other constants: per-socket maps
// over the partitions of a QmpPartitionTable, the base check then the mapping after
// each scan, the translation from the maps, every device block programmable, and a
// special bad-block mark record. What a member varies is its QmpFamilyStyle; the
// member adds its registration, its destructor's trace line and what it does beyond.
// Not a scheme of its own: nothing registers it and its destructor prints nothing.
#pragma once

#include "bbm/core/QmpPartitions.h"
#include "bbm/schemes/BBMgr_Qualcomm.h"

struct QmpFamilyStyle {
    // When HasSpecialBBmark answers 1.
    enum SpecialMark_E : u32 {
        MARKS_ALWAYS = 0,
        MARKS_SMALL_PAGES = 1,  // MainWords <= 512
        MARKS_LARGE_PAGES = 2,  // MainWords > 512
        MARKS_NONE = 3,         // never; no record is built (record and fixed null)
    };
    const QmpPartitionStyle* parts;
    // The mark record: built from options at the first Initialize (record), or a
    // fixed list (fixed); exactly one is set unless specialMark is MARKS_NONE.
    const QmpMarkRecordStyle* record;
    const QmpFixedMarkList* fixed;
    SpecialMark_E specialMark;
    // The partition count comes from "QMP Max Partitions" and a data offset from
    // "QMP Data Offset" (bytes of the image in front of the partitions' data).
    bool layoutFromOptions;
};

// The records of the v2.1 layout (partitions counted from 0 in any order, blocks
// outside the data deselected, a data offset from the options; the 64-code mark
// record placed by the options), with a member's file name and the unit of its
// mark position option.
constexpr QmpPartitionStyle Qmp21PartitionStyle(const char* file) {
    return qmp::AnyOrder({
        qmp::kPartitionStartOption,
        qmp::kPartitionEndOption,
        qmp::kPartitionLengthOption,
        0,
        QmpPartitionTable::kMaxPartitions,
        QmpPartitionStyle::DESELECT_OUTSIDE_DATA,
        QmpPartitionStyle::MAP_NO_BLOCK,
        "Not enough blocks in partition %d on DUT%d \n",
        file,
    });
}
constexpr QmpMarkRecordStyle Qmp21MarkStyle(const char* file,
                                            QmpMarkRecordStyle::Options_E positionUnit) {
    return QmpMarkRecordStyle{
        QmpMarkRecordStyle::SIZE_FIXED_64,
        QmpMarkRecordStyle::FIRST_SMALL_5_ELSE_0,
        "device data width specified niether 16 nor 8!?",
        file,
        positionUnit,
    };
}

class BBMgr_QmpFamily : public BBMgr_Qualcomm {
  public:
    ~BBMgr_QmpFamily() override;

    // Base set-up, the layout options where the style reads them, the partition
    // options (checked), the block selection, the maps and, at the first call, the
    // mark record.
    void Initialize() override;
    // device[s] = socket s's map entry; 0xFFFFFFFF outside every partition.
    void BlockNumTranslate(u32 logical, u32* device) override;
    using BBMgr_Skip::BlockNumTranslate;
    u32 NumBlocksProgGet() override;  // DevBlocks
    // The base check; when it accepts, the maps are rebuilt. The base result.
    int BadBlocksReadNotify() override;
    int HasSpecialBBmark() override;
    u16* GetSpecialBBmark() override;

    // Rebuilds the four maps from the bad-block lists: every used partition skipped
    // on its own from its Start.
    virtual void MapBlocks();

    QmpPartitionTable m_Parts;
    u16* m_pSpecialBBMark;  // host memory
    u32 m_SpecialBBMarkEntries;
    u32 m_DataOffset;        // "QMP Data Offset", bytes (words on a 16-bit device)
    u32 m_DataOffsetBlocks;  // D: whole blocks of it

  protected:
    BBMgr_QmpFamily(const ConstructionRecord& record, const QmpFamilyStyle& style);

    const QmpFamilyStyle& m_FamilyStyle;

  private:
    void ReadLayout();
};
