// The relocation-table frame of the Monahans boot loaders: every good block keeps its
// number, every bad block that holds image data is replaced by a good block of a
// reserved area, and each device carries its relocation table in the last page of
// block 0:
//
//     offset 0    'N' 'R'
//     offset 2    entries: the socket's bad-block count, 16 bits
//     4 + 4n      entry n: bad block, 16 bits; 6 + 4n its replacement (0xFFFF for a
//                 bad block inside the reserved area)
//     behind the entries up to 4 + 4 x reserved count: 0xFF
//
// Fields are little-endian on an 8-bit bus; on a 16-bit bus the two bytes of every
// field are swapped ('R' first, high byte first), so each bus word holds the value.
// The rest of the page is the image's own page, but for the ECC a member writes into
// the spare area: the one thing the members vary (PutTableEcc).
//
// The frame prints and names nothing of its own: its texts come from the member's
// MonahansTexts. Unregistered; the schemes derive from it.
#pragma once

#include "bbm/BadBlockMgr.h"
#include "bbm/core/HostMemory.h"
#include "bbm/core/TablePage.h"

// The texts and option names of one member, used exactly as given.
struct MonahansTexts {
    const char* file;            // error reports
    const char* initLine;        // debug line, with the bytes per word
    const char* reservedLine;    // debug line, with the reserved count
    const char* eccLine;         // debug line when the table ECC is on
    const char* widthError;      // bus neither 8 nor 16 bits
    const char* largePageError;  // spare area other than 64 bytes
    const char* countOption;     // reserved count
    const char* countMissing;
    const char* countRange;
    const char* tableSpaceError;  // the table does not fit the main area
    const char* topOption;        // reserved top; null = none
    const char* topRange;
    const char* forceFfOption;  // null = none
    const char* tooManyLine;    // count, user socket, reserved count
    const char* memoryError;
};

// A member's texts are complete: every text the frame may use is given, and a
// reserved-top option comes with its range text.
constexpr bool Check(const MonahansTexts& t) {
    for (const char* text : {t.file, t.initLine, t.reservedLine, t.eccLine, t.widthError,
                             t.largePageError, t.countOption, t.countMissing, t.countRange,
                             t.tableSpaceError, t.tooManyLine, t.memoryError})
        if (text == nullptr) return false;
    return t.topOption == nullptr || t.topRange != nullptr;
}

class MonahansFrame : public BadBlockMgr {
  public:
    static constexpr u8 kTableMagic[2] = {'N', 'R'};
    static constexpr u32 kHeaderBytes = 4;
    static constexpr u32 kEntryBytes = 4;
    static constexpr u32 kNoReplacement = 0xFFFF;
    static constexpr u32 kForceFfPages = 24;  // the pages in front of the table page
    static constexpr u32 kSpareBytes = 64;    // the only spare size of the family
    static constexpr u32 kDefaultReserved = 16;

    MonahansFrame(const MonahansTexts& texts, const ConstructionRecord& record);

    // The init line, the base, the geometry and options, the reserved area out of the
    // program selection, the per-socket buffers (the table pages taken once per object,
    // the replacement arrays again when a larger reserved count asks for more).
    void Initialize() override;
    void BlockNumTranslate(u32 logical, u32* device) override;
    // Logical blocks in front of the reserved area: min(data blocks, device blocks -
    // reserved count), and no further than the reserved area's first block when the
    // area was moved below the device end.
    u32 NumBlocksProgGet() override;
    u32 NumBlocksReadGet() override;
    // The table page of block 0 per socket, the force-FF pages, else the image page.
    int PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data,
                    ImagePageInfo& window) override;
    // The image page of the logical block (where the read data goes).
    int PageDataGetRead(u32 block, u32 page, u8*& data, ImagePageInfo& window) override;
    // The base check, then per socket the replacements and the table page.
    int BadBlocksReadNotify() override;
    // Per socket the replacement of the listed block equal to logical, else logical;
    // start is not used. Error 40 for a block outside the device.
    virtual void BlockNumTranslate(u32 logical, u32* device, u32 start);

    u32 m_ReservedCount;
    u32 m_ReservedTop;  // block just above the reserved area
    u8 m_TableEcc = 0;
    u8 m_ForceFF = 0;
    SocketMaps m_Replacement;      // per socket, entry n for listed block n
    SocketTablePages m_TablePage;  // per socket, the last page of block 0

  protected:
    // The ECC of the table page, written into its spare area after the table and the
    // image's bytes are in place. Default: none.
    virtual void PutTableEcc(u8* page);
    // Options read before the checks of Initialize, and after "Spare area".
    virtual void ReadLeadingOptions() {}
    virtual void ReadEccOptions() {}
    // The replacement of the listed bad block of the given rank (the number of listed
    // bad blocks at or below it, itself counted): the rank-th good block counting down
    // from m_ReservedTop - 1.
    virtual u32 Replacement(u32 socket, u32 rank) const;
    // First block of the reserved area (the lowest block a replacement may take).
    virtual u32 ReservedStart() const;

    // ---- steps of Initialize that members share ----
    void RequireBusAndSpare();
    // The count option (required) over the preset.
    void ReadReservedCount();
    void CheckTableSpace();
    void ReadTopOption();
    // Takes the device's last reserved-count blocks out of the program selection.
    void DeselectReservedBlocks();
    void AllocateBuffers();
    // Six ECC bytes per 512-byte main sector to spare 40 + 6j, pairwise swapped on a
    // 16-bit bus unless natural is true; sector(data, ecc, bytes per word) computes
    // them. Sectors whose bytes would lie beyond the spare area get none.
    using SectorEccFn = int (*)(const u8* data, u8* ecc, u8 bytesPerWord);
    void PutSectorEcc(u8* page, SectorEccFn sector, bool natural);
    // Spare bytes 8 + 16j to 15 + 16j of each sector erased: left to the device's ECC.
    void PutOnChipEccSlots(u8* page);
    // The 30 BCH parity bytes of the page's first 2080 bytes to spare 32..61, last
    // parity byte first, pairwise swapped on a 16-bit bus. With swapInput the words of
    // the input are byte-swapped first (a copy; the page is not changed).
    void PutBootRomEcc(u8* page, bool swapInput);

    const MonahansTexts& m_Texts;
    u8 m_Refused = 0;  // sockets without a map this power-up: identity, no table

  private:
    u32 TableBytes() const { return kHeaderBytes + kEntryBytes * m_ReservedCount; }
    // Fields are little-endian on an 8-bit bus, big-endian (the bus word's value) on a
    // 16-bit bus.
    FieldOrder Order() const;
    u32 Rank(u32 socket, u32 block) const;
    // Replacements and table page of one socket; false when a block holding data
    // would be relocated outside the reserved area (the area ran out).
    bool BuildSocket(u32 socket);
    void BuildTablePage(u32 socket);
    void TablePageFor(u32 socket, const u8* image);
};
