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

// What a member gives the frame: one record with its partitions and its mark record.
struct QmpStyle {
    // When HasSpecialBBmark answers 1.
    enum SpecialMark_E : u32 {
        MARKS_ALWAYS = 0,
        MARKS_SMALL_PAGES = 1,  // MainWords <= 512
        MARKS_LARGE_PAGES = 2,  // MainWords > 512
        MARKS_NONE = 3,         // never; no record is built
    };
    // Where the mark record comes from.
    enum MarkSource_E : u32 {
        RECORD_FROM_OPTIONS = 0,  // `record`, built at the first Initialize
        RECORD_FIXED = 1,         // `fixed`
        RECORD_NONE = 2,          // with MARKS_NONE only
    };
    QmpPartitionStyle parts;
    MarkSource_E source;
    QmpMarkRecordStyle record;
    QmpFixedMarkList fixed;
    SpecialMark_E specialMark;
    // The partition count comes from "QMP Max Partitions" and a data offset from
    // "QMP Data Offset" (bytes of the image in front of the partitions' data).
    bool layoutFromOptions;
};

constexpr bool Check(const QmpStyle& s) {
    const bool none = s.specialMark == QmpStyle::MARKS_NONE;
    return Check(s.parts) && s.specialMark <= QmpStyle::MARKS_NONE &&
           none == (s.source == QmpStyle::RECORD_NONE) &&
           (s.source != QmpStyle::RECORD_FROM_OPTIONS || Check(s.record)) &&
           (s.source != QmpStyle::RECORD_FIXED || Check(s.fixed)) &&
           s.source <= QmpStyle::RECORD_NONE &&
           // The count from the options may be any up to the table's size.
           (!s.layoutFromOptions || s.parts.count == QmpPartitionTable::kMaxPartitions);
}

// Styles over a member's partitions with a mark record from the options, a fixed one,
// or none.
constexpr QmpStyle QmpWithRecord(const QmpPartitionStyle& parts, const QmpMarkRecordStyle& record,
                                 bool layoutFromOptions = false) {
    QmpStyle s{};
    s.parts = parts;
    s.source = QmpStyle::RECORD_FROM_OPTIONS;
    s.record = record;
    s.specialMark = QmpStyle::MARKS_ALWAYS;
    s.layoutFromOptions = layoutFromOptions;
    return s;
}
constexpr QmpStyle QmpWithFixedList(const QmpPartitionStyle& parts, const QmpFixedMarkList& fixed,
                                    QmpStyle::SpecialMark_E specialMark) {
    QmpStyle s{};
    s.parts = parts;
    s.source = QmpStyle::RECORD_FIXED;
    s.fixed = fixed;
    s.specialMark = specialMark;
    return s;
}
constexpr QmpStyle QmpWithoutMarks(const QmpPartitionStyle& parts) {
    QmpStyle s{};
    s.parts = parts;
    s.source = QmpStyle::RECORD_NONE;
    s.specialMark = QmpStyle::MARKS_NONE;
    return s;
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
// The whole style of "Qualcomm Multiple Partition style" with a member's shortage text,
// mark record length rule and file.
constexpr QmpStyle QmpReferenceStyle(const char* shortageText, QmpMarkRecordStyle::Size_E size,
                                     const char* file) {
    return QmpWithRecord(QmpReferencePartitionStyle(shortageText, file),
                         QmpReferenceMarkStyle(size, file));
}

// The short fixed record of the generic family: the first and the small-page mark
// position, the end code behind them.
constexpr QmpFixedMarkList QmpGenericMarkList(const char* file) {
    return QmpFixedMarkList{
        9, {6, {0, 5}, 2}, {6, {0, 5}, 2}, "device data width specified niether 16 nor 8!?", file,
    };
}

// The v2.1 layout: partitions counted from 0 in any order, blocks outside the data
// deselected, a data offset from the options; the 64-code mark record placed by the
// options. A member gives its file name and the unit of its mark position option.
constexpr QmpStyle Qmp21Style(const char* file, QmpMarkRecordStyle::Options_E positionUnit) {
    const QmpPartitionStyle parts = qmp::AnyOrder({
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
    const QmpMarkRecordStyle record{
        QmpMarkRecordStyle::SIZE_FIXED_64,
        QmpMarkRecordStyle::FIRST_SMALL_5_ELSE_0,
        "device data width specified niether 16 nor 8!?",
        file,
        positionUnit,
    };
    return QmpWithRecord(parts, record, true);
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
    // The frame keeps a reference to `style`: a member's constexpr record, which
    // outlives every scheme object.
    QmpFrame(const QmpStyle& style, const ConstructionRecord& record);

    virtual void ReadMemberOptions() {}

    const QmpStyle& m_QmpStyle;

  private:
    void ReadLayout();
    void BuildMarks();
};
