// "QMP with Special BB Mark": the QMP partitions, with bad blocks found by a mark in
// the main area instead of the spare area: a block is bad on a socket when the bytes
// at a chosen main-area position of any of its chosen pages are not all 0xFF.
#include <algorithm>
#include <new>

#include "bbm/BBSchemeFile.h"
#include "bbm/schemes/BBMgr_QualcommMPF.h"
#include "platform/ose/ose.h"

namespace {

constexpr const char* kFile = "BBMgr_QMP_spBBM";
constexpr u16 kDefaultPages = 2;
constexpr u16 kCompareAll = 0x0000;      // mask: the whole bus word is compared
constexpr u16 kCompareLowByte = 0xFF00;  // mask: only the low byte is compared
constexpr u16 kErased = 0xFFFF;

}  // namespace

class BBMgr_QMP_spBBM : public BBMgr_QualcommMPF {
  public:
    BBMgr_QMP_spBBM(const ConstructionRecord& record)
        : BBMgr_QualcommMPF(record),
          m_BBTable(nullptr),
          m_MarkFirstPage(0),
          m_MarkPages(kDefaultPages),
          m_MarkPosition(0),
          m_MarkBytes(static_cast<u16>(m_BytesPerWord)) {
        ose::dbgprintf("BBMgr_QMP_spBBM construct\n");
    }
    ~BBMgr_QMP_spBBM() override {
        ose::dbgprintf("BBMgr_QMP_spBBM Destruct()\n");
        delete[] m_BBTable;
    }

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);

    void Initialize() override;
    int BB_QueryStyle() override { return BBMARK_PAGECHECK; }
    int BB_InitialHandleBBMark() override;
    int BB_MarkQueryPage(int block, int n, int& page, u16* data, u16* mask) override;
    u16 BB_MarkAnalyzePageResult(int block, int n, u16* read) override;
    int BB_MarkGetNumPages(int) override { return m_MarkPages; }
    int BB_GetBadBlockInfo(u8* info) override;

    u8* m_BBTable;  // bit s of byte b: block b showed a mark on socket s
    u16 m_MarkFirstPage;
    u16 m_MarkPages;
    u16 m_MarkPosition;  // bus words into the main area
    u16 m_MarkBytes;

  private:
    void ReadMarkOptions();
    // Bus words the mark covers.
    u32 MarkWords() const;
};

// Each option is taken only where the mark stays inside the block and the main area;
// otherwise its default stays. Read anew at every Initialize.
void BBMgr_QMP_spBBM::ReadMarkOptions() {
    FlashProgAPI& host = *m_pProgAPI;
    m_MarkFirstPage = 0;
    m_MarkPages = kDefaultPages;
    m_MarkPosition = 0;
    m_MarkBytes = static_cast<u16>(m_BytesPerWord);
    u32 v = 0;
    if (host.SFValueGet("BBM location Page within Block", &v) && v < m_PagesPerBlock)
        m_MarkFirstPage = static_cast<u16>(v);
    if (host.SFValueGet("BBM location Pages", &v) && m_PagesPerBlock - m_MarkFirstPage >= v)
        m_MarkPages = static_cast<u16>(v);
    if (host.SFValueGet("BBM location in Main Area", &v) && v < m_MainWords)
        m_MarkPosition = static_cast<u16>(v);
    if (host.SFValueGet("BBM bytes in Main Area", &v) &&
        u64{m_BytesPerWord} * (m_MainWords - m_MarkPosition) >= v)
        m_MarkBytes = static_cast<u16>(v);
    // The default count from a late first page would read past the block's end.
    m_MarkPages = static_cast<u16>(std::min<u32>(m_MarkPages, m_PagesPerBlock - m_MarkFirstPage));
}

void BBMgr_QMP_spBBM::Initialize() {
    ose::dbgprintf("BBMgr_QMP_spBBM Initialize()\n");
    BBMgr_QualcommMPF::Initialize();
    if (m_BBTable == nullptr) {
        m_BBTable = new (std::nothrow) u8[m_DevBlocks]();
        if (m_BBTable == nullptr)
            ReportError(ERR_RUNTIME, __LINE__, kFile,
                        "Not Enough Available Memory., NULL == m_BBTable\n");
    }
    ReadMarkOptions();
    qmp::LogPostf(*m_pProgAPI, "If use the BBM specified BBM detection, then:\n");
    qmp::LogPostf(*m_pProgAPI,
                  "BB location in Main Area: #%d(byte or word, depends on device, 0 based), "
                  "takes #%d bytes\n",
                  m_MarkPosition, m_MarkBytes);
    qmp::LogPostf(*m_pProgAPI, "In page #%d to #%d, (0 based) of each block\n", m_MarkFirstPage,
                  m_MarkFirstPage + m_MarkPages - 1);
    qmp::LogPostf(*m_pProgAPI, "----------------------------------------------\n");
}

u32 BBMgr_QMP_spBBM::MarkWords() const {
    return m_BytesPerWord == 1 ? m_MarkBytes : (m_MarkBytes + 1u) / 2;
}

int BBMgr_QMP_spBBM::BB_InitialHandleBBMark() {
    if (m_BBTable != nullptr) std::fill(m_BBTable, m_BBTable + m_DevBlocks, 0);
    return 1;
}

// Nothing of the page is compared but the mark: its bytes against 0xFF.
int BBMgr_QMP_spBBM::BB_MarkQueryPage(int, int n, int& page, u16* data, u16* mask) {
    page = m_MarkFirstPage + n;
    std::fill(data, data + m_WordsPerPage, kErased);
    std::fill(mask, mask + m_WordsPerPage, kErased);
    const u32 words = MarkWords();
    switch (m_BytesPerWord) {
        case 1:
            std::fill(mask + m_MarkPosition, mask + m_MarkPosition + words, kCompareLowByte);
            break;
        case 2:
            std::fill(mask + m_MarkPosition, mask + m_MarkPosition + words, kCompareAll);
            if (m_MarkBytes % 2 != 0) mask[m_MarkPosition + words - 1] = kCompareLowByte;
            break;
        default:
            ReportError(ERR_RUNTIME, __LINE__, kFile, nullptr);
    }
    return 1;
}

u16 BBMgr_QMP_spBBM::BB_MarkAnalyzePageResult(int block, int, u16* read) {
    if (m_BytesPerWord != 1 && m_BytesPerWord != 2)
        ReportError(ERR_RUNTIME, __LINE__, kFile, "DEVICE WIDTH not supported!\n");
    u16 marks = 0;
    const u32 words = MarkWords();
    for (u32 w = 0; w < words; ++w) marks |= read[m_MarkPosition + w];
    const u8 sockets = static_cast<u8>(marks & 0x0F);
    if (m_BBTable != nullptr && static_cast<u32>(block) < m_DevBlocks)
        m_BBTable[block] = static_cast<u8>(m_BBTable[block] | sockets);
    return sockets;
}

int BBMgr_QMP_spBBM::BB_GetBadBlockInfo(u8* info) {
    if (m_BBTable != nullptr) std::copy(m_BBTable, m_BBTable + m_DevBlocks, info);
    return 1;
}

BB_SCHEME_CONSTRUCT(BBMgr_QMP_spBBM)
BB_SCHEME_REGISTER(BBMgr_QMP_spBBM, "QMP with Special BB Mark", 0xDB, "BBMgr_QMP_spBBM",
                   BBMgr_QMP_spBBM::Construct)
