// "TEVRA UBI Style": the partition layout comes from a header block at the start of the
// image (image block 0, not programmed):
//
//     offset 4     partition count (at most 15), little-endian
//     offset 512   15 records of 16 bytes: logical start, logical size, physical start,
//                  physical size (blocks, little-endian; logical numbers count from
//                  image block 1)
//     offset 752   one flag byte per partition: 1 = UBI partition
//
// Each partition's logical blocks go to the good blocks of its physical range. In a
// UBI partition the blank image blocks and the rest of the physical range (a blank
// range of logical blocks placed after the image blocks) get an erase-counter header
// in page 0, so that UBI finds formatted, empty blocks. The header is the published UBI
// one (big-endian fields, CRC-32 over bytes 0-59) with every aligned group of four
// bytes stored in reverse order, as the product's controller reads it; its spare area
// carries the 4-bit BCH code over GF(2^14) of each 512-byte sector.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "ByteOrder.h"
#include "bbm/BBSchemeFile.h"
#include "bbm/codec/Bch4Gf14.h"
#include "bbm/codec/Crc.h"
#include "bbm/core/HostMemory.h"
#include "bbm/core/ReservedArea.h"
#include "bbm/schemes/BBMgr_Qualcomm.h"
#include "platform/ose/ose.h"

namespace {

constexpr const char* kFile = "BBMgr_TEVRA_UBI.cpp";
constexpr u32 kMaxPartitions = 15;
constexpr u32 kOffCount = 4;
constexpr u32 kOffRecords = 512;
constexpr u32 kRecordBytes = 16;
constexpr u32 kOffFlags = 752;
constexpr u8 kUbiFlag = 1;
constexpr u32 kNoBlock = 0xFFFFFFFFu;
constexpr u32 kEnableProgVerifyRead = 1;

// The UBI erase-counter header.
constexpr u32 kEcMagic = 0x55424923;  // "UBI#"
constexpr u8 kEcVersion = 1;
constexpr u32 kEcVidOffset = 2048;
constexpr u32 kEcDataOffset = 4096;
constexpr u32 kEcBytes = 64;
constexpr u32 kEcCrcBytes = 60;
constexpr u32 kEcOffVersion = 4;
constexpr u32 kEcOffCounter = 8;
constexpr u32 kEcOffVid = 16;
constexpr u32 kEcOffData = 20;
constexpr u32 kEcOffSeq = 24;
constexpr u32 kEcOffCrc = 60;
constexpr u32 kReversedGroup = 4;

// The spare code: a 16-byte slice per 512-byte sector, bytes 0-8 0xFF and under the
// code, bytes 9-15 the parity.
constexpr u32 kSectorBytes = 512;
constexpr u32 kSliceBytes = 16;
constexpr u32 kSliceCovered = 9;

struct Partition {
    u32 logicalStart, logicalSize, physicalStart, physicalSize;
    bool ubi;
    u32 blankStart, blankEnd;  // the blank range of a UBI partition, [start, end)
};

}  // namespace

class BBMgr_TEVRAUBI : public BBMgr_Qualcomm {
  public:
    explicit BBMgr_TEVRAUBI(const ConstructionRecord& record) : BBMgr_Qualcomm(record) {}
    ~BBMgr_TEVRAUBI() override { ose::dbgprintf("BBMgr_TEVRAUBI: dtor\n"); }

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);

    void Initialize() override;
    void BlockNumTranslate(u32 logical, u32* device) override;
    u32 NumBlocksProgGet() override { return m_DataBlocks; }
    int PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data,
                    ImagePageInfo& window) override;
    int BadBlocksReadNotify() override;

    // Every socket's block map; non-zero when the host answered that no socket is left.
    int MapBlocks();
    // The BCH parity of every 512-byte sector of page into its spare slices.
    void CalculateSpareData(u8* page) const;

  private:
    void ReadPartitions();
    void SelectBlocks();
    void BuildHeaderPage(u32 n);
    // The partition whose image blocks (or blank range, *blank) hold logical; -1: none.
    int PartitionOf(u32 logical, bool* blank) const;
    bool BlankImagePage(u32 block);
    // Maps partition n on socket s; false when its range has too few good blocks.
    bool MapPartition(u32 s, u32 n);

    u32 m_PartitionCount = 0;
    Partition m_Part[kMaxPartitions] = {};
    u32 m_RunningCount = 0;
    SocketArrays<u32> m_BlockMap;                    // per logical block
    std::unique_ptr<u8[]> m_EcPage[kMaxPartitions];  // main + spare
    std::unique_ptr<u8[]> m_BlankPage;
    std::unique_ptr<u8[]> m_Scratch;  // one image page
};

