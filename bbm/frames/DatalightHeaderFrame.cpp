#include "bbm/frames/DatalightHeaderFrame.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "bbm/codec/Crc.h"
#include "bbm/codec/DatalightEcc.h"
#include "bbm/core/TablePage.h"
#include "platform/ose/ose.h"

namespace {

constexpr const char* kMaxBadOption = "BB: max allowed";
constexpr const char* kSerialOption = "Serial Number";
constexpr u32 kReservedPer = 1024;
constexpr u32 kEnableProgVerifyRead = 1;

// Header offsets and fixed values.
constexpr u32 kOffSerial = 8;
constexpr u32 kOffTwelve = 12;
constexpr u32 kTwelve = 12;
constexpr u32 kOffPages = 16;
constexpr u32 kOffPageLog2 = 18;
constexpr u32 kOffAreaBlocks16 = 20;
constexpr u32 kOffUserBlocks = 24;
constexpr u32 kOffAreaBlocks = 28;
constexpr u32 kOffOne = 32;
constexpr u32 kOffHeaderBlock = 36;
constexpr u32 kOffCrc = 44;
constexpr u32 kBlockMask = 0x0FFFFFFFu;

u8 Log2(u32 v) {
    u8 n = 0;
    while (v > 1) {
        v >>= 1;
        ++n;
    }
    return n;
}

}  // namespace

void DatalightHeaderFrame::Initialize() {
    u32 maxBad = m_DevBlocks * m_Style.reservedPerMille / kReservedPer;
    u32 v = 0;
    if (m_pProgAPI->SFValueGet(kMaxBadOption, &v) && v < m_DevBlocks) maxBad = v;
    // The lists are sized from it by the base Initialize below.
    m_BlkBadMax = maxBad;
    m_ReservedAreaBlocks = maxBad + 2;
    ose::dbgprintf("m_blk_bad_max = 0x%X m_ReservedAreaBlocks = 0x%X\n", m_BlkBadMax,
                   m_ReservedAreaBlocks);
    m_SerialNumber = 0;
    m_pProgAPI->SFValueGet(kSerialOption, &m_SerialNumber);
    ose::dbgprintf("Serial Number = 0x%X\n", m_SerialNumber);
    ReadEccOption();
    BadBlockMgr::Initialize();

    const u32 headerBytes = HeaderBytes();
    // A reserved area other than at an earlier Initialize takes header buffers anew.
    if (!m_Header.AllocateFilled(*m_pProgAPI, headerBytes + m_PageBytes, 1, 0xFF) ||
        !m_Page.AllocateFilled(*m_pProgAPI, m_PageBytes, 0xFF))
        ReportError(ERR_RUNTIME, __LINE__, m_Style.file, "NO enough memory gotten\n");

    char line[320];
    if (m_DataBlocks < m_DevBlocks) {
        std::snprintf(line, sizeof line,
                      "WARNNING!!!!Only #%u blocks had been supported by the algo while this chips "
                      "has #%u blocks, Please note the block#%uth within your data file have to be "
                      "empty, otherwise this BBM CANNOT work properly!\n",
                      m_DataBlocks, m_DevBlocks, m_DataBlocks - 2);
        MgrLogMsg(line, static_cast<int>(std::strlen(line)));
    }
    std::snprintf(
        line, sizeof line,
        "Please note the blocks from #%u to #%u of data file will be truncated as this is "
        "bad block reserved area!\n",
        m_DevBlocks - m_BlkBadMax, m_DevBlocks - 1);
    MgrLogMsg(line, static_cast<int>(std::strlen(line)));

    const u32 header = HeaderLogicalBlock();
    for (u32 i = 0; i < m_BlkBadMax; ++i) {
        const u32 f = m_DevBlocks - 1 - i;
        if (f < m_DataBlocks && f != header)
            m_pProgAPI->BlockEnableSet(kEnableProgVerifyRead, f, false);
    }
    m_pProgAPI->BlockEnableSet(kEnableProgVerifyRead, header, true);
    m_pProgAPI->BlockEnableCommit();
    LogPost("Please NOTE that LOAD FROM MASTER with this BBM might cannot work!\n");
}

bool DatalightHeaderFrame::Listed(u32 s, u32 block) const {
    for (u32 k = 0; k < m_BadBlocksListed[s]; ++k)
        if (m_pBadBlockList[s][k].Block == block) return true;
    return false;
}

