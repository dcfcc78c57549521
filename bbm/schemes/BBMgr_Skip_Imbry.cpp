// "Skip Imbry": the plain skip, the blocks that no partition uses deselected, and page
// 0 of block 0 replaced on each socket by a partition header: nine entries of start,
// length and size in bytes on that socket's device (ends translated through the skip)
// and their names, with the 8-bit-correcting BCH code of each quarter of the page in
// the spare area.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "ByteOrder.h"
#include "bbm/BBSchemeFile.h"
#include "bbm/ProductSkip.h"
#include "bbm/codec/SectorBch8.h"
#include "bbm/core/HostMemory.h"
#include "bbm/schemes/BBMgr_Skip.h"
#include "platform/ose/ose.h"

namespace {

constexpr const char* kFile = "BBMgr_Skip_Imbry";

constexpr u32 kPartitions = 16;
constexpr u32 kNotGiven = 0xFFFFFFFFu;
constexpr u32 kEnableProgVerifyRead = 1;

// The header: magic, entry count, then per entry start, length and size in bytes and
// a 16-byte name; every number 32-bit little-endian; zero to its end.
constexpr u32 kHeaderBytes = 428;
constexpr u32 kHeaderBufferBytes = 1812;  // room for four headers and slack
constexpr u32 kMagic = 0xB005F1AD;
constexpr u32 kEntriesAt = 8;
constexpr u32 kEntryBytes = 28;
constexpr u32 kNameAt = 12;
constexpr u32 kNameBytes = 16;
constexpr const char* kNames[] = {"boot1", "boot2", "ctrl",  "nvdata", "k0",
                                  "k1",    "root0", "root1", "ImbryFS"};
constexpr u32 kHeaderEntries = sizeof kNames / sizeof kNames[0];

// The header page: the header, 0xFF behind it; spare bytes 1 and 2 carry the page's
// marker; each quarter's code lies in its share of the spare area from byte 3.
constexpr u32 kPageSlack = 100;
constexpr u8 kSpareMarker[2] = {0x85, 0x19};
constexpr u32 kEccSpareAt = 3;
constexpr u32 kQuarters = 4;
constexpr u32 kEccData = 512;
constexpr u32 kEccBytes = 13;

}  // namespace

class BBMgr_Skip_Imbry : public BBMgr_Skip {
  public:
    using BBMgr_Skip::BBMgr_Skip;
    ~BBMgr_Skip_Imbry() override { ose::dbgprintf("BBMgr_Skip: dtor\n"); }

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);

    void Initialize() override;
    int PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data,
                    ImagePageInfo& window) override;
    int BadBlocksReadNotify() override;

    u32 Start[kPartitions];
    u32 End[kPartitions];
    u32 Length[kPartitions];
    u32 Gap[kPartitions];
    u32 m_blocksize = 0;

  private:
    bool Given(u32 n) const { return Start[n] != kNotGiven; }
    void ReadOptions();
    void CheckPartitions();
    void DeselectGaps();
    void CheckContiguity();
    u32 Deselect(u32 first, u32 last);
    // False when a partition end lies beyond socket s's device.
    bool BuildHeader(u32 s);
    void BuildHeaderPage(u32 s);

    HostArray<u8> m_pHeader;  // four headers, host memory
    SocketPages m_pPageBuf;   // per socket the header page, host memory
};

void BBMgr_Skip_Imbry::Initialize() {
    BadBlockMgr::Initialize();
    ReadOptions();
    CheckPartitions();
    DeselectGaps();
    m_blocksize = m_PagesPerBlock * m_MainBytes;
    ose::dbgprintf("m_blocksize = 0x%X\n", m_blocksize);
    m_pProgAPI->BlockEnableSet(kEnableProgVerifyRead, 0, true);
    m_pProgAPI->BlockEnableCommit();
    CheckContiguity();
    if (!m_pHeader.Allocate(*m_pProgAPI, kHeaderBufferBytes) ||
        !m_pPageBuf.Allocate(*m_pProgAPI, m_PageBytes + kPageSlack))
        ReportError(ERR_RUNTIME, __LINE__, kFile, "No Enough Memory!");
    std::memset(m_pHeader.get(), 0, kHeaderBytes * MAX_SOCKET_NUM);
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s)
        std::memset(m_pPageBuf[s], 0xFF, m_PageBytes + kPageSlack);
}

