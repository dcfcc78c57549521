#include "bbm/schemes/BBMgr_MPF_DaVinci.h"

#include "bbm/BBSchemeFile.h"
#include "bbm/ProductSkip.h"
#include "bbm/frames/TableFrame.h"
#include "platform/ose/ose.h"

namespace {

constexpr const char* kFile = "BBMgr_MPF_DaVinci";

constexpr QmpPartitionStyle kPartitionStyle = BbtFramePartitionStyle(kFile);
constexpr QmpMarkRecordStyle kMarkStyle = BbtFrameMarkStyle(kFile);
constexpr BootPartitionStyle kStyle{&kPartitionStyle, &kMarkStyle, kFile, 0, true};
static_assert(Check(kStyle));

constexpr u32 kKernelBlockDefault = 50;
constexpr u32 kDescriptorBlock = 1;
constexpr u8 kDescriptorSignature[3] = {0xED, 0xAC, 0xA1};  // bytes 1 to 3 of the page

}  // namespace

BBMgr_MPF_DaVinci::BBMgr_MPF_DaVinci(const ConstructionRecord& record)
    : BootPartitionFrame(kStyle, record), m_KernelBlock(kKernelBlockDefault) {}

BBMgr_MPF_DaVinci::~BBMgr_MPF_DaVinci() {
    ose::dbgprintf("BBMgr_MPF_DaVinci: dtor\n");
}

void BBMgr_MPF_DaVinci::Initialize() {
    FlashProgAPI& host = *m_pProgAPI;
    m_KernelBlock = kKernelBlockDefault;
    host.SFValueGet("Kernel Block #", &m_KernelBlock);
    m_DebugLevel = 1;
    host.SFValueGet("Debug Messages in Eventlog", &m_DebugLevel);
    qmp::LogPostf(host, "BBMgr_MPF_DaVinci was built on %s %s    Bbt-P?:%d dbg:%d", __DATE__,
                  __TIME__, static_cast<int>(m_KernelBlock), static_cast<int>(m_DebugLevel));
    InitializeFrame(false);
}

int BBMgr_MPF_DaVinci::BBMDisturbBlankCheck() {
    return 1;
}

int BBMgr_MPF_DaVinci::BB_QueryStyle() {
    return BBMARK_TABLE;
}

void BBMgr_MPF_DaVinci::SwapEndianBuff(u8* buffer, u32 length) {
    for (u32 i = 0; i + 1 < length; i += 2) {
        const u8 t = buffer[i];
        buffer[i] = buffer[i + 1];
        buffer[i + 1] = t;
    }
}

void BBMgr_MPF_DaVinci::MapBlocks() {
    BootPartitionFrame::MapBlocks();
    if (m_DebugLevel <= 1) return;
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s)
        for (u32 k = 0; k < kBootPartitions && k < m_Parts.m_MaxPartitions; ++k) {
            if (!IsPartitionUsed(k)) continue;
            const u32 start = m_Parts.m_PartStart[k];
            const u32 end = m_Parts.m_PartEnd[k];
            for (u32 b = start; b <= end; ++b)
                if (productskip::IsListedBad(*this, s, b))
                    qmp::LogPostf(*m_pProgAPI,
                                  "BB found & ignored for Skt: %d P: %d i:%d LogB:%5d Map2:%5d "
                                  "EndP:%5d",
                                  static_cast<int>(SocketNumChange(s + 1)), static_cast<int>(k),
                                  static_cast<int>(b - start), static_cast<int>(b),
                                  static_cast<int>(m_Parts.m_pBlockMap[s][b]),
                                  static_cast<int>(end));
        }
}

// Below the kernel block the blocks do not move, so the device block a socket would
// receive is tested: a bad one gets no data.
int BBMgr_MPF_DaVinci::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data,
                                   ImagePageInfo& window) {
    BadBlockMgr::PageDataGet(block, page, mode, data, window);
    if (block < m_KernelBlock) {
        const u8* d = data[0];
        if (block == kDescriptorBlock && page == 0 && d[1] != 0 && d[2] != 0 && d[3] != 0 &&
            (d[1] != kDescriptorSignature[0] || d[2] != kDescriptorSignature[1] ||
             d[3] != kDescriptorSignature[2])) {
            qmp::LogPostf(*m_pProgAPI, "Image does not have proper Signature- %2X %2X %2X %2X!",
                          d[1], d[2], d[3], d[4]);
            ReportError(ERR_CONFIG, __LINE__, kFile, "Signature missing in image.");
        }
        u32 device[MAX_SOCKET_NUM];
        BlockNumTranslate(block, device);
        for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
            if (!productskip::IsListedBad(*this, s, device[s])) continue;
            mode = DATA_MODE_PER_SOCKET;
            data[s] = nullptr;
            if (m_DebugLevel != 0 && page == 0)
                qmp::LogPostf(*m_pProgAPI, "Device bad block igored DUT %x block#: %x",
                              static_cast<unsigned>(SocketNumChange(s + 1)),
                              static_cast<unsigned>(device[s]));
        }
    }
    WithholdUnmapped(block, mode, data);
    return 0;
}

BB_SCHEME_CONSTRUCT(BBMgr_MPF_DaVinci)
BB_SCHEME_REGISTER(BBMgr_MPF_DaVinci, "MPF - Davinci", 0x11C, "BBMgr_MPF_DaVinci",
                   BBMgr_MPF_DaVinci::Construct)
