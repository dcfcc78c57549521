// "Qualcomm MSM6280 EFS style": the MSM6100 EFS layout whose power-up bounds every
// socket's bad blocks by the padding and does not look at the FS start block.
#include "bbm/BBSchemeFile.h"
#include "bbm/schemes/BBMgr_QualcommEFS.h"
#include "platform/ose/ose.h"

namespace {

constexpr EfsStyle kStyle{
    {EfsStyle::CHECK_RESERVED_ARRAY, EfsStyle::CHECK_PADDING, EfsStyle::CHECK_NONE},
    false,
    "BBMgr_Qualcomm6280EFS",
};
static_assert(Check(kStyle));

}  // namespace

class BBMgr_Qualcomm6280EFS : public BBMgr_QualcommEFS {
  public:
    BBMgr_Qualcomm6280EFS(const ConstructionRecord& record) : BBMgr_QualcommEFS(record, kStyle) {}
    ~BBMgr_Qualcomm6280EFS() override { ose::dbgprintf("BBMgr_Qualcomm6280EFS: dtor\n"); }

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);
};

BB_SCHEME_CONSTRUCT(BBMgr_Qualcomm6280EFS)
BB_SCHEME_REGISTER(BBMgr_Qualcomm6280EFS, "Qualcomm MSM6280 EFS style", 0x38,
                   "BBMgr_Qualcomm6280EFS", BBMgr_Qualcomm6280EFS::Construct)
