// "Samsung GBBM2_UPCB": the version 2 layout whose locked control block carries, besides
// its control pages, either the image's block behind the two unlocked control blocks or
// the image's last block; 2048-word pages are assembled like 1024-word ones, and a read
// covers the control blocks too.
#include <cstdio>
#include <iterator>
#include <memory>

#include "bbm/BBSchemeFile.h"
#include "bbm/frames/XsrFrame.h"
#include "platform/ose/ose.h"

namespace {

constexpr const char* kFile = "BBMgr_GBBM2_UPCB";
constexpr const char* kOptLpcbLocation = "LPCB location in image file";

constexpr xsr::XsrStyle kStyle{
    kFile, 3, 1, 5, 1, xsr::SPARE_FIXED,
    true,  // the small-page spare on both bus widths
    false,
};
static_assert(xsr::StyleIsValid(kStyle));

// Where the image part of the locked control block comes from.
enum LpcbSource : u32 {
    LPCB_NEXT_BLOCK = 0,  // the image's block at logical UBA size + 2
    LPCB_LAST_BLOCK = 1,  // the image's last block, device blocks - 1
    LPCB_LAST_BLOCK_DLL = 2,
};
constexpr const char* kLpcbLines[] = {
    "m_LPCB_Location=0, Next block after UPCB#2",
    "m_LPCB_Location=1, Last block of device image",
    "m_LPCB_Location=2, Last block of device image (DLL handle)",
};

}  // namespace

class BBMgr_GBBM2_UPCB : public xsr::XsrFrame {
  public:
    BBMgr_GBBM2_UPCB(const ConstructionRecord& record) : XsrFrame(kStyle, record) {}
    ~BBMgr_GBBM2_UPCB() override { ose::dbgprintf("BBMgr_GBBM2_UPCB: dtor\n"); }

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);

    void Initialize() override {
        SFValueGetPrivate(xsr::kOptUnlockedStart, &m_UnlockedAreaStartBlk, __LINE__, kFile);
        ReadRbaCountForMax(__LINE__);
        BadBlockMgr::Initialize();
        AllocatePages(false, __LINE__);
        m_pExtraPage.reset(new u8[m_PageBufSize]);
        ReadAreaOptions(__LINE__);
        u32 unused = 0;
        SFValueGetPrivate(xsr::kOptOsStart, &unused, __LINE__, kFile);
        SFValueGetPrivate(xsr::kOptOsSize, &unused, __LINE__, kFile);
        LogUnlockedStart();
        ReadLpcbLocation();
        CheckAreasAndSizeUba(__LINE__);
        // The read range covers the control blocks too; they are selected all the same.
        SelectBlocks(m_UBASize, NumBlocksProgGet() - m_UBASize);
    }

    u32 NumBlocksReadGet() override { return m_UBASize + 3; }

    int BadBlocksReadNotify() override {
        const int base = BadBlockMgr::BadBlocksReadNotify();
        if (base != 0) return base;
        return PCBBufferGenerate();
    }

    virtual int PCBBufferGenerate() {
        return GenerateControlPages(nullptr, nullptr);
    }

    int PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data,
                    ImagePageInfo& window) override {
        CheckPageRequest(block, page, __LINE__);
        if (block < m_UBASize) return BadBlockMgr::PageDataGet(block, page, mode, data, window);
        return ServeVersion2(block - m_UBASize, page, mode, data, window, true);
    }

    int PageDataGetRead(u32 block, u32 page, u8*& data, ImagePageInfo& window) override {
        DATA_MODE_E mode;
        u8* buffers[MAX_SOCKET_NUM] = {};
        const bool last = m_LPCB_Location == LPCB_LAST_BLOCK && block == m_UBASize + 2;
        const int result = last ? PageDataGetExtra(m_DevBlocks - 1, page, mode, buffers, window)
                                : BadBlockMgr::PageDataGet(block, page, mode, buffers, window);
        data = buffers[0];
        return result;
    }

    // A page of the image anywhere, also outside the current window (fetched from the
    // host then); one buffer for all sockets.
    virtual int PageDataGetExtra(u32 block, u32 page, DATA_MODE_E& mode, u8** data,
                                 ImagePageInfo& window) {
        mode = DATA_MODE_SHARED;
        const u64 offset = (u64{block} * m_PagesPerBlock + page) * m_PageBytesImage;
        const u64 imageEnd = u64{m_DataBlocks} * m_PagesPerBlock * m_PageBytesImage;
        if (offset >= imageEnd || page >= m_PagesPerBlock)
            ReportError(ERR_ADDR_RANGE, __LINE__, kFile, nullptr);
        u8* at = ImagePagePlace(offset, window);
        if (at == nullptr) {
            // Only a whole page will do: a short copy would hand out stale bytes.
            at = m_pExtraPage.get();
            if (m_pProgAPI->ImageBufGet(offset, at, m_PageBytesImage) < m_PageBytesImage)
                ReportError(ERR_ADDR_RANGE, __LINE__, kFile, nullptr);
        }
        for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = at;
        return 0;
    }

    u32 m_LPCB_Location = LPCB_NEXT_BLOCK;

  protected:
    u8* LockedImagePage(u32 page, ImagePageInfo& window) override {
        if (m_LPCB_Location != LPCB_LAST_BLOCK) return XsrFrame::LockedImagePage(page, window);
        DATA_MODE_E mode;
        u8* buffers[MAX_SOCKET_NUM] = {};
        PageDataGetExtra(m_DevBlocks - 1, page, mode, buffers, window);
        return buffers[0];
    }

  private:
    void ReadLpcbLocation() {
        SFValueGetPrivate(kOptLpcbLocation, &m_LPCB_Location, __LINE__, kFile);
        if (m_LPCB_Location < std::size(kLpcbLines)) {
            LogPost(kLpcbLines[m_LPCB_Location]);
        } else {
            char msg[64];
            std::snprintf(msg, sizeof msg, "Error: m_LPCB_Location = %u is larger than 2",
                          m_LPCB_Location);
            LogPost(msg);
        }
        if (m_LPCB_Location >= LPCB_LAST_BLOCK_DLL) m_LPCB_Location = LPCB_NEXT_BLOCK;
    }

    std::unique_ptr<u8[]> m_pExtraPage;  // a page fetched from outside the window
};

BB_SCHEME_CONSTRUCT(BBMgr_GBBM2_UPCB)

BB_SCHEME_REGISTER(BBMgr_GBBM2_UPCB, "Samsung GBBM2_UPCB", 0x1C, "BBMgr_GBBM2_UPCB",
                   BBMgr_GBBM2_UPCB::Construct)