void BBMgr_Skip_Imbry::ReadOptions() {
    for (u32 n = 0; n < kPartitions; ++n) {
        Start[n] = End[n] = kNotGiven;
        Length[n] = 0;
        Gap[n] = 0;
        char name[48];
        std::snprintf(name, sizeof name, "QMP Partition %u Start", n + 1);
        m_pProgAPI->SFValueGet(name, &Start[n]);
        std::snprintf(name, sizeof name, "QMP Partition %u End", n + 1);
        m_pProgAPI->SFValueGet(name, &End[n]);
        std::snprintf(name, sizeof name, "QMP Partition %u Length", n + 1);
        m_pProgAPI->SFValueGet(name, &Length[n]);
    }
}

// The header describes nine partitions from their ends, and the selection walks the
// partitions in order: a configuration the header cannot describe is refused before
// anything is selected.
void BBMgr_Skip_Imbry::CheckPartitions() {
    // The header counts bytes in 32 bits.
    if (u64{m_DevBlocks} * m_PagesPerBlock * m_MainBytes > 0xFFFFFFFFull)
        ReportError(ERR_RUNTIME, __LINE__, kFile, "Device too large for the partition header");
    if (m_MainBytes < kHeaderBytes || m_SpareBytes / kQuarters < kEccSpareAt + kEccBytes ||
        (kQuarters - 1) * (m_MainBytes / kQuarters) + kEccData > m_PageBytes)
        ReportError(ERR_RUNTIME, __LINE__, kFile,
                    "Not supported NAND GEOMETRY: no room for the partition header page");
    char text[96];
    for (u32 n = 0; n < kPartitions; ++n) {
        const char* problem = nullptr;
        if (!Given(n) || End[n] == kNotGiven) {
            if (n < kHeaderEntries)
                problem = "Partition %u: start and end are required";
            else if (Given(n))
                problem = "Partition %u: end is required";
        } else if (n > 0 && !Given(n - 1)) {
            problem = "Partition %u follows a partition that is not given";
        } else if (End[n] < Start[n] || End[n] >= m_DevBlocks) {
            problem = "Partition %u: end before its start or beyond the device";
        } else if (Length[n] > End[n] - Start[n] + 1) {
            problem = "Partition %u: length exceeds the partition";
        }
        if (problem == nullptr) continue;
        std::snprintf(text, sizeof text, problem, n);
        ReportError(ERR_RUNTIME, __LINE__, kFile, text);
    }
}

u32 BBMgr_Skip_Imbry::Deselect(u32 first, u32 last) {
    u32 n = 0;
    for (u64 b = first; b <= last && b < m_DevBlocks; ++b, ++n)
        m_pProgAPI->BlockEnableSet(kEnableProgVerifyRead, static_cast<u32>(b), false);
    return n;
}

// From the last partition down: the blocks between the previous partition's data and
// this partition's start, the blocks in front of the first one, and behind the last.
void BBMgr_Skip_Imbry::DeselectGaps() {
    for (u32 n = kPartitions; n-- > 0;) {
        const u64 previousEnd = n >= 1 && Given(n - 1) ? u64{Start[n - 1]} + Length[n - 1] : 0;
        if (!Given(n)) {
            if (n >= 1 && Given(n - 1) && previousEnd < m_DevBlocks)
                Gap[n] = Deselect(static_cast<u32>(previousEnd), m_DevBlocks - 1);
        } else {
            if (Start[n] > previousEnd)
                Gap[n] = Deselect(static_cast<u32>(previousEnd), Start[n] - 1);
            const u64 end = u64{Start[n]} + Length[n];
            if (n == kPartitions - 1 && end < m_DevBlocks)
                Gap[n] += Deselect(static_cast<u32>(end), m_DevBlocks - 1);
        }
    }
    m_pProgAPI->BlockEnableCommit();
}

