// "Ferrow Navigation large blocks": the plain skip with its own bad-block mark-code
// list: the mark is the low byte of spare word 5, and only that byte is examined.
#include <algorithm>

#include "bbm/BBSchemeFile.h"
#include "bbm/schemes/BBMgr_Skip.h"
#include "platform/ose/ose.h"

namespace {

constexpr const char* kFile = "BBMgr_Ferrow_Nav_Skip.cpp";
constexpr u32 kMarkListEntries = 64;
constexpr u32 kMarkWord = 5;
constexpr u16 kMarkLowByte = 3;
constexpr u16 kMarkListEnd = 15;

}  // namespace

class BBMgr_Ferrow_Nav_Skip : public BBMgr_Skip {
  public:
    using BBMgr_Skip::BBMgr_Skip;
    ~BBMgr_Ferrow_Nav_Skip() override {
        ose::dbgprintf("BBMgr_Ferrow_Nav_Skip: dtor\n");
        if (m_pSpecialBBmark != nullptr) m_pProgAPI->HostFree(m_pSpecialBBmark);
    }

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);

    // The list is made once, in host memory, for an 8-bit bus only; then the base.
    void Initialize() override {
        if (m_BusWidth != 8)
            ReportError(ERR_RUNTIME, __LINE__, kFile,
                        "device data width specified niether 16 nor 8!?");
        if (m_pSpecialBBmark == nullptr) {
            m_pSpecialBBmark =
                static_cast<u16*>(m_pProgAPI->HostMalloc(kMarkListEntries * sizeof(u16)));
            if (m_pSpecialBBmark != nullptr) {
                std::fill_n(m_pSpecialBBmark, kMarkListEntries, u16{0});
                m_pSpecialBBmark[kMarkWord] = kMarkLowByte;
                m_pSpecialBBmark[kMarkListEntries - 1] = kMarkListEnd;
            }
        }
        BadBlockMgr::Initialize();
    }
    // Without the list (no host memory) the algorithm's default mark test stays.
    int HasSpecialBBmark() override { return m_pSpecialBBmark != nullptr ? 1 : 0; }
    u16* GetSpecialBBmark() override { return m_pSpecialBBmark; }

    u16* m_pSpecialBBmark = nullptr;
};

BB_SCHEME_CONSTRUCT(BBMgr_Ferrow_Nav_Skip)
BB_SCHEME_REGISTER(BBMgr_Ferrow_Nav_Skip, "Ferrow Navigation large blocks", 0x96,
                   "BBMgr_Ferrow_Nav_Skip", BBMgr_Ferrow_Nav_Skip::Construct)