bool DatalightHeaderFrame::FindHeaderBlocks(u32 s, bool* stop) {
    const u32 floor = m_DevBlocks - m_BlkBadMax;
    char msg[64];
    u32 h = m_DevBlocks - 1;
    while (h > floor && Listed(s, h)) --h;
    if (h <= floor) {
        std::snprintf(msg, sizeof msg, "FAILED to found m_HeaderPhyBlock at dut%u", s);
        *stop = !RejectSocket(s, msg);
        return false;
    }
    u32 h2 = h - 1;
    while (h2 >= floor && Listed(s, h2)) --h2;
    if (h2 < floor) {
        std::snprintf(msg, sizeof msg, "FAILED to found m_HeaderPhyBlockNext at dut%u", s);
        *stop = !RejectSocket(s, msg);
        return false;
    }
    m_HeaderPhyBlock[s] = h;
    m_HeaderPhyBlockNext[s] = h2;
    return true;
}

bool DatalightHeaderFrame::FindReplacements(u32 s) {
    const u32 floor = m_DevBlocks - m_BlkBadMax;
    u64 next = m_DevBlocks - 1;
    for (u32 k = 0; k < m_BadBlocksListed[s]; ++k) {
        BB_LIST_ENTRY& e = m_pBadBlockList[s][k];
        if (e.Block > floor) {
            e.Aux = e.Block;
            continue;
        }
        u64 candidate = next;
        for (u64 before = ~u64{0}; candidate != before && candidate >= floor;) {
            before = candidate;
            if (candidate == m_HeaderPhyBlock[s]) --candidate;
            if (candidate == m_HeaderPhyBlockNext[s]) --candidate;
            while (candidate >= floor && Listed(s, static_cast<u32>(candidate))) --candidate;
        }
        // The search ends at the reserved area's first block.
        if (candidate < floor) return false;
        e.Aux = static_cast<u32>(candidate);
        next = candidate - 1;
    }
    return true;
}

int DatalightHeaderFrame::BadBlocksReadNotify() {
    const int result = BadBlockMgr::BadBlocksReadNotify();
    if (result != 0) return result;
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        m_Placed[s] = false;
        bool stop = false;
        if (!FindHeaderBlocks(s, &stop)) {
            if (stop) return 1;
            continue;
        }
        if (!FindReplacements(s)) {
            char msg[64];
            std::snprintf(msg, sizeof msg, "Not enough reserved blocks at dut%u", s);
            if (!RejectSocket(s, msg)) return 1;
            continue;
        }
        m_Placed[s] = true;
    }
    return BMPBufferGenerate();
}

int DatalightHeaderFrame::BMPBufferGenerate() {
    const u32 headerBytes = HeaderBytes();
    const u32 areaBlocks = m_ReservedAreaBlocks;
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        u8* h = m_Header[s];
        if (h == nullptr) {
            ReportError(ERR_RUNTIME, m_Style.bmpMemoryLine, m_Style.file,
                        "NO enough memory gotten\n");
            return 15;
        }
        PageWriter header = m_Header.Socket(s);
        header.Fill(0, headerBytes, kErasedByte);
        if (!m_Placed[s]) continue;
        constexpr FieldOrder kLE = FieldOrder::Little;
        header.Bytes(0, kSignature, sizeof kSignature);
        header.Put32(kOffSerial, m_SerialNumber, kLE);
        header.Put32(kOffTwelve, kTwelve, kLE);
        header.Put16(kOffPages, static_cast<u16>(m_PagesPerBlock), kLE);
        header.Put8(kOffPageLog2, Log2(m_MainBytes));
        header.Put8(kOffPageLog2 + 1, 0);
        header.Put16(kOffAreaBlocks16, static_cast<u16>(areaBlocks), kLE);
        header.Put16(kOffAreaBlocks16 + 2, 0, kLE);
        header.Put32(kOffUserBlocks, m_DevBlocks - areaBlocks, kLE);
        header.Put32(kOffAreaBlocks, areaBlocks, kLE);
        header.Put32(kOffOne, 1, kLE);
        header.Put32(kOffHeaderBlock, m_HeaderPhyBlock[s] & 0xFFFFFFu, kLE);  // 24 bits and byte 39
        header.Put32(kOffHeaderBlock + 4, 0, kLE);
        header.Put32(kOffCrc, 0, kLE);
        // Entry k describes device block DevBlocks - 1 - k of the reserved area.
        TableEntries entries(header, kFixedBytes, 4, areaBlocks);
        auto put = [&](u32 block, u32 value) {
            if (block < m_DevBlocks) entries.Put32(m_DevBlocks - 1 - block, 0, value, kLE);
        };
        for (u32 k = 0; k < m_BadBlocksListed[s]; ++k)
            put(m_pBadBlockList[s][k].Aux, m_pBadBlockList[s][k].Block & kBlockMask);
        put(m_HeaderPhyBlockNext[s], kTypeHeader + m_HeaderPhyBlockNext[s]);
        put(m_HeaderPhyBlock[s], kTypeHeader + m_HeaderPhyBlock[s]);
        header.Put32(kOffCrc, kCrc32.Compute(h, headerBytes), kLE);
        if (m_BytesPerWord == 2) header.SwapBusWords(0, headerBytes & ~1u);
    }
    return 0;
}

