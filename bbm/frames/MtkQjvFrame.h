// The frame of the MediaTek QJV/RA4/TB8 styles: FMD 4.x and FMD 5.x images with a FOTA
// super-block. Partitions 0 .. "Max Partitions" - 1 come from options (start, size,
// attribute, maximum blocks); the code partitions are skipped from block 0 bad block by
// bad block. The file-system area's logical blocks start at "FielSystem Start Block",
// its device blocks at "FielSystem Start Physical Block"; it is cut into 256-block
// regions (FMD 4.x: "FMD Version" other than 0x500) or groups (FMD 5.x: 0x500).
//
// Layouts this system chose for the pages the format leaves open (every generated
// page carries the MTK spare values, or the 16-byte chunks with "ECC Version" 2; a
// generated page is the image page of its block with the structure written over it):
// - The super-block is the start block of partition 1: page 0 the list header (the
//   31 bytes "MTK_FOTA_SUPER_BLOCK_HEADER_V01" at byte 0, the rest image data), page 1
//   the list page (the number of code partitions at byte 0, then from byte 4 a 12-byte
//   record per code partition: device block of its first block, of its last block, and
//   its end, first + maximum blocks - 1 or the last block without a maximum), page 2
//   the space page (the same count, then from byte 4 per code partition the good
//   blocks of its fixed extent that its data leaves free, 0 without a maximum).
// - A code partition with attribute bit 0 has the mapping table in its start block:
//   the device blocks of its logical blocks start + 1 onward, as in the plain format.
// - The image holds at "Map Table Offset" the number of file-system data blocks and
//   then one value per data block (little-endian 32-bit values); the data blocks are
//   the logical blocks from the file-system start on.
// - FMD 4.x: the values are region values; the page in front of the map table is the
//   pattern page, which page 0 of every region header block carries with the region's
//   bad-block count + 12 at bytes 64 and 320.
// - FMD 5.x: every 256-block group of the area has 244 home blocks (group offsets
//   0-243) and 12 reserved blocks behind them (the reserved-block start, offset 244).
//   Value v of a data block names its home: group v / 244, offset v % 244; a value
//   outside the groups, or one that repeats an earlier one, is refused at Initialize.
//   Per socket the second map gives each home its device block: itself when good, else
//   the next good reserved block of its group (the group's remap index walks them in
//   order); every bad home is replaced, used by data or not. The first good reserved
//   block of group 0 is taken first: it holds the remap table, and is the logical
//   block right behind the data blocks. Its page 0 carries the number of records at
//   byte 0 and from byte 4 the socket's remap record area (maximum bad blocks x 10
//   bytes): one 10-byte record per replaced home in the order they were replaced
//   (group, 16 bits; home block; replacement block), the unused rest 0xFF. A group
//   without a good reserved block for a bad home, or more replacements than the record
//   area holds, fails the socket. No region header or pattern page exists in FMD 5.x.
// - Extended-header mode ("Feature set" bits 1-0 = 01): the code partitions end at the
//   first partition with attribute bit 2, which starts the file-system area (logical
//   and device blocks alike); the area reaches to the end of the furthest partition
//   behind it. "Ex-Header Block" names two logical blocks (low and high 16 bits, equal
//   for one copy) in front of the first partition, skipped like the code blocks; page
//   0 of each carries at bytes 0-127 the 128 bytes of the image at "Ex-Header Addr"
//   with, for partitions k < 16 of "Max Partitions", a little-endian 32-bit value at
//   byte 64 + 4k: the socket's device block of a code partition's start, the start of a
//   file-system partition, all ones for an unused one. The page has the header spare
//   layout, the header value being the socket's number of bad blocks.
// - Header pages carry their header value in the MTK layout only outside FMD 5.x.
// Not a scheme of its own: nothing registers it and it prints nothing; a scheme's
// Trace sends its debug lines and CheckCodeImages holds its rules on the code images.
#pragma once

#include <array>
#include <vector>

#include "bbm/frames/MtkFrame.h"

namespace mtk {

inline constexpr u32 kExHeaderBytes = 128;
inline constexpr u32 kAttrFileSystem = 1u << 2;  // ends the code partitions
inline constexpr u32 kAttrUImage = 1u << 4;
inline constexpr u32 kAttrBImage = 1u << 7;

class QjvFrame : public MtkFrame {
  public:
    void Initialize() override;
    int BadBlocksReadNotify() override;
    int PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data,
                    ImagePageInfo& window) override;

  protected:
    QjvFrame(const MtkStyle& style, const ConstructionRecord& record) : MtkFrame(style, record) {}
    std::vector<u8> ReadBlockTable() override;
    bool MapSocket(u32 s, const std::vector<u8>& table, char* msg, u32 msgBytes) override;
    // A debug line of the scheme; the frame's sends nothing.
    virtual void Trace(const char* format, ...) __attribute__((format(printf, 2, 3))) {
        (void)format;
    }
    // The scheme's rules on the attributes of the code partitions in extended-header
    // mode (error 553 on a breach); the frame's has none.
    virtual void CheckCodeImages() {}

    // What follows the base check at power-up: the file-system area check, the maps and
    // the extended-header pages. Non-zero when the host ends the power-up.
    int MapAfterBaseCheck();

    bool Fmd5() const;
    bool ExHeaderMode() const;
    // Every socket's remap record area back to all 0xFF.
    void ClearRemapRecords();

    u32 m_Attribute[kMaxPartitions] = {};

  private:
    u32 Option(const char* name, u32 fallback);
    void ClearFileSystem();
    void ReadFileSystemOptions();
    void ReadExHeaderOptions();
    void ReadPartitions();
    void SetExHeaderFileSystem();
    void ReadMapTableCount();
    void CheckLayout();
    void CheckFmd5Layout();
    void TakeBuffers();
    void GetExtBlkData();
    void ReadPattern();
    void SelectBlocks();
    void MakeFSData();
    bool FMD5MapBlocks(u32 s, char* msg, u32 msgBytes);
    bool ReplaceHomes(u32 s, u32 g, u32& next);
    void MakeExHeaderPage(u32 s);
    void MakeList(u32 s, u8* page) const;
    void MakeSpace(u32 s, u8* page) const;
    void MakeRemapTablePage(u32 s, u8* page) const;
    u32 GoodIn(u32 s, u32 first, u32 count) const;
    bool IsExHeaderBlock(u32 block) const;
    u32 RemapTableBlock() const { return m_FS_Start + m_logical_blk_num; }

    u32 m_FmdVersion = 0;
    u32 m_EccVersion = 0;
    u32 m_Feature = 0;
    u32 m_MapTableOffset = 0;
    u32 m_Partitions = 0;
    u32 m_num_fs_partitions = 0;
    u32 m_FS_Count = 0;  // device blocks of the file-system area
    u32 m_ex_header0 = 0;
    u32 m_ex_header1 = 0;
    u32 m_ex_addr = 0;
    std::vector<u8> m_pattern_data;
    std::vector<u32> m_FsHome;  // FMD 5.x: home value of every data block
    // FMD 5.x, per socket: home block -> device block, and the remap record area.
    rba::HostBlock m_HomeMap[MAX_SOCKET_NUM];
    rba::HostBlock m_RemapRecords[MAX_SOCKET_NUM];
    u32 m_RemapCount[MAX_SOCKET_NUM] = {};
    std::array<u8, kExHeaderBytes> m_ExImage{};                   // as the image holds it
    std::array<u8, kExHeaderBytes> m_ExHeader[MAX_SOCKET_NUM]{};  // per socket
};

}  // namespace mtk
