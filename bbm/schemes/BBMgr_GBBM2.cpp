// "Samsung GBBM2": XSR global bad-block management version 2. The image fills the
// user block area; three control blocks taken from the reserved block area at the
// device end follow it in the logical range and carry the partition control pages and
// the maps of the replaced blocks.
#include "bbm/BBSchemeFile.h"
#include "bbm/frames/XsrFrame.h"
#include "platform/ose/ose.h"

namespace {

constexpr const char* kFile = "BBMgr_GBBM2";

constexpr xsr::XsrStyle kStyle{
    kFile,
    3,  // control blocks
    1,  // locked control block from the top
    5,  // page kinds: ULOCKPCH, blank, LOCKPCHD, the two maps
    1,  // map sectors
    xsr::SPARE_FIXED,
    false,  // a 16-bit 512-word page keeps an erased spare
    false,
};
static_assert(xsr::StyleIsValid(kStyle));

}  // namespace

class BBMgr_GBBM2 : public xsr::XsrFrame {
  public:
    BBMgr_GBBM2(const ConstructionRecord& record) : XsrFrame(kStyle, record) {}
    ~BBMgr_GBBM2() override { ose::dbgprintf("BBMgr_GBBM2: dtor\n"); }

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);

    void Initialize() override {
        SFValueGetPrivate(xsr::kOptUnlockedStart, &m_UnlockedAreaStartBlk, __LINE__, kFile);
        ReadRbaCountForMax(__LINE__);
        BadBlockMgr::Initialize();
        AllocatePages(false, __LINE__);
        ReadAreaOptions(__LINE__);
        u32 unused = 0;
        SFValueGetPrivate(xsr::kOptOsStart, &unused, __LINE__, kFile);
        SFValueGetPrivate(xsr::kOptOsSize, &unused, __LINE__, kFile);
        LogUnlockedStart();
        CheckAreasAndSizeUba(__LINE__);
        SelectBlocks(NumBlocksReadGet(), NumBlocksProgGet() - NumBlocksReadGet());
    }

    int BadBlocksReadNotify() override {
        const int base = BadBlockMgr::BadBlocksReadNotify();
        if (base != 0) return base;
        return PCBBufferGenerate();
    }

    virtual int PCBBufferGenerate() {
        return GenerateControlPages(nullptr, nullptr);
    }

    int PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data,
                    ImagePageInfo& window) override {
        CheckPageRequest(block, page, __LINE__);
        if (block < m_UBASize) return BadBlockMgr::PageDataGet(block, page, mode, data, window);
        return ServeVersion2(block - m_UBASize, page, mode, data, window, false);
    }
};

BB_SCHEME_CONSTRUCT(BBMgr_GBBM2)

BB_SCHEME_REGISTER(BBMgr_GBBM2, "Samsung GBBM2", 0x21, "BBMgr_GBBM2", BBMgr_GBBM2::Construct)
