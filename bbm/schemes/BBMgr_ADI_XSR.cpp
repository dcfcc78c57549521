// "XSR with ADI solution": the version 2.2 layout behind a boot area of eight blocks:
// the boot loader's blocks first, then padding that absorbs the area's bad blocks. The
// boot area's bad blocks are skipped inside it, never replaced from the RBA.
#include <cstdio>

#include "bbm/BBSchemeFile.h"
#include "bbm/frames/XsrNuaFrame.h"
#include "platform/ose/ose.h"

namespace {

constexpr const char* kFile = "BBMgr_ADI_XSR";
constexpr const char* kOptBootBlocks = "BootCode SizeBlock";
constexpr u32 kBootAreaBlocks = 8;
constexpr xsr::XsrStyle kStyle = xsr::NuaStyle(kFile);
static_assert(xsr::StyleIsValid(kStyle));

}  // namespace

class BBMgr_ADI_XSR : public xsr::XsrNuaFrame {
  public:
    BBMgr_ADI_XSR(const ConstructionRecord& record) : XsrNuaFrame(kStyle, record) {
        m_KeepOutBelow = kBootAreaBlocks;
    }
    ~BBMgr_ADI_XSR() override { ose::dbgprintf("BBMgr_ADI_XSR: dtor\n"); }

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);

    void Initialize() override {
        ose::dbgprintf("BBMgr_ADI_XSR::Initialize\n");
        ReadPartitionsGuarded(false, __LINE__);
        SFValueGetPrivate(xsr::kOptUnlockedStart, &m_UnlockedAreaStartBlk, __LINE__, kFile);
        SFValueGetPrivate(m_spec_func_RBA_start, &m_usRBAStartNo, __LINE__, kFile);
        ReadRbaCountForMax(__LINE__);
        m_usRBABlkAmount = m_BlkBadMax + m_Style.controlBlocks;
        SFValueGetPrivate(kOptBootBlocks, &m_dwBootLoaderBlks, __LINE__, kFile);
        BadBlockMgr::Initialize();
        AllocatePages(false, __LINE__);
        char msg[96];
        std::snprintf(msg, sizeof msg,
                      "m_usRBAStartNo=%u, m_usRBABlkAmount=%u m_dwBootLoaderBlks = %u",
                      m_usRBAStartNo, m_usRBABlkAmount, m_dwBootLoaderBlks);
        LogPost(msg);
        LogUnlockedStart();
        CheckLayout();
        SelectBlocks();
    }

    void BlockNumTranslate(u32 logical, u32* device) override {
        if (logical >= kBootAreaBlocks || logical >= m_UBASize) {
            XsrNuaFrame::BlockNumTranslate(logical, device);
            return;
        }
        for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) device[s] = BootAreaBlock(s, logical);
    }

    int BadBlocksReadNotify() override {
        ose::dbgprintf("BBMgr_ADI_XSR::Initialize\n");
        const int base = BadBlockMgr::BadBlocksReadNotify();
        if (base != 0) return base;
        bool stop = false;
        for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
            char msg[128];
            const u32 shown = SocketNumChange(s + 1);
            const u32 inBoot = BootAreaBadBlocks(s);
            if (m_BadBlocksListed[s] > m_BlkBadMax) {
                std::snprintf(msg, sizeof msg,
                              "Found too many bad blocks: %u, on DUT%u, max allowed is %u \n",
                              m_BadBlocksListed[s], shown, m_BlkBadMax);
            } else if (inBoot > kBootAreaBlocks - m_dwBootLoaderBlks) {
                std::snprintf(msg, sizeof msg,
                              "There are too many bad blocks in BootLoader Area on the device "
                              "need:%u blocks of padding on DUT%u \n",
                              inBoot, shown);
            } else {
                continue;
            }
            if (!RejectSocket(s, msg)) stop = true;
        }
        // The control pages are built for the sockets left unless the host said stop.
        if (stop) return 1;
        return PCBBufferGenerate();
    }

    u32 m_dwBootLoaderBlks = 0;

  private:
    void CheckLayout() {
        struct Check {
            bool fails;
            const char* text;
        };
        const Check checks[] = {
            {m_DevBlocks < m_DataBlocks, "Image blks exceed device blks"},
            {u64{m_usRBAStartNo} + m_usRBABlkAmount > m_DevBlocks, "RBA area exceeds device size."},
            {m_UnlockedAreaStartBlk < kBootAreaBlocks,
             "Start of second partition is below UBA start"},
            {m_UnlockedAreaStartBlk >= m_usRBAStartNo,
             "Start of second partition overlaps with RBA area"},
            {m_dwBootLoaderBlks > kBootAreaBlocks - 1,
             "bootloader block size overlaps with XSR area"},
            // The image blocks are those in front of the RBA's size; none would wrap.
            {m_DataBlocks <= m_usRBABlkAmount, "Image blks do not reach the RBA area."},
        };
        for (const Check& c : checks)
            if (c.fails) ReportError(ERR_RUNTIME, __LINE__, kFile, c.text);
        m_usUBAStartNo = 0;
        m_UBASize = m_DataBlocks - m_usRBABlkAmount;
    }

    // The padding behind the boot loader is not programmed; of the RBA only the control
    // blocks are.
    void SelectBlocks() {
        for (u32 b = m_dwBootLoaderBlks; b < kBootAreaBlocks; ++b)
            m_pProgAPI->BlockEnableSet(1, b, false);
        for (u32 b = m_usRBAStartNo; b < m_usRBAStartNo + m_Style.controlBlocks; ++b)
            m_pProgAPI->BlockEnableSet(1, b, true);
        for (u32 b = m_usRBAStartNo + m_Style.controlBlocks; b < m_DevBlocks; ++b)
            m_pProgAPI->BlockEnableSet(1, b, false);
        m_pProgAPI->BlockEnableCommit();
    }

    u32 BootAreaBadBlocks(u32 s) const {
        u32 n = 0;
        for (u32 k = 0; k < m_BadBlocksListed[s]; ++k)
            if (m_pBadBlockList[s][k].Block < kBootAreaBlocks) ++n;
        return n;
    }

    // The n-th good block of the boot area; a padding block with none left takes the
    // area's last good block (it is never programmed).
    u32 BootAreaBlock(u32 s, u32 n) const {
        u32 last = 0;
        u32 seen = 0;
        for (u32 b = 0; b < kBootAreaBlocks; ++b) {
            if (Listed(s, b)) continue;
            if (seen++ == n) return b;
            last = b;
        }
        return last;
    }
};

BB_SCHEME_CONSTRUCT(BBMgr_ADI_XSR)

BB_SCHEME_REGISTER(BBMgr_ADI_XSR, "XSR with ADI solution", 0xAC, "BBMgr_ADI_XSR",
                   BBMgr_ADI_XSR::Construct)
