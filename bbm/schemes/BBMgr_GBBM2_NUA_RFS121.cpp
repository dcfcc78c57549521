// "Samsung GBBM2.2 For NUA File": the version 2.2 layout with up to 31 partitions from
// numbered option groups (the first missing option ends the list), start and length
// optionally in bytes; a read covers the six control blocks too.
#include "bbm/BBSchemeFile.h"
#include "bbm/frames/XsrNuaFrame.h"
#include "platform/ose/ose.h"

namespace {

constexpr const char* kFile = "BBMgr_GBBM2_NUA_RFS121";
constexpr xsr::XsrStyle kStyle = xsr::NuaStyle(kFile);
static_assert(xsr::StyleIsValid(kStyle));

}  // namespace

class BBMgr_GBBM2_NUA_RFS121 : public xsr::XsrNuaFrame {
  public:
    BBMgr_GBBM2_NUA_RFS121(const ConstructionRecord& record) : XsrNuaFrame(kStyle, record) {
        ose::dbgprintf("BBMgr_GBBM2_NUA_RFS121::ctor\n");
    }
    ~BBMgr_GBBM2_NUA_RFS121() override { ose::dbgprintf("BBMgr_GBBM2_NUA_RFS121: dtor\n"); }

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);

    void Initialize() override {
        ReadPartitionsGuarded(false, __LINE__);
        SFValueGetPrivate(xsr::kOptUnlockedStart, &m_UnlockedAreaStartBlk, __LINE__, kFile);
        ReadRbaCountForMax(__LINE__);
        BadBlockMgr::Initialize();
        AllocatePages(false, __LINE__);
        ReadAreaOptions(__LINE__);
        LogUnlockedStart();
        CheckAreasAndSizeUba(__LINE__);
        SelectBlocks(m_usRBAStartNo, m_Style.controlBlocks);
    }

    u32 NumBlocksReadGet() override { return m_UBASize + m_Style.controlBlocks; }

    int BadBlocksReadNotify() override {
        const int base = BadBlockMgr::BadBlocksReadNotify();
        if (base != 0) return base;
        return PCBBufferGenerate();
    }
};

BB_SCHEME_CONSTRUCT(BBMgr_GBBM2_NUA_RFS121)

BB_SCHEME_REGISTER(BBMgr_GBBM2_NUA_RFS121, "Samsung GBBM2.2 For NUA File", 0x4D,
                   "BBMgr_GBBM2_NUA_RFS121", BBMgr_GBBM2_NUA_RFS121::Construct)
