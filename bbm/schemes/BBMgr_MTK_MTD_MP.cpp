// "MTK_MTD_MP": up to 32 partitions, each a physical start and a data size in bytes;
// the image holds the partitions' data one after the other, and a logical block is
// placed by the device-wide skip from its partition's physical start. No table.
#include <cstdio>

#include "bbm/BBSchemeFile.h"
#include "framework/LM_Phapi.h"
#include "platform/ose/ose.h"

namespace {

constexpr const char* kFile = "BBMgr_MTK_MTD_MP";
constexpr u32 kPartitions = 32;
constexpr u32 kNotUsed = 0xFFFFFFFFu;
constexpr u32 kEnableProgVerifyRead = 1;

}  // namespace

// Initialize fills three parallel arrays, indexed by partition number, and drops from the enabled
// set the blocks no partition holds. BlockNumTranslate then reads the same arrays for each block,
// so it gives usable results only after Initialize.
class BBMgr_MTK_MTD_MP : public BadBlockMgr {
  public:
    using BadBlockMgr::BadBlockMgr;
    ~BBMgr_MTK_MTD_MP() override { ose::dbgprintf("BBMgr_MTK_MTD_MP: dtor\n"); }

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);

    void Initialize() override {
        BadBlockMgr::Initialize();
        ReadPartitions();
        // BlockNumTranslate reports an address error for a block outside the partitions, so such
        // blocks are disabled here. The loop only clears enables, and it needs the arrays from
        // ReadPartitions.
        for (u32 b = 0; b < NumBlocksProgGet(); ++b)
            if (m_pProgAPI->BlockEnableGet(kEnableProgVerifyRead, b) && Partition(b) == kNotUsed)
                m_pProgAPI->BlockEnableSet(kEnableProgVerifyRead, b, false);
        m_pProgAPI->BlockEnableCommit();
        LogPost("Please note FW >= 5.35.00 required!!!!\n");
        LogPost("Please note data blocks should be continuously allocated, NO padding data!!!!\n");
    }

    u32 NumBlocksProgGet() override {
        return m_DevBlocks < m_DataBlocks ? m_DevBlocks : m_DataBlocks;
    }
    u32 NumBlocksReadGet() override { return NumBlocksProgGet(); }

    void BlockNumTranslate(u32 logical, u32* device) override {
        const u32 n = Partition(logical);
        if (n == kNotUsed) {
            ose::dbgprintf("blk = #%d, doesn't belongs to any partition!\n",
                           static_cast<int>(logical));
            // ReportError does not return, which keeps kNotUsed from serving as an array index
            // below.
            ReportError(ERR_ADDR_RANGE, __LINE__, kFile, nullptr);
        }
        // Partition has checked that logical is not below m_DataStart[n], so the subtraction
        // cannot wrap. With data start 10 and physical start 100, logical block 12 becomes 102.
        const u32 physical = logical - m_DataStart[n] + m_PhysStart[n];
        const u16 active = ActiveDUTMaskGet();
        for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
            // The skip counts good blocks from block 0, so a bad block in front of the partition
            // shifts its data too: 102 becomes 103 with one bad block below it.
            const u64 d = SkipTranslateSocket(s, physical, 0);
            // Only an active socket can fail the range check; an inactive one just gets the
            // narrowed number.
            if ((active & (1u << s)) && d >= m_DevBlocks) {
                ose::dbgprintf(
                    "blk = #%d, dut = #%d, translated_block_nums#%d OVER RANGE as >= #%d blcks\n",
                    static_cast<int>(logical), static_cast<int>(s), static_cast<int>(d),
                    static_cast<int>(m_DevBlocks));
                ReportError(ERR_ADDR_RANGE, __LINE__, kFile, nullptr);
            }
            device[s] = static_cast<u32>(d);
        }
    }

  private:
    void ReadPartitions() {
        // Main bytes only, spare not counted: with 64 pages of 2048 bytes, a start of 0x100000 is
        // block 8.
        const u32 blockBytes = m_PagesPerBlock * m_MainBytes;
        u32 dataStart = 0;
        for (u32 n = 0; n < kPartitions; ++n) {
            char name[48];
            u32 start = kNotUsed;
            u32 size = 0;
            std::snprintf(name, sizeof name, "Partition %u Physical Start", n);
            const bool used = m_pProgAPI->SFValueGet(name, &start);
            std::snprintf(name, sizeof name, "Partition %u Data Size", n);
            m_pProgAPI->SFValueGet(name, &size);
            m_PhysStart[n] = used ? start / blockBytes : kNotUsed;
            m_DataBlocksOf[n] = size / blockBytes;
            m_DataStart[n] = dataStart;
            // An unused partition's size counts as well, so it still moves the data start of those
            // after it. Sizes of 4, 6 and 5 blocks give starts 0, 4 and 10.
            dataStart += m_DataBlocksOf[n];
            if (!used) continue;
            char line[96];
            std::snprintf(line, sizeof line,
                          "Partition #%u: PhyStartBlock#%u, DataStartBlock#%u, DataBlocks#%u\n", n,
                          m_PhysStart[n], m_DataStart[n], m_DataBlocksOf[n]);
            LogPost(line);
        }
    }

    // The used partition whose data holds logical block b; kNotUsed when none does.
    u32 Partition(u32 b) const {
        // The lower bound is tested first so that the difference cannot wrap; a partition of zero
        // blocks matches nothing.
        for (u32 n = 0; n < kPartitions; ++n)
            if (m_PhysStart[n] != kNotUsed && b >= m_DataStart[n] &&
                b - m_DataStart[n] < m_DataBlocksOf[n])
                return n;
        return kNotUsed;
    }

    // In blocks, not bytes; kNotUsed here is the one mark of an unused partition.
    u32 m_PhysStart[kPartitions] = {};
    u32 m_DataBlocksOf[kPartitions] = {};
    u32 m_DataStart[kPartitions] = {};
};

BB_SCHEME_CONSTRUCT(BBMgr_MTK_MTD_MP)
BB_SCHEME_REGISTER(BBMgr_MTK_MTD_MP, "MTK_MTD_MP", 0xD5, kFile, BBMgr_MTK_MTD_MP::Construct)