void BBMgr_Skip_Imbry::CheckContiguity() {
    for (u32 k = 0; k + 1 < kPartitions && Given(k); ++k) {
        if (!Given(k + 1) || Start[k + 1] - 1 == End[k]) continue;
        LogPost("BBMgr_Skip_Imbry::Initialize===> Partition table check failed!");
        char line[128];
        std::snprintf(line, sizeof line,
                      "Partition %u start %u not contiguous with Parition %u end %u\n", k + 1,
                      Start[k + 1], k, End[k]);
        LogPost(line);
        ReportError(ERR_ADDR_RANGE, __LINE__, kFile, nullptr);
    }
}

int BBMgr_Skip_Imbry::BadBlocksReadNotify() {
    int result = BadBlockMgr::BadBlocksReadNotify();
    if (result != 0) return result;
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (BuildHeader(s)) continue;
        char msg[96];
        std::snprintf(msg, sizeof msg, "Partition end beyond the device on Skt%u",
                      SocketNumChange(s + 1));
        if (!RejectSocket(s, msg)) result = 1;
    }
    return result;
}

bool BBMgr_Skip_Imbry::BuildHeader(u32 s) {
    u8* h = m_pHeader.get() + kHeaderBytes * s;
    std::memset(h, 0, kHeaderBytes);
    bo::PutLE32(h, kMagic);
    bo::PutLE32(h + 4, kHeaderEntries);
    u32 start = 0;
    u32 size = 0;
    for (u32 j = 0; j < kHeaderEntries; ++j) {
        const u32 end = productskip::SkipOrNone(*this, s, End[j], 0);
        u32 first = productskip::SkipOrNone(*this, s, Start[0], 0);
        if (end == productskip::kNoBlock || first == productskip::kNoBlock) return false;
        start = j == 0 ? m_blocksize * first : start + size;
        size = m_blocksize * (end - start / m_blocksize + 1);
        u8* entry = h + kEntriesAt + kEntryBytes * j;
        bo::PutLE32(entry, start);
        bo::PutLE32(entry + 4, m_blocksize * Length[j]);
        bo::PutLE32(entry + 8, size);
        std::strncpy(reinterpret_cast<char*>(entry + kNameAt), kNames[j], kNameBytes);
    }
    return true;
}

void BBMgr_Skip_Imbry::BuildHeaderPage(u32 s) {
    u8* page = m_pPageBuf[s];
    std::memset(page, 0xFF, m_PageBytes);
    std::memcpy(page, m_pHeader.get() + kHeaderBytes * s, kHeaderBytes);
    u8* spare = page + m_MainBytes;
    spare[1] = kSpareMarker[0];
    spare[2] = kSpareMarker[1];
    const u32 mainQuarter = m_MainBytes / kQuarters;
    const u32 spareQuarter = m_SpareBytes / kQuarters;
    for (u32 k = 0; k < kQuarters; ++k)
        bch_compute_checks(page + mainQuarter * k, spare + spareQuarter * k + kEccSpareAt);
}

int BBMgr_Skip_Imbry::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data,
                                  ImagePageInfo& window) {
    const int result = BadBlockMgr::PageDataGet(block, page, mode, data, window);
    mode = DATA_MODE_SHARED;
    if (block != 0 || page != 0) return result;
    mode = DATA_MODE_PER_SOCKET;
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        BuildHeaderPage(s);
        data[s] = m_pPageBuf[s];
    }
    return 0;
}

BB_SCHEME_CONSTRUCT(BBMgr_Skip_Imbry)
BB_SCHEME_REGISTER(BBMgr_Skip_Imbry, "Skip Imbry", 0x10B, "BBMgr_Skip_Imbry",
                   BBMgr_Skip_Imbry::Construct)
