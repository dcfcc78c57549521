// "BBM_ReadBack": for read jobs that copy a master device into an image file, not for
// programming. A window of device blocks F to F + T - 1 is read, either to the same
// image blocks or, moved, to image blocks 0 to T - 1; by default the pages of bad
// blocks are left out of the image (no place is handed out for them). Every set of bad
// blocks is accepted. Two options can give the NAND algorithm a mark-code list.
#include <algorithm>
#include <cstdio>

#include "bbm/BBSchemeFile.h"
#include "bbm/core/MarkCodes.h"
#include "platform/ose/ose.h"

namespace {

constexpr const char* kFile = "BBMgr_ReadBack.cpp";

constexpr const char* kOptReadBad = "BBM RB: Read Bad Blocks";
constexpr const char* kOptMove = "BBM RB: Move Read Blocks";
constexpr const char* kOptFrom = "BBM RB: Read Chip Blocks From";
constexpr const char* kOptTotal = "BBM RB: Total Read Blocks";
constexpr const char* kOptMarkStyle = "BBM RB: BB Mark Style";
constexpr const char* kOptMarkLocation = "BBM RB: BB Mark Location";

// Mark-code list: the memory spare words + kMarkListSlack entries; the codes before the
// mark are 0 (not examined), those behind it 15 (end of list).
constexpr u32 kMarkListSlack = 10;

constexpr const char* kBanner = "!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!";
static_assert(sizeof("!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!") == 59);

constexpr const char* kNoticeBefore[] = {
    "BBMgr_ReadBack::Initialize()\n",
    nullptr,  // "\n", the banner, "\n"
    "This BBM can only be used for 'Load Master' or 'Read Job'\n",
    "If you machine get dead while read or verify, Please ask Velmora Algo Engineer\n",
    "wether the algo had handled the NULL return of data_p of PageDataGet() and "
    "PageDataGetRead() properly\n",
    "\nAnd, it's prefered to close the 'partial download' feature\n",
};
constexpr const char* kReadBadWarning[] = {
    "As enabled to read the bad block, Please pay attention to the below settings:\n",
    "___1st, If it's a OneNand device, please disable the 'Spare Area' and 'Hardware ECC';\n",
    "___2nd, Verify may have errors because of the error-bits;\n\n",
};

}  // namespace

class BBMgr_ReadBack : public BadBlockMgr {
  public:
    using BadBlockMgr::BadBlockMgr;
    ~BBMgr_ReadBack() override;

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);

    // Slot 3: the notice, the base, the options, how the scheme will read.
    void Initialize() override;
    // Slot 4: the same block, or F blocks up when moved; without reading bad blocks a
    // socket on which that device block is listed bad gets 0.
    void BlockNumTranslate(u32 logical, u32* device) override;
    // Slot 5: T when moved, else min(DevBlocks, DataBlocks).
    u32 NumBlocksProgGet() override;
    u32 NumBlocksReadGet() override { return NumBlocksProgGet(); }
    // Slot 9: the place of slot 10 for every socket.
    int PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data,
                    ImagePageInfo& window) override;
    // Slot 10: where the page's data goes in the image, or null for a page that is not
    // stored (outside the window, or of a bad block). Error 40 (no text) when the
    // page does not lie wholly inside the host's buffer.
    int PageDataGetRead(u32 block, u32 page, u8*& data, ImagePageInfo& window) override;
    // Slot 14: every set of bad blocks is accepted.
    int BadBlocksReadNotify() override { return 0; }
    int HasSpecialBBmark() override { return m_bDefaultMarkStyle ? 0 : 1; }
    u16* GetSpecialBBmark() override { return m_pSpecialBBmark.Codes(); }

    bool m_bReadBadBlocks = false;  // RB
    bool m_bMoveBlocks = false;     // MV
    u32 m_FirstBlock = 0;           // F, first chip block read
    u32 m_TotalBlocks = 0;          // T, blocks read
    bool m_bDefaultMarkStyle = true;
    MarkCodeList m_pSpecialBBmark;  // host memory

  private:
    void PostNotice(const char* line) { m_pProgAPI->EventLogPost(line); }
    void NoticeBefore();
    void ReadWindowOptions();
    void ReadMarkOptions();
    void NoticeAfter();
    // The device block read for a logical block.
    u32 ChipBlock(u32 logical) const { return m_bMoveBlocks ? logical + m_FirstBlock : logical; }
    bool ListedBad(u32 socket, u32 deviceBlock) const;
};

