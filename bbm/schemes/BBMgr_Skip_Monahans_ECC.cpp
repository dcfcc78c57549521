// "Skip With Monahans ECC": logical block n goes to the n-th good block of each
// device. Nothing but the image is written: the spare bytes, ECC included, are the
// image's own.
#include <algorithm>

#include "bbm/BBSchemeFile.h"
#include "platform/ose/ose.h"

class BBMgr_Skip_Monahans_ECC : public BadBlockMgr {
  public:
    using BadBlockMgr::BadBlockMgr;
    ~BBMgr_Skip_Monahans_ECC() override { ose::dbgprintf("BBMgr_Skip_Monahans_ECC: dtor\n"); }

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);

    void BlockNumTranslate(u32 logical, u32* device) override {
        BlockNumTranslate(logical, device, 0);
    }
    u32 NumBlocksProgGet() override { return std::min(m_DataBlocks, m_DevBlocks - m_BlkBadMax); }
    u32 NumBlocksReadGet() override { return NumBlocksProgGet(); }
    // The skip from start on; error 40 when an active socket's block leaves the device.
    virtual void BlockNumTranslate(u32 logical, u32* device, u32 start) {
        BlockNumTranslate_Skip(logical, device, start);
    }
};

BB_SCHEME_CONSTRUCT(BBMgr_Skip_Monahans_ECC)
BB_SCHEME_REGISTER(BBMgr_Skip_Monahans_ECC, "Skip With Monahans ECC", 0xC0,
                   "BBMgr_Skip_Monahans_ECC", BBMgr_Skip_Monahans_ECC::Construct)
