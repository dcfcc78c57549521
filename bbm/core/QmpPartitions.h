// The QMP partition model, once for the whole multi-partition family: the user sets
// partitions by options (Start, End and Length per partition, in device blocks), the
// image has the device's block layout, and on each socket logical block Start + n of
// a partition goes to the n-th good block of that partition counted from its Start,
// so bad blocks never move data into the next partition.
//
// Every member of the family owns one QmpPartitionTable and describes what it varies
// in a QmpPartitionStyle: the option names and their numbering, how many partitions,
// how the maps start, how blocks are selected, the shortage message and the file its
// errors name. The special bad-block mark record that most members hand out is built
// here too, from a QmpMarkRecordStyle.
#pragma once

#include <cstdarg>
#include <cstdint>

#include "bbm/BadBlockMgr.h"
#include "bbm/core/HostMemory.h"
#include "bbm/core/MarkCodes.h"

namespace qmp {

// The options of the QMP partition triple; %d is the partition number.
constexpr const char* kPartitionStartOption = "QMP Partition %d Start";
constexpr const char* kPartitionEndOption = "QMP Partition %d End";
constexpr const char* kPartitionLengthOption = "QMP Partition %d Length";
constexpr const char* kPartitionAttributeOption = "QMP Partition %d Attribute";

// The shortage texts of the family: partition index, then the shown socket number.
constexpr const char* kShortageOnDut = "Not enough blocks in partition %d on DUT%d \n";
constexpr const char* kShortageOnSkt = "Not enough blocks in partition %d on SKT %d \n";

}  // namespace qmp

// What a scheme of the family varies in the partition model.
struct QmpPartitionStyle {
    // How the deselected blocks are chosen at Initialize.
    enum Selection_E : u32 {
        // Deselect the blocks in front of the first partition, between each partition's
        // data and the next partition and behind the last one, partition by partition
        // from the last down, with one commit after each partition.
        DESELECT_GAPS = 0,
        // Deselect every block, then select each partition's data blocks; one commit.
        SELECT_DATA = 1,
        // Deselect every block that holds no partition data: the data of partition k
        // lies at logical blocks Start + D to Start + D + Length - 1 (D = the table's
        // data offset), everything else, blocks 0 to D - 1 included, is deselected in
        // ascending order; one commit.
        DESELECT_OUTSIDE_DATA = 2,
    };
    // Map entries of logical blocks outside every partition.
    enum MapStart_E : u32 {
        MAP_NO_BLOCK = 0,  // 0xFFFFFFFF
        MAP_IDENTITY = 1,  // the logical block itself
    };

    const char* startName;  // option formats with one %d: "QMP Partition %d Start"
    const char* endName;
    const char* lengthName;
    u32 firstNumber;  // %d of partition index 0 (1, or 0 for the styles numbered from 0)
    u32 count;        // partitions read, at most QmpPartitionTable::kMaxPartitions
    Selection_E selection;
    MapStart_E mapStart;
    // Posted, with the partition index and the shown socket number, for a partition
    // that holds more bad blocks on a socket than it has spare blocks.
    const char* shortageText;
    const char* file;  // source file name of the scheme's error reports
    // 553 for a Length above the partition's room (its size less the data offset).
    const char* lengthText = "Partition length exceeds partition size.";
    // BlockEnableCommit after the selection (DESELECT_GAPS: after each partition).
    bool commit = true;
    // DESELECT_GAPS: the tail behind a used last partition is deselected too.
    bool tailBehindLast = true;
    // 553 for a start above its end; null = the family's text.
    const char* startErrorText = nullptr;
    // Set: the partitions are given by Start, Length and this Size option (endName
    // unused), read with the host's plain option query in that order, each only when
    // the one before was found; a partition lacking any of them is not used. End is
    // Start + Size - 1.
    const char* sizeName = nullptr;
    // Unit of the Start, End and Length options.
    enum Unit_E : u32 {
        UNIT_BLOCKS = 0,
        // Pages: Start and End name the block that holds the page (rounded down), Length
        // counts whole blocks (rounded up).
        UNIT_PAGES = 1,
    };
    Unit_E unit = UNIT_BLOCKS;
    // Set: a fourth option per partition, read (required) after Length and kept in
    // m_PartAttribute; the model does not use it.
    const char* attributeName = nullptr;
    // Which layouts of the used partitions the geometry check accepts.
    enum Order_E : u32 {
        // Ascending and without an unused partition between used ones: each used
        // partition starts above the previous index's end. The gap deselection and the
        // table partition (the last index) rely on it.
        ORDER_ASCENDING = 0,
        // Any order, unused partitions anywhere: only used partitions whose block
        // ranges share a block are refused, for both would map logical blocks onto the
        // same device blocks.
        ORDER_ANY = 1,
    };
    Order_E order = ORDER_ASCENDING;
};

