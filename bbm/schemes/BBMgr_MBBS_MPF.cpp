#include "bbm/schemes/BBMgr_MBBS_MPF.h"

#include <algorithm>
#include <cstdio>

#include "bbm/BBSchemeFile.h"
#include "platform/ose/ose.h"

namespace {

constexpr const char* kFile = "BBMgr_MBBS_MPF";
constexpr u32 kPairBlocks = 2;

constexpr QmpPartitionStyle kPartitionStyle = MbbsPartitionStyle(kFile);
static_assert(Check(kPartitionStyle));

constexpr QmpMarkRecordStyle kMarkStyle =
    QmpReferenceMarkStyle(QmpMarkRecordStyle::SIZE_SPARE_BYTES, kFile);

constexpr const char* kBoundaryName = "ALG_MBBS: BBS %d partition";
constexpr u32 kBoundaryDefault[2] = {0, 1};

}  // namespace

BBMgr_MBBS_MPF::BBMgr_MBBS_MPF(const ConstructionRecord& record)
    : BBMgr_Qualcomm(record),
      m_Parts(kPartitionStyle),
      m_BBSPartition{kBoundaryDefault[0], kBoundaryDefault[1]} {}

BBMgr_MBBS_MPF::~BBMgr_MBBS_MPF() {
    ose::dbgprintf("BBMgr_MBBS_MPF: dtor\n");
}

void BBMgr_MBBS_MPF::Initialize() {
    BadBlockMgr::Initialize();
    m_Parts.ReadOptions(*this);
    ReadGroups();
    m_Parts.SelectBlocks(*m_pProgAPI, m_DevBlocks);
    m_Parts.AllocateMaps(*m_pProgAPI, m_DevBlocks);
    if (!m_pBadFlags.Allocate(*m_pProgAPI, m_DevBlocks))
        ReportError(ERR_RUNTIME, __LINE__, kFile, "Malloc is not successful.");
    if (!m_pSpecialBBMark) qmp::BuildMarkRecord(*this, kMarkStyle, m_pSpecialBBMark);
}

// The boundaries index the partition table and split it into consecutive groups, so
// each must name a partition and B1 may not lie below B0 (group 3 would then repeat
// group 1's partitions). A used partition of the paired group must hold whole pairs,
// or its last pair would reach into the block behind it.
void BBMgr_MBBS_MPF::ReadGroups() {
    char name[48];
    for (u32 i = 0; i < 2; ++i) {
        std::snprintf(name, sizeof name, kBoundaryName, static_cast<int>(i));
        m_BBSPartition[i] = kBoundaryDefault[i];
        m_pProgAPI->SFValueGet(name, &m_BBSPartition[i]);
        m_pProgAPI->BlockEnableCommit();
        if (m_BBSPartition[i] >= kPartitions) {
            char text[80];
            std::snprintf(text, sizeof text, "Invalid setting for \"%s\"", name);
            ReportError(ERR_RUNTIME, __LINE__, kFile, text);
        }
    }
    if (m_BBSPartition[1] < m_BBSPartition[0])
        ReportError(
            ERR_RUNTIME, __LINE__, kFile,
            "Invalid setting: \"ALG_MBBS: BBS 1 partition\" below \"ALG_MBBS: BBS 0 partition\"");
    for (u32 k = m_BBSPartition[0] + 1; k <= m_BBSPartition[1]; ++k)
        if (m_Parts.IsPartitionUsed(k) && m_Parts.m_PartSize[k] % kPairBlocks != 0)
            ReportError(ERR_RUNTIME, __LINE__, kFile, "Paired partition size must be even.");
}

void BBMgr_MBBS_MPF::BlockNumTranslate(u32 logical, u32* device) {
    m_Parts.Translate(*m_pProgAPI, logical, device);
}

u32 BBMgr_MBBS_MPF::NumBlocksProgGet() {
    return m_DevBlocks;
}

