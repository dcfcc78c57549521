// "Skip Lumicor": the plain skip, with page 15 of logical block 0 (device block 0, since
// the base check refuses a bad block 0) replaced on each socket by a list of that
// socket's bad blocks that the product's boot code reads, and devices with too many
// bad blocks among the first four refused.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "ByteOrder.h"
#include "bbm/BBSchemeFile.h"
#include "bbm/codec/Crc.h"
#include "bbm/core/HostMemory.h"
#include "bbm/frames/SkipFrame.h"
#include "platform/ose/ose.h"

namespace {

constexpr const char* kFile = "BBMgr_Skip_Lumicor.cpp";
constexpr SkipStyle kSkipStyle{kFile};
static_assert(Check(kSkipStyle));

// The list page, all fields little-endian: start signature, entry count n, n bad
// blocks ascending (low 16 bits of the block number), end signature, 0xFF to the end
// of the main area; the CRC of the main area in the spare area.
constexpr u32 kListStartSignature = 0xBAADFACE;
constexpr u32 kListEndSignature = 0xCAFEDEAF;
constexpr u32 kListHeaderBytes = 8;  // signature and count
constexpr u32 kEntryBytes = 4;
constexpr u32 kListLogicalBlock = 0;
constexpr u32 kListPage = 15;

// On 2048-byte pages the spare's first byte is the bad-block mark and the CRC follows
// it; on other pages the mark moves to spare byte 5 and the CRC opens the spare.
constexpr u32 kLargeMainBytes = 2048;
constexpr u32 kLargeCrcSpareOffset = 1;
constexpr u32 kSmallCrcSpareOffset = 0;
constexpr u32 kSmallMarkOffset = 5;

// Blocks below this count are early; a third early bad block refuses the socket.
constexpr u32 kEarlyBlocks = 4;
constexpr u32 kEarlyBadAllowed = 2;

// The operation a refused socket is failed for, as the base check fails it.
constexpr AlgorithmTypes::DEV_OP_E kRejectSocketOp = AlgorithmTypes::DEV_OP_READ;

}  // namespace

class BBMgr_Skip_Lumicor : public SkipFrame {
  public:
    BBMgr_Skip_Lumicor(const ConstructionRecord& record) : SkipFrame(kSkipStyle, record) {}

    ~BBMgr_Skip_Lumicor() override { ose::dbgprintf("BBMgr_Skip_Lumicor: dtor\n"); }

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);

    // The list pages (kept across a second Initialize), erased; the mark offset for
    // the page size; then the base set-up.
    void Initialize() override {
        // The longest list the base check lets through must fit in the main area.
        if (kListHeaderBytes + kEntryBytes * (u64{m_BlkBadMax} + 1) > m_MainBytes)
            ReportError(ERR_RUNTIME, __LINE__, kFile,
                        "Bad block list does not fit in one page: too many bad blocks allowed");
        if (!m_pListPage.Allocate(*m_pProgAPI, m_PageBytes))
            ReportError(ERR_RUNTIME, __LINE__, kFile, "No Enough Memory!");
        for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) std::memset(m_pListPage[s], 0xFF, m_PageBytes);
        m_MarkOffsetOverride = IsLargePage() ? 0 : kSmallMarkOffset;
        BadBlockMgr::Initialize();
    }

    // Page 15 of logical block 0 is each socket's own list page; the rest is the image.
    int PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data,
                    ImagePageInfo& window) override {
        if (block != kListLogicalBlock || page != kListPage)
            return BadBlockMgr::PageDataGet(block, page, mode, data, window);
        for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
            BuildListPage(s);
            data[s] = m_pListPage[s];
        }
        mode = DATA_MODE_PER_SOCKET;
        return 0;
    }

    // The base check decides the result; the early-bad-block rule fails sockets on
    // its own.
    int BadBlocksReadNotify() override {
        const int result = SkipFrame::BadBlocksReadNotify();
        MapBlocks();
        return result;
    }

    // Per socket main + spare bytes from the host's memory.
    SocketPages m_pListPage;

  private:
    bool IsLargePage() const { return m_MainBytes == kLargeMainBytes; }

    void MapBlocks() {
        for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
            u32 early = 0;
            for (u32 k = 0; k < m_BadBlocksListed[s]; ++k) {
                if (m_pBadBlockList[s][k].Block >= kEarlyBlocks) continue;
                if (++early <= kEarlyBadAllowed) continue;
                char msg[64];
                std::snprintf(msg, sizeof msg, "Too many early bad blocks on Skt%u", s);
                LogPost(msg);
                m_pProgAPI->SocketFailSet(kRejectSocketOp, 1u << s, 0, 1);
            }
        }
    }

    void BuildListPage(u32 socket) {
        u8* page = m_pListPage[socket];
        std::memset(page, 0xFF, m_PageBytes);
        // The scan reports in block order; sorted here so the page is ascending
        // whoever filled the list.
        u32* blocks = nullptr;
        const u32 n = GetBadBlockTable(socket, &blocks);
        std::sort(blocks, blocks + n);
        bo::PutLE32(page, kListStartSignature);
        bo::PutLE32(page + 4, n);
        u8* entry = page + kListHeaderBytes;
        for (u32 k = 0; k < n; ++k, entry += kEntryBytes) bo::PutLE32(entry, blocks[k] & 0xFFFFu);
        bo::PutLE32(entry, kListEndSignature);
        const u32 crcAt =
            m_MainBytes + (IsLargePage() ? kLargeCrcSpareOffset : kSmallCrcSpareOffset);
        bo::PutLE32(page + crcAt, Crc32ShiftIn(page, m_MainBytes));
    }
};

BB_SCHEME_CONSTRUCT(BBMgr_Skip_Lumicor)

BB_SCHEME_REGISTER(BBMgr_Skip_Lumicor, "Skip Lumicor", 0x27, "BBMgr_Skip_Lumicor",
                   BBMgr_Skip_Lumicor::Construct)
