// The i.MX NFC table frame: the two-bit table frame for the 512-byte-sector i.MX NAND
// flash controller, whose Hamming ECC (ImxNfcHamming.h) protects the table page: 3 bytes over
// the sector's 512 data bytes and 10 bits over the first three spare bytes (the
// signature's start), stored at spare bytes 6 to 10 of the first sector.
//
// One table block, logical DevBlocks - 1, the topmost usable block of the last used
// partition among the last four device blocks. Its page 0 is built from the image's
// page: table bytes 0 to 511 erased and then cleared per bad block, the header
// "Bbt0" 0x01 0xFF at spare byte 0, the ECC behind it; the image must carry the
// placeholder "Bbt0" 0x01 0xFF at offset 0 of that page. The rest of the page (the
// other spare bytes and the following sectors) keeps the image's bytes.
//
// Registered under no name and prints nothing: "Generic MPF NFC_IMX_ECC & BBT" and
// "Generic MPF IMX27 BBT" are its members. Hooks a member may override: those of the
// table frame; a member that writes its own header (writeHeader false) must leave
// the image's header in place, which the table scan checks.
#pragma once

#include "bbm/codec/ImxNfcHamming.h"
#include "bbm/frames/TableFrame.h"

class ImxNfcTableFrame : public TableFrame {
  public:
    // Page 0 of the table blocks: each socket's table page; other pages the image's.
    int PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data,
                    ImagePageInfo& window) override;
    int GetNumBlocksPreProg() override;  // the table blocks
    // Logical block DevBlocks - 1 - n.
    u32 GetPreProgBlock(u32 n, u32* device) override;
    // Rereads "Debug Messages in Eventlog" at each page index.
    int BB_TableAnalyzeResult(int n, u16** data) override;

  protected:
    // The member's frame style, and false when the header comes from the image
    // instead of being written (nor the image checked for it).
    ImxNfcTableFrame(const BbtFrameStyle& style, bool writeHeader,
                     const ConstructionRecord& record);

    void WriteTableHeader(u8* page, bbt::Copy copy) override;
    void WriteTableEcc(u8* page) override;
    // Erase and program of the table block off (debug level 1) or on (2 and above).
    void TableListsItsOwnBlock(u32 s, u32 block, int n) override;
    void PostSearchLine(int n) override;

    const bool m_WriteHeader;

  private:
    void WriteImxTablePages(u32 block, DATA_MODE_E& mode, u8** data);
};