int BBMgr_MBBS_MPF::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data,
                                ImagePageInfo& window) {
    const int result = BadBlockMgr::PageDataGet(block, page, mode, data, window);
    u32 device[MAX_SOCKET_NUM];
    m_Parts.Translate(*m_pProgAPI, block, device);
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (device[s] != QmpPartitionTable::kNoBlock) continue;
        mode = DATA_MODE_PER_SOCKET;
        data[s] = nullptr;
    }
    return result;
}

int BBMgr_MBBS_MPF::PageDataGetRead(u32 block, u32 page, u8*& data, ImagePageInfo& window) {
    return ImagePageGet(block, page, data, window);
}

int BBMgr_MBBS_MPF::BadBlocksReadNotify() {
    const int result = BadBlockMgr::BadBlocksReadNotify();
    if (result == 0) MapBlocks();
    return result;
}

void BBMgr_MBBS_MPF::MapBlocks() {
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        m_Parts.StartMap(s, m_DevBlocks);
        u8* flags = m_pBadFlags[s];
        std::fill(flags, flags + m_DevBlocks, u8{0});
        for (u32 i = 0; i < m_BadBlocksListed[s]; ++i) {
            const u32 b = m_pBadBlockList[s][i].Block;
            if (b < m_DevBlocks) flags[b] = 1;
        }
        MapBlocks_Branch1(s, 0, m_BBSPartition[0]);
        MapBlocks_Branch2(s, m_BBSPartition[0] + 1, m_BBSPartition[1]);
        MapBlocks_Branch3(s, m_BBSPartition[1] + 1);
    }
}

void BBMgr_MBBS_MPF::MapBlocks_Branch1(u32 s, u32 first, u32 last) {
    MapInPlace(s, first, last, 1);
}

void BBMgr_MBBS_MPF::MapBlocks_Branch2(u32 s, u32 first, u32 last) {
    MapInPlace(s, first, last, kPairBlocks);
}

void BBMgr_MBBS_MPF::MapBlocks_Branch3(u32 s, u32 first) {
    for (u32 k = first; k < kPartitions; ++k)
        if (m_Parts.IsPartitionUsed(k)) m_Parts.MapPartition(*this, s, k);
}

// The checked geometry keeps every used partition inside the device and, in the
// paired group, of even size, so no unit reaches past its partition.
void BBMgr_MBBS_MPF::MapInPlace(u32 s, u32 first, u32 last, u32 unit) {
    u32* map = m_Parts.m_pBlockMap[s];
    const u8* flags = m_pBadFlags[s];
    for (u32 k = first; k <= last && k < kPartitions; ++k) {
        if (!m_Parts.IsPartitionUsed(k)) continue;
        u32 goodUnits = 0;
        for (u64 b = m_Parts.m_PartStart[k]; b + unit - 1 <= m_Parts.m_PartEnd[k]; b += unit) {
            if (std::any_of(flags + b, flags + b + unit, [](u8 f) { return f != 0; })) continue;
            for (u32 i = 0; i < unit; ++i) map[b + i] = static_cast<u32>(b + i);
            ++goodUnits;
        }
        if (goodUnits == 0) {
            m_Parts.RejectSocket(*this, s, k);
            return;
        }
    }
}

int BBMgr_MBBS_MPF::HasSpecialBBmark() {
    return 1;
}

u16* BBMgr_MBBS_MPF::GetSpecialBBmark() {
    return m_pSpecialBBMark.get();
}

int BBMgr_MBBS_MPF::BBMDisturbBlankCheck() {
    return 1;
}

BB_SCHEME_CONSTRUCT(BBMgr_MBBS_MPF)
BB_SCHEME_REGISTER(BBMgr_MBBS_MPF, "Multi bad block scheme multi partition style", 0xF3,
                   "BBMgr_MBBS_MPF", BBMgr_MBBS_MPF::Construct)
