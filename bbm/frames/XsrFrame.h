// The reserved-area frame of the XSR global bad-block management schemes: the device
// is split into a user block area (UBA, the image from "UBA area: Start block" on) and
// a reserved block area (RBA) at its end. The control blocks (three in version 2, six
// in version 2.2) come out of the RBA and follow the image blocks in the logical range;
// every bad block below the RBA is replaced by a good RBA block, the blocks of the
// locked area (below "Unlocked area: Start block") from the top of the RBA downwards,
// those of the unlocked area from the bottom upwards. The frame builds the control
// pages ("ULOCKPCH"/"LOCKPCHD" partition control pages, map pages, the partition table
// page) and their spare bytes; a scheme says how its control-block pages are served.
//
// The frame prints nothing and owns no name of its own: file names, messages and
// debug lines are its members'. Everything a member varies is in its XsrStyle.
#pragma once

#include <memory>

#include "bbm/BadBlockMgr.h"

namespace xsr {

// Page kinds of the per-socket control pages.
enum PageKind : u32 {
    KIND_ULOCKPCH = 0,        // unlocked partition control page (second unlocked block)
    KIND_PARTITION = 1,       // partition table page (version 2: blank)
    KIND_LOCKPCHD = 2,        // locked partition control page
    KIND_UNLOCKED_MAP = 3,    // replacements of the unlocked area
    KIND_LOCKED_MAP = 4,      // replacements of the locked area
    KIND_ULOCKPCH_FIRST = 5,  // unlocked control page naming the first unlocked block
    KIND_ENUA = 6,            // information page of the ENUA options
    KIND_COUNT = 7,
    KIND_BLANK = 0xFF,  // not a kind: the shared blank page
};

constexpr u32 kMaxControlBlocks = 6;
constexpr u32 kMaxPartitions = 31;
constexpr u32 kPartitionRecordBytes = 16;
constexpr u32 kPartitionTableBytes = kMaxPartitions * kPartitionRecordBytes;  // 496
constexpr u32 kSectorBytes = 512;
constexpr u32 kSpareGroupBytes = 16;  // spare bytes of one sector
constexpr u32 kMapHeaderBytes = 4;
constexpr u32 kMapEntryBytes = 4;
constexpr u32 kMapEntriesPerSector = (kSectorBytes - kMapHeaderBytes) / kMapEntryBytes;  // 127
constexpr u32 kPartitionVersion = 0x00011000;

// Options of the family.
constexpr const char* kOptUnlockedStart = "Unlocked area: Start block";
constexpr const char* kOptOsStart = "OS: Start block";
constexpr const char* kOptOsSize = "OS: Number of blocks";
constexpr const char* kOptPartFormat = "Partition Table Format start size";

// Spare bytes of the control pages on 1024- and 2048-word pages.
enum SpareFlavour : u32 {
    SPARE_FIXED = 0,  // large pages: 0xFF with the 0xFE marker at byte 5
    SPARE_ECC = 1,    // large pages: the marker, then the page's code at bytes 8-10
};

struct XsrStyle {
    const char* file;   // file name of every error report
    u32 controlBlocks;  // 3 or 6, taken out of the RBA
    u32 lockedBlocks;   // of them from the device end downwards: 1 or 2
    u32 kinds;          // page kinds built per socket (kinds 0 .. kinds - 1)
    u32 mapSectors;     // 512-byte sectors a map page spans: 1 or 4
    SpareFlavour largeSpare;
    bool smallSpareBus16;  // 512-word pages on a 16-bit bus get the small-page spare
    bool bus16Markers;     // ... or 0xFF with 0xFE at bytes 5 and 21 (else all 0xFF)
};

// The combinations the frame can lay out; every member checks its style with it at
// compile time.
constexpr bool StyleIsValid(const XsrStyle& s) {
    return s.file != nullptr && (s.controlBlocks == 3 || s.controlBlocks == kMaxControlBlocks) &&
           s.lockedBlocks >= 1 && s.lockedBlocks <= 2 && s.lockedBlocks + 2 <= s.controlBlocks &&
           s.kinds >= KIND_ULOCKPCH_FIRST && s.kinds <= KIND_COUNT && s.mapSectors >= 1 &&
           s.mapSectors <= 4 && !(s.smallSpareBus16 && s.bus16Markers);
}

// One partition entry as the options give it.
struct Partition {
    u32 id, attribute, start, length;
};

// Version 2.2 assembled pages (1024- and 2048-word): per control block d and page 0
// or 1 the sources of sectors 0-1 and 2-3; the rest of the block is blank.
struct SourceRef {
    u32 kind;    // page kind, or KIND_BLANK
    u32 offset;  // byte offset into it (map sector 1 = 512)
};
struct AssembledRow {
    SourceRef first, second;
};
using AssembledTable = AssembledRow[kMaxControlBlocks][2];

// The sources the assembled-page tables are written from.
constexpr SourceRef kBlank{KIND_BLANK, 0};
constexpr SourceRef kMap0{KIND_UNLOCKED_MAP, 0};
constexpr SourceRef kMap1{KIND_UNLOCKED_MAP, kSectorBytes};
constexpr SourceRef kLMap0{KIND_LOCKED_MAP, 0};
constexpr SourceRef kLMap1{KIND_LOCKED_MAP, kSectorBytes};

// Main-area bus words of the small-page layout.
constexpr u32 kSmallPageWords = 512;

class XsrFrame : public BadBlockMgr {
  public:
    XsrFrame(const XsrStyle& style, const ConstructionRecord& record);
    ~XsrFrame() override;

