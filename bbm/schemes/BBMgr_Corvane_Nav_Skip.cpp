// "Corvane Navigation Skip": the plain skip under a product's name.
#include "bbm/BBSchemeFile.h"
#include "bbm/frames/SkipFrame.h"
#include "platform/ose/ose.h"

namespace {

constexpr SkipStyle kSkipStyle{"BBMgr_Corvane_Nav_Skip.cpp"};
static_assert(Check(kSkipStyle));

}  // namespace

class BBMgr_Corvane_Nav_Skip : public SkipFrame {
  public:
    explicit BBMgr_Corvane_Nav_Skip(const ConstructionRecord& record)
        : SkipFrame(kSkipStyle, record) {}
    ~BBMgr_Corvane_Nav_Skip() override { ose::dbgprintf("BBMgr_Corvane_Nav_Skip: dtor\n"); }

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);
};

BB_SCHEME_CONSTRUCT(BBMgr_Corvane_Nav_Skip)
BB_SCHEME_REGISTER(BBMgr_Corvane_Nav_Skip, "Corvane Navigation Skip", 0x17,
                   "BBMgr_Corvane_Nav_Skip", BBMgr_Corvane_Nav_Skip::Construct)
