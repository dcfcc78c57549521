// "Halvern Mode5 style": the Mode4 table with a 16-bit count, and its table block
// selected for the host at initialise.
#include "bbm/BBSchemeFile.h"
#include "bbm/schemes/BBMgr_MODE4.h"

namespace {

constexpr BBMgr_MODE4::TableLayout kMode5Layout{"NAND002GMODE5", 2, 20, "BBMgr_MODE5",
                                                "BBMgr_MODE5.cpp"};

// Block-selection kinds of the host.
constexpr u32 kSelectErase = 0;
constexpr u32 kSelectProgram = 1;  // program, verify and read

}  // namespace

class BBMgr_MODE5 : public BBMgr_MODE4 {
  public:
    BBMgr_MODE5(const ConstructionRecord& record) : BBMgr_MODE4(kMode5Layout, record) {}

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);

    // Mode4's set-up, then the last logical block (the table block when there is one)
    // is selected for every operation, whatever the user chose.
    void Initialize() override {
        BBMgr_MODE4::Initialize();
        const u32 blocks = NumBlocksProgGet();
        if (blocks == 0) return;
        m_pProgAPI->BlockEnableSet(kSelectProgram, blocks - 1, true);
        m_pProgAPI->BlockEnableSet(kSelectErase, blocks - 1, true);
        m_pProgAPI->BlockEnableCommit();
    }
};

BB_SCHEME_CONSTRUCT(BBMgr_MODE5)

BB_SCHEME_REGISTER(BBMgr_MODE5, "Halvern Mode5 style", 0x48, "BBMgr_MODE5", BBMgr_MODE5::Construct)