class QmpPartitionTable {
  public:
    static constexpr u32 kMaxPartitions = 28;
    static constexpr u32 kUnused = 0xFFFFFFFFu;   // start (and end) of a partition not used
    static constexpr u32 kNoBlock = 0xFFFFFFFFu;  // map entry without a device block

    explicit QmpPartitionTable(const QmpPartitionStyle& style);
    QmpPartitionTable(const QmpPartitionTable&) = delete;
    QmpPartitionTable& operator=(const QmpPartitionTable&) = delete;

    // A partition count other than the style's (at most kMaxPartitions) and a data
    // offset in blocks: the data of every partition then lies D blocks further up in
    // the image than its device blocks. Set before ReadOptions.
    void SetLayout(u32 count, u32 dataOffsetBlocks);

    // Reads Start, End and Length of every partition in that order (each required:
    // a missing one is error 553 "Missing parameter: %s" through `mgr`), converts them
    // to blocks by the style's unit, then checks the
    // geometry, each failure error 553: an end at or beyond the device, a start above
    // its end, a length above the partition's size less the data offset (so all its
    // data has a map entry of its own partition), and partitions out of the style's
    // order (ORDER_ASCENDING: one that does not start above the previous one's end,
    // which also refuses a used partition behind an unused one; ORDER_ANY: two used
    // ones sharing a block). Sets m_MaxPartitions. A partition whose start and end are both
    // kUnused is not used and not checked.
    void ReadOptions(BadBlockMgr& mgr);
    bool IsPartitionUsed(u32 k) const { return m_PartStart[k] != kUnused; }

    // Block selection by the style (BlockEnableSet kind 1). With SELECT_DATA, the
    // partitions from index `fromEnd` on (at most one: the table partition of the
    // table schemes) have their Length blocks selected from their End downwards, or
    // `fromEndCount` blocks when that is not 0 (never more than the partition holds).
    void SelectBlocks(FlashProgAPI& host, u32 devBlocks, u32 fromEnd = kMaxPartitions,
                      u32 fromEndCount = 0);

    // The four per-socket maps of devBlocks entries from the host, where not yet held;
    // 553 "Malloc is not successful." when the host has none. The table owns them: they
    // go back to the host when it is destroyed; FreeMaps returns them earlier.
    void AllocateMaps(FlashProgAPI& host, u32 devBlocks);
    void FreeMaps(FlashProgAPI& host);