BBMgr_ReadBack::~BBMgr_ReadBack() {
    ose::dbgprintf("BBMgr_ReadBack: dtor\n");
}

void BBMgr_ReadBack::Initialize() {
    NoticeBefore();
    BadBlockMgr::Initialize();
    m_bReadBadBlocks = false;
    m_bMoveBlocks = false;
    m_bDefaultMarkStyle = true;
    ReadWindowOptions();
    ReadMarkOptions();
    NoticeAfter();
}

void BBMgr_ReadBack::NoticeBefore() {
    char line[LOG_LINE_MAX];
    for (const char* text : kNoticeBefore) {
        if (text == nullptr) {
            std::snprintf(line, sizeof line, "\n%s\n", kBanner);
            text = line;
        }
        PostNotice(text);
    }
    std::snprintf(line, sizeof line, "%s\n\n", kBanner);
    PostNotice(line);
}

// Read in this order: F is checked against the T of that moment. A missing total is
// the automatic choice (as 0 is): the window never runs past the device or the image.
void BBMgr_ReadBack::ReadWindowOptions() {
    u32 value = 0;
    if (m_pProgAPI->SFValueGet(kOptReadBad, &value)) m_bReadBadBlocks = value != 0;
    if (m_pProgAPI->SFValueGet(kOptMove, &value)) m_bMoveBlocks = value != 0;
    m_TotalBlocks = std::min(m_DevBlocks, m_DataBlocks);
    m_FirstBlock = 0;
    if (m_pProgAPI->SFValueGet(kOptFrom, &value))
        m_FirstBlock = value < (m_bMoveBlocks ? m_DevBlocks : m_TotalBlocks) ? value : 0;
    u32 total = 0;
    m_pProgAPI->SFValueGet(kOptTotal, &total);
    const u64 end = u64{total} + m_FirstBlock;
    if (!m_bMoveBlocks)
        m_TotalBlocks = total != 0 && end <= m_TotalBlocks ? total : m_TotalBlocks - m_FirstBlock;
    else
        m_TotalBlocks = total != 0 && total <= m_DataBlocks && end <= m_DevBlocks
                            ? total
                            : m_DevBlocks - m_FirstBlock;
    m_TotalBlocks = std::min(m_TotalBlocks, m_DataBlocks);
}

void BBMgr_ReadBack::ReadMarkOptions() {
    u32 style = 0;
    if (!m_pProgAPI->SFValueGet(kOptMarkStyle, &style) || style == 0) return;
    u32 location = 0;
    if (!m_pProgAPI->SFValueGet(kOptMarkLocation, &location))
        ReportError(ERR_RUNTIME, __LINE__, kFile, "'BBM RB: BB Mark Location' missed");
    if (location >= m_SpareWords)
        ReportError(ERR_RUNTIME, __LINE__, kFile, "'BBM RB: BB Mark Location' has bad value");
    if (!m_pSpecialBBmark.Build(*m_pProgAPI, m_SpareWords + kMarkListSlack))
        ReportError(ERR_RUNTIME, __LINE__, kFile, "Allocation of the bad-block mark list failed.");
    for (u32 w = 0; w <= m_SpareWords; ++w)
        m_pSpecialBBmark.Set(w, w < location    ? markcode::kNone
                                : w == location ? static_cast<u16>(style)
                                                : markcode::kEnd);
    m_bDefaultMarkStyle = false;
    char line[LOG_LINE_MAX];
    std::snprintf(line, sizeof line, "BB mark located at #%dth of spare area, style is 0x%X\n",
                  static_cast<int>(location), static_cast<unsigned>(style));
    PostNotice(line);
}

