// "Skip HCC EFFS": the plain skip, with the last page of logical block 0 replaced on
// each socket by the list of that socket's bad blocks in the layout the HCC EFFS flash
// file system reads: two magics, a CRC over the list, and a check word over the whole
// main area in the spare area.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "ByteOrder.h"
#include "bbm/BBSchemeFile.h"
#include "bbm/ProductSkip.h"
#include "bbm/codec/Crc.h"
#include "bbm/core/HostMemory.h"
#include "bbm/schemes/BBMgr_Skip.h"
#include "platform/ose/ose.h"

namespace {

constexpr const char* kFile = "BBMgr_Skip_HCC_EFFS";

constexpr u32 kListLogicalBlock = 0;

// Main area: magic, CRC of bytes 8 to the main end (little-endian), the count and the
// list (16-bit little-endian), 0xFF to the end.
constexpr u8 kMainMagic[4] = {0x42, 0x23, 0x1A, 0xBB};
constexpr u32 kCrcAt = 4;
constexpr u32 kCrcFrom = 8;
constexpr u32 kCountAt = 8;
constexpr u32 kListAt = 10;
constexpr u32 kEntryBytes = 2;
// Spare area, from its start: four erased bytes, the check word of the main area
// (little-endian), the spare magic.
constexpr u32 kCheckWordSpareAt = 4;
constexpr u32 kSpareMagicAt = 8;
constexpr u8 kSpareMagic[4] = {0x53, 0x74, 0x98, 0x78};
constexpr u32 kSpareUsed = 12;

// The list CRC: each byte's bits from the least significant through a right-shifting
// register started at 1 with the reflected polynomial 0x84088000, no final inversion.
constexpr CrcEngine kListCrc{
    CrcParams{32, ReflectBits(0x84088000u, 32), ReflectBits(1, 32), true, true, 0}};

// Bit n of the data (byte n / 8, bit n % 8 from the least significant) adds
// 0xFFFF * (n + 1) to an XOR sum, modulo 2^32.
u32 SpareCheckWord(const u8* data, u32 bytes) {
    u32 word = 0;
    for (u32 i = 0; i < bytes; ++i)
        for (u32 j = 0; j < 8; ++j)
            if ((data[i] >> j) & 1u) word ^= 0xFFFFu * (8u * i + j + 1u);
    return word;
}

}  // namespace

class BBMgr_Skip_HCC_EFFS : public BBMgr_Skip {
  public:
    using BBMgr_Skip::BBMgr_Skip;
    ~BBMgr_Skip_HCC_EFFS() override { ose::dbgprintf("BBMgr_Skip_HCC_EFFS: dtor\n"); }

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);

    void Initialize() override {
        BadBlockMgr::Initialize();
        if (m_MainBytes <= kListAt || m_SpareBytes < kSpareUsed)
            ReportError(ERR_RUNTIME, __LINE__, kFile,
                        "Not supported NAND GEOMETRY: no room for the bad block list page");
        if (!m_pListPage.Allocate(*m_pProgAPI, m_PageBytes))
            ReportError(ERR_RUNTIME, __LINE__, kFile, "No Enough Memory!");
    }

    int BadBlocksReadNotify() override {
        int result = BadBlockMgr::BadBlocksReadNotify();
        for (u32 s = 0; s < MAX_SOCKET_NUM; ++s)
            if (!BuildListPage(s) && !RejectListTooLong(s)) result = 1;
        return result;
    }

    int PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data,
                    ImagePageInfo& window) override {
        if (block != kListLogicalBlock || page != m_PagesPerBlock - 1)
            return BadBlockMgr::PageDataGet(block, page, mode, data, window);
        mode = DATA_MODE_PER_SOCKET;
        for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = m_pListPage[s];
        return 0;
    }

  private:
    u32 MostListed() const { return (m_MainBytes - kListAt) / kEntryBytes; }

    // False when the socket's list does not fit in the main area.
    bool BuildListPage(u32 s) {
        u8* page = m_pListPage[s];
        if (page == nullptr) return true;
        std::memset(page, 0xFF, m_PageBytes);
        const u32 n = m_BadBlocksListed[s];
        if (n > MostListed()) return false;
        std::memcpy(page, kMainMagic, sizeof kMainMagic);
        bo::PutLE16(page + kCountAt, static_cast<u16>(n));
        for (u32 k = 0; k < n; ++k)
            bo::PutLE16(page + kListAt + kEntryBytes * k,
                        static_cast<u16>(m_pBadBlockList[s][k].Block));
        bo::PutLE32(page + kCrcAt, kListCrc.Compute(page + kCrcFrom, m_MainBytes - kCrcFrom));
        u8* spare = page + m_MainBytes;
        std::memcpy(spare + kSpareMagicAt, kSpareMagic, sizeof kSpareMagic);
        bo::PutLE32(spare + kCheckWordSpareAt, SpareCheckWord(page, m_MainBytes));
        return true;
    }

    // The device cannot carry its list: it fails, and its page stays erased.
    bool RejectListTooLong(u32 s) {
        char msg[96];
        std::snprintf(msg, sizeof msg, "Bad block list too long for the list page on Skt%u",
                      SocketNumChange(s + 1));
        return RejectSocket(s, msg);
    }

    SocketPages m_pListPage;  // per socket one page, host memory
};

BB_SCHEME_CONSTRUCT(BBMgr_Skip_HCC_EFFS)
BB_SCHEME_REGISTER(BBMgr_Skip_HCC_EFFS, "Skip HCC EFFS", 0xA6, "BBMgr_Skip_HCC_EFFS",
                   BBMgr_Skip_HCC_EFFS::Construct)
