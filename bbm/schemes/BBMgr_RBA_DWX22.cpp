// "RBADWX22": the layout of "RBADWX25" at the block numbers of the larger device.
#include "bbm/BBSchemeFile.h"
#include "bbm/schemes/BBMgr_RBA_DWX25.h"

namespace {

constexpr BBMgrRBADWX25::Constants kDwx22{{0, 3952, 3968}, 3953, 3954};

}  // namespace

class BBMgrRBADWX22 : public BBMgrRBADWX25 {
  public:
    using BBMgrRBADWX25::BBMgrRBADWX25;
    ~BBMgrRBADWX22() override = default;

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);

    void Initialize() override { InitializeLayout(kDwx22); }
};

BB_SCHEME_CONSTRUCT(BBMgrRBADWX22)
BB_SCHEME_REGISTER(BBMgrRBADWX22, "RBADWX22", 0x118, "BBMgr_RBA_DWX22", BBMgrRBADWX22::Construct)
