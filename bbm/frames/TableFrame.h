// The table frame: the QMP partitions with a mirrored two-bit bad-block table. It is
// registered under no name and prints nothing; each member ("Generic MPF NFC BBT ECC"
// and the table schemes after it) gives it a BbtFrameStyle and prints its own trace
// line, and the frame's destructor runs BBMgr_Qualcomm's.
//
// With "BBT Enabled" 0 the last used partition is the table partition: its Length
// blocks are selected from its End downwards and map to themselves, and page 0 of
// logical blocks DevBlocks - 1 (main table, "Bbt0") and DevBlocks - 2 (mirror,
// "1tbB") is replaced, per socket, by a table of that socket's bad blocks in the
// i.MX NAND controller's interleaved page with its Reed-Solomon sector ECC. The
// other pages of the two blocks carry the image's data.
//
// At power-up the table-style scan reads page 0 of the last four device blocks; a
// page with the main header gives that socket's bad blocks. So the main table goes
// to the highest good block among the last four and the mirror to the next good one
// below it there, never onto a bad block, never both into one block and never onto
// a block that holds data of the table partition; a socket without two such blocks
// is failed.
#pragma once

#include "bbm/core/QmpPartitions.h"
#include "bbm/core/TablePage.h"
#include "bbm/core/TwoBitBbt.h"
#include "bbm/schemes/BBMgr_Qualcomm.h"

// What the members of the family vary in the frame; each holds one as a constant.
struct BbtFrameStyle {
    const char* file;  // source file name of the scheme's error reports
    const QmpPartitionStyle* partitions;
    const QmpMarkRecordStyle* marks;  // the special-mark record (BuildSpecialMarkRecord)
    // Posted at Initialize with the build date and time, "BBT Enabled" and the debug
    // level; null = no such line.
    const char* buildLine;
    const char* tracePrefix;  // opens the table reader's trace lines
    // True: "BBT Enabled" and "Debug Messages in Eventlog" are read, and trace lines go
    // to the event log by their level. False: the table is always written and every
    // trace line goes to the debug output.
    bool hostOptions;
    u32 tableSectors;       // sectors of the table page at most; 0 = all the page has
    u32 tableSelectBlocks;  // blocks of the table partition selected from its End; 0 = Length
    bool pageLineAlways;    // "PageDataGet Blk:..." also when no table is written
    // With host options: whether "BBT Enabled" decides, or the table is always or
    // never written (the option is not read then).
    enum Table_E : u32 { TABLE_BY_OPTION = 0, TABLE_ALWAYS = 1, TABLE_NEVER = 2 };
    Table_E table = TABLE_BY_OPTION;
    u32 tableCopies = 2;  // 2: main table and mirror; 1: the main table only
};

constexpr u32 kBbtFramePartitions = 16;

// The frame's partitions ("QMP Partition %d ..." 1 to 16, data selected, unmapped
// blocks to themselves) and mark record (64 codes) with a member's file name.
constexpr QmpPartitionStyle BbtFramePartitionStyle(const char* file) {
    return QmpPartitionStyle{
        qmp::kPartitionStartOption,
        qmp::kPartitionEndOption,
        qmp::kPartitionLengthOption,
        1,
        kBbtFramePartitions,
        QmpPartitionStyle::SELECT_DATA,
        QmpPartitionStyle::MAP_IDENTITY,
        "Not enough blocks in partition %d on DUT%d \n",
        file,
    };
}
constexpr QmpMarkRecordStyle BbtFrameMarkStyle(const char* file) {
    return QmpMarkRecordStyle{
        QmpMarkRecordStyle::SIZE_FIXED_64,
        QmpMarkRecordStyle::FIRST_SMALL_5_ELSE_0,
        "device data width specified nither 16 nor 8!?",
        file,
    };
}

class TableFrame : public BBMgr_Qualcomm {
  public:
    static constexpr u32 kPartitions = kBbtFramePartitions;
    static constexpr u32 kTableScanBlocks = 4;  // the last blocks the scan reads

    ~TableFrame() override;

