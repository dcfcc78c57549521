// The bad-block scheme interface. The NAND algorithm owns one scheme object and calls
// it only through the virtual operations below: the scheme decides which device block
// receives each logical block, which data each page receives and which bad blocks are
// acceptable. The base class keeps the device geometry and the per-socket bad-block
// lists and offers the services every scheme shares; the registry of scheme query
// functions lets the algorithm build the scheme the user chose by its unique ID.
//
// Sockets are 0 to 3 internally (bit i of every socket mask); messages show 4 - i.
#pragma once

#include <cstddef>
#include <memory>

#include "AlgorithmTypes.h"
#include "FlashProgAPI.h"
#include "ImagePageInfo.h"
#include "bbm/core/ConstructionRecord.h"

class BadBlockMgr {
  public:
    // The values every scheme is constructed from, in this order.
    struct BB_SCHEME_PARAMS {
        u32 DevBlocks;   // blocks per device
        u32 DataBlocks;  // blocks of the image
        u32 PagesPerBlock;
        u32 BlkBadMax;   // bad blocks a socket may have
        u32 MainWords;   // main-area bus words per page
        u32 SpareWords;  // spare-area bus words per page
        FlashProgAPI* pProgAPI;
        u8 BusWidth;        // bits: 8 or 16
        u32 DieAvailStart;  // die and image size limits (all 0 on a single-die device)
        u32 DieDataStart;
        u32 DieAvailEnd;
        u32 DieDataEnd;
        u32 WholeAvailMax;
    };

    // Page data of PageDataGet: one buffer for all sockets (data[0]) or one per socket
    // (data[i]; null = no data for socket i on that page).
    enum DATA_MODE_E : u32 {
        DATA_MODE_SHARED = 0,
        DATA_MODE_PER_SOCKET = 1,
    };

    // Queries a scheme's registration function answers.
    enum BB_SUPPORT_QUERY_E : u32 {
        BB_QUERY_NAME = 0,  // display name (const char*)
        BB_QUERY_ID = 1,    // unique ID, carried in the pointer
        BB_QUERY_FILE = 2,  // source file name (const char*)
        BB_QUERY_CTOR = 3,  // the scheme's Construct function
    };

    // Tag of the pool operator new.
    enum ALIGNED_BUF_E : u32 { ALIGNED_BUF = 1 };

    // Bad-block mark styles answered by BB_QueryStyle.
    enum BBMARK_STYLE_E : int {
        BBMARK_DEFAULT = 0,    // the device's own factory marks
        BBMARK_PAGECHECK = 1,  // the scheme names pages and compare data per block
        BBMARK_TABLE = 2,      // the scheme reads its own table pages
    };

    // One entry of a socket's bad-block list: a device block, in the order reported.
    // Aux is left 0 by the base and is free for schemes.
    struct BB_LIST_ENTRY {
        u32 Block;
        u32 Aux;
    };

    using BBSchemeCtor = BadBlockMgr* (*)(BB_SCHEME_PARAMS* params);
    using BBQueryFn = bool (*)(BB_SUPPORT_QUERY_E query, void** out);

    static constexpr u32 MAX_BB_SCHEMES = 256;
    static constexpr u32 LOG_LINE_MAX = 85;  // longest line the event log takes

    // Option names several schemes read.
    static constexpr const char* m_spec_func_RBA_start = "RBA area: Start block";
    static constexpr const char* m_spec_func_RBA_size = "RBA area: Number of blocks";
    static constexpr const char* m_spec_func_UBA_start = "UBA area: Start block";
    static constexpr const char* m_spec_func_BB_type = "Bad block handling type";
    static constexpr const char* m_spec_func_spare_area_type = "Spare area";
    static constexpr const char* m_spec_func_needed_good_blk_start =
        "Required good block area: Start block";
    static constexpr const char* m_spec_func_needed_good_blk_size =
        "Required good block area: Number of blocks";

    // Stores the geometry and derives the byte sizes; allocates nothing and calls
    // nothing. markOffsetOverride is what GetBadBlockMarkOffset answers (0 = none).
    BadBlockMgr(u32 DevBlocks, u32 DataBlocks, u32 PagesPerBlock, u32 BlkBadMax, u32 MainWords,
                u32 SpareWords, FlashProgAPI* pProgAPI, u8 BusWidth, u32 DieAvailStart,
                u32 DieDataStart, u32 DieAvailEnd, u32 DieDataEnd, u32 WholeAvailMax,
                u32 markOffsetOverride);
    // The same from the construction record: the constructor every scheme class uses.
    explicit BadBlockMgr(const ConstructionRecord& record);
    BadBlockMgr(const BadBlockMgr&) = delete;
    BadBlockMgr& operator=(const BadBlockMgr&) = delete;

