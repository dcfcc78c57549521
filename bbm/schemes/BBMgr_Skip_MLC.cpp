// "Skip Bad Blocks for MLC": pages 2 to 5, 126 and 127 of logical block 0 get no data.
#include <iterator>

#include "bbm/BBSchemeFile.h"
#include "bbm/frames/MlcFrame.h"
#include "platform/ose/ose.h"

namespace {

constexpr MlcStyle kStyle{{"BBMgr_Skip_MLC.cpp"}, kMlcReservedPages, std::size(kMlcReservedPages)};
static_assert(Check(kStyle));

}  // namespace

class BBMgr_Skip_MLC : public MlcFrame {
  public:
    explicit BBMgr_Skip_MLC(const ConstructionRecord& record) : MlcFrame(kStyle, record) {}
    ~BBMgr_Skip_MLC() override { ose::dbgprintf("BBMgr_Skip_MLC: dtor\n"); }

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);
};

BB_SCHEME_CONSTRUCT(BBMgr_Skip_MLC)
BB_SCHEME_REGISTER(BBMgr_Skip_MLC, "Skip Bad Blocks for MLC", 0x62, "BBMgr_Skip_MLC",
                   BBMgr_Skip_MLC::Construct)
