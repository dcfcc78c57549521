// What the two VQ table schemes share: the skip of the image into per-socket
// translation tables, and per socket a bad-block table of two bits a block in the
// first two pages of the topmost good block with a mirror in the next good block below
// it, each table page with a 16-bit Hamming code per 256-byte sector in its spare area.
// The schemes differ in how the image is laid out in front of the tables. The frame is
// not registered and prints nothing.
#pragma once

#include "bbm/core/HostMemory.h"
#include "bbm/schemes/BBMgr_Skip.h"

class VqBbtFrame : public BBMgr_Skip {
  public:
    using SocketTables = SocketMaps;

    // `file` names the scheme in its error reports. Pages other than 2048 main words
    // are error 553 "Not supported NAND GEOMETRY ".
    VqBbtFrame(const char* file, const ConstructionRecord& record);
    ~VqBbtFrame() override;

    void BlockNumTranslate(u32 logical, u32* device) override;
    using BBMgr_Skip::BlockNumTranslate;
    u32 NumBlocksProgGet() override { return m_DevBlocks; }
    void NewDevicesNotify() override;
    int BadBlocksReadNotify() override;
    int PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data,
                    ImagePageInfo& window) override;

    // The 16-bit code of each 256-byte sector of `length` bytes, one after the other.
    static void NAND_m_Ecc1Calculate(const u8* data, u16* code, u32 length);

  protected:
    // Where the tables for the front of the image come from (host memory, D entries a
    // socket); error 553 when the host has none.
    virtual SocketTables& Tables() = 0;
    // Fills the front part of socket s's table (the table is 0xFFFFFFFF throughout).
    virtual void MapFront(u32 s) = 0;
    // The logical blocks whose data the front part programs on socket s, for the check
    // that it leaves the table blocks alone: the highest device block they reach.
    virtual u32 HighestDataBlock(u32 s) = 0;

    // The two table blocks selected, the commit, and the work space checked.
    void SelectTablesAndCheckWorkSpace();
    void CheckTableFits();

    const char* const m_File;

  private:
    u8* Area(u32 s) const { return m_pWorkSpace + 4u * m_PageBytes * s; }
    u8* TablePage(u32 s, u32 copy, u32 page) const {
        return Area(s) + m_PageBytes * (2 * copy + page);
    }
    void ClearTables(u32 s);
    void WriteTables(u32 s);

    u8* m_pWorkSpace = nullptr;
};