    // ---- Virtual operations, in slot order (slots 0-2 of the target's table are
    // reserved words and have no counterpart here). ----

    // 3: required-good area and spare-area options, the bad-block lists, registration
    // with LM_Phapi. Schemes call it first in their own Initialize.
    virtual void Initialize();
    // 4: device block of a logical block for each socket: device[0..3].
    virtual void BlockNumTranslate(u32 logical, u32* device) = 0;
    // 5: logical blocks programmed, erased and blank-checked.
    virtual u32 NumBlocksProgGet() = 0;
    // 6: logical blocks read.
    virtual u32 NumBlocksReadGet() = 0;
    // 7: bus words programmed or verified in a page: main + spare while the spare
    // area is programmed (m_SpareAreaType non-zero), else main only.
    virtual u32 NumWordsProgPerPageGet(u32 block, u32 page);
    // 8: bus words read in a page; the answer of slot 7.
    virtual u32 NumWordsReadPerPageGet(u32 block, u32 page);
    // 9: the data of one page of a logical block, found in the host's window. Error 40
    // (no text) when the page lies outside the image or the window. A scheme leaves a
    // page unprogrammed by answering null data pointers.
    virtual int PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data,
                            ImagePageInfo& window);
    // 10: where the read data of a page is stored (the socket-0 buffer of slot 9).
    virtual int PageDataGetRead(u32 block, u32 page, u8*& data, ImagePageInfo& window);
    // 11: one bad block found at power-up on the sockets of the mask; 0 = accepted.
    virtual int ReportBadBlock(u16 socketMask, u32 deviceBlock);
    // 12: the whole bad-block information array after the slot-11 calls.
    virtual int ReportBackBadBlock(u8* info);
    // 13: a new set of devices: the lists and counts are emptied.
    virtual void NewDevicesNotify();
    // 14: last call of a power-up; fails the sockets whose bad blocks the scheme cannot
    // take. Non-zero = the host answered that no socket is left.
    virtual int BadBlocksReadNotify();
    // 15: the image changed (after Initialize and after a successful read).
    virtual void NewImageDataNotify();
    // 16: non-zero replaces the algorithm's bad-block mark offset.
    virtual u32 GetBadBlockMarkOffset();
    // 17: one event-log line per socket with its bad blocks.
    virtual void PostBadBlockInfo();
    // 18: blocks the scheme wants marked bad: per socket counts[s] blocks in lists[s];
    // pageBuffer (page bytes, 0xFF-filled by the caller) receives the mark page's
    // content, *pages the pages to write per block. 2 = nothing to mark.
    virtual int GetBlocksToMarkBad(int* counts, u32** lists, u8* pageBuffer, int* pages);
    // 19: power-down: releases what slot 18 handed out.
    virtual void CleanUpGetBlocksToMarkBad(int* counts, u32** lists);
    // 20: 1 = fill the bad blocks with 0x00 at the first program call.
    virtual int FillBadBlocksWithZeros();
    // 21: 1 = erase a bad block before filling it.
    virtual int EraseBadBlockBeforeFillWithZeros();
    // 22: non-zero = the scheme has its own mark-code list (slot 23).
    virtual int HasSpecialBBmark();
    // 23: the mark-code list: one 16-bit code per spare-area bus word in read order
    // (0 not examined, 1 whole word, 3 low byte, 5 high byte, 15 end of list).
    virtual u16* GetSpecialBBmark();
    // 24: blocks to program and verify before the rest of the image.
    virtual int GetNumBlocksPreProg();
    // 25: logical block of pre-programmed block n and its device block per socket;
    // all ones = none.
    virtual u32 GetPreProgBlock(u32 n, u32* device);
    // 26: skip translation: per socket, logical advanced past every listed bad block
    // from start on. Error 40 when the result reaches m_DevBlocks on an active socket.
    virtual void BlockNumTranslate_Skip(u32 logical, u32* device, u32 start);
    // 27: byte-order conversion of count bytes from src to dst (null dst = in place) in
    // units of width bits (0 = the bus width; count 0 = m_PageBytesImage).
    virtual void BBMgr_SwapEndian(u8* src, u32 count, u8* dst, u8 width);
    // 28: non-zero = the blank check asks PageDataGet of page 0 which sockets to check.
    virtual int BBMDisturbBlankCheck();
    // 29: copies a page read as 16-bit words (src, native order as the engine stored
    // them) into dst: width 16 copies n words, width 8 takes the low byte of each word
    // for n bytes (the second byte in memory on the big-endian target). Width 0 = the
    // bus width; n 0 = main + spare words.
    virtual void BBTable_Flexmemcpy(u8* dst, const u8* src, u32 n, u8 width);
    // 30: the scheme's BBMARK_STYLE_E (asked only with option "bad block detection").
    virtual int BB_QueryStyle();
    // 31: start of every bad-block scan.
    virtual int BB_InitialHandleBBMark();
    // 32-34: page-check style: the n-th page of a block to read, with compare data and
    // mask per bus word; the analysis of the read mismatch bits (high byte: bad
    // sockets); pages to check per block.
    virtual int BB_MarkQueryPage(int block, int n, int& page, u16* data, u16* mask);
    virtual u16 BB_MarkAnalyzePageResult(int block, int n, u16* read);
    virtual int BB_MarkGetNumPages(int block);
    // 35-37: table style: the n-th table page to read; its analysis with one buffer per
    // socket (0 ends the table); pages of the table.
    virtual int BB_TableQueryPage(int n, int& block, int& page);
    virtual int BB_TableAnalyzeResult(int n, u16** data);
    virtual int BB_TableGetNumPages();
    // 38: end of the scan of a scheme style; non-zero = the scheme filled info.
    virtual int BB_GetBadBlockInfo(u8* info);
    // 39
    virtual int GetPIValue(u32* value, u32 n);
    // 40: bit i = socket i uses the device's on-chip ECC in that block; 0xF = all.
    virtual u32 QueryExpOnChipECCState(int block);
    // 41: non-zero = erase through the translation.
    virtual int NeedBBMStyleErase();
    // 42: error bits allowed per sector of a verified page; -1 = use the option.
    virtual int ErrorBitsAllowedPerSector(int block);
    // 43: error bits allowed in a whole block; -1 = no limit.
    virtual int TotallyErrorBitsAllowedInBlock(int block);
    // 44: frees the lists. Pool objects are destroyed with DeleteObj.
    virtual ~BadBlockMgr();

    // ---- Shared services ----

    // The host's SFValueGet; a missing option is error 553 "Missing parameter: %s"
    // with the caller's line and file (does not return then).
    bool SFValueGetPrivate(const char* name, u32* value, u16 line, const char* file);
    // Posts text (at most size bytes of it) to the event log in lines of at most 85
    // characters, cutting after the last comma of a line where there is one.
    void MgrLogMsg(const char* text, int size);
    // Checks the image size (host info string 18) against the die and device limits and
    // against available bytes; error 41 when it does not fit, else the image size.
    u32 UserDataSizeCheck(u32 available);
    // Socket number shown in messages for socket index n - 1.
    static u32 SocketNumChange(u32 n) { return 5 - n; }
    // Copies the socket's listed bad blocks into the scratch array (*table); returns
    // how many.
    u32 GetBadBlockTable(u32 socket, u32** table);
    // The skip translation of one socket, the one core of every skipping scheme: the
    // logical block advanced past each of the socket's listed bad blocks from start on,
    // until no further one is passed. Blocks below start map to themselves. Computed in
    // 64 bits so the caller can compare the result with m_DevBlocks. The list may be in
    // any order; the cost is linear in the listed count.
    u64 SkipTranslateSocket(u32 socket, u32 logical, u32 start) const;

    // ---- Registry ----

    // Appends a query function; the new entry count, or -1 when the table is full.
    static int AddBBScheme(BBQueryFn fn);
    // Lists every entry on the debug output; returns the entry count.
    static int GetAllBBSchemes();
    // Builds the scheme whose unique ID the option (default "Bad block handling type")
    // holds. Every failure is error 553 and builds nothing.
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params, const char* optionName);
    static bool GetBBSchemeCallBack(int id, BBQueryFn* out);
    static bool BBSchemeGetName(BBQueryFn fn, const char** name);
    static bool BBSchemeContruct(BBQueryFn fn, BB_SCHEME_PARAMS* params, BadBlockMgr** out);
    // Entry n of the table in registration order; null for n outside [0, count). With
    // BBSchemeCount, what a host needs to offer the user every registered scheme.
    static BBQueryFn BBSchemeEntry(int n);
    static int BBSchemeCount();

    // ---- Object memory ----

    // Scheme objects live in LM_Phapi's aligned pool. Null when the pool is exhausted
    // (the pool reports that itself); the new-expression then builds nothing.
    static void* operator new(std::size_t size, ALIGNED_BUF_E tag) noexcept;
    // Returns the block when a constructor fails by an error report.
    static void operator delete(void* p, ALIGNED_BUF_E tag) noexcept;
    static void operator delete(void* p) noexcept;
    // Destroys the object without freeing it, then returns the most recent pool block:
    // schemes are deleted in the reverse order of their construction.
    void DeleteObj();

    // The construction record of the algorithm's parameters and a mark-offset override.
    static ConstructionRecord Record(const BB_SCHEME_PARAMS* p, u32 markOffsetOverride = 0) {
        return ConstructionRecord{
            p->DevBlocks,   p->DataBlocks, p->PagesPerBlock, p->BlkBadMax,      p->MainWords,
            p->SpareWords,  p->pProgAPI,   p->BusWidth,      p->DieAvailStart,  p->DieDataStart,
            p->DieAvailEnd, p->DieDataEnd, p->WholeAvailMax, markOffsetOverride};
    }

    // Builds scheme class S in the pool from the parameter record; null when the pool
    // is exhausted. A scheme's Construct is this with its own mark-offset override.
    template <class S>
    static BadBlockMgr* ConstructInPool(const BB_SCHEME_PARAMS* p, u32 markOffsetOverride = 0) {
        return new (ALIGNED_BUF) S(Record(p, markOffsetOverride));
    }

    // ---- Data ----
    u32 m_DevBlocks;
    u32 m_DataBlocks;
    u32 m_DieAvailStart;
    u32 m_DieDataStart;
    u32 m_WholeAvailMax;
    u32 m_DieAvailEnd;
    u32 m_DieDataEnd;
    u32 m_PagesPerBlock;
    u32 m_MainWords;
    u32 m_ProgMainWords;  // main words a scheme programs, if it changes them
    u32 m_SpareWords;
    u32 m_WordsPerPage;  // main + spare
    u32 m_MainBytes;
    u32 m_SpareBytes;
    u32 m_PageBytes;
    u32 m_PageBytesImage;  // bytes of one page in the image (main + spare)
    u32 m_BytesPerWord;
    u32 m_BusWidth;
    u32 m_SpareAreaType;  // non-zero = the spare area is programmed
    u32 m_BlkBadMax;
    u32 m_ReqGoodStart;  // required-good area; count 0 = none
    u32 m_ReqGoodCount;
    u8 m_bInitialized;
    FlashProgAPI* m_pProgAPI;
    // Per socket m_BlkBadMax + 1 entries; filled by ReportBadBlock.
    std::unique_ptr<BB_LIST_ENTRY[]> m_pBadBlockList[MAX_SOCKET_NUM];
    // Scratch array of m_BlkBadMax + 1 words (GetBadBlockTable).
    std::unique_ptr<u32[]> m_pBadBlockTable;
    u32 m_BadBlocksListed[MAX_SOCKET_NUM];  // at most m_BlkBadMax + 1
    u32 m_BadBlocksFound[MAX_SOCKET_NUM];   // every report, not capped
    u32 m_MarkOffsetOverride;
    u32 m_PostCount;  // PostBadBlockInfo calls

  protected:
    // Error report through the host with this scheme's file; does not return.
    [[noreturn]] void ReportError(u32 code, u32 line, const char* file, const char* text);
    // Posts one event-log line through the host.
    void LogPost(const char* line);
    // A socket refused at power-up: posts msg to the event log and fails socket s
    // (SocketFailSet 6, address 0). False when the host answers that no socket is left.
    bool RejectSocket(u32 s, const char* msg);
    // The base power-up check of BadBlocksReadNotify: a list longer than m_BlkBadMax is
    // cut to it, then block 0 (when blockZeroMustBeGood) and the required-good area
    // must be good. Non-zero = the host answered that no socket is left.
    int CheckListedBadBlocks(bool blockZeroMustBeGood);
    // Option "Bad Block Marker Offset" = 1 moves the mark to movedOffset on pages of
    // 2048 main words; on other pages it is error 553 with the caller's line and file.
    // Other values and a missing option change nothing.
    void ApplyMarkOffsetOption(u32 movedOffset, u32 line, const char* file);

    // Where the image page at byte offset `offset` lies in the host's window; null when
    // it does not lie wholly inside the window's buffer.
    u8* ImagePagePlace(u64 offset, const ImagePageInfo& window) const;
    // The image's own page as BadBlockMgr::PageDataGet finds it (its range errors
    // included), whatever the scheme hands out for programming.
    int ImagePageGet(u32 block, u32 page, u8*& data, ImagePageInfo& window);

  private:
    void RequireInitialized(u32 line);
    // Appends the line of socket i to PostBadBlockInfo's buffer.
    void BuildSocketLine(u32 socket, char* buf, u32 bufLen);
};
