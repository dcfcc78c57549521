// "TOV No Map Config style": a boot area at the device start whose reader replaces each bad block
// by rule, nothing but the image written.
#include "bbm/BBSchemeFile.h"
#include "bbm/frames/TovBootAreaFrame.h"
#include "platform/ose/ose.h"

namespace {

constexpr TovTexts kTexts{"BBMgr_TOV_No_Map_Config.cpp",
                          "Too many bad blocks in Boot Storage Area of SKT%d (%d bad blks)",
                          "# of Allowable Bad Blocks in Boot Area"};

static_assert(Check(kTexts));

}  // namespace

class BBMgrTOV_No_Map_Config : public TovBootAreaFrame {
  public:
    explicit BBMgrTOV_No_Map_Config(const ConstructionRecord& record)
        : TovBootAreaFrame(kTexts, record) {}
    ~BBMgrTOV_No_Map_Config() override { ose::dbgprintf("BBMgrTOV_No_Map_Config: dtor\n"); }

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);
};

BB_SCHEME_CONSTRUCT(BBMgrTOV_No_Map_Config)
BB_SCHEME_REGISTER(BBMgrTOV_No_Map_Config, "TOV No Map Config style", 0xA9,
                   "BBMgr_TOV_No_Map_Config", BBMgrTOV_No_Map_Config::Construct)
