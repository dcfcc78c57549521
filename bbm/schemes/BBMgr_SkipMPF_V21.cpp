// "Skip with Partition V21 style": the SMP partitions (set in pages), bad blocks skipped
// inside each partition, and inside a special range of blocks (which a partition holds
// whole) the blocks taken in pairs of good blocks, so that a bad block costs its pair.
// Blocks without image data are deselected; the scheme hands out a 64-entry mark list.
#include <algorithm>
#include <cstdio>

#include "bbm/BBSchemeFile.h"
#include "bbm/ProductSkip.h"
#include "bbm/core/SmpPartitions.h"
#include "platform/ose/ose.h"

namespace {

constexpr const char* kFile = "BBMgr_SkipMPF_V21";

constexpr QmpPartitionStyle kPartitionStyle = SmpPartitionStyle(28, kFile);

constexpr QmpMarkRecordStyle kMarkStyle =
    QmpReferenceMarkStyle(QmpMarkRecordStyle::SIZE_FIXED_64, kFile);

constexpr const char* kRangeStartOption = "SWP: Special Range Start Block";
constexpr const char* kRangeEndOption = "SWP: Special Range End Block";
constexpr u32 kRangeStartDefault = 509;
constexpr u32 kRangeEndDefault = 3708;

constexpr SmpStyle kStyle{&kPartitionStyle, 0, true, &kMarkStyle};
static_assert(Check(kStyle));

}  // namespace

class BBMgr_SkipMPF_V21 : public SmpPartitionScheme {
  public:
    BBMgr_SkipMPF_V21(const ConstructionRecord& record) : SmpPartitionScheme(kStyle, record) {}
    ~BBMgr_SkipMPF_V21() override { ose::dbgprintf("BBMgr_SkipMPF_V21: dtor\n"); }

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);

    int BadBlocksReadNotify() override {
        const int result = BadBlockMgr::BadBlocksReadNotify();
        if (result != 0) return result;
        for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
            m_Smp.m_Parts.StartMap(s, m_DevBlocks);
            for (u32 k = 0; k < m_Smp.Count(); ++k) MapPartition(s, k);
        }
        return 0;
    }

  protected:
    // The special range, read before the partitions.
    void ReadMemberOptions() override {
        m_RangeStart = kRangeStartDefault;
        m_RangeEnd = kRangeEndDefault;
        m_pProgAPI->SFValueGet(kRangeStartOption, &m_RangeStart);
        m_pProgAPI->SFValueGet(kRangeEndOption, &m_RangeEnd);
        if (m_RangeEnd < m_RangeStart || (u64{m_RangeEnd} - m_RangeStart + 1) % 2 != 0)
            ReportError(ERR_RUNTIME, __LINE__, kFile,
                        "The special Range must have even number of blocks!");
    }

  private:
    // Logical blocks Start .. End of partition k take the good blocks from Start in
    // order, those inside a special range the partition holds whole two at a time. A
    // partition whose data does not end inside it (each pair in the range costing two
    // blocks when one of them is bad) fails the socket; blocks past the partition get
    // none.
    void MapPartition(u32 s, u32 k) {
        QmpPartitionTable& t = m_Smp.m_Parts;
        const u32 start = t.m_PartStart[k];
        const u32 end = t.m_PartEnd[k];
        const bool pairs = start <= m_RangeStart && m_RangeEnd <= end;
        u32* map = t.m_pBlockMap[s];
        u64 cursor = start;
        for (u64 logical = start; logical <= end;) {
            const bool pair = pairs && logical >= m_RangeStart && logical <= m_RangeEnd;
            const u32 run = pair ? 2 : 1;
            while (cursor + run - 1 <= end &&
                   productskip::CountListedBad(*this, s, static_cast<u32>(cursor),
                                               static_cast<u32>(cursor + run - 1)) != 0)
                cursor += run;
            for (u32 j = 0; j < run; ++j, ++logical)
                map[logical] =
                    cursor + j <= end ? static_cast<u32>(cursor + j) : QmpPartitionTable::kNoBlock;
            cursor += run;
        }
        const u32 dataEnd = start + t.m_PartLength[k];
        if (t.m_PartLength[k] > 0 && map[dataEnd - 1] == QmpPartitionTable::kNoBlock)
            t.RejectSocket(*this, s, k);
    }

    u32 m_RangeStart = kRangeStartDefault;
    u32 m_RangeEnd = kRangeEndDefault;
};

BB_SCHEME_CONSTRUCT(BBMgr_SkipMPF_V21)
BB_SCHEME_REGISTER(BBMgr_SkipMPF_V21, "Skip with Partition V21 style", 0xD7, kFile,
                   BBMgr_SkipMPF_V21::Construct)
