// "Ferrow Navigation large blocks": the plain skip with its own bad-block mark-code
// list: the mark is the low byte of spare word 5, and only that byte is examined.
#include "bbm/BBSchemeFile.h"
#include "bbm/core/MarkCodes.h"
#include "bbm/frames/SkipFrame.h"
#include "platform/ose/ose.h"

namespace {

constexpr const char* kFile = "BBMgr_Ferrow_Nav_Skip.cpp";
constexpr SkipStyle kSkipStyle{kFile};
static_assert(Check(kSkipStyle));
constexpr u32 kMarkListEntries = 64;
constexpr u32 kMarkWord = 5;

}  // namespace

class BBMgr_Ferrow_Nav_Skip : public SkipFrame {
  public:
    explicit BBMgr_Ferrow_Nav_Skip(const ConstructionRecord& record)
        : SkipFrame(kSkipStyle, record) {}
    ~BBMgr_Ferrow_Nav_Skip() override { ose::dbgprintf("BBMgr_Ferrow_Nav_Skip: dtor\n"); }

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);

    // The list is made once, in host memory, for an 8-bit bus only; then the base.
    void Initialize() override {
        if (m_BusWidth != 8)
            ReportError(ERR_RUNTIME, __LINE__, kFile,
                        "device data width specified niether 16 nor 8!?");
        if (!m_SpecialBBmark.Held() && m_SpecialBBmark.Build(*m_pProgAPI, kMarkListEntries)) {
            m_SpecialBBmark.Set(kMarkWord, markcode::kLowByte);
            m_SpecialBBmark.Set(kMarkListEntries - 1, markcode::kEnd);
        }
        BadBlockMgr::Initialize();
    }
    // Without the list (no host memory) the algorithm's default mark test stays.
    int HasSpecialBBmark() override { return m_SpecialBBmark.HasSpecialBBmark(); }
    u16* GetSpecialBBmark() override { return m_SpecialBBmark.Codes(); }

    MarkCodeList m_SpecialBBmark;
};

BB_SCHEME_CONSTRUCT(BBMgr_Ferrow_Nav_Skip)
BB_SCHEME_REGISTER(BBMgr_Ferrow_Nav_Skip, "Ferrow Navigation large blocks", 0x96,
                   "BBMgr_Ferrow_Nav_Skip", BBMgr_Ferrow_Nav_Skip::Construct)
