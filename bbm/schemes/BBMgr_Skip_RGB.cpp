// "Skip with Required Good Blocks": the range is set by the options "Required good
// block area: Start block" and "Required good block area: Number of blocks".
#include "bbm/BBSchemeFile.h"
#include "bbm/frames/RequiredGoodFrame.h"
#include "platform/ose/ose.h"

namespace {

constexpr RequiredGoodStyle kStyle{{"BBMgr_Skip_RGB.cpp"}, "BBMgr_Skip_RGB", true, 0, 0};
static_assert(Check(kStyle));

}  // namespace

class BBMgr_Skip_RGB : public RequiredGoodFrame {
  public:
    explicit BBMgr_Skip_RGB(const ConstructionRecord& record) : RequiredGoodFrame(kStyle, record) {}
    ~BBMgr_Skip_RGB() override { ose::dbgprintf("BBMgr_Skip_RGB: dtor\n"); }

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);
};

BB_SCHEME_CONSTRUCT(BBMgr_Skip_RGB)
BB_SCHEME_REGISTER(BBMgr_Skip_RGB, "Skip with Required Good Blocks", 0x5E, "BBMgr_Skip_RGB",
                   BBMgr_Skip_RGB::Construct)
