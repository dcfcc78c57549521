// "Monahans_FX41_MIX": "Monahans BBM" over the whole device for the M front blocks and
// its MR reserved blocks at the device end, "Datalight FlashFX Pro 4.1" for the blocks
// between (its block 0 is device block M). The front blocks are read without the
// device's on-chip ECC, the FlashFX area with it.
#include <cstdio>
#include <cstring>

#include "bbm/BBSchemeFile.h"
#include "bbm/frames/CompositeFrame.h"
#include "platform/ose/ose.h"

namespace {

constexpr CompositeTexts kTexts{"BBMgr_Monahans_FX41_MIX.cpp", 148, 153, 161};
constexpr int kMonahansId = 0x6C;
constexpr const char* kFrontBlocksOption = "MONFX41_MIX: Monahans blocks";
constexpr const char* kReservedOption = "MON: Number of Reserved blocks";
constexpr u32 kDefaultFrontBlocks = 6;
constexpr u32 kPageBytes = 2048;
constexpr u32 kAllSockets = 0xF;

}  // namespace

class BBMgr_Monahans_FX41_MIX : public CompositeFrame {
  public:
    explicit BBMgr_Monahans_FX41_MIX(const ConstructionRecord& record)
        : CompositeFrame(kTexts, record) {}
    ~BBMgr_Monahans_FX41_MIX() override { ose::dbgprintf("BBMgr_Monahans_FX41_MIX: dtor\n"); }

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);

    void Initialize() override {
        ose::dbgprintf("BBMgr_Monahans_FX41_MIX::Initialize () m_dev_word_size = #%dByte\n",
                       static_cast<int>(m_BytesPerWord));
        BadBlockMgr::Initialize();
        if (m_MainBytes != kPageBytes)
            ReportError(ERR_RUNTIME, 185, kTexts.file,
                        "Only 2048 page devices supportted by this BBM now");
        m_MonBlocks = kDefaultFrontBlocks;
        m_pProgAPI->SFValueGet(kFrontBlocksOption, &m_MonBlocks);
        m_MonReserved = m_MonBlocks - 1;
        m_pProgAPI->SFValueGet(kReservedOption, &m_MonReserved);
        // The FlashFX area lies between the two Monahans parts.
        if (u64{m_MonBlocks} + m_MonReserved >= m_DevBlocks ||
            u64{m_MonBlocks} + m_MonReserved >= m_DataBlocks)
            ReportError(ERR_RUNTIME, __LINE__, kTexts.file,
                        "Monahans blocks and reserved blocks exceed device size.");
        char line[160];
        std::snprintf(line, sizeof line,
                      "Monahans Managed Area takes #%u blocks(in the front of the chip) and "
                      "reserved #%u blocks for BB(at the end of the chip)\n",
                      m_MonBlocks, m_MonReserved);
        MgrLogMsg(line, static_cast<int>(std::strlen(line)));
        InitializeInner(kMonahansId, m_MonBlocks, m_MonBlocks + m_MonReserved,
                        "Monahans not contructed", 246, 256);
    }

    void BlockNumTranslate(u32 block, u32* device) override {
        if (block < m_MonBlocks) return m_pFrontBBM->BlockNumTranslate(block, device);
        if (block >= m_DevBlocks - m_MonReserved)
            ReportError(ERR_RUNTIME, 486, kTexts.file, "BlockNumTranslate() blk over range!");
        FlashFxTranslate(block, m_MonBlocks, device);
        if (block + 2 >= FlashFxBlocks() + m_MonBlocks)
            ose::dbgprintf("BlockNumTranslate blk = %d translated_block_nums[0] = %d\n",
                           static_cast<int>(block), static_cast<int>(device[0]));
    }
    u32 NumBlocksProgGet() override { return ProgBlocks(m_MonBlocks); }
    u32 NumBlocksReadGet() override { return NumBlocksProgGet(); }
    int PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data,
                    ImagePageInfo& window) override {
        return SplitPageData(block, page, mode, data, window, m_MonBlocks, 398,
                             m_DevBlocks - m_MonReserved, 423);
    }
    int ReportBadBlock(u16 mask, u32 block) override {
        BadBlockMgr::ReportBadBlock(mask, block);
        m_pFrontBBM->ReportBadBlock(mask, block);
        if (block >= m_MonBlocks && block < m_DevBlocks - m_MonReserved)
            m_pFXBBM->ReportBadBlock(mask, block - m_MonBlocks);
        return 0;
    }
    u32 QueryExpOnChipECCState(int block) override {
        return block >= 0 && static_cast<u32>(block) >= m_MonBlocks ? kAllSockets : 0;
    }

    u32 m_MonBlocks = kDefaultFrontBlocks;        // M
    u32 m_MonReserved = kDefaultFrontBlocks - 1;  // MR
};

BB_SCHEME_CONSTRUCT(BBMgr_Monahans_FX41_MIX)
BB_SCHEME_REGISTER(BBMgr_Monahans_FX41_MIX, "Monahans_FX41_MIX", 0xEC, "BBMgr_Monahans_FX41_MIX",
                   BBMgr_Monahans_FX41_MIX::Construct)