    // Socket s's map set to the style's start and its bad counts to 0.
    void StartMap(u32 s, u32 devBlocks);
    // Counts socket s's listed bad blocks in partition k; when they exceed its spare
    // blocks, posts the shortage text and fails the socket (SocketFailSet 6). Returns
    // the count.
    u32 CountBad(BadBlockMgr& mgr, u32 s, u32 k);
    // Stores `bad` as socket s's count of partition k; when it exceeds the partition's
    // spare blocks, posts the shortage text and fails the socket (SocketFailSet 6).
    void CheckBadCount(BadBlockMgr& mgr, u32 s, u32 k, u32 bad);
    // Posts the shortage text for partition k and fails socket s (SocketFailSet 6).
    void RejectSocket(BadBlockMgr& mgr, u32 s, u32 k) const;
    // Partition k on socket s: CountBad, then WalkPartition.
    void MapPartition(BadBlockMgr& mgr, u32 s, u32 k);
    // Every logical block Start + D to End of partition k gets the next good device
    // block from Start (kNoBlock once they run past the device); the D logical blocks
    // from Start, which hold no data of the partition, get the D device blocks in
    // front of Start, unskipped (kNoBlock below block 0).
    void WalkPartition(BadBlockMgr& mgr, u32 s, u32 k);
    // MapPartition for every used partition below `count` on socket s.
    void MapPartitions(BadBlockMgr& mgr, u32 s, u32 count);
    // The power-up report: for each active socket from the highest down, the header
    // "Skt P StartB EndB Size BB" and one row per used partition (shown socket, index,
    // Start, End, Length, bad count); then, for every socket from the highest down, one
    // line per listed bad block with the device block its logical block maps to.
    void PostMapReport(BadBlockMgr& mgr) const;
    // device[s] = socket s's map entry of `logical`, for the four sockets. A logical
    // block at or beyond the maps' end is error 40 (no text).
    void Translate(FlashProgAPI& host, u32 logical, u32* device) const;

    const QmpPartitionStyle& m_Style;
    u32 m_PartStart[kMaxPartitions];
    u32 m_PartEnd[kMaxPartitions];
    u32 m_PartLength[kMaxPartitions];
    u32 m_PartSize[kMaxPartitions];       // End - Start + 1
    u32 m_PartAttribute[kMaxPartitions];  // the style's attribute option, 0 without
    u32 m_PartBadCount[MAX_SOCKET_NUM][kMaxPartitions];
    u32 m_PartSkipCount[kMaxPartitions];  // blocks deselected on each partition's account
    u32 m_MaxPartitions;                  // 1 + the highest used index; 0 when none
    SocketMaps m_pBlockMap;               // host memory, logical -> device block
    u32 m_MapBlocks;                      // entries of each map
    u32 m_Count;                          // partitions read (the style's unless SetLayout)
    u32 m_DataOffsetBlocks;               // D, 0 unless SetLayout

  private:
    [[noreturn]] void Fail(FlashProgAPI& host, u32 line, const char* text) const;
    void ReadRequired(BadBlockMgr& mgr, u32 k, char* name);
    void ReadOptional(BadBlockMgr& mgr, u32 k, char* name);
    void CheckGeometry(FlashProgAPI& host, u32 devBlocks) const;
    bool OverlapsEarlier(u32 k) const;
    void PagesToBlocks(u32 k, u32 pagesPerBlock);
    void DeselectGaps(FlashProgAPI& host, u32 devBlocks);
    void SelectData(FlashProgAPI& host, u32 devBlocks, u32 fromEnd, u32 fromEndCount);
    void DeselectOutsideData(FlashProgAPI& host, u32 devBlocks);
    bool HoldsData(u32 block) const;
    void PostPartitionRow(FlashProgAPI& host, u32 s, u32 k) const;
    void PostMappedBlocks(BadBlockMgr& mgr, u32 s) const;
};

// The special bad-block mark record: one 16-bit code per spare-area position in read
// order (0 not examined, 1 the whole bus word, 3 its low byte, 5 its high byte), the
// last entry 15 (end of list). Built once, at the first Initialize, from the options
// "Special BB Mark Valid", "Bad Block Marker Offset" and "Bad Block Mark Masks".
struct QmpMarkRecordStyle {
    enum Size_E : u32 {
        SIZE_SPARE_BYTES = 0,  // one entry per spare-area byte
        SIZE_FIXED_64 = 1,     // 64 entries
        // By the main area: 16 entries for 512 bytes, 64 for 2048, 224 for 4096; one
        // per spare-area byte for other sizes.
        SIZE_BY_MAIN_BYTES = 2,
    };
    // Which default position an 8-bit device examines.
    enum First_E : u32 {
        // Entry 0, and entry 5 as well on 512-byte pages.
        FIRST_0_AND_SMALL_5 = 0,
        // Entry 5 on 512-byte pages, else entry 0.
        FIRST_SMALL_5_ELSE_0 = 1,
    };
    // The options that add a position to the default one.
    enum Options_E : u32 {
        // "Special BB Mark Valid", "Bad Block Marker Offset", "Bad Block Mark Masks".
        OPTIONS_QMP = 0,
        // "BB Mark position" P (default: the default position): entry P on an 8-bit
        // device, entry P / 2 on a 16-bit one (P counts bytes).
        OPTIONS_POSITION_BYTES = 1,
        // The same, entry P on a 16-bit device too (P counts bus words).
        OPTIONS_POSITION_WORDS = 2,
    };
    Size_E size;
    First_E first;
    const char* widthErrorText;  // 553 for a bus that is neither 8 nor 16 bits wide
    const char* file;
    Options_E options = OPTIONS_QMP;
};

