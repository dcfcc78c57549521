#include "bbm/schemes/BBMgr_QualcommMPF.h"

#include "bbm/BBSchemeFile.h"
#include "platform/ose/ose.h"

namespace {

constexpr const char* kFile = "BBMgr_QualcommMPF";

constexpr QmpPartitionStyle kPartitionStyle =
    BBMgr_QualcommMPF::PartitionStyle("Not enough blocks in partition %d on SKT %d \n", kFile);

constexpr QmpMarkRecordStyle kMarkStyle =
    BBMgr_QualcommMPF::MarkStyle(QmpMarkRecordStyle::SIZE_SPARE_BYTES, kFile);

constexpr BBMgr_QualcommMPF::Variant kVariant{&kPartitionStyle, &kMarkStyle,
                                              "BBMgr_QualcommMPF: dtor\n"};

}  // namespace

BBMgr_QualcommMPF::BBMgr_QualcommMPF(const ConstructionRecord& record)
    : BBMgr_QualcommMPF(kVariant, record) {}

BBMgr_QualcommMPF::BBMgr_QualcommMPF(const Variant& variant, const ConstructionRecord& record)
    : BBMgr_Qualcomm(record),
      m_Parts(*variant.partitions),
      m_pSpecialBBMark(nullptr),
      m_SpecialBBMarkEntries(0),
      m_Variant(variant) {}

BBMgr_QualcommMPF::~BBMgr_QualcommMPF() {
    ose::dbgprintf("%s", m_Variant.dtorTrace);
    m_Parts.FreeMaps(*m_pProgAPI);
    if (m_pSpecialBBMark != nullptr) m_pProgAPI->HostFree(m_pSpecialBBMark);
}

void BBMgr_QualcommMPF::Initialize() {
    BadBlockMgr::Initialize();
    m_Parts.ReadOptions(*this);
    ReadMemberOptions();
    m_Parts.SelectBlocks(*m_pProgAPI, m_DevBlocks);
    m_Parts.AllocateMaps(*m_pProgAPI, m_DevBlocks);
    if (m_pSpecialBBMark == nullptr)
        qmp::BuildMarkRecord(*this, *m_Variant.marks, &m_pSpecialBBMark, &m_SpecialBBMarkEntries);
}

void BBMgr_QualcommMPF::BlockNumTranslate(u32 logical, u32* device) {
    m_Parts.Translate(*m_pProgAPI, logical, device);
}

u32 BBMgr_QualcommMPF::NumBlocksProgGet() {
    return m_DevBlocks;
}

int BBMgr_QualcommMPF::BadBlocksReadNotify() {
    const int result = BadBlockMgr::BadBlocksReadNotify();
    if (result == 0) MapBlocks();
    return result;
}

void BBMgr_QualcommMPF::MapBlocks() {
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        m_Parts.StartMap(s, m_DevBlocks);
        m_Parts.MapPartitions(*this, s, kPartitions);
    }
}

int BBMgr_QualcommMPF::HasSpecialBBmark() {
    return 1;
}

u16* BBMgr_QualcommMPF::GetSpecialBBmark() {
    return m_pSpecialBBMark;
}

BB_SCHEME_CONSTRUCT(BBMgr_QualcommMPF)
BB_SCHEME_REGISTER(BBMgr_QualcommMPF, "Qualcomm Multiple Partition style", 0x1A,
                   "BBMgr_QualcommMPF", BBMgr_QualcommMPF::Construct)
