// "RBADWX25" and its variant "RBADWX22": a user block area from block 0, two
// bad-block-table blocks and a reserved block area up to the last device block, fixed
// block numbers per variant. Each bad block of the user area is replaced by a good
// reserved block taken from the top of the device downward; both table blocks carry a
// table page listing the replacements; every generated page carries the BCH t = 4 code
// over GF(2^14) in its spare area.
#pragma once

#include "bbm/BadBlockMgr.h"
#include "bbm/core/RbaDwxMap.h"
#include "bbm/core/ReservedArea.h"

class BBMgrRBADWX25 : public BadBlockMgr {
  public:
    // The variant's block numbers.
    struct Constants {
        rba::DwxLayout layout;
        u32 bbtDuplicate;
        u32 progBlocks;  // NumBlocksProgGet
    };

    BBMgrRBADWX25(const ConstructionRecord& record);
    ~BBMgrRBADWX25() override;

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);

    void Initialize() override;
    void BlockNumTranslate(u32 logical, u32* device) override;
    u32 NumBlocksProgGet() override { return m_Const.progBlocks; }
    u32 NumBlocksReadGet() override { return NumBlocksProgGet(); }
    int PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data,
                    ImagePageInfo& window) override;
    int BadBlocksReadNotify() override;

    // Replacements, header records and block maps of every socket; non-zero when the
    // host answered that no socket is left.
    int MapBlocks();
    // The table page of every socket from its header record and list.
    void BMPBufferGenerate();
    // Spare slices 0xFF with the BCH parity of each 512-byte sector and slice bytes 0-8.
    void SetSpareAreaValues(const u8* main, u8* spare) const;

  protected:
    // Initialize with the variant's constants.
    void InitializeLayout(const Constants& c);

    Constants m_Const{};
    rba::HostBlock m_BlockMap[MAX_SOCKET_NUM];   // one u32 per device block
    rba::HostBlock m_TablePage[MAX_SOCKET_NUM];  // main + spare bytes
    rba::DwxHeader m_Header[MAX_SOCKET_NUM] = {};
    rba::HostBlock m_FillerPage;  // main 0x00, spare 0xFF with the parity

  private:
    bool PlaceTableBlocks(u32 s);
};
