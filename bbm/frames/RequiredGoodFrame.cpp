#include "bbm/frames/RequiredGoodFrame.h"

#include "framework/LM_Phapi.h"
#include "platform/ose/ose.h"

namespace {

// The family is built for large-page devices only: 64 spare words a page.
constexpr u32 kLargePageSpareWords = 64;
// The operation under which a socket is failed during the scan.
constexpr AlgorithmTypes::DEV_OP_E kScanFailOp = AlgorithmTypes::DEV_OP_READ;
// Failing address of a bad block in the range: the block in bits 31 to 12, then 2048.
constexpr u32 kBlockAddressShift = 12;
constexpr u32 kFailPageField = 2048;

}  // namespace

RequiredGoodFrame::RequiredGoodFrame(const RequiredGoodStyle& style,
                                     const ConstructionRecord& record)
    : SkipFrame(style.skip, record), m_RGBStart(0), m_RGBCount(0), m_Style(style) {}

u32 RequiredGoodFrame::RequiredOptionGet(const char* name, const char* missing, u32 line) {
    u32 value = 0;
    if (!m_pProgAPI->SFValueGet(name, &value))
        ReportError(ERR_RUNTIME, line, m_Style.skip.file, missing);
    return value;
}

void RequiredGoodFrame::Initialize() {
    // The base reads the same two options and refuses a range beyond the device.
    BadBlockMgr::Initialize();
    if (m_SpareWords != kLargePageSpareWords)
        ReportError(ERR_RUNTIME, __LINE__, m_Style.skip.file,
                    "Only Large page devices supportted by this BBM now");
    if (m_Style.rangeFromOptions) {
        m_RGBStart = RequiredOptionGet(
            m_spec_func_needed_good_blk_start,
            "Missed Special Feature 'Required good block area: Start block'", __LINE__);
        m_RGBCount = RequiredOptionGet(
            m_spec_func_needed_good_blk_size,
            "Missed Special Feature 'Required good block area: Number of blocks'", __LINE__);
    } else {
        m_RGBStart = m_Style.start;
        m_RGBCount = m_Style.count;
    }
    if (!m_SpecialBBmark.Held() && m_SpecialBBmark.Build(*m_pProgAPI, m_SpareWords))
        m_SpecialBBmark.Set(0, markcode::kEnd);
}

int RequiredGoodFrame::ReportBadBlock(u16 socketMask, u32 deviceBlock) {
    if (!m_bInitialized) ExcErrorMsg(ERR_ASSERT, __LINE__, m_Style.skip.file, "not intialized");
    const bool inRange =
        deviceBlock >= m_RGBStart && u64{deviceBlock} < u64{m_RGBStart} + m_RGBCount;
    if (!inRange) return BadBlockMgr::ReportBadBlock(socketMask, deviceBlock);
    int result = 0;
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (!(socketMask & (1u << s))) continue;
        ose::dbgprintf(
            "%s::ReportBadBlock() ERROR:  badblk#%u found within the block#%u~#%u is not "
            "allowed\n",
            m_Style.className, deviceBlock, m_RGBStart, m_RGBStart + m_RGBCount - 1);
        const u32 address = (deviceBlock << kBlockAddressShift) + kFailPageField;
        if (!m_pProgAPI->SocketFailSet(kScanFailOp, 1u << s, address, 0)) result = 1;
    }
    return result;
}

u16* RequiredGoodFrame::GetSpecialBBmark() {
    return m_SpecialBBmark.Codes();
}