void BBMgr_TEVRAUBI::Initialize() {
    BadBlockMgr::Initialize();
    ReadPartitions();
    SelectBlocks();
    for (u32 n = 0; n < m_PartitionCount; ++n) {
        if (m_Part[n].ubi)
            BuildHeaderPage(n);
        else
            ose::dbgprintf("UBIFSNONE[%d]\n", static_cast<int>(n));
    }
    m_BlankPage.reset(new u8[m_PageBytes]);
    std::memset(m_BlankPage.get(), 0xFF, m_PageBytes);
    m_Scratch.reset(new u8[m_PageBytes]);
    if (!m_BlockMap.AllocateFilled(*m_pProgAPI, m_DataBlocks, kNoBlock))
        ReportError(ERR_RUNTIME, __LINE__, kFile, "No enough space for malloc.");
}

void BBMgr_TEVRAUBI::ReadPartitions() {
    u8 count[4] = {};
    m_pProgAPI->ImageBufGet(kOffCount, count, sizeof count);
    m_PartitionCount = bo::GetLE32(count);
    if (m_PartitionCount == 0)
        ReportError(ERR_RUNTIME, __LINE__, kFile, "Image Error: Number of Partitions set to 0.");
    if (m_PartitionCount > kMaxPartitions)
        ReportError(ERR_RUNTIME, __LINE__, kFile, "Image Error: Number of Partitions exceeds 15.");
    u8 records[kMaxPartitions * kRecordBytes] = {};
    u8 flags[kMaxPartitions] = {};
    m_pProgAPI->ImageBufGet(kOffRecords, records, sizeof records);
    m_pProgAPI->ImageBufGet(kOffFlags, flags, sizeof flags);
    m_RunningCount = 1;
    for (u32 n = 0; n < m_PartitionCount; ++n) {
        const u8* r = records + kRecordBytes * n;
        Partition& p = m_Part[n];
        p = {bo::GetLE32(r),
             bo::GetLE32(r + 4),
             bo::GetLE32(r + 8),
             bo::GetLE32(r + 12),
             flags[n] == kUbiFlag,
             0,
             0};
        // The image blocks and the physical range must lie inside the image and the
        // device, or a block map or a block number would overrun.
        if (u64{p.logicalStart} + p.logicalSize + 1 > m_DataBlocks ||
            p.logicalSize > p.physicalSize)
            ReportError(ERR_RUNTIME, __LINE__, kFile, "Image Error: Partition exceeds the image.");
        m_RunningCount += p.logicalSize;
    }
    for (u32 n = 0; n < m_PartitionCount; ++n) {
        Partition& p = m_Part[n];
        if (!p.ubi) continue;
        p.blankStart = m_RunningCount;
        p.blankEnd = m_RunningCount + (p.physicalSize - p.logicalSize);
        // A blank range is [start, end): it may end at the image block limit.
        if (p.blankStart >= m_DataBlocks && p.blankEnd > p.blankStart)
            ReportError(ERR_ASSERT, __LINE__, kFile, "assert failed: dwSt < m_img_blocks");
        if (p.blankEnd > m_DataBlocks)
            ReportError(ERR_ASSERT, __LINE__, kFile, "assert failed: dwEnd < m_img_blocks");
        m_RunningCount = p.blankEnd;
    }
}

