// "Talvoxine2" (0x41): four or five language areas ("Talvoxine2 - language cnt") ending
// at the device end; after block 65 one single good block, seven pairs and two
// quadruples of consecutive good blocks; the regions 129-384 and 385-448; the address
// tables of image blocks 80 and 84 rewritten to point into the quadruples' third
// blocks, their ECC words in blocks 81 and 85.
#include "bbm/BBSchemeFile.h"
#include "bbm/ProductSkip.h"
#include "bbm/frames/Talvoxine2Frame.h"
#include "platform/ose/ose.h"

namespace {

constexpr const char* kFile = "BBMgr_Talvoxine2_1_27";
constexpr const char* kLanguageCount = "Talvoxine2 - language cnt";
constexpr u32 kFewestAreas = 4;
constexpr u32 kMostAreas = 5;

constexpr Talvoxine2Style::FixedTable kTables[] = {{80, 0}, {84, 10}};
constexpr Talvoxine2Style::FixedSlot kFixedSlots[] = {
    {1, 65, false}, {22, 129, false}, {24, 385, false}, {26, 449, false}};
constexpr Talvoxine2Style kStyle{kFile, 0, 20, false, kTables, 2, kFixedSlots, 4, 449};

constexpr u32 kPairs = 7;
constexpr u32 kSingle = 65;
constexpr u32 kQuadFrom[2] = {80, 84};  // logical 80 .. 83 and 84 .. 87
constexpr u32 kRegionEnd = 128;         // logical 88 .. 128 all go to block 128

}  // namespace

class BBMgr_Talvoxine2_1 : public Talvoxine2Frame {
  public:
    explicit BBMgr_Talvoxine2_1(const ConstructionRecord& record)
        : Talvoxine2Frame(kStyle, record) {}
    ~BBMgr_Talvoxine2_1() override { ose::dbgprintf("BBMgr_Talvoxine2_1: dtor\n"); }

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);

    void Initialize() override {
        u32 count = 0;
        SFValueGetPrivate(kLanguageCount, &count, __LINE__, kFile);
        if (count < kFewestAreas || count > kMostAreas)
            ReportError(ERR_RUNTIME, __LINE__, kFile,
                        "Parameter out of range: Talvoxine2 - language cnt ");
        InitializeFrame(count);
    }

  protected:
    bool ComputeRegions(u32 s) override {
        StoreSlot(s, 0, Search_Valid_Block(s, 1));
        StoreSlot(s, 1, 65);
        m_S[s] = Search_Valid_Block(s, kSingle);
        if (m_S[s] == productskip::kNoBlock) return false;
        StoreSlot(s, 2, m_S[s]);
        u32 from = m_S[s] + 1;
        for (u32 k = 0; k < kPairs; ++k) {
            m_P[s][k] = Assign_Dynamic_Region(s, 2, from);
            if (m_P[s][k] == productskip::kNoBlock) return false;
            StoreSlot(s, 3 + 2 * k, m_P[s][k]);
            StoreSlot(s, 4 + 2 * k, m_P[s][k] + 2);
            from = m_P[s][k] + 2;
        }
        for (u32 q = 0; q < 2; ++q) {
            m_Q[s][q] = Assign_Dynamic_Region(s, 4, from);
            if (m_Q[s][q] == productskip::kNoBlock) return false;
            from = m_Q[s][q] + 4;
        }
        StoreSlot(s, 17, m_Q[s][0]);
        StoreSlot(s, 18, m_Q[s][0] + 4);
        StoreSlot(s, 19, m_Q[s][1]);
        StoreSlot(s, 20, m_Q[s][1] + 4);
        StoreSlot(s, 21, m_Q[s][1] + 4);
        StoreSlot(s, 22, 129);
        StoreSlot(s, 23, Search_Valid_Block(s, 129));
        StoreSlot(s, 24, 385);
        StoreSlot(s, 25, Search_Valid_Block(s, 385));
        StoreSlot(s, 26, 449);
        return true;
    }

    u32 TranslateRegion(u32 s, u32 n) override {
        if (n == 0) return SkipAtMost(s, 0, 0, m_DevBlocks - 1);
        if (n <= 64) return SkipAtMost(s, n, 1, 64);
        if (n == kSingle) return m_S[s];
        if (n < kQuadFrom[0]) return m_P[s][(n - 64) / 2 - 1] + n % 2;
        if (n < kQuadFrom[1]) return m_Q[s][0] + (n - kQuadFrom[0]);
        if (n < kQuadFrom[1] + 4) return m_Q[s][1] + (n - kQuadFrom[1]);
        if (n <= kRegionEnd) return kRegionEnd;
        if (n <= 384) return SkipAtMost(s, n, 129, 384);
        if (n <= 448) return SkipAtMost(s, n, 385, 448);
        return SkipAtMost(s, n, 449, AreaBase(0) - 1);
    }

    u32 FixedTarget(u32 s, u32 i) override {
        return m_Q[s][i] == productskip::kNoBlock ? m_Q[s][i] : m_Q[s][i] + 2;
    }

  private:
    u32 m_S[MAX_SOCKET_NUM] = {};
    u32 m_P[MAX_SOCKET_NUM][kPairs] = {};
    u32 m_Q[MAX_SOCKET_NUM][2] = {};
};

BB_SCHEME_CONSTRUCT(BBMgr_Talvoxine2_1)
BB_SCHEME_REGISTER(BBMgr_Talvoxine2_1, "Talvoxine2", 0x41, kFile, BBMgr_Talvoxine2_1::Construct)
