// "Skip With Monahans ECC": logical block n goes to the n-th good block of each
// device. Nothing but the image is written: the spare bytes, ECC included, are the
// image's own.
#include "bbm/BBSchemeFile.h"
#include "bbm/frames/SkipFrame.h"
#include "platform/ose/ose.h"

namespace {

constexpr SkipStyle kStyle{"BBMgr_Skip_Monahans_ECC.cpp"};
static_assert(Check(kStyle));

}  // namespace

class BBMgr_Skip_Monahans_ECC : public SkipFrame {
  public:
    explicit BBMgr_Skip_Monahans_ECC(const ConstructionRecord& record)
        : SkipFrame(kStyle, record) {}
    ~BBMgr_Skip_Monahans_ECC() override { ose::dbgprintf("BBMgr_Skip_Monahans_ECC: dtor\n"); }

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);
};

BB_SCHEME_CONSTRUCT(BBMgr_Skip_Monahans_ECC)
BB_SCHEME_REGISTER(BBMgr_Skip_Monahans_ECC, "Skip With Monahans ECC", 0xC0,
                   "BBMgr_Skip_Monahans_ECC", BBMgr_Skip_Monahans_ECC::Construct)
