// "Qualcomm MSM EFS Skip": the EFS layout whose gap is not left empty: its image
// blocks are skipped on from the code area into the padding, and those that would
// reach the FS start are left out.
#include "bbm/BBSchemeFile.h"
#include "bbm/frames/EfsFrame.h"
#include "platform/ose/ose.h"

namespace {

constexpr EfsStyle kStyle{
    {EfsStyle::CHECK_TOO_MANY, EfsStyle::CHECK_PADDING, EfsStyle::CHECK_NONE},
    true,
    "BBMgr_QualcommSkipEFS",
};
static_assert(Check(kStyle));

}  // namespace

class BBMgr_QualcommSkipEFS : public EfsFrame {
  public:
    BBMgr_QualcommSkipEFS(const ConstructionRecord& record) : EfsFrame(kStyle, record) {}
    ~BBMgr_QualcommSkipEFS() override { ose::dbgprintf("BBMgr_QualcommSkipEFS: dtor\n"); }

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);
};

BB_SCHEME_CONSTRUCT(BBMgr_QualcommSkipEFS)
BB_SCHEME_REGISTER(BBMgr_QualcommSkipEFS, "Qualcomm MSM EFS Skip", 0x2B, "BBMgr_QualcommSkipEFS",
                   BBMgr_QualcommSkipEFS::Construct)