void BBMgr_TEVRAUBI::SelectBlocks() {
    m_pProgAPI->BlockEnableSet(kEnableProgVerifyRead, 0, false);
    m_pProgAPI->BlockEnableCommit();
    for (u32 n = 0; n < m_PartitionCount; ++n) {
        const Partition& p = m_Part[n];
        if (!p.ubi) continue;
        for (u32 b = 1 + p.logicalStart; b < 1 + p.logicalStart + p.logicalSize; ++b)
            m_pProgAPI->BlockEnableSet(kEnableProgVerifyRead, b, true);
        m_pProgAPI->BlockEnableCommit();
        for (u32 b = p.blankStart; b < p.blankEnd; ++b)
            m_pProgAPI->BlockEnableSet(kEnableProgVerifyRead, b, true);
        m_pProgAPI->BlockEnableCommit();
    }
    for (u32 b = m_RunningCount; b < m_DataBlocks; ++b)
        m_pProgAPI->BlockEnableSet(kEnableProgVerifyRead, b, false);
    m_pProgAPI->BlockEnableCommit();
}

void BBMgr_TEVRAUBI::BuildHeaderPage(u32 n) {
    const Partition& p = m_Part[n];
    u8 seq[4] = {};
    const u64 first = u64{1 + p.logicalStart} * m_PagesPerBlock * m_PageBytesImage;
    m_pProgAPI->ImageBufGet(first + kEcOffSeq, seq, sizeof seq);
    ose::dbgprintf("UBI[%d]'s PartitionStart = %0X\n", static_cast<int>(n), p.physicalStart);
    ose::dbgprintf("UBI[%d]'s img_seq = %02X%02X%02X%02X\n", static_cast<int>(n), seq[0], seq[1],
                   seq[2], seq[3]);

    u8 ec[kEcBytes] = {};
    bo::PutBE32(ec, kEcMagic);
    ec[kEcOffVersion] = kEcVersion;
    bo::PutBE64(ec + kEcOffCounter, 0);
    bo::PutBE32(ec + kEcOffVid, kEcVidOffset);
    bo::PutBE32(ec + kEcOffData, kEcDataOffset);
    std::memcpy(ec + kEcOffSeq, seq, sizeof seq);  // as the bytes stand in the image
    bo::PutBE32(ec + kEcOffCrc, kCrc32NoFinalXor.Compute(ec, kEcCrcBytes));

    m_EcPage[n].reset(new u8[m_PageBytes]);
    u8* page = m_EcPage[n].get();
    std::memset(page, 0xFF, m_PageBytes);
    for (u32 g = 0; g < kEcBytes; g += kReversedGroup)
        for (u32 i = 0; i < kReversedGroup; ++i) page[g + i] = ec[g + kReversedGroup - 1 - i];
    CalculateSpareData(page);
    if (m_BytesPerWord == 2) BBMgr_SwapEndian(page, m_PageBytes, nullptr, 16);
}

void BBMgr_TEVRAUBI::CalculateSpareData(u8* page) const {
    u8* spare = page + m_MainBytes;
    const u32 sectors = std::min(m_MainBytes / kSectorBytes, m_SpareBytes / kSliceBytes);
    u8 message[kSectorBytes + kSliceCovered];
    for (u32 i = 0; i < sectors; ++i) {
        u8* slice = spare + kSliceBytes * i;
        std::memcpy(message, page + kSectorBytes * i, kSectorBytes);
        std::memset(message + kSectorBytes, 0xFF, kSliceCovered);
        Bch4Gf14Parity(message, sizeof message, slice + kSliceCovered);
    }
}

int BBMgr_TEVRAUBI::BadBlocksReadNotify() {
    const int result = BadBlockMgr::BadBlocksReadNotify();
    if (result != 0) return result;
    return MapBlocks();
}

bool BBMgr_TEVRAUBI::MapPartition(u32 s, u32 n) {
    const Partition& p = m_Part[n];
    const u64 end = u64{p.physicalStart} + p.physicalSize;
    // The range [start, end) may reach the device's last block.
    if (end > m_DevBlocks)
        ReportError(ERR_ASSERT, __LINE__, kFile, "assert failed: endPart<m_dev_blocks");
    u32* map = m_BlockMap[s];
    u32 device = p.physicalStart;
    auto next = [&]() -> u32 {
        while (device < end && rba::IsListed(*this, s, device)) ++device;
        return device < end ? device++ : kNoBlock;
    };
    bool fits = true;
    for (u32 b = 1 + p.logicalStart; b < 1 + p.logicalStart + p.logicalSize; ++b) {
        map[b] = next();
        fits = fits && map[b] != kNoBlock;
    }
    if (p.ubi)
        for (u32 b = p.blankStart; b < p.blankEnd; ++b) map[b] = next();
    return fits;
}

