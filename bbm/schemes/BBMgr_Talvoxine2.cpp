// "Talvoxine2" (0x33): three language areas ending 330 blocks before the device end and
// a skipped tail behind them; after block 65 seven pairs and one triple of consecutive
// good blocks; the regions 193-448 and 449-512; the address table of image block 79
// rewritten to point into the triple's last block, its ECC words in block 80.
#include "bbm/BBSchemeFile.h"
#include "bbm/ProductSkip.h"
#include "bbm/frames/Talvoxine2Frame.h"
#include "platform/ose/ose.h"

namespace {

constexpr const char* kFile = "BBMgr_Talvoxine2";
constexpr u32 kAreas = 3;
constexpr u32 kTailBlocks = 330;  // behind the areas, skipped to the device end

constexpr Talvoxine2Style::FixedTable kTables[] = {{79, 90}};
constexpr Talvoxine2Style::FixedSlot kFixedSlots[] = {
    {1, 65, false},   {19, 193, false},        {21, 449, false},
    {23, 513, false}, {24, kTailBlocks, true}, {25, 0, true},
};
constexpr Talvoxine2Style kStyle{kFile, kTailBlocks, 0, true,       kTables,
                                 1,     kFixedSlots, 6, kTailBlocks};

constexpr u32 kPairs = 7;
constexpr u32 kPairsFrom = 65;   // logical 65 .. 78 in the pairs
constexpr u32 kTripleFrom = 79;  // logical 79 .. 81 in the triple
constexpr u32 kRegionEnd = 192;  // logical 82 .. 192 all go to block 192

}  // namespace

class BBMgr_Talvoxine2 : public Talvoxine2Frame {
  public:
    explicit BBMgr_Talvoxine2(const ConstructionRecord& record) : Talvoxine2Frame(kStyle, record) {}
    ~BBMgr_Talvoxine2() override { ose::dbgprintf("BBMgr_Talvoxine2: dtor\n"); }

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);

    void Initialize() override { InitializeFrame(kAreas); }

  protected:
    bool ComputeRegions(u32 s) override {
        StoreSlot(s, 0, Search_Valid_Block(s, 1));
        StoreSlot(s, 1, 65);
        u32 from = kPairsFrom;
        for (u32 k = 0; k < kPairs; ++k) {
            m_P[s][k] = Assign_Dynamic_Region(s, 2, from);
            if (m_P[s][k] == productskip::kNoBlock) return false;
            StoreSlot(s, 2 + 2 * k, m_P[s][k]);
            StoreSlot(s, 3 + 2 * k, m_P[s][k] + 2);
            from = m_P[s][k] + 2;
        }
        m_T[s] = Assign_Dynamic_Region(s, 3, from);
        if (m_T[s] == productskip::kNoBlock) return false;
        StoreSlot(s, 16, m_T[s]);
        StoreSlot(s, 17, m_T[s] + 3);
        StoreSlot(s, 18, m_T[s] + 3);
        StoreSlot(s, 19, 193);
        StoreSlot(s, 20, Search_Valid_Block(s, 193));
        StoreSlot(s, 21, 449);
        StoreSlot(s, 22, Search_Valid_Block(s, 449));
        StoreSlot(s, 23, 513);
        StoreSlot(s, 24, m_DevBlocks - kTailBlocks);
        StoreSlot(s, 25, m_DevBlocks);
        return true;
    }

    u32 TranslateRegion(u32 s, u32 n) override {
        if (n == 0) return SkipAtMost(s, 0, 0, m_DevBlocks - 1);
        if (n <= 64) return SkipAtMost(s, n, 1, 64);
        if (n < kTripleFrom) return m_P[s][(n - kPairsFrom) / 2] + (n - kPairsFrom) % 2;
        if (n < kTripleFrom + 3) return m_T[s] + (n - kTripleFrom);
        if (n <= kRegionEnd) return kRegionEnd;
        if (n <= 448) return SkipAtMost(s, n, 193, 448);
        if (n <= 512) return SkipAtMost(s, n, 449, 512);
        if (n < AreaBase(0)) return SkipAtMost(s, n, 513, AreaBase(0) - 1);
        return SkipAtMost(s, n, m_DevBlocks - kTailBlocks, m_DevBlocks - 1);
    }

    u32 FixedTarget(u32 s, u32) override {
        return m_T[s] == productskip::kNoBlock ? m_T[s] : m_T[s] + 2;
    }

  private:
    u32 m_P[MAX_SOCKET_NUM][kPairs] = {};
    u32 m_T[MAX_SOCKET_NUM] = {};
};

BB_SCHEME_CONSTRUCT(BBMgr_Talvoxine2)
BB_SCHEME_REGISTER(BBMgr_Talvoxine2, "Talvoxine2", 0x33, kFile, BBMgr_Talvoxine2::Construct)
