// "MTK NAND FDM 4.5" (unique ID 0x9D): the MediaTek file-translation layout with a
// fixed physical extent per partition ("Max blocks"), a choice of code-area layout
// ("Feature set" bit 0: set = one skip over the code area with the partition list of
// the plain format; clear = partitions from the third on at fixed physical starts and
// a FOTA super-block in partition 2's start block) and a choice of spare layout
// ("Version" 2 = 16-byte chunks with 256-byte Hamming codes, else the MTK values).
//
// The FOTA super-block: page 0 the header text, page 1 the partition ranges, page 2
// the partition list. Page 1 holds from byte 8 a 12-byte record per partition 3 to 16
// (first, last and end device block), 76 zero bytes, and at byte 252 the sum of the 63
// little-endian words in front of it. Page 2's count (code partitions - 2) is a 32-bit
// value at byte 88, right behind its ten records, where the plain list has its count.
#include <cstring>

#include "ByteOrder.h"
#include "bbm/BBSchemeFile.h"
#include "bbm/frames/MtkFrame.h"
#include "platform/ose/ose.h"

namespace {

constexpr const char* kFile = "BBMgr_MTK_FDM45.cpp";

const mtk::MtkStyle kStyle{kFile, "MTK Partition %u MRFlag", true, false, false};

constexpr u32 kFeaturePlainCode = 1u << 0;
constexpr u32 kVersionChunks = 2;
constexpr char kFotaHeader[] = "MTK_FOTA_SUPER_BLOCK_HEADER_V01";
constexpr u32 kFotaHeaderBytes = sizeof kFotaHeader - 1;  // no terminator on the device
constexpr u32 kFotaPageHeader = 0;
constexpr u32 kFotaPageRanges = 1;
constexpr u32 kFotaPageList = 2;
// Ranges page.
constexpr u32 kRangesCountAt = 4;
constexpr u32 kRangesRecordsAt = 8;
constexpr u32 kRangesRecordBytes = 12;
constexpr u32 kRangesFirst = 2;  // partition index of the first record
constexpr u32 kRangesZeroBytes = 76;
constexpr u32 kRangesSumAt = kRangesRecordsAt +
                             (mtk::kMaxPartitions - kRangesFirst) * kRangesRecordBytes +
                             kRangesZeroBytes;  // 252

}  // namespace

class BBMgr_MTK_FDM45 : public mtk::MtkFrame {
  public:
    BBMgr_MTK_FDM45(const ConstructionRecord& record) : MtkFrame(kStyle, record) {
        ose::dbgprintf("BBMgr_MTK_FDM45: ctor\n");
    }
    ~BBMgr_MTK_FDM45() override { ose::dbgprintf("BBMgr_MTK_FDM45: dtor\n"); }

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);

    void Initialize() override;
    int PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data,
                    ImagePageInfo& window) override;

  protected:
    bool MapCodeArea(u32 s) override;

  private:
    bool PlainCode() const { return (m_FeatureSet & kFeaturePlainCode) != 0; }
    bool Version2() const { return m_Version == kVersionChunks; }
    bool MapFixedPartition(u32 s, u32 m, u32 e);
    void MakeRanges(u32 s, u8* page) const;

    u32 m_Version = 0;
    u32 m_FeatureSet = 0;
};

void BBMgr_MTK_FDM45::Initialize() {
    InitializeFrame();
    SFValueGetPrivate("Version", &m_Version, __LINE__, kFile);
    SFValueGetPrivate("Feature set", &m_FeatureSet, __LINE__, kFile);
}

// With Feature set bit 0 clear, the code partitions from index w (the first from 2 on
// with a fixed extent) up to e (the first from 2 on that holds no code) start at fixed
// device blocks; everything in front of w skips from block 0.
bool BBMgr_MTK_FDM45::MapCodeArea(u32 s) {
    if (PlainCode()) return MtkFrame::MapCodeArea(s);
    u32 e = mtk::kMaxPartitions;
    for (u32 j = 2; j < mtk::kMaxPartitions && e == mtk::kMaxPartitions; ++j)
        if (m_CodeFlag[j] != 1) e = j;
    u32 w = e;
    for (u32 j = 2; j < e && w == e; ++j)
        if (m_MaxBlocks[j] != 0) w = j;
    const u32 skipEnd = w == e ? m_FS_Start : std::min(m_Start[w], m_FS_Start);
    if (!SkipCodeBlocks(s, skipEnd)) return false;
    for (u32 m = w; m < e; ++m)
        if (!MapFixedPartition(s, m, e)) return false;
    return true;
}

