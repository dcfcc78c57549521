// "Skip Bad Blocks" and the two product names that build the same scheme.
#include "bbm/schemes/BBMgr_Skip.h"

#include "bbm/BBSchemeFile.h"
#include "platform/ose/ose.h"

namespace {

constexpr SkipStyle kStyle{"BBMgr_Skip.cpp"};
static_assert(Check(kStyle));

}  // namespace

BBMgr_Skip::BBMgr_Skip(const ConstructionRecord& record) : SkipFrame(kStyle, record) {}

BBMgr_Skip::~BBMgr_Skip() {
    ose::dbgprintf("BBMgr_Skip: dtor\n");
}

BB_SCHEME_CONSTRUCT(BBMgr_Skip)

// All three names build a plain BBMgr_Skip and answer this file's name; no code looks
// at the two product IDs.
BB_SCHEME_REGISTER(BBMgr_Skip, "Skip Bad Blocks", 0x01, "BBMgr_Skip", BBMgr_Skip::Construct)
BB_SCHEME_REGISTER(BBMgr_Skip_AtmelLargepage, "Skip with Atmel BBM Largepage", 0xB5, "BBMgr_Skip",
                   BBMgr_Skip::Construct)
BB_SCHEME_REGISTER(BBMgr_Skip_3ByteECC, "Skip With 3 ByteECC", 0x116, "BBMgr_Skip",
                   BBMgr_Skip::Construct)
