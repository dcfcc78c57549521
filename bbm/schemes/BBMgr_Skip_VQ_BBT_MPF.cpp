// "Skip_VQ_BBT_MPF": up to 16 partitions set by the QMP options, good blocks packed from
// each partition's start on each socket, only the partitions' data and the two table
// blocks selected; each socket's two-bit bad-block table in its topmost good block with
// the mirror below.
#include "bbm/BBSchemeFile.h"
#include "bbm/core/QmpPartitions.h"
#include "bbm/frames/VqBbtFrame.h"
#include "platform/ose/ose.h"

namespace {

constexpr const char* kFile = "BBMgr_Skip_VQ_BBT_MPF";

constexpr QmpPartitionStyle MakePartitionStyle() {
    QmpPartitionStyle style = qmp::Mpf16PartitionStyle(kFile);
    style.attributeName = "QMP Partition %d Attribute";
    style.order = QmpPartitionStyle::ORDER_ANY;
    return style;
}
constexpr QmpPartitionStyle kPartitionStyle = MakePartitionStyle();

}  // namespace

class BBMgr_VQ_BBT_MPF : public VqBbtFrame {
  public:
    explicit BBMgr_VQ_BBT_MPF(const ConstructionRecord& record)
        : VqBbtFrame(kFile, record), m_Parts(kPartitionStyle) {}
    ~BBMgr_VQ_BBT_MPF() override { ose::dbgprintf("BBMgr_VQ_BBT_MPF: dtor\n"); }

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);

    void Initialize() override {
        BadBlockMgr::Initialize();
        m_Parts.ReadOptions(*this);
        CheckTableFits();
        m_Parts.SelectBlocks(*m_pProgAPI, m_DevBlocks);
        SelectTablesAndCheckWorkSpace();
    }

    bool IsPartitionUsed(u32 n) const { return m_Parts.IsPartitionUsed(n); }

  protected:
    SocketTables& Tables() override { return m_Parts.m_pBlockMap; }
    void MapFront(u32 s) override { m_Parts.MapPartitions(*this, s, m_Parts.m_MaxPartitions); }
    u32 HighestDataBlock(u32 s) override {
        u32 highest = 0xFFFFFFFFu;
        for (u32 k = 0; k < m_Parts.m_MaxPartitions; ++k) {
            if (!IsPartitionUsed(k) || m_Parts.m_PartLength[k] == 0) continue;
            const u32 last =
                m_Parts.m_pBlockMap[s][m_Parts.m_PartStart[k] + m_Parts.m_PartLength[k] - 1];
            if (last != 0xFFFFFFFFu && (highest == 0xFFFFFFFFu || last > highest)) highest = last;
        }
        return highest;
    }

  private:
    QmpPartitionTable m_Parts;
};

BB_SCHEME_CONSTRUCT(BBMgr_VQ_BBT_MPF)
BB_SCHEME_REGISTER(BBMgr_VQ_BBT_MPF, "Skip_VQ_BBT_MPF", 0xF4, kFile, BBMgr_VQ_BBT_MPF::Construct)