// The mark record of "Qualcomm Multiple Partition style" with a member's length rule
// and file.
constexpr QmpMarkRecordStyle QmpReferenceMarkStyle(QmpMarkRecordStyle::Size_E size,
                                                   const char* file) {
    return QmpMarkRecordStyle{
        size,
        QmpMarkRecordStyle::FIRST_0_AND_SMALL_5,
        "device data width specified niether 16 nor 8!?",
        file,
    };
}

// A mark record that no option changes: per bus width the positions that are
// examined (low byte on an 8-bit device, the whole word on a 16-bit one) and the
// index of the end code; every other entry 0.
struct QmpFixedMarkList {
    static constexpr u32 kMaxPositions = 3;
    struct Width {
        u32 end;
        u32 positions[kMaxPositions];
        u32 count;
    };
    u32 entries;
    Width bus8;
    Width bus16;
    const char* widthErrorText;
    const char* file;
};

namespace qmp {

// The "%d" fields of a printf format, or -1 when it has any other conversion (a
// literal "%%" is no field). The partition formats take the option number, the
// shortage text the partition index and the shown socket number.
constexpr int DecimalFields(const char* format) {
    int fields = 0;
    for (const char* c = format; *c != '\0'; ++c) {
        if (*c != '%') continue;
        ++c;
        if (*c == '%') continue;
        if (*c != 'd') return -1;
        ++fields;
    }
    return fields;
}

constexpr bool IsOptionFormat(const char* format) {
    return format != nullptr && DecimalFields(format) == 1;
}

constexpr bool IsText(const char* text) {
    return text != nullptr && text[0] != '\0';
}

}  // namespace qmp

// What the table relies on in a style, checked once where the style is defined
// (static_assert(Check(kStyle))): option formats with one %d each, End read unless a
// Size option gives it, a number of partitions the table holds, a shortage text that
// takes the index and the socket, a file to name, and the gap deselection only over
// partitions in ascending order.
constexpr bool Check(const QmpPartitionStyle& s) {
    using namespace qmp;
    const bool bySize = s.sizeName != nullptr;
    return IsOptionFormat(s.startName) && IsOptionFormat(s.lengthName) &&
           (bySize ? IsOptionFormat(s.sizeName) && s.attributeName == nullptr &&
                         s.unit == QmpPartitionStyle::UNIT_BLOCKS
                   : IsOptionFormat(s.endName)) &&
           (s.attributeName == nullptr || IsOptionFormat(s.attributeName)) && s.firstNumber <= 1 &&
           s.count >= 1 && s.count <= QmpPartitionTable::kMaxPartitions &&
           s.selection <= QmpPartitionStyle::DESELECT_OUTSIDE_DATA &&
           s.mapStart <= QmpPartitionStyle::MAP_IDENTITY && s.shortageText != nullptr &&
           DecimalFields(s.shortageText) == 2 && IsText(s.file) && IsText(s.lengthText) &&
           (s.startErrorText == nullptr || IsText(s.startErrorText)) &&
           s.unit <= QmpPartitionStyle::UNIT_PAGES && s.order <= QmpPartitionStyle::ORDER_ANY &&
           (s.selection != QmpPartitionStyle::DESELECT_GAPS ||
            s.order == QmpPartitionStyle::ORDER_ASCENDING);
}

