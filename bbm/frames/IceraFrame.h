// The ICERA baseband boot layout, shared by "BBM ICERA" and its 4-bit ECC form. From
// the device start:
//   - H header blocks (never moved). Page 0 of each is the image's page with the header
//     fields (little-endian words: checksum, device blocks, the block's own number, the
//     physical starts of the four boot code copies on that socket), page 1 the socket's
//     bad-block bitmap (bit b mod 8 of byte b / 8 set for a bad block b, the rest of the
//     main area 00, the spare FF). Both carry a code per 528-byte fragment in the spare.
//   - C boot code copies of B blocks each from block H on, laid down by skipping bad
//     blocks counted from H; the blocks up to F are their reserve and never programmed.
//   - From F, up to five file-system partitions, each skipping its bad blocks into the
//     blocks between its data and the next partition (the last one into as many blocks
//     as a device may have bad); those reserve blocks are never programmed either.
// A later job reads the bitmap pages back (table style) instead of the factory marks.
//
// Registered under no name and prints nothing but what both members print: the members
// add the spare-area code of the header pages and read it back. Work happens in device
// byte order, which on a 16-bit bus is the buffer's with the bytes of each word swapped
// (BBMgr_SwapEndian); the image's own bytes stay as the host gave them.
#pragma once

#include "bbm/BadBlockMgr.h"
#include "bbm/core/HostMemory.h"

// What the members vary.
struct IceraStyle {
    const char* file;  // the member's source file, of every error report
    // Header word 56 holds the last block of boot code copy 3 on the socket; the checksum
    // covers it.
    bool lastBootBlockWord;
    u32 fragmentCodeBytes;  // spare bytes of one fragment's code, at main + 8 + 16 j
};

constexpr bool Check(const IceraStyle& style) {
    return style.file != nullptr && style.fragmentCodeBytes > 0 && style.fragmentCodeBytes <= 8;
}

class IceraFrame : public BadBlockMgr {
  public:
    static constexpr u32 kPartitions = 5;
    static constexpr u32 kBootCopiesInHeader = 4;
    static constexpr u32 kFragmentBytes = 528;
    static constexpr u32 kHeaderPage = 0;
    static constexpr u32 kBitmapPage = 1;

    // One file-system partition: its logical data blocks [start, start + blocks) and the
    // bad blocks it may hold (the blocks after its data that its skip may use).
    struct FSPartition {
        u32 start;
        u32 blocks;
        u32 allowed;
    };