int BBMgr_TEVRAUBI::MapBlocks() {
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        u32* map = m_BlockMap[s];
        std::fill(map, map + m_DataBlocks, kNoBlock);
        for (u32 n = 0; n < m_PartitionCount; ++n) {
            const Partition& p = m_Part[n];
            if (p.logicalSize == 0) continue;
            u32 bad = 0;
            for (u32 k = 0; k < m_BadBlocksListed[s]; ++k) {
                const u32 b = m_pBadBlockList[s][k].Block;
                if (b >= p.physicalStart && u64{b} < u64{p.physicalStart} + p.physicalSize) ++bad;
            }
            if (!MapPartition(s, n) || bad > p.physicalSize - p.logicalSize) {
                char msg[64];
                std::snprintf(msg, sizeof msg, "Not enough blocks in partition %u on SKT %u \n", n,
                              SocketNumChange(s + 1));
                if (!RejectSocket(s, msg)) return 1;
            }
        }
    }
    return 0;
}

void BBMgr_TEVRAUBI::BlockNumTranslate(u32 logical, u32* device) {
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        device[s] =
            logical < m_DataBlocks && m_BlockMap[s] != nullptr ? m_BlockMap[s][logical] : kNoBlock;
        ose::dbgprintf("skt = %d, blk = %d, actual blk = %d\n", static_cast<int>(s),
                       static_cast<int>(logical), static_cast<int>(device[s]));
    }
}

int BBMgr_TEVRAUBI::PartitionOf(u32 logical, bool* blank) const {
    for (u32 n = 0; n < m_PartitionCount; ++n) {
        const Partition& p = m_Part[n];
        if (logical >= 1 + p.logicalStart && logical < 1 + p.logicalStart + p.logicalSize) {
            *blank = false;
            return static_cast<int>(n);
        }
        if (p.ubi && logical >= p.blankStart && logical < p.blankEnd) {
            *blank = true;
            return static_cast<int>(n);
        }
    }
    return -1;
}

bool BBMgr_TEVRAUBI::BlankImagePage(u32 block) {
    const u64 at = u64{block} * m_PagesPerBlock * m_PageBytesImage;
    if (m_pProgAPI->ImageBufGet(at, m_Scratch.get(), m_PageBytes) != m_PageBytes) return true;
    return std::memcmp(m_Scratch.get(), m_BlankPage.get(), m_PageBytes) == 0;
}

int BBMgr_TEVRAUBI::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data,
                                ImagePageInfo& window) {
    bool blank = false;
    const int n = PartitionOf(block, &blank);
    // The blank range lies past the image: it has no image page.
    const int result = blank ? 0 : BadBlockMgr::PageDataGet(block, page, mode, data, window);
    if (n >= 0 && m_Part[n].ubi && (blank || BlankImagePage(block))) {
        mode = DATA_MODE_PER_SOCKET;
        for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = page == 0 ? m_EcPage[n].get() : nullptr;
    }
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (m_BlockMap[s] != nullptr && m_BlockMap[s][block] != kNoBlock) continue;
        if (mode == DATA_MODE_SHARED) {
            for (u32 k = 1; k < MAX_SOCKET_NUM; ++k) data[k] = data[0];
            mode = DATA_MODE_PER_SOCKET;
        }
        data[s] = nullptr;
        ose::dbgprintf("Skip to program on skt %d: block_num == %d && page_num == %d\n",
                       static_cast<int>(s), static_cast<int>(block), static_cast<int>(page));
    }
    return result;
}

BB_SCHEME_CONSTRUCT(BBMgr_TEVRAUBI)
BB_SCHEME_REGISTER(BBMgr_TEVRAUBI, "TEVRA UBI Style", 0xFA, "BBMgr_TEVRA_UBI",
                   BBMgr_TEVRAUBI::Construct)
