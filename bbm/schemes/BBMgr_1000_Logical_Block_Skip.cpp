// "1000 Logical Block Skip": zone 0 holds logical blocks 0 to 1000, zone z >= 1 the
// blocks 1000 x z + 1 to 1000 x z + 1000; at most 22 bad blocks a zone.
#include "bbm/BBSchemeFile.h"
#include "bbm/frames/ZoneFrame.h"
#include "platform/ose/ose.h"

namespace {

constexpr ZoneFrame::ZoneStyle kStyle{{"BBMgr_1000_Logical_Block_Skip.cpp"}, 1, 22, true};
static_assert(Check(kStyle));

}  // namespace

class BBMgr_1000_Logical_Block_Skip : public ZoneFrame {
  public:
    explicit BBMgr_1000_Logical_Block_Skip(const ConstructionRecord& record)
        : ZoneFrame(kStyle, record) {}
    ~BBMgr_1000_Logical_Block_Skip() override {
        ose::dbgprintf("BBMgr_1000_Logical_Block_Skip: dtor\n");
    }

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);
};

BB_SCHEME_CONSTRUCT(BBMgr_1000_Logical_Block_Skip)
BB_SCHEME_REGISTER(BBMgr_1000_Logical_Block_Skip, "1000 Logical Block Skip", 0x15,
                   "BBMgr_1000_Logical_Block_Skip", BBMgr_1000_Logical_Block_Skip::Construct)
