// "Multi bad block scheme multi partition style" with a table (its second scheme of
// that name): the partitions "ALG_MBBS: Partition %d ..." split by "ALG_MBBS: BBS 0
// partition" (B0) into a block-group area (partitions 0..B0: groups of G blocks whose
// good blocks keep their places, the boot loader's area) and a skip area (the rest,
// bad blocks skipped inside each partition). A two-bit bad-block table ("Bbt0") and
// its mirror ("1tbB") go into the first two good blocks from the table location L
// downwards among R reserved blocks; each page carries the BCH code (t = 4 over
// GF(2^13)) of its four 512-byte sectors, stored sector-interleaved. A table found on
// a device is read back, its entries replace the scan's result when every socket
// has one, and every programming raises its version. Large-page devices only.
#pragma once

#include "bbm/core/HostMemory.h"
#include "bbm/core/QmpPartitions.h"
#include "bbm/schemes/BBMgr_Qualcomm.h"

class BBMgr_MBBS_MPF_BCH4 : public BBMgr_Qualcomm {
  public:
    static constexpr u32 kPartitions = 16;
    static constexpr const char* m_sTableMagic[2] = {"Bbt0", "1tbB"};
    static constexpr u8 m_saBBMark[4] = {0xFC, 0xF3, 0xCF, 0x3F};

    BBMgr_MBBS_MPF_BCH4(const ConstructionRecord& record);
    ~BBMgr_MBBS_MPF_BCH4() override;

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);

    void Initialize() override;
    // device[s] = socket s's map entry; 0xFFFFFFFF = no block.
    void BlockNumTranslate(u32 logical, u32* device) override;
    using BBMgr_Skip::BlockNumTranslate;
    u32 NumBlocksProgGet() override;  // DevBlocks
    // The image's page; page 0 of the table blocks each socket's table, their other
    // pages nothing. A socket without a device block for the logical block gets none.
    int PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data,
                    ImagePageInfo& window) override;
    int PageDataGetRead(u32 block, u32 page, u8*& data, ImagePageInfo& window) override;
    int BadBlocksReadNotify() override;
    int BBMDisturbBlankCheck() override;  // 1
    int BB_QueryStyle() override;         // BBMARK_TABLE
    int BB_InitialHandleBBMark() override;
    int BB_TableQueryPage(int n, int& block, int& page) override;
    int BB_TableAnalyzeResult(int n, u16** data) override;
    int BB_TableGetNumPages() override;  // R
    int BB_GetBadBlockInfo(u8* info) override;

    // len (512) data bytes to eccLen (8) code bytes.
    static void BCH_4bits_m13(const u8* data, u8* ecc, u32 len, u32 eccLen);
    void ConvertLogicPageToPhysicalPage(const u8* logic, u8* physical);
    void ConvertPhysicalPageToLogicPage(const u8* physical, u8* logic);

    void MapBlocks();
    void MapBlocks_Branch1(u32 s);
    void MapBlocks_Branch2(u32 s);
    void MapBlocks_BBT(u32 s);
    void CreateBBT();

    QmpPartitionTable m_Parts;
    u32 m_BBSPartition;               // B0
    SocketPages m_pBadFlags;          // host memory, 1 = listed bad
    u32 m_TableLocation;              // L
    u32 m_TableReserved;              // R
    u32 m_BlocksGroup;                // G
    u32 m_InitVersion;                // V0
    u8 m_ResetVersion;
    SocketPages m_pLogicPage;             // host memory
    SocketPages m_pPhysicalPage;          // host memory
    u8 m_BBTExist;                        // bit s: socket s has its table, or is not active

  private:
    void ReadTableOptions();
    void AllocateBuffers();
    void ForgetTables();
    bool HoldsData(u32 s, u32 device) const;
    void BuildTablePage(u32 s, u32 copy);
};
