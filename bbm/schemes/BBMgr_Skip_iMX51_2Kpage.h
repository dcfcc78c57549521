// "Skip_iMX51_2Kpage": up to 16 partitions given in bytes by the SMP options select
// the blocks to program; logical block n below DevBlocks - BlkBadMax goes to the n-th
// good block of the socket. A two-bit bad-block table of each socket's own bad blocks
// goes into page 0 of the top two good blocks of the device, found downwards from the
// device end past bad blocks: the primary ("Bbt0", logical DevBlocks - 1) in the
// highest, the mirror ("1tbB", logical DevBlocks - 2) in the next. The table's first
// 512-byte sector carries the i.MX51 controller's 8-byte BCH code. Only devices with
// 2048 main bytes a page.
#pragma once

#include "bbm/core/HostMemory.h"
#include "bbm/schemes/BBMgr_Skip.h"

class BBMgr_Skip_iMX51_2Kpage : public BBMgr_Skip {
  public:
    static constexpr u32 kPartitions = 16;
    static constexpr u32 kNoBlock = 0xFFFFFFFFu;

    BBMgr_Skip_iMX51_2Kpage(const ConstructionRecord& record);
    ~BBMgr_Skip_iMX51_2Kpage() override;

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);

    void Initialize() override;
    // device[s] = socket s's map entry; 0xFFFFFFFF = no device block.
    void BlockNumTranslate(u32 logical, u32* device) override;
    using BBMgr_Skip::BlockNumTranslate;
    u32 NumBlocksProgGet() override;  // DevBlocks
    // The image's page; page 0 of logical DevBlocks - 2 and - 1 each socket's table.
    // A socket without a device block for the logical block gets no data.
    int PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data,
                    ImagePageInfo& window) override;
    int PageDataGetRead(u32 block, u32 page, u8*& data, ImagePageInfo& window) override;
    int BadBlocksReadNotify() override;

    void MapBlocks() {}
    // Table byte and the mask that clears the block's pair.
    static void ParseBlockNum(u32 block, u32& byteIndex, u8& mask);
    static void ECC_Skip_iMX51_8BYTE(const u8* data, u8* out);

    u32 m_PartStart[kPartitions];  // blocks
    u32 m_PartEnd[kPartitions];
    u32 m_PartLength[kPartitions];
    u32 m_PartSize[kPartitions];
    u32 m_PartCount;
    u32 m_BlockBytes;
    SocketMaps m_pBlockMap;   // host memory
    HostArray<u8> m_pTables;  // host memory: per socket the mirror page, then the primary page

  private:
    void ReadPartitions();
    void SelectBlocks();
    u8* TablePage(u32 s, bool primary) const;
    void BuildTable(u32 s, bool primary);
    void MapSocket(u32 s);
    void PlaceTables(u32 s);
};
