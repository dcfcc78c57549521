// The frame of the MediaTek file-translation schemes: up to 16 partitions set by
// options, a code area in front skipped bad block by bad block, and a file-system
// partition cut into regions of 256 blocks, of which 244 carry data and the first good
// one is the region's header block. The image holds the code partitions, then the
// file-system data blocks, the region header blocks and a block-number table that
// tells each data block's place (it is read, never programmed).
//
// The frame builds, per socket, the block map and the generated pages of the family:
// the boot block map in block 0, the partition list, the partition block tables and
// the region header pages, each with the MTK spare values (SetSpareAreaValues) or the
// second spare layout (SetSpareAreaValues_Ver2). Its members say which options name the
// partitions and which pages they generate. Not a scheme of its own: nothing registers
// it and it prints nothing.
#pragma once

#include <memory>
#include <vector>

#include "bbm/core/ReservedArea.h"
#include "bbm/schemes/BBMgr_Qualcomm.h"

namespace mtk {

inline constexpr u32 kMaxPartitions = 16;
inline constexpr u32 kNoPartition = 0xFFFFFFFFu;  // a start of all ones
inline constexpr u32 kUnmapped = 0xFFFFFFFFu;     // a map entry without a device block
inline constexpr u32 kRegionBlocks = 256;
inline constexpr u32 kRegionShift = 8;
inline constexpr u32 kRegionDataBlocks = 244;
inline constexpr u32 kRegionHeaderBias = 12;  // header value = bad blocks + 12

// What a member of the family varies.
struct MtkStyle {
    const char* file;        // file name of every error report
    const char* flagOption;  // "MTK Partition %u MFlag" or "... MRFlag"
    // The fifth option "MTK Partition %u Max blocks", whose value for the file-system
    // partition is the number of its data blocks (else the flag option's value is).
    bool maxBlocks;
    // Header pages carry the ECC of all four sectors (else of sectors 0 and 1).
    bool headerAllSectors;
    // The 2048-byte page test of the spare layouts takes main bytes (else main words).
    bool sizeTestInBytes;
};

// The 4-byte MTK spare values over a main area: the ECC of every 512-byte sector and,
// on normal pages, the spare checksum; on header pages the header value (when
// writeValue). The spare keeps the image's other bytes.
void SetSpareAreaValues(const MtkStyle& style, u32 mainBytes, u32 mainWords, const u8* main,
                        u8* spare, u32 spareBytes, bool header, u32 value, bool writeValue);
// The second layout: a 16-byte chunk per sector, its bytes 8-13 the 256-byte codes of
// the sector's halves and, on header pages, bytes 14-15 the code of chunk bytes 0-7.
void SetSpareAreaValues_Ver2(const MtkStyle& style, u32 mainBytes, u32 mainWords, const u8* main,
                             u8* spare, bool header);
// The sum modulo 65536 of the spare's 16-bit little-endian words but the last.
u16 SpareChecksum(const u8* spare, u32 spareBytes);

class MtkFrame : public BBMgr_Qualcomm {
  public:
    ~MtkFrame() override;

    // The socket's map entry; kUnmapped (no data on that socket) for a block the map
    // gives no place. Error 40 beyond the device.
    void BlockNumTranslate(u32 logical, u32* device) override;
    using BBMgr_Skip::BlockNumTranslate;
    u32 NumBlocksProgGet() override;  // device blocks - maximum bad blocks
    // The base check, the file-system area check, then the maps.
    int BadBlocksReadNotify() override;
    // A page read back goes to its own place in the host's window, never into a page
    // buffer the frame built for programming.
    int PageDataGetRead(u32 block, u32 page, u8*& data, ImagePageInfo& window) override {
        return ImagePageGet(block, page, data, window);
    }

    bool IsPartitionUsed(u32 k) const { return m_Start[k] != kNoPartition; }

    // Partition table, index n - 1 for partition n.
    u32 m_Start[kMaxPartitions] = {};
    u32 m_Size[kMaxPartitions] = {};
    u32 m_CodeFlag[kMaxPartitions] = {};
    u32 m_MFlag[kMaxPartitions] = {};  // MFlag, or MRFlag
    u32 m_MaxBlocks[kMaxPartitions] = {};

    u32 m_Codepart_num = 0;
    u32 m_FS_Start = 0;
    // First device block of the regions; the file-system partition's start unless a
    // member of the family places the regions apart from the logical blocks.
    u32 m_FS_Phys = 0;
    u32 m_region_num = 0;
    u32 m_logical_blk_num = 0;
    bool m_bFileSystem = false;

