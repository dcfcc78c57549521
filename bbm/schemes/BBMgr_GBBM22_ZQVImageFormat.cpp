// "GBBM v2.2 for ZQV Image Format": the version 2.2 layout of "ODRA GBBM v2.2" whose
// control pages are built once per power-up and serve every pass unchanged.
#include "bbm/BBSchemeFile.h"
#include "bbm/frames/XsrOdraFrame.h"
#include "platform/ose/ose.h"

namespace {

constexpr const char* kFile = "BBMgr_GBBM22_ZQVImageFormat";
constexpr xsr::XsrStyle kStyle = xsr::OdraStyle(kFile);
static_assert(xsr::StyleIsValid(kStyle));

}  // namespace

class BBMgr_GBBM22_ZQVImageFormat : public xsr::XsrOdraFrame {
  public:
    BBMgr_GBBM22_ZQVImageFormat(const ConstructionRecord& record)
        : XsrOdraFrame(kStyle, false, record) {
        ose::dbgprintf("BBMgr_GBBM22_ZQVImageFormat::ctor\n");
    }
    ~BBMgr_GBBM22_ZQVImageFormat() override {
        ose::dbgprintf("BBMgr_GBBM22_ZQVImageFormat: dtor\n");
    }

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);
};

BB_SCHEME_CONSTRUCT(BBMgr_GBBM22_ZQVImageFormat)

BB_SCHEME_REGISTER(BBMgr_GBBM22_ZQVImageFormat, "GBBM v2.2 for ZQV Image Format", 0x5F,
                   "BBMgr_GBBM22_ZQVImageFormat", BBMgr_GBBM22_ZQVImageFormat::Construct)
