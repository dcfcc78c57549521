// What the two Talvoxine2 management-block layouts share. The device is divided into
// fixed regions, inside which bad blocks are skipped, and language areas of 398 blocks
// at its end. One page per socket, the management page, records where each region
// begins on that socket (block x main bytes of a block, 32-bit big-endian), with a
// 24-bit Hamming ECC word over each half and the socket's bad-block list. Address
// tables that the image carries in fixed blocks and in each language area are copied
// into the work space and rewritten per socket so that they point to where their
// targets landed, each rewritten address with a fresh ECC word in its paired block.
//
// The members differ in the regions in front of the areas (a Talvoxine2 class
// computes them and translates their blocks) and in the constants of the style
// record. The frame is not registered and prints nothing.
#pragma once

#include "bbm/core/HostMemory.h"
#include "bbm/schemes/BBMgr_Skip.h"

struct Talvoxine2Style {
    const char* file;  // the scheme's error reports name it
    // The language areas: `areaEndOffset` blocks in front of the device end the last
    // one ends; the work blocks of area a begin at areaWorkBase + 30 a.
    u32 areaEndOffset;
    u32 areaWorkBase;
    bool areasCopiedFirst;  // the areas are copied into the work space before the tables
    // The tables in fixed image blocks: image block `block` holds the addresses, the
    // next block their ECC words; their work blocks begin at `workBase`.
    struct FixedTable {
        u32 block;
        u32 workBase;
    };
    const FixedTable* tables;
    u32 tableCount;
    // Slots written at every power-up before the scan: slot, block (counted from the
    // device end when fromEnd).
    struct FixedSlot {
        u32 slot;
        u32 block;
        bool fromEnd;
    };
    const FixedSlot* fixedSlots;
    u32 fixedSlotCount;
    u32 minBlocksBase;  // the device needs at least minBlocksBase + 398 x areas blocks
};

class Talvoxine2Frame : public BBMgr_Skip {
  public:
    Talvoxine2Frame(const Talvoxine2Style& style, const ConstructionRecord& record);

    void BlockNumTranslate(u32 logical, u32* device) override;
    using BBMgr_Skip::BlockNumTranslate;
    u32 NumBlocksProgGet() override { return m_DevBlocks; }
    void NewDevicesNotify() override;
    int BadBlocksReadNotify() override;
    int PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data,
                    ImagePageInfo& window) override;

    // The 24-bit line and column parity code of `length` bytes (4 or 128): column byte
    // x 65536 + high line byte x 256 + low line byte.
    static u32 tools_calculate_ecc(const u8* data, u32 length);
    // The first block at or after `block` not in socket's bad-block list.
    u32 Search_Valid_Block(u32 socket, u32 block) const;
    // The first b at or after `block` with b .. b + count - 1 all good.
    u32 Assign_Dynamic_Region(u32 socket, u32 count, u32 block) const;

    static constexpr u32 kAreaBlocks = 398;

  protected:
    // The areas, their set-up and the work space; the scheme's Initialize calls it
    // with its area count, after its own options.
    void InitializeFrame(u32 areas);
    // Computes socket s's regions in front of the areas and writes their slots; false
    // when a region finds no good run on the device.
    virtual bool ComputeRegions(u32 s) = 0;
    // Socket s's block of a logical block in front of the areas (or behind them).
    virtual u32 TranslateRegion(u32 s, u32 logical) = 0;
    // The block the addresses of fixed table i point into on socket s.
    virtual u32 FixedTarget(u32 s, u32 i) = 0;

    u32 AreaBase(u32 a) const {
        return m_DevBlocks - m_Style.areaEndOffset - kAreaBlocks * (m_Areas - a);
    }
    void StoreSlot(u32 s, u32 slot, u32 block);
    // Skip translation of `logical` from base block `base`; none beyond `most`.
    u32 SkipAtMost(u32 s, u32 logical, u32 base, u32 most) const;

    const Talvoxine2Style& m_Style;
    u32 m_Areas = 0;
    u32 m_BlockUnit;  // main bytes of a block: the flash address unit
    u32 m_WorkBlock;  // bytes of one image block with spare areas

  private:
    static constexpr u32 kMaxAreas = 6;
    u8* Work(u32 workBlock) const { return m_pWorkSpace + u64{m_WorkBlock} * workBlock; }
    u32 WorkBlocks() const;
    // Work block of socket s's copy of image block `block`; false when it is not kept.
    bool SocketCopy(u32 block, u32 s, u32* workBlock) const;
    void CopyIntoWorkSpace();
    void ReadImageBlock(u32 block, u32 workBlock);
    bool ComputeAreas(u32 s);
    bool FillManagementPage(u32 s);
    void PatchAreaTables();
    void PatchFixedTables();
    // Rewrites the addresses of source work block `src` (socket copies at copyOf(s))
    // into the blocks `target` gives, ECC words into the paired copies.
    template <class Target, class CopyOf>
    void PatchTable(u32 src, const Target& target, const CopyOf& copyOf, u32 imageBlock);
    u32 AreaTranslate(u32 s, u32 a, u32 logical) const;
    u32 Translate(u32 s, u32 logical);

    SocketPages m_pMgmtPage;
    bool m_RegionsFound[MAX_SOCKET_NUM] = {};  // the socket's regions all found a run
    u8* m_pWorkSpace = nullptr;
    u32 m_A1[MAX_SOCKET_NUM][kMaxAreas] = {};
    u32 m_A2[MAX_SOCKET_NUM][kMaxAreas] = {};
};