    // Logical blocks 0 .. UBA size - 1 are image blocks, the control blocks follow.
    void BlockNumTranslate(u32 logical, u32* device) override;
    u32 NumBlocksProgGet() override { return m_UBASize + m_Style.controlBlocks; }
    u32 NumBlocksReadGet() override { return m_UBASize; }
    // The spare area goes with every control-block page, and with image pages when the
    // spare area is programmed.
    u32 NumWordsProgPerPageGet(u32 block, u32 page) override;
    u32 NumWordsReadPerPageGet(u32 block, u32 page) override;
    void NewImageDataNotify() override {}
    // Read data goes to the image's own place in the window, control blocks included:
    // the control pages are the scheme's buffers, not the host's.
    int PageDataGetRead(u32 block, u32 page, u8*& data, ImagePageInfo& window) override {
        return ImagePageGet(block, page, data, window);
    }

    // Replacement of every socket's bad blocks; 0, or 1 when a socket was refused and
    // the host answered that no socket is left.
    virtual int CalculateReplacementBlks();

    u32 m_usRBAStartNo = 0;
    u32 m_usRBABlkAmount = 0;
    u32 m_usUBAStartNo = 0;
    u32 m_UBASize = 0;
    u32 m_UnlockedAreaStartBlk = 13;
    u32 m_PageBufSize = 0;
    // Control block d of each socket, in logical order: version 2 {first unlocked,
    // second unlocked, locked}; version 2.2 {first lower, second lower, first unlocked,
    // second unlocked, first locked, second locked}.
    u32 m_CtrlBlk[MAX_SOCKET_NUM][kMaxControlBlocks] = {};
    Partition m_Partitions[kMaxPartitions] = {};
    u32 m_partition_num = 0;

  protected:
    // "RBA area: Number of blocks", checked before the bad-block maximum is taken from
    // it: at least the control blocks, at most the device.
    void ReadRbaCountForMax(u32 line);
    // The RBA and UBA options with their event-log lines.
    void ReadAreaOptions(u32 line);
    void LogUnlockedStart();
    // The seven layout checks of the family, then the UBA size.
    void CheckAreasAndSizeUba(u32 line);
    // Selects the control blocks for both operation kinds, then commits.
    void SelectBlocks(u32 first, u32 count);

    // The page buffers: from the heap, or (workSpace) from the host's work space at
    // slot socket + 4 x kind; the shared blank page and the assembly buffers from the
    // heap. Every page is 0xFF. Error 545 when the work space is too small.
    void AllocatePages(bool workSpace, u32 line);
    u8* Page(u32 s, u32 kind) const { return m_pPage[s][kind]; }
    u8* Blank() const { return m_pBlank.get(); }
    u8* Assembly(u32 s) const { return m_pAssembly[s].get(); }

    // The first listed count a map page can no longer take (the socket is refused).
    u32 m_MapRefuseAt = 128;
    // Bad blocks below this block keep their place: they are not replaced.
    u32 m_KeepOutBelow = 0;

    // Partition options: "Partition %d ID" ... for 1 .. count, all required.
    void ReadPartitionsCounted(u32 count, u32 line);
    // The numbered groups up to the first missing option (the host's report of it is
    // taken as the end of the list); entryDebug prints each complete entry.
    void ReadPartitionsGuarded(bool entryDebug, u32 line);
    // The 16-byte records of the partition table page (block values as given, or byte
    // values turned into blocks by "Partition Table Format start size").
    void BuildPartitionRecords(bool byteRule, u8* records, u32 line);