void DatalightHeaderFrame::BlockNumTranslate(u32 logical, u32* device) {
    const bool header = logical == HeaderLogicalBlock();
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        device[s] = logical;
        if (header) {
            device[s] = m_HeaderPhyBlockNext[s];
            continue;
        }
        for (u32 k = 0; k < m_BadBlocksListed[s]; ++k) {
            if (m_pBadBlockList[s][k].Block == logical) {
                device[s] = m_pBadBlockList[s][k].Aux;
                break;
            }
        }
    }
    if (header)
        ose::dbgprintf("HEADER was programmed to phical block for [0~3]: #%d, #%d, #%d, #%d\n",
                       static_cast<int>(device[0]), static_cast<int>(device[1]),
                       static_cast<int>(device[2]), static_cast<int>(device[3]));
}

int DatalightHeaderFrame::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data,
                                      ImagePageInfo& window) {
    const int result = BadBlockMgr::PageDataGet(block, page, mode, data, window);
    if (block != HeaderLogicalBlock() || page > HeaderBytes() / m_MainBytes) return result;
    const u8* image = data[0];
    mode = DATA_MODE_PER_SOCKET;
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (!m_Placed[s]) {
            data[s] = nullptr;
            continue;
        }
        u8* p = m_Page[s];
        std::memcpy(p, image, m_PageBytes);
        std::memcpy(p, m_Header[s] + u64{page} * m_MainBytes, m_MainBytes);
        PutHeaderSpare(s, p);
        data[s] = p;
    }
    return result;
}

void DatalightHeaderFrame::PutBroadcomSpare(u8* page, u32 eccPos) {
    static constexpr u8 kMarker[4] = {0x42, 0x64, 0xD9, 0x12};
    constexpr u8 kStatus = 0x0F;
    constexpr u32 kSector = 512;
    constexpr u32 kMetaBuffer = 528;
    u8* spare = page + m_MainBytes;
    if (m_BytesPerWord == 2) BBMgr_SwapEndian(page, m_PageBytes, nullptr, 16);
    u32 metaBytes = 0;
    if (m_MainBytes == 512) {
        std::memcpy(spare, kMarker, sizeof kMarker);
        spare[4] = kStatus;
        metaBytes = 8;
    } else if (m_MainBytes == 2048) {
        spare[1] = kStatus;
        std::memcpy(spare + 2, kMarker, sizeof kMarker);
        metaBytes = 32;
    } else {
        ReportError(ERR_RUNTIME, __LINE__, m_Style.file, "Page size note supported yet!\n");
    }
    // Each sector's code, 24 bits low byte first (BroadcomSpareFits holds them all).
    const u32 sectors = m_MainBytes / kSector;
    PageWriter view(page, m_PageBytes);
    PutSectorCodes(view, m_MainBytes,
                   SectorCodeLayout{kSector, kSector, m_MainBytes + eccPos, 3, 3},
                   [](const u8* data, u8* code) {
                       const u32 v = ~NANDCalcSwEcc(data, kSector);
                       code[0] = static_cast<u8>(v);
                       code[1] = static_cast<u8>(v >> 8);
                       code[2] = static_cast<u8>(v >> 16);
                   });
    u8 meta[kMetaBuffer];
    std::memset(meta, 0xFF, sizeof meta);
    std::memcpy(meta, spare, metaBytes);
    const u32 v = ~NANDCalcSwEcc(meta, kSector);
    const u8 b1 = static_cast<u8>(v >> 8), b2 = static_cast<u8>(v >> 16);
    spare[eccPos + 3 * sectors] = static_cast<u8>(v);
    spare[eccPos + 3 * sectors + 1] = static_cast<u8>(b1 >> 4 | b2 << 4);
    if (m_BytesPerWord == 2) BBMgr_SwapEndian(page, m_PageBytes, nullptr, 16);
}

bool DatalightHeaderFrame::BroadcomSpareFits(u32 eccPos) const {
    return eccPos + BroadcomEccBytes() <= m_SpareBytes;
}