constexpr bool Check(const QmpMarkRecordStyle& s) {
    return s.size <= QmpMarkRecordStyle::SIZE_BY_MAIN_BYTES &&
           s.first <= QmpMarkRecordStyle::FIRST_SMALL_5_ELSE_0 &&
           s.options <= QmpMarkRecordStyle::OPTIONS_POSITION_WORDS &&
           qmp::IsText(s.widthErrorText) && qmp::IsText(s.file);
}

// Every position and the end code inside the record, the positions in front of the
// end code.
constexpr bool Check(const QmpFixedMarkList::Width& w, u32 entries) {
    if (w.end >= entries || w.count > QmpFixedMarkList::kMaxPositions) return false;
    for (u32 i = 0; i < w.count; ++i)
        if (w.positions[i] >= w.end) return false;
    return true;
}

constexpr bool Check(const QmpFixedMarkList& list) {
    return list.entries > 0 && Check(list.bus8, list.entries) && Check(list.bus16, list.entries) &&
           qmp::IsText(list.widthErrorText) && qmp::IsText(list.file);
}

namespace qmp {

// `style` taking its used partitions in any order (QmpPartitionStyle::ORDER_ANY).
constexpr QmpPartitionStyle AnyOrder(QmpPartitionStyle style) {
    style.order = QmpPartitionStyle::ORDER_ANY;
    return style;
}

// The 16 partitions numbered from 1 whose data blocks alone are selected, with the
// family's "invalid value" texts and a member's file name.
constexpr QmpPartitionStyle Mpf16PartitionStyle(const char* file) {
    QmpPartitionStyle style{
        kPartitionStartOption,
        kPartitionEndOption,
        kPartitionLengthOption,
        1,
        16,
        QmpPartitionStyle::SELECT_DATA,
        QmpPartitionStyle::MAP_NO_BLOCK,
        kShortageOnDut,
        file,
    };
    style.lengthText = "Partition Length is invalid value.";
    style.startErrorText = "Partition Start Address is invalid value.";
    return style;
}

// The mark codes under the names the partition code uses.
constexpr u16 kMarkNone = markcode::kNone;
constexpr u16 kMarkWord = markcode::kWord;
constexpr u16 kMarkLowByte = markcode::kLowByte;
constexpr u16 kMarkHighByte = markcode::kHighByte;
constexpr u16 kMarkEnd = markcode::kEnd;

// The record from the host's memory, filled for `mgr`'s geometry; 553 when the host
// has no memory, for a width other than 8 or 16 bits (the record stays allocated in
// *record then) and, with "Special BB Mark Valid" set, for a "Bad Block Marker
// Offset" that lies on or beyond the end code. *entries receives the entry count.
void BuildMarkRecord(BadBlockMgr& mgr, const QmpMarkRecordStyle& style, u16** record, u32* entries);
// The same into an owned array (its size is the entry count); nothing is held after a
// refused offset.
void BuildMarkRecord(BadBlockMgr& mgr, const QmpMarkRecordStyle& style, HostArray<u16>& record);

// Fills `record` (list.entries codes) for `mgr`'s bus width; 553 for a width other
// than 8 or 16 bits, before anything is written.
void FillFixedMarkList(BadBlockMgr& mgr, const QmpFixedMarkList& list, u16* record);
// The same record in an owned array from the host's memory (553 "Malloc is not
// successful." without); for a width other than 8 or 16 bits nothing is held.
void BuildFixedMarkList(BadBlockMgr& mgr, const QmpFixedMarkList& list, HostArray<u16>& record);
// BlockEnableSet (kind 1, disable) of first..last, walked from last down; nothing
// when last < first. Returns the blocks of the range.
u32 DeselectDown(FlashProgAPI& host, std::int64_t first, std::int64_t last);

// Formats with a bound and posts one event-log line through the host.
void LogPostf(FlashProgAPI& host, const char* format, ...) __attribute__((format(printf, 2, 3)));
void VLogPostf(FlashProgAPI& host, const char* format, va_list args);

}  // namespace qmp
