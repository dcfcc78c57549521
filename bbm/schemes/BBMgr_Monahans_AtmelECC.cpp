// "Monahans with AtmelECC": the relocation-table frame whose table page carries two
// Atmel 256-byte codes per 512-byte sector (ECC_Monahans_2_3BByte). On a 16-bit bus the
// six bytes are stored pairwise swapped unless "ECC Byte Swap Enable" asks for their
// natural order.
#include "bbm/BBSchemeFile.h"
#include "bbm/codec/MonahansEcc.h"
#include "bbm/schemes/BBMgr_Monahans.h"
#include "platform/ose/ose.h"

namespace {

constexpr MonahansTexts kTexts =
    MonahansTextsOf("BBMgr_Monahans_AtmelECC.cpp",
                    "BBMgr_Monahans_AtmelECC::Initialize () m_dev_word_size = #%dByte\n");
constexpr const char* kByteSwapOption = "ECC Byte Swap Enable";

int AtmelSectorEcc(const u8* data, u8* ecc, u8) {
    ECC_Monahans_2_3BByte(data, ecc);
    return 0;
}

static_assert(Check(kTexts));

}  // namespace

class BBMgr_Monahans_AtmelECC : public MonahansFrame {
  public:
    explicit BBMgr_Monahans_AtmelECC(const ConstructionRecord& record)
        : MonahansFrame(kTexts, record) {}
    ~BBMgr_Monahans_AtmelECC() override { ose::dbgprintf("BBMgr_Monahans_AtmelECC: dtor\n"); }

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);

    u8 m_EccByteSwap = 0;

  protected:
    void ReadEccOptions() override {
        u32 v = 0;
        m_EccByteSwap = m_pProgAPI->SFValueGet(kByteSwapOption, &v) && v != 0 ? 1 : 0;
    }
    void PutTableEcc(u8* page) override { PutSectorEcc(page, AtmelSectorEcc, m_EccByteSwap != 0); }
};

BB_SCHEME_CONSTRUCT(BBMgr_Monahans_AtmelECC)
BB_SCHEME_REGISTER(BBMgr_Monahans_AtmelECC, "Monahans with AtmelECC", 0xC9,
                   "BBMgr_Monahans_AtmelECC", BBMgr_Monahans_AtmelECC::Construct)
