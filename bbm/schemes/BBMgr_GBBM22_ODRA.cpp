// "ODRA GBBM v2.2": XSR global bad-block management version 2.2 with six control
// blocks, the "XSRPARTI" partition table and the ENUA information page. Every pass
// rebuilds the control pages when it starts.
#include "bbm/BBSchemeFile.h"
#include "bbm/frames/XsrOdraFrame.h"
#include "platform/ose/ose.h"

namespace {

constexpr const char* kFile = "BBMgr_GBBM22_ODRA";
constexpr xsr::XsrStyle kStyle = xsr::OdraStyle(kFile);
static_assert(xsr::StyleIsValid(kStyle));

}  // namespace

class BBMgr_GBBM22_ODRA : public xsr::XsrOdraFrame {
  public:
    BBMgr_GBBM22_ODRA(const ConstructionRecord& record) : XsrOdraFrame(kStyle, true, record) {}
    ~BBMgr_GBBM22_ODRA() override { ose::dbgprintf("BBMgr_GBBM22_ODRA: dtor\n"); }

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);
};

BB_SCHEME_CONSTRUCT(BBMgr_GBBM22_ODRA)

BB_SCHEME_REGISTER(BBMgr_GBBM22_ODRA, "ODRA GBBM v2.2", 0x70, "BBMgr_GBBM22_ODRA",
                   BBMgr_GBBM22_ODRA::Construct)
