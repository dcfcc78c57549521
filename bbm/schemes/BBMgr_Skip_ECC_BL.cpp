// "Skip ECC BL": the QMP partitions of "Qualcomm Multiple Partition style", and a
// boot-loader page rewritten per socket. Page 0 of logical block 0 carries, at main
// bytes 8..39, the device blocks of logical blocks 1 to 32 on that socket, and in its
// spare area the SmartMedia ECC of each 256-byte part of the main area, so that a
// boot loader in block 0 can find the following blocks around the socket's bad ones.
#include <algorithm>
#include <cstring>

#include "bbm/BBSchemeFile.h"
#include "bbm/codec/HammingEcc.h"
#include "bbm/frames/QmpFrame.h"
#include "platform/ose/ose.h"

namespace {

constexpr const char* kFile = "BBMgr_Skip_ECC_BL";

constexpr QmpStyle kStyle =
    QmpReferenceStyle(qmp::kShortageOnSkt, QmpMarkRecordStyle::SIZE_SPARE_BYTES, kFile);
static_assert(Check(kStyle));

// The block-map record: byte i = low byte of the device block of logical block i + 1
// (i = 0..32); the last byte stays 0xFF.
constexpr u32 kRecordBytes = 34;
constexpr u32 kRecordEntries = 33;
// The page carries record bytes 0..31 at main bytes 8..39.
constexpr u32 kMapOffset = 8;
constexpr u32 kMapBytes = 32;
// Page buffer slack beyond one page.
constexpr u32 kPageSlack = 100;
// SmartMedia ECC: 3 bytes per 256-byte part at spare bytes 4j..4j + 2, at most 8 parts.
constexpr u32 kEccPartBytes = 256;
constexpr u32 kEccMaxParts = 8;
constexpr u32 kEccStride = 4;

}  // namespace

class BBMgr_Skip_ECC_BL : public QmpFrame {
  public:
    BBMgr_Skip_ECC_BL(const ConstructionRecord& record) : QmpFrame(kStyle, record) {}
    ~BBMgr_Skip_ECC_BL() override { ose::dbgprintf("BBMgr_Skip_ECC_BL: dtor\n"); }

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);

    // The base set-up, then per socket the record and the page buffer where not yet
    // held, each filled with 0xFF.
    void Initialize() override;
    // The base check and mapping; when the maps are rebuilt, the records follow them.
    int BadBlocksReadNotify() override;
    // The image's page; page 0 of logical block 0 per socket from its page buffer.
    int PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data,
                    ImagePageInfo& window) override;

    SocketPages m_pBlockRecord;  // host memory, kRecordBytes each
    SocketPages m_pBootPage;     // host memory, a page and kPageSlack bytes each

  private:
    void AllocateFilled(SocketPages& pages, u32 bytes);
    void BuildBootPage(u32 s, const u8* image);
};

// Arrays already held keep their bytes.
void BBMgr_Skip_ECC_BL::AllocateFilled(SocketPages& pages, u32 bytes) {
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (pages[s] != nullptr) continue;
        if (!pages.Array(s).AllocateFilled(*m_pProgAPI, bytes, 0xFF))
            ReportError(ERR_RUNTIME, __LINE__, kFile, "Malloc is not successful.");
    }
}

void BBMgr_Skip_ECC_BL::Initialize() {
    QmpFrame::Initialize();
    AllocateFilled(m_pBlockRecord, kRecordBytes);
    AllocateFilled(m_pBootPage, m_PageBytes + kPageSlack);
}

// The records are taken from the maps only when the maps were just rebuilt: after a
// refused scan the maps may never have been written.
int BBMgr_Skip_ECC_BL::BadBlocksReadNotify() {
    const int result = QmpFrame::BadBlocksReadNotify();
    if (result != 0) return result;
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s)
        for (u32 i = 0; i < kRecordEntries; ++i)
            m_pBlockRecord[s][i] = i + 1 < m_Parts.m_MapBlocks
                                       ? static_cast<u8>(m_Parts.m_pBlockMap[s][i + 1] & 0xFF)
                                       : 0xFF;
    return result;
}

// Only the 256-byte parts that lie in the main area are coded (eight on a 2048-byte
// page), so a smaller page is neither read nor written beyond its own bytes.
void BBMgr_Skip_ECC_BL::BuildBootPage(u32 s, const u8* image) {
    u8* page = m_pBootPage[s];
    std::memset(page, 0xFF, m_PageBytes);
    std::memcpy(page, image, m_MainBytes);
    std::memcpy(page + kMapOffset, m_pBlockRecord[s],
                std::min(kMapBytes, m_MainBytes - kMapOffset));
    const u32 parts = std::min(kEccMaxParts, m_MainBytes / kEccPartBytes);
    for (u32 j = 0; j < parts && kEccStride * j + 3 <= m_SpareBytes; ++j)
        SmartMediaEcc21(page + kEccPartBytes * j, page + m_MainBytes + kEccStride * j);
}

int BBMgr_Skip_ECC_BL::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data,
                                   ImagePageInfo& window) {
    const int result = BadBlockMgr::PageDataGet(block, page, mode, data, window);
    mode = DATA_MODE_SHARED;
    if (block != 0 || page != 0) return result;
    mode = DATA_MODE_PER_SOCKET;
    const u8* image = data[0];
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        BuildBootPage(s, image);
        data[s] = m_pBootPage[s];
    }
    return result;
}

BB_SCHEME_CONSTRUCT(BBMgr_Skip_ECC_BL)
BB_SCHEME_REGISTER(BBMgr_Skip_ECC_BL, "Skip ECC BL", 0x105, kFile, BBMgr_Skip_ECC_BL::Construct)
