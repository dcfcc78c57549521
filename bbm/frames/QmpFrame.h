// The QMP frame: the partitions of a QmpPartitionTable with per-socket maps, every
// used partition skipped on its own from its Start after each accepted scan, the
// translation from the maps, every device block programmable, and the special
// bad-block mark record the style asks for. "Qualcomm Multiple Partition style" is
// this frame with the reference records; the other QMP schemes are the frame with
// records of their own. The frame is registered under no name and prints nothing;
// its error reports name the file of the member's partition style.
//
// Hooks a member may override, and what each must keep:
//  - Initialize (slot 3): calls QmpFrame::Initialize first; the partitions are read
//    and checked, the blocks selected and the maps held after it.
//  - ReadMemberOptions: options the member reads after the partition options and
//    before the block selection (m_Parts holds the checked partitions then).
//  - MapBlocks: rebuilds all four maps, every entry of each (StartMap first); called
//    only when the base bad-block check accepted the scan.
//  - BadBlocksReadNotify (slot 14): calls QmpFrame's and returns its result unless
//    the member fails more; the maps are valid only when that result is 0.
//  - PageDataGet, PageDataGetRead, QueryExpOnChipECCState and the scan slots: free;
//    the frame keeps the base's.
#pragma once

#include "bbm/core/HostMemory.h"
#include "bbm/core/QmpPartitions.h"
#include "bbm/schemes/BBMgr_Qualcomm.h"

// What a member gives the frame.
struct QmpStyle {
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

constexpr bool Check(const QmpStyle& s) {
    const bool marks = s.specialMark != QmpStyle::MARKS_NONE;
    const bool oneRecord = (s.record != nullptr) != (s.fixed != nullptr);
    return s.parts != nullptr && Check(*s.parts) && s.specialMark <= QmpStyle::MARKS_NONE &&
           (marks ? oneRecord : s.record == nullptr && s.fixed == nullptr) &&
           (s.record == nullptr || Check(*s.record)) && (s.fixed == nullptr || Check(*s.fixed)) &&
           // The count from the options may be any up to the table's size.
           (!s.layoutFromOptions || s.parts->count == QmpPartitionTable::kMaxPartitions);
}

// The partitions of "Qualcomm Multiple Partition style" (16, numbered from 1, the gaps
// deselected) with a member's shortage text and file.
constexpr QmpPartitionStyle QmpReferencePartitionStyle(const char* shortageText, const char* file) {
    return QmpPartitionStyle{
        qmp::kPartitionStartOption,
        qmp::kPartitionEndOption,
        qmp::kPartitionLengthOption,
        1,
        16,
        QmpPartitionStyle::DESELECT_GAPS,
        QmpPartitionStyle::MAP_NO_BLOCK,
        shortageText,
        file,
    };
}
// Its mark record with a member's length rule and file.
constexpr QmpMarkRecordStyle QmpReferenceMarkStyle(QmpMarkRecordStyle::Size_E size,
                                                   const char* file) {
    return QmpMarkRecordStyle{
        size,
        QmpMarkRecordStyle::FIRST_0_AND_SMALL_5,
        "device data width specified niether 16 nor 8!?",
        file,
    };
}
// The whole reference style over those records.
constexpr QmpStyle QmpReferenceStyle(const QmpPartitionStyle* parts,
                                     const QmpMarkRecordStyle* marks) {
    return QmpStyle{parts, marks, nullptr, QmpStyle::MARKS_ALWAYS, false};
}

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
        qmp::kShortageOnDut,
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

class QmpFrame : public BBMgr_Qualcomm {
  public:
    // Base set-up, the layout options where the style reads them, the partition
    // options (checked), the member's options, the block selection, the maps and, at
    // the first call, the mark record.
    void Initialize() override;
    // device[s] = socket s's map entry; 0xFFFFFFFF outside every partition; error 40
    // at or beyond the maps' end.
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
    HostArray<u16> m_pSpecialBBMark;  // host memory, null until the first Initialize
    u32 m_DataOffset;                 // "QMP Data Offset", bytes (words on a 16-bit device)
    u32 m_DataOffsetBlocks;           // D: whole blocks of it

  protected:
    QmpFrame(const QmpStyle& style, const ConstructionRecord& record);

    virtual void ReadMemberOptions() {}

    const QmpStyle& m_QmpStyle;

  private:
    void ReadLayout();
    void BuildMarks();
};
