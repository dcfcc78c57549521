// "Multiple Partition Uboot": the partitions and skipping of "Generic Multiple
// Partition" with the two-bit bad-block table of a U-Boot/MTD style boot loader in
// the last two device blocks: the primary ("Bbt0") in page 0 of block D - 1, the
// mirror ("1tbB") in page 0 of block D - 2, each protected by the i.MX NAND
// controller's Reed-Solomon ECC per 512-byte subpage and delivered in the
// controller's interleaved order (512 data bytes, then 16 spare bytes, four times).
// The rest of the two blocks stays erased. The table blocks never move: a bad block
// among the top four fails the socket. Bad blocks are found by a page check of three
// mark bytes of page 0.
#pragma once

#include <memory>

#include "bbm/schemes/BBMgr_GenericMPF.h"

class BBMgr_MPF_Uboot : public BBMgr_GenericMPF {
  public:
    BBMgr_MPF_Uboot(const ConstructionRecord& record);
    ~BBMgr_MPF_Uboot() override;

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);

    void Initialize() override;
    int PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data,
                    ImagePageInfo& window) override;
    // The image's own page; the table blocks read as they are programmed.
    int PageDataGetRead(u32 block, u32 page, u8*& data, ImagePageInfo& window) override;
    int BadBlocksReadNotify() override;
    // D - 2 and D - 1 to themselves; below, the partitions' translation.
    void BlockNumTranslate(u32 logical, u32* device) override;
    using BBMgr_Skip::BlockNumTranslate;
    int BB_QueryStyle() override;  // BBMARK_PAGECHECK
    int BB_InitialHandleBBMark() override;
    int BB_MarkQueryPage(int block, int n, int& page, u16* data, u16* mask) override;
    u16 BB_MarkAnalyzePageResult(int block, int n, u16* read) override;
    int BB_MarkGetNumPages(int block) override;  // 1
    int BB_GetBadBlockInfo(u8* info) override;

    // Scheme-added operations.
    virtual void GetBlankPage(DATA_MODE_E& mode, u8** data);
    virtual void GetBBTable(u32 n, DATA_MODE_E& mode, u8** data);
    // A page of 0xFF; type 1 the primary's header, 2 the mirror's; then the pairs of
    // the listed blocks cleared.
    virtual void GenerateBBTable(u32 type, u8* buffer, const BB_LIST_ENTRY* list, u32 count);
    virtual void InsertECCInPage(u8* page);
    virtual void PopulateSubPageBuffer(u32 i, const u8* page, u8* buffer);
    virtual void CopyECCToPageBuffer(u32 i, u8* page, const u8* ecc);
    virtual void RearrangePageBuffer(u8* page);

    std::unique_ptr<u8[]> m_BlankPage;
    std::unique_ptr<u8[]> m_TablePage[MAX_SOCKET_NUM];
    std::unique_ptr<u16[]> m_CompareData;
    std::unique_ptr<u16[]> m_CompareMask;
    std::unique_ptr<u8[]> m_BBInfo;  // DevBlocks bytes, bit s = bad on socket s

  private:
    void Allocate();
};