    // Slot 3: options, partitions and reserves, the page buffers, the blocks never
    // programmed de-selected; error 553 for a layout the device cannot hold.
    void Initialize() override;
    // Slot 4: header blocks in place; the boot area skips from H, each partition from its
    // start, other blocks from F on.
    void BlockNumTranslate(u32 logical, u32* device) override;
    // Slots 5 and 6: min(data blocks, device blocks - maximum bad blocks).
    u32 NumBlocksProgGet() override;
    u32 NumBlocksReadGet() override { return NumBlocksProgGet(); }
    // Slot 9: the image, but pages 0 and 1 of the header blocks per socket; with bad
    // blocks allowed among the header blocks, no data for a socket on which the header
    // block is bad.
    int PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data,
                    ImagePageInfo& window) override;
    // Slot 10: a read stores what the device holds in the host's image, the header and
    // bitmap pages too (not in the buffers the program road builds them in).
    int PageDataGetRead(u32 block, u32 page, u8*& data, ImagePageInfo& window) override;
    // Slot 14: the base check, then per socket the bad blocks of the header area, the
    // boot area and each partition against what each may hold.
    int BadBlocksReadNotify() override;
    int BBMDisturbBlankCheck() override { return m_dwMaxBBallowedWithinHeaderArea != 0 ? 1 : 0; }
    int BB_QueryStyle() override { return BBMARK_TABLE; }
    int BB_InitialHandleBBMark() override;
    // Table page n (n < H): page 1 of header block n.
    int BB_TableQueryPage(int n, int& block, int& page) override;
    int BB_TableGetNumPages() override { return static_cast<int>(m_dwNumHeaderCpy); }
    // The bitmap array, once the last header block's bitmap page was read without error.
    int BB_GetBadBlockInfo(u8* info) override;
    ~IceraFrame() override = default;

    // Index of the partition whose data blocks hold the logical block, or -1.
    int FindFSPartition(int block) const;
    // The header checksum: the sum of g0 x 0x100 + g1 x 0x10000 + g2 over the length / 4
    // groups g0 g1 g2 g3, its upper half folded onto the lower by OR, complemented.
    static u32 CalculateChecksumI4(const unsigned char* data, int length);

    u32 m_dwNumHeaderCpy = 4;                  // H
    u32 m_dwMaxBBallowedWithinHeaderArea = 0;  // bad header blocks tolerated
    u32 m_dwBootCodeBlocks = 1;                // B
    u32 m_dwBootCodeCopies = 4;                // C
    u32 m_dwImageFSStartBlock = 16;            // F
    FSPartition m_FSPartition[kPartitions] = {};
    u32 m_dwBootAreaReserve = 0;  // F - (H + B x C)
    // One byte per device block, bit s set when the block is bad on socket s, as the
    // bitmap pages read back show it.
    HostArray<u8> m_BadBlockInfo_p;
    int m_LastAnalysed = -1;  // the last table page read without error
    // The reserved area at the device end that the bad-block maximum sizes.
    u32 m_UserAreaSize = 0;
    u32 m_ReservedAreaSize = 0;
    u32 m_UserAreaStart = 0;
    u32 m_ImageBlocksInUserArea = 0;

  protected:
    IceraFrame(const IceraStyle& style, const ConstructionRecord& record);

    // Adds the fragment codes to a header or bitmap page of socket s, given in device byte
    // order in one of the socket's buffers; returns the buffer that holds the finished
    // page in buffer order (the work buffer may be used).
    virtual u8* SealTablePage(u32 s, u8* devicePage) = 0;

    // Fragments of a page and the place of fragment j's code.
    u32 Fragments() const { return m_PageBytes / kFragmentBytes; }
    u32 FragmentCodeAt(u32 j) const { return m_MainBytes + 8 + 16 * j; }
    // The bad blocks a bitmap page (device byte order) shows, added for socket s.
    void TakeBitmap(u32 s, const u8* devicePage);
    // A read page into socket s's work buffer, in buffer order; null when there is none.
    u8* CopyReadPage(u32 s, const u16* read);
    void ToDeviceOrder(u8* page) {
        BBMgr_SwapEndian(page, m_PageBytes, nullptr, static_cast<u8>(m_BusWidth));
    }
    // Posts the ECC mismatch of socket s's table page.
    void PostMismatch(u32 s);
    // The host's mask of active sockets (bit s for socket s).
    static u16 ActiveSockets();
    // Whether n names a table page of the scan (one per header block).
    bool IsTablePage(int n) const { return n >= 0 && static_cast<u32>(n) < m_dwNumHeaderCpy; }
    // Table page n of the scan: each active socket's read page, copied into its work
    // buffer (buffer order), must pass codesMatch(page), which may rewrite the copy; its
    // bitmap is then taken from a fresh copy. A page missing or failing ends the scan of
    // this page (0); the bitmaps of the sockets before stay taken. n must be a table page.
    template <class CodesMatch>
    int AnalyzeTablePage(int n, u16** data, CodesMatch codesMatch);
    [[noreturn]] void Fail(u32 line, const char* text) {
        ReportError(ERR_RUNTIME, line, m_Style.file, text);
    }

    SocketPages m_WorkPage;

  private:
    void ReadOptions();
    void PlacePartitions();
    void SetReserves();
    void CheckGeometry();
    void DeselectUnprogrammed();
    void CheckReservedArea();
    void EchoSettings() const;
    // H + B x C: the first block after the boot code copies (64 bits: the options are
    // the user's).
    u64 BootEnd() const { return m_dwNumHeaderCpy + u64{m_dwBootCodeBlocks} * m_dwBootCodeCopies; }
    u32 ProgBlocks() const;
    bool PartitionValid(u32 i) const;
    u8* BuildHeader(u32 s, u32 block, const u8* image, const u32 (*starts)[MAX_SOCKET_NUM],
                    const u32* lastBoot);
    u8* BuildBitmap(u32 s);
    // Socket s's bad blocks against the areas; false with the message in msg.
    bool SocketFits(u32 s, char* msg, u32 size) const;

    const IceraStyle& m_Style;
    SocketPages m_HeaderPage;
    SocketPages m_BitmapPage;
};

template <class CodesMatch>
int IceraFrame::AnalyzeTablePage(int n, u16** data, CodesMatch codesMatch) {
    const u16 active = ActiveSockets();
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        if ((active & (1u << s)) == 0) continue;
        u8* page = CopyReadPage(s, data[s]);
        if (page == nullptr) return 0;
        if (!codesMatch(page)) {
            PostMismatch(s);
            return 0;
        }
        CopyReadPage(s, data[s]);
        ToDeviceOrder(page);
        TakeBitmap(s, page);
    }
    m_LastAnalysed = n;
    return 1;
}
