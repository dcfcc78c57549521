// "Generic MPF NFC BBT ECC": the QMP partitions with a mirrored two-bit bad-block
// table, the frame that the later table schemes derive from.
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

#include "bbm/QmpPartitions.h"
#include "bbm/TwoBitBbt.h"
#include "bbm/schemes/BBMgr_Qualcomm.h"

class BBMgr_GMPF_NFC_IMX35_BBT : public BBMgr_Qualcomm {
  public:
    static constexpr u32 kPartitions = 16;
    static constexpr u32 kTableScanBlocks = 4;  // the last blocks the scan reads

    BBMgr_GMPF_NFC_IMX35_BBT(u32 DevBlocks, u32 DataBlocks, u32 PagesPerBlock, u32 BlkBadMax,
                             u32 MainWords, u32 SpareWords, FlashProgAPI* pProgAPI, u8 BusWidth,
                             u32 DieAvailStart, u32 DieDataStart, u32 DieAvailEnd, u32 DieDataEnd,
                             u32 WholeAvailMax, u32 markOffsetOverride);
    ~BBMgr_GMPF_NFC_IMX35_BBT() override;

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);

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
    void PrintPartitionTable(u32 s, u32 k);
    void PrintMappedBlocks(u32 s);

    QmpPartitionTable m_Parts;
    u16* m_pSpecialBBMark;
    u32 m_SpecialBBMarkEntries;
    u8* m_pTablePage[MAX_SOCKET_NUM];  // host memory, one page each
    int m_TablePageFound;              // table page index of this scan, -1 = none
    u8* m_pBBTInfo;                    // host memory, bit s of byte b: table of s lists b
    u32 m_TableBlock[MAX_SOCKET_NUM];  // block whose table socket s showed, 0 = none
    u32 m_BBTEnabled;                  // 0 = the table is written
    u32 m_DebugLevel;
    TwoBitBbtLayout m_Layout;

  protected:
    // Posts when m_DebugLevel is at least `level`.
    void DebugPost(u32 level, const char* format, ...) __attribute__((format(printf, 3, 4)));
    bool IsListedBad(u32 s, u32 block) const;

  private:
    // The table partition's index, or m_Parts.m_MaxPartitions when none is written.
    u32 TablePartition() const;
    bool HoldsTablePartitionData(u32 block) const;
    void PlaceTables(u32 s);
    void BuildTablePage(u32 s, bbt::Copy copy);
    void WithholdBadBlocks(u32 block, DATA_MODE_E& mode, u8** data);
    void AnalyzeSocketPage(u32 s, int n, const u16* words);
    void TableListsItsOwnBlock(u32 s, u32 block, int n);
};
