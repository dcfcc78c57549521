/*
 * Builds for every socket a table from image block to device block and answers translations out of
 * it. Initialize reads the layout options, derives the padding and allocates the tables with no
 * block mapped. After each bad-block read BadBlocksReadNotify puts the sockets through the style's
 * checks and, unless the host asked to stop, has MapBlocks rebuild the tables. BlockNumTranslate
 * only looks entries up, so it gives useful numbers only after both have run.
 */
#include "bbm/frames/EfsFrame.h"

#include <algorithm>
#include <cstdarg>

#include "bbm/ProductSkip.h"
#include "bbm/core/QmpPartitions.h"

namespace {

// Marks an entry without a block. MapSocket caps file-system results one below it, so an overrun
// there is never taken for an unmapped entry.
constexpr u32 kNoBlock = 0xFFFFFFFFu;
constexpr u32 kDefaultFSStart = 1023;
constexpr u32 kDefaultBootCodeSize = 900;
// Sockets a scheme rejects at power-up are failed under this operation code.
constexpr AlgorithmTypes::DEV_OP_E kRejectSocketOp = AlgorithmTypes::DEV_OP_READ;

}  // namespace

// The style is kept by reference and must outlive the frame. The defaults stand for options the
// host does not supply.
EfsFrame::EfsFrame(const EfsStyle& style, const ConstructionRecord& record)
    : BBMgr_Qualcomm(record),
      m_ImageFSStart(kDefaultFSStart),
      m_DeviceFSStart(kDefaultFSStart),
      m_FSPadding(0),
      m_BootCodeSize(kDefaultBootCodeSize),
      m_DeviceFSStartName("EFS: Device Start block"),
      m_ImageFSStartName("EFS: Image Start block"),
      m_BootCodeSizeName("EFS: Boot/Code Partition Size"),
      m_EfsStyle(style) {}

void EfsFrame::Initialize() {
    BadBlockMgr::Initialize();
    FlashProgAPI& host = *m_pProgAPI;
    host.SFValueGet(m_DeviceFSStartName, &m_DeviceFSStart);
    host.SFValueGet(m_ImageFSStartName, &m_ImageFSStart);
    host.SFValueGet(m_BootCodeSizeName, &m_BootCodeSize);
    if (m_ImageFSStart > m_DeviceFSStart)
        ReportError(ERR_RUNTIME, __LINE__, m_EfsStyle.file,
                    "Device FS start is less than the Image FS start.");
    // A code area reaching into the file-system area would leave a padding that
    // wraps, and the checks below could never fail.
    if (m_BootCodeSize > m_DeviceFSStart)
        ReportError(ERR_RUNTIME, __LINE__, m_EfsStyle.file,
                    "Boot/Code partition size exceeds the Device FS start.");
    // With the defaults this is 1023 - 900 = 123 blocks. The subtraction relies on the check
    // above, as an unsigned wrap would give a huge padding.
    m_FSPadding = m_DeviceFSStart - m_BootCodeSize;
    if (!m_pBlockMap.AllocateFilled(host, m_DevBlocks, kNoBlock))
        ReportError(ERR_RUNTIME, __LINE__, m_EfsStyle.file, "Malloc is not successful.");
    // With the defaults image blocks 900 to 1022 are deselected; the device bound matters when the
    // image start lies past a small device.
    for (u32 b = m_BootCodeSize; b < m_ImageFSStart && b < m_DevBlocks; ++b)
        host.BlockEnableSet(1, b, false);
}

void EfsFrame::BlockNumTranslate(u32 logical, u32* device) {
    if (logical >= m_DevBlocks)
        m_pProgAPI->HostErrorReport(ERR_ADDR_RANGE, __LINE__, m_EfsStyle.file, nullptr);
    // The test for zero keeps the index m_ImageFSStart - 1 from wrapping. When the style leaves
    // the gap unmapped, that last gap entry is empty too and the result stays kNoBlock.
    const bool fallback = m_ImageFSStart > 0 && m_ImageFSStart - 1 < m_DevBlocks;
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        u32 entry = m_pBlockMap[s][logical];
        if (entry == kNoBlock && fallback) entry = m_pBlockMap[s][m_ImageFSStart - 1];
        device[s] = entry;
    }
}

// Counts inclusively and looks at the whole list, so the order of its entries does not matter.
u32 EfsFrame::ListedUpTo(u32 s, u32 block) const {
    u32 n = 0;
    for (u32 i = 0; i < m_BadBlocksListed[s]; ++i)
        if (m_pBadBlockList[s][i].Block <= block) ++n;
    return n;
}

