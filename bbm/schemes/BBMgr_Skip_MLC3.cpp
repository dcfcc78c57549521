// "Skip bad blocks MLC3": while programming, a page whose image data is all 0xFF gets
// no data, so it stays erased instead of being written with 0xFF. Verify still hands
// out the page, which an erased page matches.
#include <algorithm>

#include "bbm/BBSchemeFile.h"
#include "bbm/frames/MlcFrame.h"
#include "platform/ose/ose.h"

namespace {

constexpr MlcStyle kStyle{{"BBMgr_Skip_MLC3.cpp"}, nullptr, 0};
static_assert(Check(kStyle));
// The host's current operation while programming.
constexpr int kHostOpProgram = 3;
constexpr u8 kErased = 0xFF;

}  // namespace

class BBMgr_Skip_MLC3 : public MlcFrame {
  public:
    explicit BBMgr_Skip_MLC3(const ConstructionRecord& record) : MlcFrame(kStyle, record) {}
    ~BBMgr_Skip_MLC3() override { ose::dbgprintf("BBMgr_Skip_MLC3: dtor\n"); }

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);

  protected:
    // The whole image page is compared, spare area included and on either bus width:
    // a page with data anywhere in it is programmed.
    bool PageGetsNoData(u32 block, u32 page, const u8* pageData) override {
        const int* op = m_pProgAPI->CurOperationGet();
        if (op == nullptr || *op != kHostOpProgram) return false;
        if (!std::all_of(pageData, pageData + m_PageBytesImage, [](u8 b) { return b == kErased; }))
            return false;
        ose::dbgprintf("Page Skip on Blk = %u, Page = %u\n", block, page);
        return true;
    }
};

BB_SCHEME_CONSTRUCT(BBMgr_Skip_MLC3)
BB_SCHEME_REGISTER(BBMgr_Skip_MLC3, "Skip bad blocks MLC3", 0x8B, "BBMgr_Skip_MLC3",
                   BBMgr_Skip_MLC3::Construct)
