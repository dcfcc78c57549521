// The block-map frame of the Datalight FlashFX layouts: the device is a user area from
// block 0 and a reserved area of R blocks at the device end. Every good user block
// keeps its number, every bad one is replaced by a free good reserved block, and two
// further good reserved blocks carry two copies of a block-map page (page 0; the rest
// of both blocks is 0xFF):
//
//     0    8   signature DB C0 95 77 7A 5C F7 2C
//     8    4   size of the managed area in blocks, odd parity in bit 31
//     12   2   block-size code (log2 of the data bytes of a block), odd parity in bit 15
//     14   2   copy marker: 0x0000 in copy 0, 0xFFFF in copy 1
//     16   6   the values of 8 and 12 again
//     22   2   0x0200 for pages of at most 512 main bytes, else 0x0800
//     24   2   0xFFFF
//     26   4   reserved count, odd parity in bit 15, twice
//     30   2   0xFFFF
//     32       32-bit map entries: entry k describes block device blocks - 1 - k
//              (0xFFFFFFFF free, 0x7FFFFFFE bad reserved block, 0x7FFFFFFF a map copy,
//              otherwise the user block the block replaces, in the member's coding)
//     spare    0xFF
//
// Fields are little-endian on an 8-bit bus; on a 16-bit bus the two bytes of every
// 16-bit word of the main area are exchanged, signature included. The map copies are
// logical blocks U and U + 1, programmed after the U user blocks.
//
// The frame prints and names nothing of its own: the members build their maps and
// give their texts. Unregistered; the schemes derive from it.
#pragma once

#include <memory>

#include "bbm/BadBlockMgr.h"
#include "bbm/core/HostMemory.h"

// The source file and error lines of one member's Initialize checks.
struct DatalightTexts {
    const char* file;
    u32 imageLine;     // "Image blks exceed device blks"
    u32 ubaLine;       // "UBA area exceeds device size."
    u32 rbaLine;       // "RBA area exceeds device size."
    u32 ubaInRbaLine;  // "UBA start block is in RBA area."
    u32 copyAssertLine;
};

class DatalightMapFrame : public BadBlockMgr {
  public:
    static constexpr u8 kSignature[8] = {0xDB, 0xC0, 0x95, 0x77, 0x7A, 0x5C, 0xF7, 0x2C};
    static constexpr u32 kHeaderBytes = 32;
    static constexpr u32 kEntryFree = 0xFFFFFFFFu;
    static constexpr u32 kEntryBadReserved = 0x7FFFFFFEu;
    static constexpr u32 kEntryMapCopy = 0x7FFFFFFFu;
    static constexpr u32 kEntryReplacement = 0x80000000u;
    static constexpr u32 kMapCopies = 2;
    // R = device blocks x 24 / 1024.
    static constexpr u32 kReservedPerMille = 24;
    static constexpr u32 kReservedPer = 1024;

    DatalightMapFrame(const DatalightTexts& texts, const ConstructionRecord& record)
        : BadBlockMgr(record), m_Texts(texts) {}
    ~DatalightMapFrame() override = default;

    void BlockNumTranslate(u32 logical, u32* device) override;
    // The user blocks and then the two map copies.
    u32 NumBlocksProgGet() override { return m_UserBlocks + kMapCopies; }
    u32 NumBlocksReadGet() override { return m_UserBlocks; }
    u32 NumWordsProgPerPageGet(u32 block, u32 page) override;
    u32 NumWordsReadPerPageGet(u32 block, u32 page) override;
    // User blocks: the image page. Page 0 of a map copy: each socket's own map page;
    // later pages of a map copy: 0xFF.
    int PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data,
                    ImagePageInfo& window) override;
    void NewImageDataNotify() override {}
    // A 16-bit device gets the family's mark-code list.
    int HasSpecialBBmark() override { return m_BytesPerWord == 2 ? 1 : 0; }
    u16* GetSpecialBBmark() override;

    // value with bit `position` set or cleared so that the whole value has an odd
    // (odd = 1) or even number of 1 bits. Error 553 for a position outside the value.
    void InsertParityBit(u16& value, int odd, int position);
    void InsertParityBit(u32& value, int odd, int position);

    // Entries of one map page: 120, 504 or 1016 for 512, 2048 or 4096 main bytes.
    u32 MapEntries() const { return (m_MainBytes - kHeaderBytes) / 4; }

    HostArray<u16> m_SpecialMark;  // 9 mark codes
    u32 m_RbaStart = 0;            // first block of the reserved area
    u32 m_RbaSize = 0;             // R
    u32 m_UbaStart = 0;            // first block of the user area
    u32 m_UserBlocks = 0;
    // Per socket the two map pages (main + spare bytes).
    std::unique_ptr<u8[]> m_MapPage[MAX_SOCKET_NUM][kMapCopies];
    std::unique_ptr<u8[]> m_BlankPage;
    // Per socket the lower of the two map-copy blocks (copy 0; copy 1 lies above).
    u32 m_MapBlock[MAX_SOCKET_NUM] = {};
    // Per socket: its map pages are built. A socket failed at power-up has none and
    // gets no data for them.
    bool m_MapBuilt[MAX_SOCKET_NUM] = {};

  protected:
    // The whole Initialize of the members with R = device blocks x 24 / 1024: the
    // base, the layout, the mark-code list of a 16-bit device and the
    // "Max user data size" line.
    void InitializeFlashFx();

    // The values the header carries besides the fixed ones.
    struct MapHeader {
        u32 managedBlocks;  // offset 8 and 16, before its parity
        u16 reserved;       // offset 26 and 28, before its parity
    };

    // With m_BlkBadMax already set to the reserved count and BadBlockMgr::Initialize
    // run: the page buffers (taken once), the area layout, the Initialize checks with
    // the member's lines, and the two map-copy blocks selected for programming.
    void InitializeLayout(u32 reserved);
    // Both map pages of socket s from the header values and `entries` map entries
    // (entries past `count` are free); the socket then has its map.
    void WriteMapPages(u32 s, const MapHeader& header, const u32* entries, u32 count);
    // Refills the socket's map pages with their unbuilt filler; the socket has no map
    // until WriteMapPages.
    void FillUnbuilt(u32 s);
    // The two size checks of a socket with `count` listed bad blocks: the reserved area
    // (without the two map blocks) and the map page must hold them. Posts the line and
    // fails the socket; false when the host answered that no socket is left. *fits is
    // false when the socket was failed.
    bool CheckSocketFits(u32 s, u32 count, bool* fits);
    // The sequential map builder of the variants without a replacement search: walking
    // the list from its last entry, bad blocks at the top of the device are entered
    // (one bad block second from the top gives up the top block too), the map pair is
    // entered below them, then each listed user block b from the first on gets the
    // next block down, past listed blocks, as replacement and the entry
    // `replacedEntry`(b). Listed blocks below `skipBelow` are not replaced (their
    // translation is another's). Fills entries[0..capacity) and sets m_MapBlock[s];
    // never writes past capacity.
    void BuildSequentialMap(u32 s, u32* entries, u32 capacity, u32 skipBelow,
                            u32 (*replacedEntry)(DatalightMapFrame&, u32 block));

    // The block-size code of the header: log2 of the data bytes of a block for 32 KiB
    // to 2 MiB, else that size itself (16 bits of it).
    u16 BlockSizeCode() const;

    const DatalightTexts& m_Texts;
};
