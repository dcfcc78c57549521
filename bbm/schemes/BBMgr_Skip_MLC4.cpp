// "Skip bad blocks MLC4": pages 4 to 9, 126 and 127 of logical block 0 get no data.
#include <iterator>

#include "bbm/BBSchemeFile.h"
#include "bbm/frames/MlcFrame.h"
#include "platform/ose/ose.h"

namespace {

constexpr MlcStyle kStyle{
    {"BBMgr_Skip_MLC4.cpp"}, kMlc2ReservedPages, std::size(kMlc2ReservedPages)};
static_assert(Check(kStyle));

}  // namespace

class BBMgr_Skip_MLC4 : public MlcFrame {
  public:
    explicit BBMgr_Skip_MLC4(const ConstructionRecord& record) : MlcFrame(kStyle, record) {}
    ~BBMgr_Skip_MLC4() override { ose::dbgprintf("BBMgr_Skip_MLC4: dtor\n"); }

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);
};

BB_SCHEME_CONSTRUCT(BBMgr_Skip_MLC4)
BB_SCHEME_REGISTER(BBMgr_Skip_MLC4, "Skip bad blocks MLC4", 0xB0, "BBMgr_Skip_MLC4",
                   BBMgr_Skip_MLC4::Construct)
