// "FlashFX Pro 3.0 with MarvelECC": the FlashFX Pro 3.0 block map built by the
// sequential rule (no replacement search), with the 6-byte Monahans ECC of each 512-byte
// sector of the map page at spare byte 40 + 6k; spare bytes 0-39 stay 0xFF.
#include <vector>

#include "bbm/BBSchemeFile.h"
#include "bbm/codec/MonahansEcc.h"
#include "bbm/frames/DatalightMapFrame.h"
#include "platform/ose/ose.h"

namespace {

constexpr DatalightTexts kTexts{"BBMgr_Datalight_v3_MVECC.cpp", 452, 455, 458, 461, 1199};
constexpr u32 kEccSpareStart = 40;
// Spare order of the six bytes on a 16-bit bus: the bytes of each pair exchanged.
constexpr u32 kBus16Order[kMonahansEccBytes] = {1, 0, 3, 2, 5, 4};

u32 ReplacedUserBlock(DatalightMapFrame&, u32 block) {
    return DatalightMapFrame::kEntryReplacement + block;
}

}  // namespace

class BBMgrDatalight_v3MVECC : public DatalightMapFrame {
  public:
    explicit BBMgrDatalight_v3MVECC(const ConstructionRecord& record)
        : DatalightMapFrame(kTexts, record) {}
    ~BBMgrDatalight_v3MVECC() override { ose::dbgprintf("BBMgrDatalight_v3MVECC: dtor\n"); }

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);

    void Initialize() override { InitializeFlashFx(); }
    int BadBlocksReadNotify() override {
        const int result = BadBlockMgr::BadBlocksReadNotify();
        return result != 0 ? result : BMPBufferGenerate();
    }

    // Every socket's map and map pages; 1 when the host answered that no socket is
    // left.
    virtual int BMPBufferGenerate() {
        std::vector<u32> map(MapEntries());
        int result = 0;
        for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
            FillUnbuilt(s);
            BuildSequentialMap(s, map.data(), MapEntries(), 0, ReplacedUserBlock);
            bool fits = true;
            if (!CheckSocketFits(s, m_BadBlocksListed[s], &fits)) result = 1;
            if (!fits) continue;
            WriteMapPages(s, {m_DevBlocks - m_RbaSize, static_cast<u16>(m_RbaSize)}, map.data(),
                          MapEntries());
            for (u8* page : {m_MapPage[s][0].get(), m_MapPage[s][1].get()}) PutMapEcc(page);
        }
        return result;
    }

    static int ECC_Monahans_6BYTE(const unsigned char* data, unsigned char* ecc,
                                  unsigned char width) {
        return ::ECC_Monahans_6BYTE(data, ecc, width);
    }

  private:
    // The six ECC bytes of each sector that fits the spare area.
    void PutMapEcc(u8* page) {
        u8* spare = page + m_MainBytes;
        for (u32 k = 0; k < m_MainBytes / kMonahansEccSectorBytes; ++k) {
            const u32 at = kEccSpareStart + kMonahansEccBytes * k;
            if (at + kMonahansEccBytes > m_SpareBytes) break;
            u8 ecc[kMonahansEccBytes];
            ECC_Monahans_6BYTE(page + kMonahansEccSectorBytes * k, ecc,
                               static_cast<u8>(m_BytesPerWord));
            for (u32 i = 0; i < kMonahansEccBytes; ++i)
                spare[at + i] = ecc[m_BytesPerWord == 2 ? kBus16Order[i] : i];
        }
    }
};

BB_SCHEME_CONSTRUCT(BBMgrDatalight_v3MVECC)
BB_SCHEME_REGISTER(BBMgrDatalight_v3MVECC, "FlashFX Pro 3.0 with MarvelECC", 0x8E,
                   "BBMgr_Datalight_v3_MVECC", BBMgrDatalight_v3MVECC::Construct)
