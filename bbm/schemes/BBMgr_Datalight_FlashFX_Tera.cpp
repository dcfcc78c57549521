// "Datalight FlashFX Tera": the "dBBM5.00" header frame with B = device blocks x 20 /
// 1024 replacement blocks, the header in the image's last block, and the Broadcom spare
// layout of the header page from the required option "ECC store from" on.
#include <cstdio>

#include "bbm/BBSchemeFile.h"
#include "bbm/frames/DatalightHeaderFrame.h"
#include "platform/ose/ose.h"

namespace {

constexpr DatalightHeaderStyle kStyle{"BBMgr_Datalight_FlashFX_Tera.cpp", 20, 1, 569};
constexpr const char* kEccPosOption = "ECC store from";
constexpr u32 kMissingEccLine = 425;
constexpr u32 kLargePageEccPos = 32;
constexpr u32 kSmallPageEccPos = 8;

}  // namespace

class BBMgr_Datalight_FlashFX_Tera : public DatalightHeaderFrame {
  public:
    explicit BBMgr_Datalight_FlashFX_Tera(const ConstructionRecord& record)
        : DatalightHeaderFrame(kStyle, record) {}
    ~BBMgr_Datalight_FlashFX_Tera() override {
        ose::dbgprintf("BBMgr_Datalight_FlashFX_Tera: dtor\n");
    }

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);

    u32 m_ECCStoreFrom_Byte = kLargePageEccPos;

  protected:
    void ReadEccOption() override {
        m_ECCStoreFrom_Byte = m_MainBytes == 512 ? kSmallPageEccPos : kLargePageEccPos;
        if (!m_pProgAPI->SFValueGet(kEccPosOption, &m_ECCStoreFrom_Byte))
            ReportError(ERR_WORKSPACE, kMissingEccLine, kStyle.file,
                        "<<ECC store from>> missed, check Database !!!");
        ose::dbgprintf("m_ECCStoreFrom_Byte = %x\n", m_ECCStoreFrom_Byte);
        if (!BroadcomSpareFits(m_ECCStoreFrom_Byte))
            ReportError(ERR_RUNTIME, __LINE__, kStyle.file,
                        "[ECC store from] leaves no room for the ECC in the spare area.");
    }
    void PutHeaderSpare(u32, u8* page) override { PutBroadcomSpare(page, m_ECCStoreFrom_Byte); }
};

BB_SCHEME_CONSTRUCT(BBMgr_Datalight_FlashFX_Tera)
BB_SCHEME_REGISTER(BBMgr_Datalight_FlashFX_Tera, "Datalight FlashFX Tera", 0x107,
                   "BBMgr_Datalight_FlashFX_Tera", BBMgr_Datalight_FlashFX_Tera::Construct)
