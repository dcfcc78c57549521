// "Halvern Mode4 style": skip bad blocks, but keep the first good block of every
// socket for a table of that socket's bad blocks, each page of the block the same
// table page; the image starts at the second good block. The option "device blocks
// offset" moves the image O blocks further up and drops the table.
//
// Mode5 (BBMgr_MODE5) derives from this class: the two differ only in the table's
// layout, which is data here, and in one extra step of Mode5's Initialize.
#pragma once

#include "bbm/core/HostMemory.h"
#include "bbm/schemes/BBMgr_Skip.h"

class BBMgr_MODE4 : public BBMgr_Skip {
  public:
    // What the table page of a style holds besides the common frame: 13 signature
    // bytes at 0, 0x00 at 13, 0xFF 0xFF at 14, then zeros from 16 up to the entries;
    // (listed + 1) little-endian at 16 in countBytes bytes (1: only its low 8 bits);
    // from entriesOffset on each listed bad block as 16 bits little-endian, in list
    // order; 0xFF to the end of the page.
    struct TableLayout {
        const char* signature;  // 13 ASCII characters
        u32 countBytes;         // 1 or 2
        u32 entriesOffset;      // 19 or 20
        const char* className;  // destructor trace
        const char* file;       // error reports
    };
    static constexpr u32 kSignatureBytes = 13;
    static constexpr u32 kCountOffset = 16;

    BBMgr_MODE4(const ConstructionRecord& record);
    // Prints the style's trace line and frees the table pages; derived styles add no
    // trace of their own.
    ~BBMgr_MODE4() override;

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);

    using BBMgr_Skip::BlockNumTranslate;
    // Base set-up, the table pages (kept across a second Initialize), the option.
    void Initialize() override;
    // With a table: the last logical block is the table block, g(0) of each socket;
    // logical L goes to g(L + O + 1) (g(k) = the k-th good block).
    void BlockNumTranslate(u32 logical, u32* device) override;
    // The image room, min(DataBlocks, DevBlocks - O - BlkBadMax), plus the table block.
    u32 NumBlocksProgGet() override;
    // The image room; the table block is not read back.
    u32 NumBlocksReadGet() override;
    // Every page of the table block is the socket's own table page (one buffer per
    // socket); the rest comes from the image.
    int PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data,
                    ImagePageInfo& window) override;
    // The base check, then, when the devices are accepted, every socket's table page
    // from this scan's lists.
    int BadBlocksReadNotify() override;

    // One table page per socket, m_PageBytes each, from the host's memory.
    SocketPages m_pTablePage;
    // O, option "device blocks offset"; 0 = the table block is written.
    u32 m_DevBlocksOffset;

  protected:
    BBMgr_MODE4(const TableLayout& layout, const ConstructionRecord& record);

    bool HasTableBlock() const { return m_DevBlocksOffset == 0; }

  private:
    // Blocks of the image: never more than the devices hold above the offset.
    u32 ImageRoom() const;
    void BuildTablePage(u32 socket);

    const TableLayout& m_Layout;
};