// The return value is the host's answer on whether to go on, not the state of the socket.
bool EfsFrame::FailSocket(u32 s, const char* format, ...) {
    va_list args;
    va_start(args, format);
    qmp::VLogPostf(*m_pProgAPI, format, args);
    va_end(args);
    return m_pProgAPI->SocketFailSet(kRejectSocketOp, 1u << s, 0, 1);
}

// True means only that work goes on: a socket that failed a check also gives true when the host
// continues. The first failing check returns, so a socket gets one message at most.
bool EfsFrame::CheckSocket(u32 s) {
    const int dut = static_cast<int>(SocketNumChange(s + 1));
    const u32 n = m_BadBlocksListed[s];
    for (EfsStyle::Check_E check : m_EfsStyle.checks) {
        switch (check) {
            case EfsStyle::CHECK_NONE:
                break;
            case EfsStyle::CHECK_TOO_MANY:
                if (n > m_BlkBadMax)
                    return FailSocket(
                        s, "Found too many bad blocks: %d, on DUT%d, max allowed is %d \n",
                        static_cast<int>(n), dut, static_cast<int>(m_BlkBadMax));
                break;
            case EfsStyle::CHECK_FS_START_BAD:
                if (productskip::IsListedBad(*this, s, m_DeviceFSStart))
                    return FailSocket(s, "Device FS Start block is bad on DUT %d.", dut);
                break;
            case EfsStyle::CHECK_RESERVED_ARRAY:
                // The count covers the whole device here, whereas CHECK_PADDING counts only up to
                // the file-system start.
                if (n > m_BlkBadMax || n > m_FSPadding)
                    return FailSocket(s,
                                      "Reserved block array too small, need:%d blocks on DUT%d \n",
                                      static_cast<int>(n), dut);
                break;
            case EfsStyle::CHECK_PADDING:
                // A bad start block counts as well. With a padding of 123, the 124th listed block
                // at or below block 1023 fails the socket.
                if (ListedUpTo(s, m_DeviceFSStart) > m_FSPadding)
                    return FailSocket(s,
                                      "There are too many bad blocks before the FS start on the "
                                      "device need:%d blocks of padding on DUT%d \n",
                                      static_cast<int>(m_FSPadding), dut);
                break;
        }
    }
    return true;
}

int EfsFrame::BadBlocksReadNotify() {
    const int result = BadBlockMgr::BadBlocksReadNotify();
    if (result != 0) return result;
    bool goOn = true;
    // All sockets are checked even after a stop, so each one gets its own message.
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s)
        if (!CheckSocket(s)) goOn = false;
    if (!goOn) return 1;
    MapBlocks();
    return 0;
}

void EfsFrame::MapBlocks() {
    const u32 progBlocks = std::min(NumBlocksProgGet(), m_DevBlocks);
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) MapSocket(s, progBlocks);
}

// The code area skipped from block 0, the gap (unmapped, or skipped on into the
// padding), the file-system area skipped from the device FS start.
void EfsFrame::MapSocket(u32 s, u32 progBlocks) {
    u32* map = m_pBlockMap[s];
    // Refilled on every run, since entries left from an earlier set of bad blocks would otherwise
    // survive in the gap.
    std::fill(map, map + m_DevBlocks, kNoBlock);
    const u32 codeEnd = std::min(m_BootCodeSize, m_DevBlocks);
    for (u32 L = 0; L < codeEnd; ++L) map[L] = static_cast<u32>(SkipTranslateSocket(s, L, 0));
    if (m_EfsStyle.gapIntoPadding) {
        for (u32 L = codeEnd; L < m_ImageFSStart && L < m_DevBlocks; ++L) {
            // With the file-system start at 1023 and three bad blocks in the code area, image
            // block 1019 goes to 1022, while 1020 would reach 1023 and is left out.
            const u64 c = SkipTranslateSocket(s, L, 0);
            if (c < m_DeviceFSStart) {
                map[L] = static_cast<u32>(c);
            } else {
                // The call names no socket, so one socket running out of padding deselects the
                // block for all of them; the entry stays kNoBlock.
                m_pProgAPI->BlockEnableSet(0, L, false);
            }
        }
    }
    for (u32 L = m_ImageFSStart; L < progBlocks; ++L) {
        // The distance into the image's area is carried over to the device: with starts 1000 and
        // 1023, image block 1005 aims at 1028 before skipping. The 64-bit sum below keeps a large
        // distance from wrapping to a low block.
        const u64 n = L - m_ImageFSStart;
        const u64 c =
            u64{m_DeviceFSStart} + n < kNoBlock
                ? SkipTranslateSocket(s, static_cast<u32>(m_DeviceFSStart + n), m_DeviceFSStart)
                : kNoBlock;
        // Past the device the NAND algorithm fails the socket itself.
        map[L] = static_cast<u32>(std::min<u64>(c, kNoBlock - 1));
    }
}
