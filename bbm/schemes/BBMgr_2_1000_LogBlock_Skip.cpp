// "1000 Logical Block Skip 2.0": zone z holds logical blocks 1000 x z to 1000 x z + 999.
// A zone may hold as many bad blocks as it has spare blocks: one more would push the
// zone's last logical blocks into the next zone, onto blocks that zone's own logical
// blocks receive, so such a socket is refused at power-up.
#include "bbm/BBSchemeFile.h"
#include "bbm/frames/ZoneFrame.h"
#include "platform/ose/ose.h"

namespace {

constexpr ZoneFrame::ZoneStyle kStyle{
    {"BBMgr_2_1000_LogBlock_Skip.cpp"}, 0, ZoneFrame::ZONE_SPARE_BLOCKS, false};
static_assert(Check(kStyle));

}  // namespace

class BBMgr_2_1000_LogBlock_Skip : public ZoneFrame {
  public:
    explicit BBMgr_2_1000_LogBlock_Skip(const ConstructionRecord& record)
        : ZoneFrame(kStyle, record) {}
    ~BBMgr_2_1000_LogBlock_Skip() override { ose::dbgprintf("BBMgr_2_1000_LogBlock_Skip: dtor\n"); }

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);
};

BB_SCHEME_CONSTRUCT(BBMgr_2_1000_LogBlock_Skip)
BB_SCHEME_REGISTER(BBMgr_2_1000_LogBlock_Skip, "1000 Logical Block Skip 2.0", 0x36,
                   "BBMgr_2_1000_LogBlock_Skip", BBMgr_2_1000_LogBlock_Skip::Construct)
