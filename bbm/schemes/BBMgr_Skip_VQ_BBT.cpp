// "Skip_VQ_BBT": the image skipped over the whole device (logical 0 to D - M - 1), and
// each socket's two-bit bad-block table in its topmost good block with the mirror below.
#include "bbm/BBSchemeFile.h"
#include "bbm/ProductSkip.h"
#include "bbm/frames/VqBbtFrame.h"
#include "platform/ose/ose.h"

namespace {

constexpr const char* kFile = "BBMgr_Skip_VQ_BBT";

}  // namespace

class BBMgr_VQ_BBT : public VqBbtFrame {
  public:
    explicit BBMgr_VQ_BBT(const ConstructionRecord& record) : VqBbtFrame(kFile, record) {}
    ~BBMgr_VQ_BBT() override { ose::dbgprintf("BBMgr_VQ_BBT: dtor\n"); }

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);

    void Initialize() override {
        BadBlockMgr::Initialize();
        CheckTableFits();
        SelectTablesAndCheckWorkSpace();
    }

  protected:
    SocketTables& Tables() override { return m_pTable; }
    void MapFront(u32 s) override {
        for (u32 k = 0; k < FrontEnd(); ++k)
            m_pTable[s][k] = productskip::SkipOrNone(*this, s, k, 0);
    }
    u32 HighestDataBlock(u32 s) override {
        return FrontEnd() == 0 ? productskip::kNoBlock : m_pTable[s][FrontEnd() - 1];
    }

  private:
    u32 FrontEnd() const { return m_DevBlocks - m_BlkBadMax; }  // D - M

    SocketMaps m_pTable;  // host memory, DevBlocks entries each
};

BB_SCHEME_CONSTRUCT(BBMgr_VQ_BBT)
BB_SCHEME_REGISTER(BBMgr_VQ_BBT, "Skip_VQ_BBT", 0xE3, kFile, BBMgr_VQ_BBT::Construct)
