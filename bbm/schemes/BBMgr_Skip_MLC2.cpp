// "Skip bad blocks MLC2": pages 4 to 9, 126 and 127 of logical block 0 get no data.
#include <iterator>

#include "bbm/BBSchemeFile.h"
#include "bbm/frames/MlcFrame.h"
#include "platform/ose/ose.h"

namespace {

constexpr MlcStyle kStyle{
    {"BBMgr_Skip_MLC2.cpp"}, kMlc2ReservedPages, std::size(kMlc2ReservedPages)};
static_assert(Check(kStyle));

}  // namespace

class BBMgr_Skip_MLC2 : public MlcFrame {
  public:
    explicit BBMgr_Skip_MLC2(const ConstructionRecord& record) : MlcFrame(kStyle, record) {}
    ~BBMgr_Skip_MLC2() override { ose::dbgprintf("BBMgr_Skip_MLC2: dtor\n"); }

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);
};

BB_SCHEME_CONSTRUCT(BBMgr_Skip_MLC2)
BB_SCHEME_REGISTER(BBMgr_Skip_MLC2, "Skip bad blocks MLC2", 0x8A, "BBMgr_Skip_MLC2",
                   BBMgr_Skip_MLC2::Construct)