void BBMgr_ReadBack::NoticeAfter() {
    PostNotice("\nAccording the default settings and/or the special feature settings, \n");
    PostNotice("This BBM will work as below information: \n");
    if (m_bReadBadBlocks)
        for (const char* text : kReadBadWarning) PostNotice(text);
    const int first = static_cast<int>(m_FirstBlock);
    const int last = static_cast<int>(m_FirstBlock + m_TotalBlocks - 1);
    char line[160];
    std::snprintf(line, sizeof line,
                  "Only blocks #%dth ~ #%dth of the chip will be read and other location of the "
                  "image file is meaningless\n",
                  first, last);
    PostNotice(line);
    if (m_bMoveBlocks)
        std::snprintf(line, sizeof line,
                      "#%dth ~ #%dth blocks of the chip will located from 0th ~ #%dth blocks of "
                      "the image file.\n",
                      first, last, static_cast<int>(m_TotalBlocks - 1));
    else
        std::snprintf(line, sizeof line,
                      "#%dth ~ #%dth blocks of the chip will located at the same location of the "
                      "image file.\n",
                      first, last);
    PostNotice(line);
    PostNotice(
        "\nPlease Note that this BBM may automatically adjust some parameters if you settings "
        "had been over range!\n");
}

bool BBMgr_ReadBack::ListedBad(u32 socket, u32 deviceBlock) const {
    const u32 listed = std::min(m_BadBlocksListed[socket], m_BlkBadMax + 1);
    for (u32 i = 0; i < listed; ++i)
        if (m_pBadBlockList[socket][i].Block == deviceBlock) return true;
    return false;
}

void BBMgr_ReadBack::BlockNumTranslate(u32 logical, u32* device) {
    const u32 chip = ChipBlock(logical);
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        device[s] = chip;
        if (m_bReadBadBlocks || !ListedBad(s, chip)) continue;
        ose::dbgprintf("BlockNumTranslate Bad block at dut #%d, block #%d\n", static_cast<int>(s),
                       static_cast<int>(logical));
        device[s] = 0;
    }
}

u32 BBMgr_ReadBack::NumBlocksProgGet() {
    return m_bMoveBlocks ? m_TotalBlocks : std::min(m_DevBlocks, m_DataBlocks);
}

int BBMgr_ReadBack::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data,
                                ImagePageInfo& window) {
    mode = DATA_MODE_SHARED;
    u8* place = nullptr;
    const int result = PageDataGetRead(block, page, place, window);
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = place;
    return result;
}

int BBMgr_ReadBack::PageDataGetRead(u32 block, u32 page, u8*& data, ImagePageInfo& window) {
    data = nullptr;
    const u64 offset = (u64{block} * m_PagesPerBlock + page) * m_PageBytesImage;
    u8* const place = ImagePagePlace(offset, window);
    if (place == nullptr) ReportError(ERR_ADDR_RANGE, __LINE__, kFile, nullptr);

    const bool inWindow =
        m_bMoveBlocks ? block < m_TotalBlocks
                      : block >= m_FirstBlock && u64{block} < u64{m_FirstBlock} + m_TotalBlocks;
    if (!inWindow) {
        if (page == 0)
            ose::dbgprintf(m_bMoveBlocks ? "PageDataGetRead Block #%d over range B\n"
                                         : "PageDataGetRead Block #%d over range A\n",
                           static_cast<int>(block));
        return 0;
    }
    if (!m_bReadBadBlocks) {
        const u32 chip = ChipBlock(block);
        for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
            if (!ListedBad(s, chip)) continue;
            if (page == 0)
                ose::dbgprintf("PageDataGetRead Bad block at dut #%d, block #%d\n",
                               static_cast<int>(s), static_cast<int>(block));
            return 0;
        }
    }
    data = place;
    return 0;
}

BB_SCHEME_CONSTRUCT(BBMgr_ReadBack)
BB_SCHEME_REGISTER(BBMgr_ReadBack, "BBM_ReadBack", 0x8C, "BBMgr_ReadBack",
                   BBMgr_ReadBack::Construct)
