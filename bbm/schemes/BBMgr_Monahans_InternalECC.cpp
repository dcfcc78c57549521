// "Monahans with InternalECC": the relocation-table frame on devices whose own on-chip
// ECC protects every block; the table page leaves the spare bytes of the chip's ECC
// erased.
#include "bbm/BBSchemeFile.h"
#include "bbm/schemes/BBMgr_Monahans.h"
#include "platform/ose/ose.h"

namespace {

constexpr MonahansTexts kTexts =
    MonahansTextsOf("BBMgr_Monahans_InternalECC.cpp",
                    "BBMgr_Monahans_InternalECC::Initialize () m_dev_word_size = #%dByte\n");
constexpr u32 kAllSockets = 0xF;

static_assert(Check(kTexts));

}  // namespace

class BBMgr_Monahans_InternalECC : public MonahansFrame {
  public:
    explicit BBMgr_Monahans_InternalECC(const ConstructionRecord& record)
        : MonahansFrame(kTexts, record) {}
    ~BBMgr_Monahans_InternalECC() override { ose::dbgprintf("BBMgr_Monahans_InternalECC: dtor\n"); }

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);

    u32 QueryExpOnChipECCState(int) override { return kAllSockets; }

  protected:
    void PutTableEcc(u8* page) override { PutOnChipEccSlots(page); }
};

BB_SCHEME_CONSTRUCT(BBMgr_Monahans_InternalECC)
BB_SCHEME_REGISTER(BBMgr_Monahans_InternalECC, "Monahans with InternalECC", 0xE6,
                   "BBMgr_Monahans_InternalECC", BBMgr_Monahans_InternalECC::Construct)
