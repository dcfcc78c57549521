// "Skip BBT": the image is skipped over bad blocks as by "Skip Bad Blocks", and in
// place of the image's logical block 0 each socket receives its block map: for every
// logical block the device block that holds it on that socket, 16 bits each, most
// significant byte first, W = main bytes / 2 entries in the main area of a page from
// page 0 on; spare areas and every page behind the map stay 0xFF. The last c entries
// of the map are left out on a socket with c listed bad blocks. The option "Special
// partition end block" ends the programmed area early.
#include <algorithm>

#include "ByteOrder.h"
#include "bbm/BBSchemeFile.h"
#include "bbm/core/HostMemory.h"
#include "bbm/schemes/BBMgr_Skip.h"
#include "platform/ose/ose.h"

namespace {

constexpr const char* kFile = "BBMgr_Skip_BBT.cpp";
constexpr const char* kEndBlockOption = "Special partition end block";
// Block enables of program, verify and read.
constexpr u32 kEnableProgVerifyRead = 1;
constexpr u32 kMapBlock = 0;
constexpr u32 kEntryBytes = 2;
// Slack behind a page buffer, as the map pages have always been given.
constexpr u32 kPageBufferSlack = 100;
constexpr u8 kErased = 0xFF;

}  // namespace

class BBMgr_Skip_BBT : public BBMgr_Skip {
  public:
    using BBMgr_Skip::BBMgr_Skip;
    ~BBMgr_Skip_BBT() override;

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);

    // Slot 3: the base, the map size, the end block and the block enables, the buffers.
    void Initialize() override;
    // Slot 9: logical block 0 is each socket's map page; every other block the image's.
    int PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data,
                    ImagePageInfo& window) override;
    // Slot 14: the base check (its result is returned), then the maps.
    int BadBlocksReadNotify() override;

    // Fills every socket's map from the translation; 1.
    int mapblock();

    u32 m_EndBlock = 0;        // first block not programmed ("Special partition end block")
    u32 m_MapEntries = 0;      // M = DevBlocks - BlkBadMax
    SocketArrays<u16> m_pMap;  // per socket M + 1 entries, host memory
    SocketPages m_pMapPage;    // per socket one page, host memory

  private:
    // Takes the array unless held, then erases it.
    template <class T>
    void Allocate(HostArray<T>& buffer, u32 count);
    void BuildMapPage(u32 socket, u32 page);
};

BBMgr_Skip_BBT::~BBMgr_Skip_BBT() {
    ose::dbgprintf("BBMgr_Skip_BBT: dtor\n");
}

template <class T>
void BBMgr_Skip_BBT::Allocate(HostArray<T>& buffer, u32 count) {
    if (!buffer.Allocate(*m_pProgAPI, count))
        ReportError(ERR_RUNTIME, __LINE__, kFile, "Allocation of the block map failed.");
    std::fill_n(reinterpret_cast<u8*>(buffer.get()), buffer.size() * sizeof(T), kErased);
}

void BBMgr_Skip_BBT::Initialize() {
    BadBlockMgr::Initialize();
    m_MapEntries = m_DevBlocks - m_BlkBadMax;
    u32 end = m_DevBlocks;
    m_pProgAPI->SFValueGet(kEndBlockOption, &end);
    m_EndBlock = std::min(end, m_DevBlocks);
    for (u32 b = m_EndBlock; b < m_DevBlocks; ++b)
        m_pProgAPI->BlockEnableSet(kEnableProgVerifyRead, b, false);
    m_pProgAPI->BlockEnableSet(kEnableProgVerifyRead, kMapBlock, true);
    m_pProgAPI->BlockEnableCommit();
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        Allocate(m_pMap.Array(s), m_MapEntries + 1);
        Allocate(m_pMapPage.Array(s), m_PageBytes + kPageBufferSlack);
    }
}

int BBMgr_Skip_BBT::BadBlocksReadNotify() {
    const int result = BadBlockMgr::BadBlocksReadNotify();
    mapblock();
    return result;
}

int BBMgr_Skip_BBT::mapblock() {
    for (u32 i = 0; i < m_MapEntries; ++i) {
        u32 device[MAX_SOCKET_NUM];
        BlockNumTranslate(i, device);
        for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) m_pMap[s][i] = static_cast<u16>(device[s]);
    }
    return 1;
}

int BBMgr_Skip_BBT::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data,
                                ImagePageInfo& window) {
    const int result = BadBlockMgr::PageDataGet(block, page, mode, data, window);
    if (block != kMapBlock) return result;
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        BuildMapPage(s, page);
        data[s] = m_pMapPage[s];
    }
    mode = DATA_MODE_PER_SOCKET;
    return result;
}

// The map's first M - c entries, W to a page; with the map on one page this is the
// page-0 rule exactly. A longer map keeps W entries on every page before its last and
// trims the socket's c entries from its end, across pages when c exceeds the last
// page's share.
void BBMgr_Skip_BBT::BuildMapPage(u32 socket, u32 page) {
    u8* buffer = m_pMapPage[socket];
    std::fill_n(buffer, m_PageBytes, kErased);
    const u32 perPage = m_MainBytes / kEntryBytes;
    const u32 listed = std::min(m_BadBlocksListed[socket], m_BlkBadMax);
    const u32 written = m_MapEntries > listed ? m_MapEntries - listed : 0;
    const u64 first = u64{page} * perPage;
    if (perPage == 0 || first >= written) return;
    const u32 count = static_cast<u32>(std::min<u64>(perPage, written - first));
    for (u32 i = 0; i < count; ++i)
        bo::PutBE16(buffer + kEntryBytes * i, m_pMap[socket][first + i]);
}

BB_SCHEME_CONSTRUCT(BBMgr_Skip_BBT)
BB_SCHEME_REGISTER(BBMgr_Skip_BBT, "Skip BBT", 0xF7, "BBMgr_Skip_BBT", BBMgr_Skip_BBT::Construct)
