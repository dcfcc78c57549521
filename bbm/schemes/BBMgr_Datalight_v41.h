// "Datalight FlashFX Pro 4.1": the FlashFX Pro 3.0 layout whose two map pages carry, in
// their spare area, a block-status byte 0x0F and two copies of the Datalight software
// ECC of each 512-byte sector, as far as the distance between the two copies allows.
// The composite schemes build it by its ID.
#pragma once

#include "bbm/schemes/BBMgr_Datalight_v3.h"

class BBMgrDatalight_v41 : public BBMgrDatalight_v3 {
  public:
    explicit BBMgrDatalight_v41(const ConstructionRecord& record) : BBMgrDatalight_v3(record) {
        PrintConstructLine();
    }
    ~BBMgrDatalight_v41() override;

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);

    void Initialize() override;
    int PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data,
                    ImagePageInfo& window) override;
    int BadBlocksReadNotify() override { return BBMgrDatalight_v3::BadBlocksReadNotify(); }

    u16 m_ECC1Pos = 12;  // spare byte of the first ECC copy
    u16 m_ECC2Pos = 8;   // spare byte of the second ECC copy
    u16 m_StatusPos = 7;
    u8 m_HardwareEcc = 0;
    u8 m_HeaderEcc = 1;

  private:
    static void PrintConstructLine();
    // The status byte and the ECC copies into the spare area of one map page.
    void PutHeaderEcc(u8* page);
};
