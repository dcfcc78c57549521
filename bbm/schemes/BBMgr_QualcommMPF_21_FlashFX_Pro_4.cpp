// "Qualcomm V2.1 FlashFXPro 4": "Qualcomm Multiple Partition v2.1" for the blocks in
// front of the last partition, "Datalight FlashFX Pro 4.1" from the last partition's
// start block S on (its block 0 is device block S). The image's data offset (D blocks)
// shifts the FlashFX user blocks as it shifts the partitions.
#include <cstdio>

#include "bbm/BBSchemeFile.h"
#include "bbm/core/QmpPartitions.h"
#include "bbm/frames/CompositeFrame.h"
#include "platform/ose/ose.h"

namespace {

constexpr CompositeTexts kTexts{"BBMgr_QualcommMPF_21_FlashFX_Pro_4.cpp", __LINE__, __LINE__,
                                __LINE__};
constexpr int kQmp21Id = 0x73;
constexpr u32 kPageBytes = 2048;
constexpr const char* kCountOption = "QMP Max Partitions";
constexpr const char* kOffsetOption = "QMP Data Offset";

}  // namespace

class BBMgr_QualcommMPF_21_FX4 : public CompositeFrame {
  public:
    explicit BBMgr_QualcommMPF_21_FX4(const ConstructionRecord& record)
        : CompositeFrame(kTexts, record) {}
    ~BBMgr_QualcommMPF_21_FX4() override { ose::dbgprintf("BBMgr_QualcommMPF_21_FX4: dtor\n"); }

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);

    void Initialize() override {
        ose::dbgprintf("BBMgr_QualcommMPF_21_FX4::Initialize () m_dev_word_size = #%dByte\n",
                       static_cast<int>(m_BytesPerWord));
        BadBlockMgr::Initialize();
        if (m_MainBytes != kPageBytes)
            ReportError(ERR_RUNTIME, 203, kTexts.file,
                        "Only 2048 page devices supportted by this BBM now");
        u32 count = 0;
        SFValueGetPrivate(kCountOption, &count, __LINE__, kTexts.file);
        char name[48];
        std::snprintf(name, sizeof name, qmp::kPartitionStartOption, static_cast<int>(count) - 1);
        SFValueGetPrivate(name, &m_FXstartBlock, __LINE__, kTexts.file);
        SFValueGetPrivate(kOffsetOption, &m_DataOffset, __LINE__, kTexts.file);
        m_DataOffsetBlocks = m_DataOffset / (m_WordsPerPage * m_PagesPerBlock);
        m_UserBlocks = m_DevBlocks - m_BlkBadMax;
        // The FlashFX area must hold at least its block 0.
        if (count == 0 || m_FXstartBlock >= m_DevBlocks || m_FXstartBlock >= m_DataBlocks)
            ReportError(ERR_RUNTIME, __LINE__, kTexts.file,
                        "FlashFX start block exceeds device size.");
        char line[48];
        std::snprintf(line, sizeof line, "m_FXstartBlock= #%u \n", m_FXstartBlock);
        LogPost(line);
        ose::dbgprintf("m_dev_blocks= %d\n", static_cast<int>(m_DevBlocks));
        InitializeInner(kQmp21Id, m_FXstartBlock, m_FXstartBlock, "QualcommMPF V2.1 not contructed",
                        277, 287);
    }

    void BlockNumTranslate(u32 block, u32* device) override {
        if (u64{block} < u64{m_FXstartBlock} + m_DataOffsetBlocks)
            return m_pFrontBBM->BlockNumTranslate(block, device);
        if (block >= m_DevBlocks)
            ReportError(ERR_RUNTIME, 540, kTexts.file, "BlockNumTranslate() blk over range!");
        const u32 shifted =
            block + 2 < FlashFxBlocks() + m_FXstartBlock ? block - m_DataOffsetBlocks : block;
        FlashFxTranslate(shifted, m_FXstartBlock, device);
        if (block + 2 >= FlashFxBlocks() + m_FXstartBlock)
            ose::dbgprintf("BlockNumTranslate blk = %d translated_block_nums[0] = %d\n",
                           static_cast<int>(block), static_cast<int>(device[0]));
    }
    u32 NumBlocksProgGet() override { return ProgBlocks(m_FXstartBlock); }
    u32 NumBlocksReadGet() override { return NumBlocksProgGet(); }
    int PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data,
                    ImagePageInfo& window) override {
        return SplitPageData(block, page, mode, data, window, m_FXstartBlock, 443, ~0u, 0);
    }
    int ReportBadBlock(u16 mask, u32 block) override {
        BadBlockMgr::ReportBadBlock(mask, block);
        if (block < m_FXstartBlock) m_pFrontBBM->ReportBadBlock(mask, block);
        // Only the blocks of the FlashFX area are its own (a lower one would wrap round).
        if (block >= m_FXstartBlock && block < m_DevBlocks)
            m_pFXBBM->ReportBadBlock(mask, block - m_FXstartBlock);
        return 0;
    }
    u32 QueryExpOnChipECCState(int) override { return 0; }

    u32 m_FXstartBlock = 0;      // S
    u32 m_DataOffset = 0;        // bytes
    u32 m_DataOffsetBlocks = 0;  // D
    u32 m_UserBlocks = 0;        // device blocks - maximum bad blocks, kept
};

BB_SCHEME_CONSTRUCT(BBMgr_QualcommMPF_21_FX4)
BB_SCHEME_REGISTER(BBMgr_QualcommMPF_21_FX4, "Qualcomm V2.1 FlashFXPro 4", 0x117,
                   "BBMgr_QualcommMPF_21_FlashFX_Pro_4", BBMgr_QualcommMPF_21_FX4::Construct)