    // The control pages of one socket: fills every kind 0xFF, then builds them.
    // partitionSig is the 8-byte signature of the partition table page (null = the
    // page stays blank); records its 496 bytes.
    void BuildControlPages(u32 s, const char* partitionSig, const u8* records);
    // The replacement blocks, then the control pages (BuildControlPages with these
    // arguments, then FinishSpares) of every socket the map limit leaves: 1 when the
    // replacement failed, else CheckMapLimit's result.
    int GenerateControlPages(const char* partitionSig, const u8* records);
    // Refuses sockets whose map would not fit: 0, or 1 when the host said stop. Fills
    // the maps 0xFF first; sets refused[s].
    int CheckMapLimit(bool* refused);
    // Spare bytes of every kind of socket s, then the byte swap of 16-bit devices.
    void FinishSpares(u32 s);
    // Small-page spare of one kind (16 bytes at spare).
    void SmallSpare(u32 kind, const u8* main, u8* spare) const;

    // Serving: the page buffer of kind for every socket, or the shared blank page.
    int ServeKind(u32 kind, DATA_MODE_E& mode, u8** data);
    // What an assembled page of four 512-byte sectors takes: per sector its main bytes
    // and its 16 spare bytes (null = 0xFF).
    struct SectorPlan {
        const u8* main[4] = {};
        const u8* spare[4] = {};
    };
    // The assembled page of socket s in its assembly buffer (0xFF beyond the planned
    // sectors); with ecc, spare bytes 8-10 of every group carry the inverted code of
    // the group's sector.
    u8* Assemble(u32 s, const SectorPlan& plan, bool ecc);
    // The page with its second 512-byte sector replaced by the first (16-bit devices).
    u8* AssembleMirror(u32 s, const u8* source);
    // Version 2 control-block pages (three blocks): d = block - UBA size. 512-word pages
    // are the page buffers; 1024-word pages (and 2048-word ones with assembled2048) are
    // assembled from 512-byte sectors; others are a page-size error.
    int ServeVersion2(u32 d, u32 page, DATA_MODE_E& mode, u8** data, ImagePageInfo& window,
                      bool assembled2048);
    // The image page the locked control block carries besides its control pages: that
    // of logical block UBA size + 2.
    virtual u8* LockedImagePage(u32 page, ImagePageInfo& window);
    // Version 2.2 assembled pages (1024- and 2048-word) by the table.
    int ServeAssembled(const AssembledTable& table, u32 d, u32 page, DATA_MODE_E& mode, u8** data);
    // Version 2.2 on 512-word pages.
    int ServeSmallVersion22(u32 d, u32 page, DATA_MODE_E& mode, u8** data);
    // An assembled map page of every socket: the map's first 512 bytes in sectors 0 and
    // 1, the map header alone in the later sectors, the map's spare bytes in every group.
    int ServeMapAssembled(u32 mapKind, DATA_MODE_E& mode, u8** data);
    [[noreturn]] void UnderDevelopment(u32 line);
    [[noreturn]] void UndefinedSpare(u32 line);
    // Error 40 for a block beyond the control blocks or a page beyond the block.
    void CheckPageRequest(u32 block, u32 page, u32 line);

    u32 Sectors() const;
    u32 SpareGroups() const;
    bool Bus16Swapped();
    bool Listed(u32 s, u32 block) const;

    const XsrStyle& m_Style;

  private:
    int ServeVersion2Assembled(u32 d, u32 page, DATA_MODE_E& mode, u8** data,
                               ImagePageInfo& window);
    void BuildPcbPage(u8* page, const char* sig, u32 block) const;
    void BuildMapPage(u32 s, u8* page, u32 low, u32 high) const;
    void LargeSpare(u32 kind, const u8* main, u8* spare);
    int ReplaceSocket(u32 s);

    u8* m_pPage[MAX_SOCKET_NUM][KIND_COUNT] = {};
    std::unique_ptr<u8[]> m_HeapPages[MAX_SOCKET_NUM][KIND_COUNT];
    std::unique_ptr<u8[]> m_pAssembly[MAX_SOCKET_NUM];
    std::unique_ptr<u8[]> m_pBlank;
};

}  // namespace xsr
