// "Monahans with InternalECC V2": the relocation-table frame with the device's on-chip
// ECC from block "OMAP ECC Block Cnt" (default 1) on. The blocks in front of it are
// written as the image has them; while there is such a block, the table page carries
// the six-byte Monahans ECC, else it leaves the chip's ECC bytes erased.
#include "bbm/BBSchemeFile.h"
#include "bbm/codec/MonahansEcc.h"
#include "bbm/schemes/BBMgr_Monahans.h"
#include "platform/ose/ose.h"

namespace {

constexpr MonahansTexts kTexts =
    MonahansTextsOf("BBMgr_Monahans_InternalECC_V2.cpp",
                    "BBMgr_Monahans_InternalECC_V2::Initialize () m_dev_word_size = #%dByte\n");
constexpr const char* kBlockCountOption = "OMAP ECC Block Cnt";
constexpr u32 kAllSockets = 0xF;

static_assert(Check(kTexts));

}  // namespace

class BBMgr_Monahans_InternalECC_V2 : public MonahansFrame {
  public:
    explicit BBMgr_Monahans_InternalECC_V2(const ConstructionRecord& record)
        : MonahansFrame(kTexts, record) {}
    ~BBMgr_Monahans_InternalECC_V2() override {
        ose::dbgprintf("BBMgr_Monahans_InternalECC_V2: dtor\n");
    }

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);

    u32 QueryExpOnChipECCState(int block) override {
        return block >= 0 && static_cast<u32>(block) >= m_SoftEccBlocks ? kAllSockets : 0;
    }

    u32 m_SoftEccBlocks = 1;  // blocks in front of the on-chip ECC

  protected:
    void ReadLeadingOptions() override {
        m_SoftEccBlocks = 1;
        m_pProgAPI->SFValueGet(kBlockCountOption, &m_SoftEccBlocks);
    }
    void PutTableEcc(u8* page) override {
        if (m_SoftEccBlocks > 0)
            PutSectorEcc(page, ECC_Monahans_6BYTE, false);
        else
            PutOnChipEccSlots(page);
    }
};

BB_SCHEME_CONSTRUCT(BBMgr_Monahans_InternalECC_V2)
BB_SCHEME_REGISTER(BBMgr_Monahans_InternalECC_V2, "Monahans with InternalECC V2", 0xE9,
                   "BBMgr_Monahans_InternalECC_V2", BBMgr_Monahans_InternalECC_V2::Construct)
