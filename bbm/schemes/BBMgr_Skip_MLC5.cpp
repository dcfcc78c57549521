// "Skip bad blocks MLC5": pages 4 to 9, 126 and 127 of logical block 0 get no data.
#include <iterator>

#include "bbm/BBSchemeFile.h"
#include "bbm/frames/MlcFrame.h"
#include "platform/ose/ose.h"

namespace {

constexpr MlcStyle kStyle{
    {"BBMgr_Skip_MLC5.cpp"}, kMlc2ReservedPages, std::size(kMlc2ReservedPages)};
static_assert(Check(kStyle));

}  // namespace

class BBMgr_Skip_MLC5 : public MlcFrame {
  public:
    explicit BBMgr_Skip_MLC5(const ConstructionRecord& record) : MlcFrame(kStyle, record) {}
    ~BBMgr_Skip_MLC5() override { ose::dbgprintf("BBMgr_Skip_MLC5: dtor\n"); }

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);
};

BB_SCHEME_CONSTRUCT(BBMgr_Skip_MLC5)
BB_SCHEME_REGISTER(BBMgr_Skip_MLC5, "Skip bad blocks MLC5", 0xBA, "BBMgr_Skip_MLC5",
                   BBMgr_Skip_MLC5::Construct)