    rba::HostBlock m_Map[MAX_SOCKET_NUM];  // device blocks x 4 bytes
    std::unique_ptr<u8[]> m_pPage[MAX_SOCKET_NUM];
    std::vector<u32> m_BadBlksInRegion[MAX_SOCKET_NUM];

  protected:
    MtkFrame(const MtkStyle& style, const ConstructionRecord& record);

    // Base set-up, the partition options (checked against the device), the buffers and
    // the block selection.
    void InitializeFrame();
    // The code-area map of socket s; false when a code block finds no good block in
    // its area. The frame's: logical blocks 0 .. m_FS_Start - 1 skip from block 0.
    virtual bool MapCodeArea(u32 s);

    // Logical blocks 0 .. count - 1 skipped from block 0; false when one of a code
    // partition runs into the file-system area.
    bool SkipCodeBlocks(u32 s, u32 count);
    // One past the last block of the code partitions, at most m_FS_Start.
    u32 CodeEnd() const;

    u32 MapEntry(u32 s, u32 logical) const { return m_Map[s].Words32()[logical]; }
    void SetMapEntry(u32 s, u32 logical, u32 device) { m_Map[s].Words32()[logical] = device; }
    // The device block of logical block i skipped from block `from`, or kUnmapped once
    // it runs past `end`.
    u32 SkipFrom(u32 s, u32 from, u32 i, u32 end) const;

    // ---- generated pages ----
    // The socket's page buffer: 0xFF, then the image page copied in.
    u8* StartPage(u32 s, const u8* image);
    // The map entry as a table value: 0 for a block without a place.
    u32 TableValue(u32 s, u32 logical) const;
    // Block 0 page 0: in each of the eight 64-byte records of the first 512 bytes, the
    // device blocks of logical blocks 1 to 6 as 16-bit values at bytes 50-61.
    void MakeBootMap(u32 s, u8* page) const;
    // Ten 8-byte records from byte 8 for partition indexes first .. first + 9: the
    // device block of the start when below m_Codepart_num, then "ENFB" (flag 1) or, with
    // resb, "RESB" (flag 2); the count at byte 88, 2 or 4 bytes wide.
    void MakePartitionList(u32 s, u8* page, u32 first, u32 count, u32 countBytes, bool resb) const;
    // The block table of partition k on page p: device blocks of logical blocks
    // start + idx + 1. False when the page lies past the table (image data).
    bool TablePageInUse(u32 k, u32 page) const;
    void MakeBlockTable(u32 s, u8* page, u32 k, u32 p) const;
    // Region r's header value, at bytes 64-67 and 320-323.
    u32 RegionHeaderValue(u32 s, u32 r) const;
    void MakeRegionHeader(u32 s, u8* page, u32 r) const;
    // Region header block index of logical block, or kUnmapped.
    u32 RegionOfHeaderBlock(u32 block) const;
    // The code partition whose start block this is and that carries a block table.
    bool IsTablePartitionStart(u32 block, u32& k) const;

    // The spare values of a generated page on every socket's buffer.
    void SpareValues(u8* page, bool header, u32 value, bool version2, bool writeValue) const;
    // Hands the generated buffers of the sockets out (mode 1).
    void HandOut(DATA_MODE_E& mode, u8** data);
    // Logical blocks without a device block on a socket get no data there.
    void WithholdUnmapped(u32 block, DATA_MODE_E& mode, u8** data) const;

    const MtkStyle& m_Style;

    // The file-system data blocks' table, 4 bytes a data block.
    virtual std::vector<u8> ReadBlockTable();

    // The file-system area check of every socket: one whose bad blocks in the regions
    // outnumber the places the data blocks leave free is failed and marked in rejected.
    // Non-zero when the host ends the power-up.
    int CheckFileSystemArea(bool* rejected);
    // The maps of every socket not rejected; a socket whose map fails is failed with
    // the line MapSocket gave. Non-zero when the host ends the power-up.
    int MapSockets(const bool* rejected);
    // Socket s's map over the table of ReadBlockTable; false with the socket's line in
    // msg. The frame's: the code area, then the file-system regions.
    virtual bool MapSocket(u32 s, const std::vector<u8>& table, char* msg, u32 msgBytes);
    // File-system regions of socket s; false (with the reason in msg) when a data block
    // of the table has no place.
    bool MapFileSystem(u32 s, const std::vector<u8>& table, char* msg, u32 msgBytes);

  private:
    void ReadPartitionOptions();
    void CheckPartitions();
    void TakeBuffers();
    void SelectBlocks();
};

}  // namespace mtk
