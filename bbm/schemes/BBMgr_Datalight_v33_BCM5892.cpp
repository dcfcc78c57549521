// "FlashFX Pro 3.3 with BCM5892": the FlashFX Pro 3.3 header page with the Broadcom
// marker, status byte and software ECC in its spare area, from a configurable byte on.
#include <cstdio>

#include "bbm/BBSchemeFile.h"
#include "bbm/schemes/BBMgr_Datalight_v33.h"
#include "platform/ose/ose.h"

namespace {

constexpr DatalightHeaderStyle kStyle{"BBMgr_Datalight_v33_BCM5892.cpp", 24, 2, 569};
constexpr const char* kEccPosOption = "ECC store from";
constexpr u32 kLargePageEccPos = 32;
constexpr u32 kSmallPageEccPos = 8;

}  // namespace

class BBMgrDatalight_v33_BCM5892 : public BBMgrDatalight_v33 {
  public:
    explicit BBMgrDatalight_v33_BCM5892(const ConstructionRecord& record)
        : BBMgrDatalight_v33(kStyle, record) {
        ose::dbgprintf("BBMgrDatalight_v33_BCM5892 construct\n");
    }
    ~BBMgrDatalight_v33_BCM5892() override {
        ose::dbgprintf("BBMgrDatalight_v33_BCM5892 Destruct()\n");
    }

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);

    void Initialize() override {
        ose::dbgprintf("BBMgrDatalight_v33_BCM5892 Initialize()\n");
        BBMgrDatalight_v33::Initialize();
        m_ECCStoreFrom = m_MainBytes == 512 ? kSmallPageEccPos : kLargePageEccPos;
        const u32 limit =
            m_SpareBytes > m_MainBytes / 512 * 3 ? m_SpareBytes - m_MainBytes / 512 * 3 : 0;
        u32 v = 0;
        char line[96];
        if (m_pProgAPI->SFValueGet(kEccPosOption, &v)) {
            if (v < limit) {
                // The metadata code's two bytes follow the sector codes: a position the
                // limit lets through may still leave them no room.
                if (!BroadcomSpareFits(v))
                    ReportError(ERR_RUNTIME, __LINE__, kStyle.file,
                                "[ECC store from] leaves no room for the metadata ECC in the "
                                "spare area.");
                m_ECCStoreFrom = v;
            } else {
                std::snprintf(line, sizeof line,
                              "WARNNING! The value %u of [ECC store from] is invalid, max #%d "
                              "allowed\n",
                              v, static_cast<int>(limit) - 1);
                LogPost(line);
            }
        }
        std::snprintf(line, sizeof line, "ECC result store from #%u byte of spare area, 0 based.\n",
                      m_ECCStoreFrom);
        LogPost(line);
    }

    int PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data,
                    ImagePageInfo& window) override {
        return BBMgrDatalight_v33::PageDataGet(block, page, mode, data, window);
    }
    int BadBlocksReadNotify() override { return BBMgrDatalight_v33::BadBlocksReadNotify(); }

    u32 m_ECCStoreFrom = kLargePageEccPos;

  protected:
    void PutHeaderSpare(u32, u8* page) override { PutBroadcomSpare(page, m_ECCStoreFrom); }
};

BB_SCHEME_CONSTRUCT(BBMgrDatalight_v33_BCM5892)
BB_SCHEME_REGISTER(BBMgrDatalight_v33_BCM5892, "FlashFX Pro 3.3 with BCM5892", 0xD0,
                   "BBMgr_Datalight_v33_BCM5892", BBMgrDatalight_v33_BCM5892::Construct)
