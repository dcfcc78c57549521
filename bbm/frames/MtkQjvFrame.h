// The frame of the MediaTek QJV/RA4/TB8 styles: FMD 4.x images with a FOTA
// super-block. Partitions 0 .. "Max Partitions" - 1 come from options (start, size,
// attribute, maximum blocks); all of them are code partitions, skipped from block 0
// bad block by bad block. The file-system area's logical blocks start at "FielSystem
// Start Block", its 256-block regions at "FielSystem Start Physical Block".
//
// Layouts this system chose for the pages the format leaves open (every generated
// page carries the MTK spare values, or the 16-byte chunks with "ECC Version" 2):
// - The super-block is the start block of partition 1: page 0 the list header (the
//   31 bytes "MTK_FOTA_SUPER_BLOCK_HEADER_V01" at byte 0, the rest image data), page 1
//   the list page (the number of code partitions at byte 0, then from byte 4 a 12-byte
//   record per partition: device block of its first block, of its last block, and its
//   end, first + maximum blocks - 1 or the last block without a maximum), page 2 the
//   space page (the same count, then from byte 4 per partition the good blocks of its
//   fixed extent that its data leaves free, 0 without a maximum).
// - A partition with attribute bit 0 has the mapping table in its start block: the
//   device blocks of its logical blocks start + 1 onward, as in the plain format.
// - The image holds at "Map Table Offset" the number of file-system data blocks and
//   then one region value per data block (little-endian 32-bit values); the page in
//   front of it is the pattern page, which page 0 of every region header block
//   carries with the region's bad-block count + 12 at bytes 64 and 320.
// FMD 5.x images (reserved-block remap tables) and the extended-header mode are not
// built: both are refused at Initialize. Not a scheme of its own: nothing registers it
// and it prints nothing; a scheme's Trace sends its debug lines.
#pragma once

#include <vector>

#include "bbm/frames/MtkFrame.h"

namespace mtk {

class QjvFrame : public MtkFrame {
  public:
    void Initialize() override;
    int PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data,
                    ImagePageInfo& window) override;

  protected:
    QjvFrame(const MtkStyle& style, const ConstructionRecord& record) : MtkFrame(style, record) {}
    std::vector<u8> ReadBlockTable() override;
    // A debug line of the scheme; the frame's sends nothing.
    virtual void Trace(const char* format, ...) __attribute__((format(printf, 2, 3))) {
        (void)format;
    }

  private:
    u32 Option(const char* name, u32 fallback);
    void ReadFileSystemOptions();
    void ReadPartitions();
    void CheckLayout();
    void ReadPattern();
    void SelectBlocks();
    void MakeList(u32 s, u8* page) const;
    void MakeSpace(u32 s, u8* page) const;
    u32 GoodIn(u32 s, u32 first, u32 count) const;

    u32 m_FmdVersion = 0;
    u32 m_EccVersion = 0;
    u32 m_Feature = 0;
    u32 m_MapTableOffset = 0;
    u32 m_Partitions = 0;
    std::vector<u8> m_pattern_data;
};

}  // namespace mtk
