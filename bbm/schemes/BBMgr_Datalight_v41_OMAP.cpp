// "FlashFX Pro 4.1 with OMAP": the FlashFX Pro 3.0 layout with spare byte 3 of both
// map pages 0x00, and the device's on-chip ECC for every block from a configurable
// block on (the OMAP boot ROM reads the first blocks without it).
#include <cstdio>

#include "bbm/BBSchemeFile.h"
#include "bbm/schemes/BBMgr_Datalight_v3.h"
#include "platform/ose/ose.h"

namespace {

constexpr const char* kBlockCountOption = "OMAP ECC Block Cnt";
constexpr const char* kEccPosOption = "ECC store from";
constexpr u32 kDefaultBlockCount = 4;
constexpr u16 kDefaultEccPos = 2;
constexpr u32 kMarkerSpareByte = 3;
constexpr u32 kEccSectorBytes = 512;
constexpr u32 kEccBytesPerSector = 3;
constexpr u32 kAllSockets = 0xF;

}  // namespace

class BBMgrDatalight_v41_OMAP : public BBMgrDatalight_v3 {
  public:
    explicit BBMgrDatalight_v41_OMAP(const ConstructionRecord& record) : BBMgrDatalight_v3(record) {
        ose::dbgprintf("BBMgrDatalight_v41_OMAP construct\n");
    }
    ~BBMgrDatalight_v41_OMAP() override { ose::dbgprintf("BBMgrDatalight_v41_OMAP Destruct()\n"); }

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);

    void Initialize() override {
        ose::dbgprintf("BBMgrDatalight_v41_OMAP Initialize()\n");
        BBMgrDatalight_v3::Initialize();
        m_ECCBlockCnt = kDefaultBlockCount;
        m_pProgAPI->SFValueGet(kBlockCountOption, &m_ECCBlockCnt);
        m_ECCPos = kDefaultEccPos;
        const u32 sectorEcc = m_MainBytes / kEccSectorBytes * kEccBytesPerSector;
        const u32 limit = m_SpareBytes > sectorEcc ? m_SpareBytes - sectorEcc : 0;
        u32 v = 0;
        char line[96];
        if (m_pProgAPI->SFValueGet(kEccPosOption, &v)) {
            if (v < limit) {
                m_ECCPos = static_cast<u16>(v);
            } else {
                std::snprintf(line, sizeof line,
                              "WARNNING! The value %u of [ECC store from] is invalid, max #%d "
                              "allowed\n",
                              v, static_cast<int>(limit) - 1);
                LogPost(line);
            }
        }
        std::snprintf(line, sizeof line,
                      "OMAP ECC result store from #%u byte of spare area, 0 based.\n", m_ECCPos);
        LogPost(line);
    }

    int PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data,
                    ImagePageInfo& window) override {
        const int result = BBMgrDatalight_v3::PageDataGet(block, page, mode, data, window);
        if (block < m_UserBlocks || page != 0) return result;
        for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
            if (data[s] == nullptr) continue;
            if (m_BytesPerWord == 2) BBMgr_SwapEndian(data[s], m_PageBytes, nullptr, 16);
            data[s][m_MainBytes + kMarkerSpareByte] = 0x00;
            if (m_BytesPerWord == 2) BBMgr_SwapEndian(data[s], m_PageBytes, nullptr, 16);
        }
        return result;
    }

    int BadBlocksReadNotify() override { return BBMgrDatalight_v3::BadBlocksReadNotify(); }

    u32 QueryExpOnChipECCState(int block) override {
        return block >= 0 && static_cast<u32>(block) >= m_ECCBlockCnt ? kAllSockets : 0;
    }

    u16 m_ECCPos = kDefaultEccPos;  // reported only
    u32 m_ECCBlockCnt = kDefaultBlockCount;
};

BB_SCHEME_CONSTRUCT(BBMgrDatalight_v41_OMAP)
BB_SCHEME_REGISTER(BBMgrDatalight_v41_OMAP, "FlashFX Pro 4.1 with OMAP", 0xD4,
                   "BBMgr_Datalight_v41_OMAP", BBMgrDatalight_v41_OMAP::Construct)
