// "MTK Android Nand Writer 6516": the plain skip, and one logical block behind the
// image, the list block, always in the last device block. Its marker pages carry the
// re-mark text and a zero byte at the configured spare position; its last page carries
// the socket's bad-block list, 32-bit big-endian numbers in list order.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "ByteOrder.h"
#include "bbm/BBSchemeFile.h"
#include "bbm/core/HostMemory.h"
#include "bbm/schemes/BBMgr_Skip.h"
#include "platform/ose/ose.h"

namespace {

constexpr const char* kFile = "BBMgr_MTK_Android_NAND_6516";

constexpr const char* kMarkPositionOption = "BB: mark position";
// Spare word whose low byte the marker pages clear. An option value of 0 (the factory
// mark position, which a good block must keep erased) selects it too.
constexpr u32 kDefaultMarkPosition = 24;

// The text of the marker pages, with its terminating zero byte.
constexpr char MARK[] = "RE-MARK BAD BLOCK MECHANISM IS ENABLED!!";
constexpr u32 kMarkBytes = sizeof MARK;  // 41
static_assert(kMarkBytes == 41);

constexpr u32 kEntryBytes = 4;
constexpr u32 kEnableProgVerifyRead = 1;

}  // namespace

class BBMgr_MTK6516 : public BBMgr_Skip {
  public:
    using BBMgr_Skip::BBMgr_Skip;
    ~BBMgr_MTK6516() override { ose::dbgprintf("BBMgr_MTK6516: dtor\n"); }

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);

    void Initialize() override;
    // The image's blocks and the list block behind them.
    u32 NumBlocksProgGet() override { return BBMgr_Skip::NumBlocksProgGet() + 1; }
    using BBMgr_Skip::BlockNumTranslate;
    void BlockNumTranslate(u32 logical, u32* device, u32 start) override;
    int BadBlocksReadNotify() override;
    int PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data,
                    ImagePageInfo& window) override;
    int NeedBBMStyleErase() override { return 1; }

    // Swaps the two bytes of each 16-bit pair of the first `length` bytes.
    void SwapBuff(u8* data, u32 length) {
        for (u32 i = 0; i + 1 < length; i += 2) std::swap(data[i], data[i + 1]);
    }

  private:
    bool BuildList(u32 s);
    void BuildPage(u32 page);

    u16 m_ListBlock = 0;
    u8 m_bListReady = 0;
    u32 m_MarkPosition = kDefaultMarkPosition;
    SocketPages m_pListBuf;    // per socket the last page, host memory
    HostArray<u8> m_pPageBuf;  // the list block's other pages, host memory
};

void BBMgr_MTK6516::Initialize() {
    BadBlockMgr::Initialize();
    u32 position = 0;
    if (m_pProgAPI->SFValueGet(kMarkPositionOption, &position))
        m_MarkPosition = position == 0 ? kDefaultMarkPosition : position;
    // The marker byte is the low byte of spare word m_MarkPosition.
    if (u64{m_MarkPosition} * 2 >= m_SpareBytes)
        ReportError(ERR_RUNTIME, __LINE__, kFile,
                    "Invalid setting for \"BB: mark position\": beyond the spare area");
    if (!m_pListBuf.Allocate(*m_pProgAPI, m_PageBytes) ||
        !m_pPageBuf.Allocate(*m_pProgAPI, m_PageBytes))
        ReportError(ERR_RUNTIME, __LINE__, kFile, "No Enough Memory!");
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) std::memset(m_pListBuf[s], 0, m_PageBytes);
    m_ListBlock = static_cast<u16>(NumBlocksProgGet() - 1);
    m_pProgAPI->BlockEnableSet(kEnableProgVerifyRead, m_ListBlock, true);
    m_pProgAPI->BlockEnableCommit();
}

void BBMgr_MTK6516::BlockNumTranslate(u32 logical, u32* device, u32 start) {
    if (logical == m_ListBlock) {
        for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) device[s] = m_DevBlocks - 1;
        return;
    }
    // A socket that power-up failed for want of room may run past the device; only
    // the sockets still in the job must stay on it.
    BlockNumTranslate_Skip(logical, device, start);
}

int BBMgr_MTK6516::BadBlocksReadNotify() {
    m_bListReady = 0;
    int result = BadBlockMgr::BadBlocksReadNotify();
    ose::dbgprintf("MARK = %s\n", MARK);
    u32 fill = 0;
    m_pProgAPI->SFValueGet("Fill00 to Initial BB", &fill);
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (BuildList(s)) continue;
        char msg[96];
        std::snprintf(msg, sizeof msg, "No room for the bad block list block on Skt%u",
                      SocketNumChange(s + 1));
        if (!RejectSocket(s, msg)) result = 1;
    }
    m_bListReady = 1;
    return result;
}

// False when the socket cannot hold both the image and the list block: the image's
// last block would reach the list block, or the list is longer than its page.
bool BBMgr_MTK6516::BuildList(u32 s) {
    u8* list = m_pListBuf[s];
    std::memset(list, 0, m_PageBytes);
    if (m_ListBlock > 0 && SkipTranslateSocket(s, m_ListBlock - 1u, 0) >= u64{m_DevBlocks} - 1)
        return false;
    const u32 n = m_BadBlocksListed[s];
    if (u64{n} * kEntryBytes > m_PageBytes) return false;
    for (u32 k = 0; k < n; ++k) bo::PutBE32(list + kEntryBytes * k, m_pBadBlockList[s][k].Block);
    return true;
}

// The list block's pages other than the list page, in the scheme's own buffer.
void BBMgr_MTK6516::BuildPage(u32 page) {
    std::memset(m_pPageBuf.get(), 0xFF, m_PageBytes);
    const u32 P = m_PagesPerBlock;
    const bool marker = page == 0 || page == 1 || page + 4 == P || page + 2 == P;
    if (!marker) return;
    std::memcpy(m_pPageBuf.get(), MARK, kMarkBytes);
    m_pPageBuf[m_MainBytes + 2 * m_MarkPosition] = 0x00;
    if (m_BusWidth == 16) SwapBuff(m_pPageBuf.get(), kMarkBytes);
}

int BBMgr_MTK6516::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data,
                               ImagePageInfo& window) {
    if (block != m_ListBlock) return BadBlockMgr::PageDataGet(block, page, mode, data, window);
    if (page + 1 == m_PagesPerBlock && m_bListReady) {
        mode = DATA_MODE_PER_SOCKET;
        for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = m_pListBuf[s];
        return 0;
    }
    BuildPage(page);
    mode = DATA_MODE_SHARED;
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = m_pPageBuf.get();
    return 0;
}

BB_SCHEME_CONSTRUCT(BBMgr_MTK6516)
BB_SCHEME_REGISTER(BBMgr_MTK6516, "MTK Android Nand Writer 6516", 0xEE,
                   "BBMgr_MTK_Android_NAND_6516", BBMgr_MTK6516::Construct)
