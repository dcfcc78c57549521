// "Mixed style Multiple Partition": up to 16 partitions, each with its own bad-block
// style (from the low byte of "QMP Partition %d Attribute"):
//   0 none: logical = device block, a bad block is not written;
//   1 skip: bad blocks skipped upwards from the partition start;
//   2 BB map skip: the partition holds the bad-block table; its blocks are mapped
//     downwards from the partition end past bad blocks;
//   3 BB map none: the partition holds the table; no remapping, bad blocks not written.
// Page 0 of every block of a style-2 or style-3 partition carries the socket's
// two-bit table, each 528-byte chunk protected by a Reed-Solomon code over GF(2^10);
// at power-up the table is read back, its signature and parity checked, and taken as
// the bad blocks. While programming, logical block 0 and the last table block trade
// places so that the table is programmed first. A partition without padding lets the
// image's data of the later partitions follow its data directly.
#pragma once

#include "bbm/BadBlockMgr.h"
#include "bbm/core/HostMemory.h"

class BBMgr_MixedStyleMPF : public BadBlockMgr {
  public:
    static constexpr u32 kPartitions = 16;
    static constexpr u32 kNone = 0xFFFFFFFFu;

    struct Partition {
        u32 start;
        u32 end;
        u32 length;
        u32 dataStart;  // image block of the partition's first data block
        u32 style;
        u32 maxBB;
        bool noPadding;
    };
    enum STYLE_E : u32 { STYLE_NONE = 0, STYLE_SKIP = 1, STYLE_MAP_SKIP = 2, STYLE_MAP_NONE = 3 };

    BBMgr_MixedStyleMPF(const ConstructionRecord& record);
    ~BBMgr_MixedStyleMPF() override;

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);

    void Initialize() override;
    void BlockNumTranslate(u32 logical, u32* device) override;
    u32 NumBlocksProgGet() override;  // min(DevBlocks, DataBlocks)
    u32 NumBlocksReadGet() override;
    int PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data,
                    ImagePageInfo& window) override;
    int PageDataGetRead(u32 block, u32 page, u8*& data, ImagePageInfo& window) override;
    int BadBlocksReadNotify() override;
    int BBMDisturbBlankCheck() override;
    int BB_QueryStyle() override;
    int BB_InitialHandleBBMark() override;
    int BB_TableQueryPage(int n, int& block, int& page) override;
    int BB_TableAnalyzeResult(int n, u16** data) override;
    int BB_TableGetNumPages() override;
    int BB_GetBadBlockInfo(u8* info) override;
    // Slot 45: per socket the block reached downwards from `top` past bad blocks.
    virtual void Skip_Rev(u32 logical, u32* device, u32 top);

    // The first used partition holding logical block `block`; kPartitions when none.
    u32 FindPartition(u32 block) const;
    bool IsUsed(u32 k) const;

    Partition m_Part[kPartitions];
    SocketPages m_pPage;            // host memory
    HostArray<u8> m_pImagePage;     // host memory
    HostArray<u8> m_BadBlockInfo_p;  // host memory, DevBlocks bytes
    int m_HighestPage[MAX_SOCKET_NUM];
    u32 m_BBMapBlock;  // kNone = none
    u32 m_BBTablepagesPerBlock;
    u32 m_BBTablepages;
    int m_DisturbBlankCheck;  // -1 until first asked
    u32 m_bbmarkmask;
    u32 m_bbmarklocation;

  private:
    void ReadPartitions();
    void DescribePartition(u32 k);
    void SelectBlocks();
    bool Exchanges() const;
    u32 Exchanged(u32 block) const;
    u32 TablePartition() const;
    void WriteTablePage(u32 s, u32 e, u32 page);
    bool ReadTableChunks(u32 s, int q);
};
