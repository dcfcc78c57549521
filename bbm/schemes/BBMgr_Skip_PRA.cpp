// "Skip Bad Blocks within PrivateArea": only the first P logical blocks of the image
// are written ("Blocks of Private Area"), each skipped over bad blocks as by "Skip Bad
// Blocks".
#include "bbm/BBSchemeFile.h"
#include "bbm/frames/SkipFrame.h"
#include "platform/ose/ose.h"

namespace {

constexpr const char* kFile = "BBMgr_Skip_PRA.cpp";
constexpr const char* kPrivateBlocksOption = "Blocks of Private Area";
// Private-area blocks until the option is read.
constexpr u32 kDefaultPrivateBlocks = 33;
// Large-page devices only: 64 spare words a page.
constexpr u32 kLargePageSpareWords = 64;
constexpr SkipStyle kStyle{kFile};
static_assert(Check(kStyle));

}  // namespace

class BBMgr_Skip_PRA : public SkipFrame {
  public:
    explicit BBMgr_Skip_PRA(const ConstructionRecord& record) : SkipFrame(kStyle, record) {}
    ~BBMgr_Skip_PRA() override { ose::dbgprintf("BBMgr_Skip_PRA: dtor\n"); }

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);

    // The base, large pages only, then the private-area size: required, and at most
    // the blocks every accepted socket has good.
    void Initialize() override {
        BadBlockMgr::Initialize();
        if (m_SpareWords != kLargePageSpareWords)
            ReportError(ERR_RUNTIME, __LINE__, kFile,
                        "Only Large page devices supportted by this BBM now");
        if (!m_pProgAPI->SFValueGet(kPrivateBlocksOption, &m_PrivateBlocks))
            ReportError(ERR_RUNTIME, __LINE__, kFile,
                        "Missed Special Feature 'Blocks of Private Area'");
        if (m_PrivateBlocks > m_DevBlocks - m_BlkBadMax)
            ReportError(ERR_RUNTIME, __LINE__, kFile,
                        "the value of 'Blocks of Private Area' is over range!");
    }
    // min(DataBlocks, P).
    u32 NumBlocksProgGet() override {
        return m_DataBlocks < m_PrivateBlocks ? m_DataBlocks : m_PrivateBlocks;
    }

    u32 m_PrivateBlocks = kDefaultPrivateBlocks;
};

BB_SCHEME_CONSTRUCT(BBMgr_Skip_PRA)
BB_SCHEME_REGISTER(BBMgr_Skip_PRA, "Skip Bad Blocks within PrivateArea", 0x6B, "BBMgr_Skip_PRA",
                   BBMgr_Skip_PRA::Construct)
