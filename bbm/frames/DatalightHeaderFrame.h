// The header frame of FlashFX Pro 3.3 and FlashFX Tera: every good block keeps its
// number, each bad user block is replaced by a good block of the reserved area at the
// device end, and one page per device (page 0 of the header logical block, placed on
// the second-highest good block H2) carries the "dBBM5.00" header, all fields
// little-endian:
//
//     0    8   "dBBM5.00"
//     8    4   serial number
//     12   4   12
//     16   2   pages per block
//     18   1   log2 of the main bytes per page; 19: 0
//     20   2   A = B + 2 reserved blocks (B replacements and the two header blocks); 22: 0
//     24   4   device blocks - A
//     28   4   A
//     32   4   1
//     36   3   H, the highest good block; 39-43: 0
//     44   4   CRC-32 (reflected, init and final XOR all ones) of the L = 4A + 48 header
//              bytes with these four zero
//     48   4A  remap entries: entry k describes block device blocks - 1 - k; bits 0-27
//              a block, bits 28-31 a type: a replacement holds the block it replaces, a
//              bad reserved block itself (type 0), H and H2 themselves (type 1); an
//              unused entry is FF FF FF FF
//
// On a 16-bit bus the bytes of each 16-bit word are exchanged after the CRC. The page's
// main area is the header over the image's own page; a member may add its spare data.
//
// The frame prints and names nothing of its own: its texts come from the member.
// Unregistered; the schemes derive from it.
#pragma once

#include "bbm/BadBlockMgr.h"
#include "bbm/core/HostMemory.h"
#include "bbm/core/TablePage.h"

// What a member varies.
struct DatalightHeaderStyle {
    const char* file;      // error reports
    u32 reservedPerMille;  // B = device blocks x this / 1024
    u32 headerFromEnd;     // header logical block = data blocks - this
    u32 bmpMemoryLine;     // "NO enough memory gotten\n" in BMPBufferGenerate
};

class DatalightHeaderFrame : public BadBlockMgr {
  public:
    static constexpr u8 kSignature[8] = {'d', 'B', 'B', 'M', '5', '.', '0', '0'};
    static constexpr u32 kFixedBytes = 48;
    static constexpr u32 kTypeHeader = 0x10000000u;
    static constexpr u32 kNoEntry = 0xFFFFFFFFu;

    DatalightHeaderFrame(const DatalightHeaderStyle& style, const ConstructionRecord& record)
        : BadBlockMgr(record), m_Style(style) {}
    ~DatalightHeaderFrame() override = default;

    void Initialize() override;
    void BlockNumTranslate(u32 logical, u32* device) override;
    u32 NumBlocksProgGet() override { return m_DataBlocks; }
    u32 NumBlocksReadGet() override { return NumBlocksProgGet(); }
    // The image page; the header logical block's pages that the header reaches get the
    // socket's header over the image page's main area (one buffer per socket).
    int PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data,
                    ImagePageInfo& window) override;
    int BadBlocksReadNotify() override;
    void NewImageDataNotify() override {}

    // Every socket's header; 15 when a buffer is missing.
    virtual int BMPBufferGenerate();

    u32 HeaderLogicalBlock() const { return m_DataBlocks - m_Style.headerFromEnd; }
    // Header bytes L.
    u32 HeaderBytes() const { return 4 * m_ReservedAreaBlocks + kFixedBytes; }

    u32 m_ReservedAreaBlocks = 0;  // A
    u32 m_SerialNumber = 0;
    SocketTablePages m_Header;  // L + page bytes
    SocketArrays<u8> m_Page;    // page bytes
    u32 m_HeaderPhyBlock[MAX_SOCKET_NUM] = {};
    u32 m_HeaderPhyBlockNext[MAX_SOCKET_NUM] = {};
    // Per socket: its header blocks and replacements were found (a failed socket gets
    // no data).
    bool m_Placed[MAX_SOCKET_NUM] = {};

  protected:
    // What a member adds to the spare area of socket s's header page (after the main
    // area is built); nothing by default.
    virtual void PutHeaderSpare(u32 /*s*/, u8* /*page*/) {}
    // The Broadcom spare layout of a header page: marker 42 64 D9 12 and status 0x0F
    // (spare bytes 0-4 on 512-byte pages, 1-5 on 2048-byte pages), then from eccPos the
    // complemented NANDCalcSwEcc of each 512-byte sector (3 bytes each) and 2 bytes of
    // the code of the metadata (the first 8 or 32 spare bytes). Exchanged bytes on a
    // 16-bit bus before and after. Error 553 for another page size.
    void PutBroadcomSpare(u8* page, u32 eccPos);
    // Spare bytes the layout writes from eccPos: 3 per sector and 2.
    u32 BroadcomEccBytes() const { return m_MainBytes / 512 * 3 + 2; }
    // True when the layout from eccPos stays inside the spare area.
    bool BroadcomSpareFits(u32 eccPos) const;
    // The member's ECC-position option, read between the serial number and the base
    // Initialize.
    virtual void ReadEccOption() {}

    const DatalightHeaderStyle& m_Style;

  private:
    // H and H2 of socket s; false (and the socket failed) when the reserved area has no
    // two good blocks. *stop when the host answered that no socket is left.
    bool FindHeaderBlocks(u32 s, bool* stop);
    // The replacements of socket s, none below the reserved area's start.
    bool FindReplacements(u32 s);
    bool Listed(u32 s, u32 block) const;
};
