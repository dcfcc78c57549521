// "Drovik Multiple Partition V2 style": the QMP partitions with the 64-entry mark
// record of "Drovik Multiple Partition style", and from partition 5 on a valid page
// count per partition. The pages of a partition's last data block behind its count
// are left unprogrammed, so an image that ends inside a block leaves the rest of that
// block erased.
#include <cstdio>

#include "bbm/BBSchemeFile.h"
#include "bbm/frames/QmpFrame.h"
#include "platform/ose/ose.h"

namespace {

constexpr const char* kFile = "BBMgr_DrovikMPF_V2";

constexpr QmpStyle kStyle =
    QmpReferenceStyle(qmp::kShortageOnDut, QmpMarkRecordStyle::SIZE_FIXED_64, kFile);
static_assert(Check(kStyle));
constexpr u32 kPartitions = kStyle.parts.count;

// Partitions numbered from this one on (option numbers, from 1) carry a valid page count.
constexpr u32 kFirstCountedPartition = 5;
constexpr const char* kValidPageCountName = "QMP Partition %d validpagecnt";

}  // namespace

class BBMgr_DrovikMPF_V2 : public QmpFrame {
  public:
    BBMgr_DrovikMPF_V2(const ConstructionRecord& record)
        : QmpFrame(kStyle, record), m_UsedPartitions(0), m_ValidPageCount{} {}
    ~BBMgr_DrovikMPF_V2() override { ose::dbgprintf("BBMgr_DrovikMPF_V2: dtor\n"); }

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);

    // Null data for a page behind its partition's valid page count; every other page
    // from the image as the base gives it.
    int PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data,
                    ImagePageInfo& window) override;
    // Reading is not limited by the counts: the base's read buffer.
    int PageDataGetRead(u32 block, u32 page, u8*& data, ImagePageInfo& window) override;

    // N: how many leading partitions are in use (0 when partition 1 is not).
    u32 m_UsedPartitions;
    // Pages of partition index k counted from its first page (used from index 4 on).
    u32 m_ValidPageCount[kPartitions];

  protected:
    void ReadMemberOptions() override;

  private:
    bool BehindValidPages(u32 block, u32 page) const;
};

void BBMgr_DrovikMPF_V2::ReadMemberOptions() {
    m_UsedPartitions = 0;
    while (m_UsedPartitions < kPartitions && m_Parts.IsPartitionUsed(m_UsedPartitions))
        ++m_UsedPartitions;
    for (u32 n = kFirstCountedPartition; n <= m_UsedPartitions; ++n) {
        char name[48];
        std::snprintf(name, sizeof name, kValidPageCountName, static_cast<int>(n));
        SFValueGetPrivate(name, &m_ValidPageCount[n - 1], __LINE__, kFile);
    }
}

// The count is compared in signed arithmetic: a count that ends before the last data
// block leaves that whole block unprogrammed instead of wrapping round to "all valid".
// A partition of length 0 has no last data block.
bool BBMgr_DrovikMPF_V2::BehindValidPages(u32 block, u32 page) const {
    if (page >= m_PagesPerBlock) return false;
    for (u32 n = kFirstCountedPartition; n <= m_UsedPartitions; ++n) {
        const u32 k = n - 1;
        const u32 length = m_Parts.m_PartLength[k];
        if (length == 0 || block != m_Parts.m_PartStart[k] + length - 1) continue;
        const std::int64_t validInLastBlock =
            std::int64_t{m_ValidPageCount[k]} - std::int64_t{length - 1} * m_PagesPerBlock;
        if (std::int64_t{page} > validInLastBlock) return true;
    }
    return false;
}

int BBMgr_DrovikMPF_V2::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data,
                                    ImagePageInfo& window) {
    mode = DATA_MODE_SHARED;
    if (!BehindValidPages(block, page))
        return BadBlockMgr::PageDataGet(block, page, mode, data, window);
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = nullptr;
    return 0;
}

int BBMgr_DrovikMPF_V2::PageDataGetRead(u32 block, u32 page, u8*& data, ImagePageInfo& window) {
    return ImagePageGet(block, page, data, window);
}

BB_SCHEME_CONSTRUCT(BBMgr_DrovikMPF_V2)
BB_SCHEME_REGISTER(BBMgr_DrovikMPF_V2, "Drovik Multiple Partition V2 style", 0xDD, kFile,
                   BBMgr_DrovikMPF_V2::Construct)
