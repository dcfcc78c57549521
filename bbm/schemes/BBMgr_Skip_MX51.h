// "Skip_MX51": the skip of "Skip Bad Blocks" for i.MX51 boot images on devices with
// 4096 + 224-byte pages. The last four logical blocks (the boot blocks) go, per
// socket, downwards from the device end past bad blocks, and their first four pages
// come from a copy of the image's boot structure ("DPS", signature 0x400DB1B1) in which
// each socket's own bad-block data is filled in: its block numbers translated, its bad
// block count, and the i.MX51 controller's 14-byte BCH of the patched sectors redone.
// The list page ("BADT") of a socket with bad blocks gets its count and list too.
#pragma once

#include "bbm/core/HostMemory.h"
#include "bbm/schemes/BBMgr_Skip.h"

class BBMgr_Skip_MX51 : public BBMgr_Skip {
  public:
    static constexpr u32 kBootBlocks = 4;
    static constexpr u32 kBootPages = 4;
    static constexpr u32 kBootCopyBytes = 17280;  // four pages of 4320 bytes
    static constexpr u32 kDpsEntries = 16;
    static constexpr u32 kMarkEntries = 200;
    static constexpr u32 kNoBlock = 0xFFFFFFFFu;
    // The list page: count at 4, one 32-bit entry per bad block from 8, inside the
    // 524 bytes its BCH covers.
    static constexpr u32 kListEntriesMax = (524 - 8) / 4;

    BBMgr_Skip_MX51(const ConstructionRecord& record);
    ~BBMgr_Skip_MX51() override;

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);

    void Initialize() override;
    void BlockNumTranslate(u32 logical, u32* device) override;
    using BBMgr_Skip::BlockNumTranslate;
    u32 NumBlocksProgGet() override;  // DevBlocks
    int PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data,
                    ImagePageInfo& window) override;
    int PageDataGetRead(u32 block, u32 page, u8*& data, ImagePageInfo& window) override;
    void NewDevicesNotify() override;
    int BadBlocksReadNotify() override;
    int HasSpecialBBmark() override;  // 1
    u16* GetSpecialBBmark() override;

    void MapBlocks() {}
    // 524 bytes to 14 code bytes and two 0 bytes.
    static void ECC_Skip_MX51_14BYTE(const u8* data, u8* out);
    u32 GetWordOutOfWorkspace(u32 offset) const;
    void PutWordIntoWorkspace(u32 offset, u32 value);
    // Error 40 when the work space does not hold `value` at `offset`.
    void CompareWordOutOfWorkspace(u32 value, u32 offset);

    SocketMaps m_pBlockMap;           // host memory
    SocketPages m_pPage;              // host memory
    HostArray<u16> m_pSpecialBBMark;  // host memory
    u8* m_pWorkSpace;                 // the image's boot copy, then one per socket
    u32 m_DpsOffset[kDpsEntries];     // page offset of each entry
    u32 m_DpsKind[kDpsEntries];
    u32 m_DpsBlock[kDpsEntries];  // logical block of each entry
    u32 m_ListBlock;              // logical block of the list page; kNoBlock = none

  private:
    void ReadBootCopy();
    void ParseDps();
    void BuildMarkList();
    void MapSocket(u32 s);
    void PatchBootCopy(u32 s);
    void WriteListPage(u32 s, u8* buffer);
    u8* BootCopy(u32 s) const;
};