    void Initialize() override;
    // 552 "Wrong Block # Passed In" beyond the device; else the socket maps.
    void BlockNumTranslate(u32 logical, u32* device) override;
    using BBMgr_Skip::BlockNumTranslate;
    u32 NumBlocksProgGet() override;  // DevBlocks
    u32 NumBlocksReadGet() override;
    // The image's page; page 0 of the two table blocks replaced by each socket's table
    // while the table is written. A socket whose device block is listed bad gets none.
    int PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data,
                    ImagePageInfo& window) override;
    // Read data goes to the host's window, never into a table buffer: the image's
    // page, whatever PageDataGet would program there.
    int PageDataGetRead(u32 block, u32 page, u8*& data, ImagePageInfo& window) override;
    int BadBlocksReadNotify() override;
    int HasSpecialBBmark() override;
    u16* GetSpecialBBmark() override;
    int GetNumBlocksPreProg() override;  // 1: the table block
    u32 GetPreProgBlock(u32 n, u32* device) override;
    int BB_QueryStyle() override;  // BBMARK_TABLE
    // Start of every scan: forgets the tables and results of the previous one.
    int BB_InitialHandleBBMark() override;
    int BB_TableQueryPage(int n, int& block, int& page) override;
    int BB_TableAnalyzeResult(int n, u16** data) override;
    int BB_TableGetNumPages() override;
    int BB_GetBadBlockInfo(u8* info) override;

    bool IsPartitionUsed(u32 k) const { return m_Parts.IsPartitionUsed(k); }
    void MapBlocks();

    const BbtFrameStyle& m_Style;
    QmpPartitionTable m_Parts;
    u16* m_pSpecialBBMark;
    u32 m_SpecialBBMarkEntries;
    SocketTablePages m_pTablePage;     // host memory, one page each
    int m_TablePageFound;              // table page index of this scan, -1 = none
    u8* m_pBBTInfo;                    // host memory, bit s of byte b: table of s lists b
    u32 m_TableBlock[MAX_SOCKET_NUM];  // block whose table socket s showed, 0 = none
    u32 m_BBTEnabled;                  // 0 = the table is written
    u32 m_DebugLevel;
    TwoBitBbtLayout m_Layout;

  protected:
    // For the members of the family: the construction record and the member's style.
    TableFrame(const BbtFrameStyle& style, const ConstructionRecord& record);

    // A trace line: with host options, to the event log when m_DebugLevel is at least
    // `level`; without, always to the debug output.
    void DebugPost(u32 level, const char* format, ...) __attribute__((format(printf, 3, 4)));
    // The table partition's index, or m_Parts.m_MaxPartitions when there is none.
    virtual u32 TablePartition() const;
    // Whether MapBlocks places the table blocks (PlaceTables) on every socket.
    virtual bool PlacesTables() const;
    // Socket s's map entries of the table blocks; fails the socket when they do not fit.
    virtual void PlaceTables(u32 s);
    // Page 0 of table block `block` for every active socket: per-socket mode, data[s]
    // = socket s's table page.
    void WriteTablePages(u32 block, DATA_MODE_E& mode, u8** data);
    void WithholdBadBlocks(u32 block, DATA_MODE_E& mode, u8** data);
    // The table page of socket s in m_pTablePage[s] (erased beforehand): header, the
    // socket's bad blocks, the 16-bit swap, the sector ECC.
    void BuildTablePage(u32 s, bbt::Copy copy);
    // Header with the empty table's ECC, checked against the encoder.
    virtual void WriteTableHeader(u8* page, bbt::Copy copy);
    // The controller's Reed-Solomon ECC of every sector of the layout.
    virtual void WriteTableEcc(u8* page);
    // A table read back lists the very block it was read from.
    virtual void TableListsItsOwnBlock(u32 s, u32 block, int n);
    // A page read back on socket s (in byte order) is a table to take.
    virtual bool AcceptsTablePage(u32 s, const u8* page) const;
    // BB_TableAnalyzeResult's answer after a page index 0 to 3 was looked at.
    virtual int TableScanResult() const;
    // The trace line at the start of each page index of the table scan.
    virtual void PostSearchLine(int n);
    // At the first Initialize: the record from m_Style.marks.
    virtual void BuildSpecialMarkRecord();

  private:
    bool HoldsTablePartitionData(u32 block) const;
    void AnalyzeSocketPage(u32 s, int n, const u16* words);
};
