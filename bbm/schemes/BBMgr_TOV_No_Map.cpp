// "TOV No Map style": a boot area at the device start whose reader replaces each bad block by
// rule, nothing but the image written.
#include "bbm/BBSchemeFile.h"
#include "bbm/frames/TovBootAreaFrame.h"
#include "platform/ose/ose.h"

namespace {

constexpr TovTexts kTexts{"BBMgr_TOV_No_Map.cpp", "Too many bad blocks in SKT%d (%d bad blks)",
                          nullptr};

static_assert(Check(kTexts));

}  // namespace

class BBMgrTOV_No_Map : public TovBootAreaFrame {
  public:
    explicit BBMgrTOV_No_Map(const ConstructionRecord& record) : TovBootAreaFrame(kTexts, record) {}
    ~BBMgrTOV_No_Map() override { ose::dbgprintf("BBMgrTOV_No_Map: dtor\n"); }

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);
};

BB_SCHEME_CONSTRUCT(BBMgrTOV_No_Map)
BB_SCHEME_REGISTER(BBMgrTOV_No_Map, "TOV No Map style", 0x7F, "BBMgr_TOV_No_Map",
                   BBMgrTOV_No_Map::Construct)
