// "Orrindell K500 0.4": the v2.1 partitions with a data offset, but partition 0 is
// placed one to one, a bad block in it leaving a hole rather than shifting it, the
// further partitions are skipped from D blocks in front of their Start, and block 7
// must be good on every socket that holds a further partition.
#include <cstdint>

#include "bbm/BBSchemeFile.h"
#include "bbm/ProductSkip.h"
#include "bbm/frames/QmpFrame.h"
#include "platform/ose/ose.h"

namespace {

constexpr const char* kFile = "BBMgr_OX_K500_04";
constexpr u32 kRequiredGoodBlock = 7;
// Sockets a scheme rejects at power-up are failed under this operation code.
constexpr AlgorithmTypes::DEV_OP_E kRejectSocketOp = AlgorithmTypes::DEV_OP_READ;

constexpr QmpStyle kStyle = Qmp21Style(kFile, QmpMarkRecordStyle::OPTIONS_POSITION_WORDS);
static_assert(Check(kStyle));

}  // namespace

class BBMgr_OX_K500_04 : public QmpFrame {
  public:
    BBMgr_OX_K500_04(const ConstructionRecord& record) : QmpFrame(kStyle, record) {}
    ~BBMgr_OX_K500_04() override { ose::dbgprintf("BBMgr_OX_K500_04: dtor\n"); }

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);

    void MapBlocks() override;

  private:
    u32 CountListed(u32 s, std::int64_t first, std::int64_t last) const;
    void MapFirstPartition(u32 s);
    void CheckShortage(u32 s, u32 k);
    void WalkFromLeadIn(u32 s, u32 k);
};

u32 BBMgr_OX_K500_04::CountListed(u32 s, std::int64_t first, std::int64_t last) const {
    u32 count = 0;
    for (u32 i = 0; i < m_BadBlocksListed[s]; ++i) {
        const u32 b = m_pBadBlockList[s][i].Block;
        if (b >= first && b <= last) ++count;
    }
    return count;
}

// Logical Start0 to End0, End0 included, to the device block D below, a bad one
// leaving no block; the lead-in below block 0 has none either.
void BBMgr_OX_K500_04::MapFirstPartition(u32 s) {
    if (!m_Parts.IsPartitionUsed(0)) return;
    u32* map = m_Parts.m_pBlockMap[s];
    for (u32 logical = m_Parts.m_PartStart[0]; logical <= m_Parts.m_PartEnd[0]; ++logical) {
        const bool below = logical < m_DataOffsetBlocks;
        const u32 device = below ? QmpPartitionTable::kNoBlock : logical - m_DataOffsetBlocks;
        map[logical] = below || productskip::IsListedBad(*this, s, device)
                           ? QmpPartitionTable::kNoBlock
                           : device;
    }
}

// The walk below gives the D lead-in entries good blocks from Start - D on, so every
// bad block of the lead-in moves the partition's data one block further up, as a bad
// block inside does: both count against the partition's spare blocks, else its last
// data blocks would land behind End, in the next partition.
void BBMgr_OX_K500_04::CheckShortage(u32 s, u32 k) {
    const u32 start = m_Parts.m_PartStart[k];
    const u32 inside = CountListed(s, start, m_Parts.m_PartEnd[k]);
    const u32 leadIn =
        CountListed(s, std::int64_t{start} - m_DataOffsetBlocks, std::int64_t{start} - 1);
    m_Parts.m_PartBadCount[s][k] = inside;
    if (inside + leadIn > m_Parts.m_PartSize[k] - m_Parts.m_PartLength[k])
        m_Parts.RejectSocket(*this, s, k);
}

// Logical Start to End of partition k get the good blocks from Start - D upwards,
// each candidate checked against the whole list (it need not be sorted); candidates
// below block 0 or past the device give no block.
void BBMgr_OX_K500_04::WalkFromLeadIn(u32 s, u32 k) {
    u32* map = m_Parts.m_pBlockMap[s];
    const auto onDevice = [this](std::int64_t c) { return c >= 0 && c < m_DevBlocks; };
    std::int64_t candidate = std::int64_t{m_Parts.m_PartStart[k]} - m_DataOffsetBlocks;
    for (u32 logical = m_Parts.m_PartStart[k]; logical <= m_Parts.m_PartEnd[k]; ++logical) {
        while (onDevice(candidate) &&
               productskip::IsListedBad(*this, s, static_cast<u32>(candidate)))
            ++candidate;
        map[logical] =
            onDevice(candidate) ? static_cast<u32>(candidate) : QmpPartitionTable::kNoBlock;
        ++candidate;
    }
}

void BBMgr_OX_K500_04::MapBlocks() {
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        m_Parts.StartMap(s, m_DevBlocks);
        MapFirstPartition(s);
        for (u32 k = 1; k < m_Parts.m_Count; ++k) {
            if (!m_Parts.IsPartitionUsed(k)) continue;
            CheckShortage(s, k);
            if (productskip::IsListedBad(*this, s, kRequiredGoodBlock)) {
                qmp::LogPostf(*m_pProgAPI, "Block#7 is bad on DUT%d \n",
                              static_cast<int>(SocketNumChange(s + 1)));
                m_pProgAPI->SocketFailSet(kRejectSocketOp, 1u << s, 0, 1);
            }
            WalkFromLeadIn(s, k);
        }
    }
}

BB_SCHEME_CONSTRUCT(BBMgr_OX_K500_04)
BB_SCHEME_REGISTER(BBMgr_OX_K500_04, "Orrindell K500 0.4", 0xB6, "BBMgr_OX_K500_04",
                   BBMgr_OX_K500_04::Construct)