bool BBMgr_MTK_FDM45::MapFixedPartition(u32 s, u32 m, u32 e) {
    const u32 prev = m - 1;
    if (!IsPartitionUsed(m) || !IsPartitionUsed(prev) || m_Size[prev] == 0) return true;
    const u32 prevStart = MapEntry(s, m_Start[prev]);
    const u32 prevLast = MapEntry(s, m_Start[prev] + m_Size[prev] - 1);
    if (prevStart == mtk::kUnmapped || prevLast == mtk::kUnmapped) return false;
    const u64 base =
        m_MaxBlocks[prev] != 0 ? u64{prevStart} + m_MaxBlocks[prev] : u64{prevLast} + 1;
    // A partition with a fixed extent keeps its blocks inside it; the last one before
    // the file-system area ends at that area.
    u64 end = m_FS_Start;
    if (m + 1 < e && m_MaxBlocks[m] != 0) end = std::min<u64>(end, base + m_MaxBlocks[m]);
    if (base >= end) return m_Size[m] == 0;
    for (u32 i = 0; i < m_Size[m]; ++i) {
        const u32 d = SkipFrom(s, static_cast<u32>(base), i, static_cast<u32>(end));
        if (d == mtk::kUnmapped) return false;
        SetMapEntry(s, m_Start[m] + i, d);
    }
    return true;
}

void BBMgr_MTK_FDM45::MakeRanges(u32 s, u8* page) const {
    bo::PutLE32(page + kRangesCountAt, m_Codepart_num - 2);
    for (u32 j = kRangesFirst; j < mtk::kMaxPartitions; ++j) {
        u8* record = page + kRangesRecordsAt + (j - kRangesFirst) * kRangesRecordBytes;
        u32 first = 0, last = 0, end = 0;
        if (j < m_Codepart_num && IsPartitionUsed(j) && m_Size[j] != 0) {
            first = TableValue(s, m_Start[j]);
            last = TableValue(s, m_Start[j] + m_Size[j] - 1);
            end = m_MaxBlocks[j] != 0 ? first + m_MaxBlocks[j] - 1 : last;
        }
        bo::PutLE32(record, first);
        bo::PutLE32(record + 4, last);
        bo::PutLE32(record + 8, end);
    }
    std::memset(page + kRangesSumAt - kRangesZeroBytes, 0, kRangesZeroBytes);
    u32 sum = 0;
    for (u32 i = 0; i < kRangesSumAt; i += 4) sum += bo::GetLE32(page + i);
    bo::PutLE32(page + kRangesSumAt, sum);
}

int BBMgr_MTK_FDM45::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data,
                                 ImagePageInfo& window) {
    enum Kind { NONE, BOOT, HEADER, LIST, TABLE, FOTA, RANGES, FOTA_LIST };
    const int result = BadBlockMgr::PageDataGet(block, page, mode, data, window);
    const u8* image = data[0];
    u32 k = 0;
    const u32 region = page == 0 ? RegionOfHeaderBlock(block) : mtk::kUnmapped;
    const bool superBlock = block < m_FS_Start && IsPartitionUsed(1) && block == m_Start[1];
    Kind kind = NONE;
    if (block == 0 && page == 0)
        kind = BOOT;
    else if (region != mtk::kUnmapped)
        kind = HEADER;
    else if (PlainCode() && superBlock && page == m_PagesPerBlock - 1)
        kind = LIST;
    else if (!PlainCode() && superBlock && page == kFotaPageHeader)
        kind = FOTA;
    else if (!PlainCode() && superBlock && page == kFotaPageRanges)
        kind = RANGES;
    else if (!PlainCode() && superBlock && page == kFotaPageList)
        kind = FOTA_LIST;
    else if (IsTablePartitionStart(block, k) && TablePageInUse(k, page))
        kind = TABLE;
    if (kind != NONE) {
        for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
            u8* buf = StartPage(s, image);
            switch (kind) {
                case BOOT:
                    MakeBootMap(s, buf);
                    break;
                case HEADER:
                    MakeRegionHeader(s, buf, region);
                    break;
                case LIST:
                    MakePartitionList(s, buf, 1, m_Codepart_num - 1, 4, true);
                    break;
                case TABLE:
                    MakeBlockTable(s, buf, k, page);
                    break;
                case FOTA:
                    std::memcpy(buf, kFotaHeader, kFotaHeaderBytes);
                    break;
                case RANGES:
                    MakeRanges(s, buf);
                    break;
                case FOTA_LIST:
                    MakePartitionList(s, buf, 2, m_Codepart_num - 2, 4, true);
                    break;
                case NONE:
                    break;
            }
            // The FOTA header page keeps the image's spare bytes.
            if (kind == FOTA) continue;
            const bool header = kind == HEADER;
            SpareValues(buf, header, header ? RegionHeaderValue(s, region) : 0, Version2(), true);
        }
        HandOut(mode, data);
    }
    WithholdUnmapped(block, mode, data);
    return result;
}

BB_SCHEME_CONSTRUCT(BBMgr_MTK_FDM45)
BB_SCHEME_REGISTER(BBMgr_MTK_FDM45, "MTK NAND FDM 4.5", 0x9D, "BBMgr_MTK_FDM45",
                   BBMgr_MTK_FDM45::Construct)
