// "Block 0 Only": the host's block selection for programming, verify and read is
// narrowed to block 0; the last block keeps the host's selection, and so does erase.
#include "bbm/BBSchemeFile.h"
#include "bbm/schemes/BBMgr_Skip.h"
#include "platform/ose/ose.h"

namespace {

// BlockEnableSet kind of program, verify and read.
constexpr u32 kSelectProgram = 1;

}  // namespace

class BBMgr_Block0OnlyType : public BBMgr_Skip {
  public:
    // The 14 values of the BadBlockMgr constructor.
    explicit BBMgr_Block0OnlyType(const ConstructionRecord& record) : BBMgr_Skip(record) {
        ose::dbgprintf("BBMgr_Block0OnlyType: construct\n");
    }
    ~BBMgr_Block0OnlyType() override { ose::dbgprintf("BBMgr_Block0OnlyType: dtor\n"); }

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);

    void Initialize() override {
        BadBlockMgr::Initialize();
        m_pProgAPI->BlockEnableSet(kSelectProgram, 0, true);
        for (u32 b = 1; b + 1 < m_DevBlocks; ++b)
            m_pProgAPI->BlockEnableSet(kSelectProgram, b, false);
        m_pProgAPI->BlockEnableCommit();
    }
    // min(DevBlocks, DataBlocks).
    u32 NumBlocksProgGet() override {
        return m_DevBlocks < m_DataBlocks ? m_DevBlocks : m_DataBlocks;
    }
};

BB_SCHEME_CONSTRUCT(BBMgr_Block0OnlyType)
BB_SCHEME_REGISTER(BBMgr_Block0OnlyType, "Block 0 Only", 0xD1, "BBMgr_Block0OnlyType",
                   BBMgr_Block0OnlyType::Construct)
