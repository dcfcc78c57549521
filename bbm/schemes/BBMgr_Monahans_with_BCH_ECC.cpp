// "Monahans with BCH ECC": the relocation-table frame whose table page carries the boot
// ROM's BCH parity of its first 2080 bytes at spare bytes 32 to 61, last parity byte
// first. On a 16-bit bus the parity is taken over the page with the bytes of each word
// swapped, as the boot ROM reads it, and stored pairwise swapped.
#include <utility>

#include "bbm/BBSchemeFile.h"
#include "bbm/schemes/BBMgr_Monahans.h"
#include "platform/ose/ose.h"

namespace {

constexpr MonahansTexts kTexts = MonahansTextsOf(
    "BBMgr_Monahans_with_BCH_ECC.cpp", "BBMgr_Monahans::Initialize () m_dev_word_size = #%dByte\n");

static_assert(Check(kTexts));

}  // namespace

// The two bytes of each 16-bit word of a buffer of `bytes` bytes swapped in place.
void SwapHLBytes_0(u8* buffer, u32 bytes) {
    for (u32 i = 0; i + 1 < bytes; i += 2) std::swap(buffer[i], buffer[i + 1]);
}

class BBMgr_Monahans_with_BCH_ECC : public MonahansFrame {
  public:
    explicit BBMgr_Monahans_with_BCH_ECC(const ConstructionRecord& record)
        : MonahansFrame(kTexts, record) {}
    ~BBMgr_Monahans_with_BCH_ECC() override { ose::dbgprintf("BBMgr_Monahans: dtor\n"); }

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);

  protected:
    void PutTableEcc(u8* page) override { PutBootRomEcc(page, true); }
};

BB_SCHEME_CONSTRUCT(BBMgr_Monahans_with_BCH_ECC)
BB_SCHEME_REGISTER(BBMgr_Monahans_with_BCH_ECC, "Monahans with BCH ECC", 0xF8,
                   "BBMgr_Monahans_with_BCH_ECC", BBMgr_Monahans_with_BCH_ECC::Construct)
