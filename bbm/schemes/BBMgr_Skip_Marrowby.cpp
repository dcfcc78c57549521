// "Skip_Marrowby": blocks 0 to 9 must be good. The NAND algorithm also marks the bad
// blocks of the devices in their spare areas when this scheme is chosen.
#include "bbm/BBSchemeFile.h"
#include "bbm/frames/RequiredGoodFrame.h"
#include "platform/ose/ose.h"

namespace {

constexpr RequiredGoodStyle kStyle{
    {"BBMgr_Skip_Marrowby.cpp"}, "BBMgr_Skip_Marrowby", false, 0, 10};
static_assert(Check(kStyle));

}  // namespace

class BBMgr_Skip_Marrowby : public RequiredGoodFrame {
  public:
    explicit BBMgr_Skip_Marrowby(const ConstructionRecord& record)
        : RequiredGoodFrame(kStyle, record) {}
    ~BBMgr_Skip_Marrowby() override { ose::dbgprintf("BBMgr_Skip_Marrowby: dtor\n"); }

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);
};

BB_SCHEME_CONSTRUCT(BBMgr_Skip_Marrowby)
BB_SCHEME_REGISTER(BBMgr_Skip_Marrowby, "Skip_Marrowby", 0x58, "BBMgr_Skip_Marrowby",
                   BBMgr_Skip_Marrowby::Construct)
