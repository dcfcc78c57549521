// "Generic MPF NFC IMX28 BBT": the QMP partitions for the i.MX28 boot ROM, whose boot
// control blocks come with the image. Page 0 of logical block 0 holds the firmware
// configuration block (FCB), which is checked (checksum and Hamming parity) and
// programmed unchanged; logical blocks 4 to 7 hold the copies of the
// discovered-bad-block table (DBBT), into which each socket's own bad blocks are
// filled: the count in the boot-block page 0 (with a fresh checksum and parity) and
// the count and list in the list page 4.
//
// Partitions 0 and 1 are the boot-block areas: a socket with 4 or more bad blocks in
// one of them fails. Every partition is skipped from its Start.
#pragma once

#include "bbm/frames/BootPartitionFrame.h"

class BBMgr_GMPF_NFC_IMX28_BBT : public BootPartitionFrame {
  public:
    // The DBBT list page: count at 4, one 32-bit entry per bad block from 8, inside
    // the 524 bytes the boot ROM reads of it.
    static constexpr u32 kListEntriesMax = (524 - 8) / 4;

    BBMgr_GMPF_NFC_IMX28_BBT(const ConstructionRecord& record);
    ~BBMgr_GMPF_NFC_IMX28_BBT() override;

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);

    void Initialize() override;
    // The image's page; the DBBT pages filled in per socket, the FCB checked.
    int PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data,
                    ImagePageInfo& window) override;
    int BadBlocksReadNotify() override;
    int BB_QueryStyle() override;  // BBMARK_TABLE
    int BB_InitialHandleBBMark() override;
    int BB_TableQueryPage(int n, int& block, int& page) override;
    int BB_TableAnalyzeResult(int n, u16** data) override;
    int BB_TableGetNumPages() override;  // 20
    int BB_GetBadBlockInfo(u8* info) override;

    // The NOT of the 32-bit sum of page[start .. start+length-1], low byte first, to out.
    void ComputeCheckSum_IMX28(const u8* page, u8* out, u32 start, u32 length);
    void SwapEndianBuff(u8* buffer, u32 length);

    u32 m_BBTEnabled;
    int m_TableFound;                  // page index of a DBBT seen in this scan, -1 = none
    u32 m_FoundBlock[MAX_SOCKET_NUM];  // 0 = none on that socket

  private:
    void FillDbbtPage(u32 s, u32 block, u32 page, u8* buffer);
    void CheckFcb(u32 block, u32 page, const u8* fcb);
    void AnalyzeSocketPage(u32 s, int n, const u16* words);
};
