#include "bbm/frames/DatalightMapFrame.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "bbm/core/TablePage.h"

namespace {

constexpr u32 kEnableProgVerifyRead = 1;
constexpr u32 kSmallPageBytes = 512;
constexpr u16 kSmallPageCode = 0x0200;
constexpr u16 kLargePageCode = 0x0800;
constexpr u16 kCopyMarker[2] = {0x0000, 0xFFFF};
constexpr u16 kFieldUnused = 0xFFFF;
// Map page buffers before they are built: 0x50 + 2 x socket + copy.
constexpr u8 kUnbuiltFill = 0x50;

// Header offsets.
constexpr u32 kOffManaged = 8;
constexpr u32 kOffSizeCode = 12;
constexpr u32 kOffCopy = 14;
constexpr u32 kOffManaged2 = 16;  // managed size and size code again
constexpr u32 kOffPageCode = 22;
constexpr u32 kOffUnused = 24;
constexpr u32 kOffReserved = 26;
constexpr u32 kOffReserved2 = 28;
constexpr u32 kOffUnused2 = 30;

// Block sizes written as their log2 code, 2^15 to 2^21 bytes.
constexpr u32 kFirstCodedLog2 = 15;
constexpr u32 kLastCodedLog2 = 21;

// Map-page capacity checks: listed bad blocks a page of this many main bytes holds.
struct MapCapacity {
    u32 mainBytes;
    u32 maxListed;
};
constexpr MapCapacity kMapCapacity[] = {{512, 118}, {2048, 502}, {4096, 1014}};

// The mark-code list of a 16-bit device: codes 0 = 3 (low byte), 2 = 3, 6 = 15 (end);
// the words in between are not examined.
constexpr u32 kSpecialMarkBytes = 18;
constexpr u16 kSpecialMarkCodes[kSpecialMarkBytes / 2] = {3, 0, 3, 0, 0, 0, 15, 0, 0};
constexpr u32 kSpecialMark8BitLine = 506;
constexpr u32 kSpecialMarkWidthLine = 517;

constexpr u32 kParityLine16 = 1360;
constexpr u32 kParityLine32 = 1317;

template <class V>
V WithParity(V value, int odd, int position) {
    const V bit = static_cast<V>(V{1} << position);
    u32 ones = 0;
    for (V v = static_cast<V>(value & ~bit); v != 0; v = static_cast<V>(v & (v - 1))) ++ones;
    value = static_cast<V>(value & ~bit);
    if ((odd == 1) == (ones % 2 == 0)) value = static_cast<V>(value | bit);
    return value;
}

}  // namespace

void DatalightMapFrame::InsertParityBit(u16& value, int odd, int position) {
    if (position < 0 || position > 15)
        ReportError(ERR_RUNTIME, kParityLine16, m_Texts.file, "parity bit location invalid");
    value = WithParity<u16>(value, odd, position);
}

void DatalightMapFrame::InsertParityBit(u32& value, int odd, int position) {
    if (position < 0 || position > 31)
        ReportError(ERR_RUNTIME, kParityLine32, m_Texts.file, "parity bit location invalid");
    value = WithParity<u32>(value, odd, position);
}

void DatalightMapFrame::InitializeFlashFx() {
    const u32 reserved = m_DevBlocks * kReservedPerMille / kReservedPer;
    m_BlkBadMax = reserved;
    BadBlockMgr::Initialize();
    InitializeLayout(reserved);

    if (!m_SpecialMark && HasSpecialBBmark() != 0 &&
        m_SpecialMark.AllocateFilled(*m_pProgAPI, kSpecialMarkBytes / 2, 0)) {
        if (m_BytesPerWord == 1)
            ReportError(ERR_RUNTIME, kSpecialMark8BitLine, m_Texts.file,
                        "should not be calculating special BBMark if device has 8 bit words!?");
        if (m_BytesPerWord != 2)
            ReportError(ERR_RUNTIME, kSpecialMarkWidthLine, m_Texts.file,
                        "device data width specified niether 16 nor 8!?");
        std::copy(std::begin(kSpecialMarkCodes), std::end(kSpecialMarkCodes), m_SpecialMark.get());
    }

    const u32 pageBytes = (m_SpareAreaType == 1 ? m_WordsPerPage : m_MainWords) * m_BytesPerWord;
    char line[80];
    std::snprintf(line, sizeof line, "Max user data size = %llu bytes",
                  static_cast<unsigned long long>(u64{pageBytes} * m_UserBlocks * m_PagesPerBlock));
    LogPost(line);
}

u16* DatalightMapFrame::GetSpecialBBmark() {
    return m_SpecialMark.get();
}

void DatalightMapFrame::InitializeLayout(u32 reserved) {
    std::fill(std::begin(m_BadBlocksListed), std::end(m_BadBlocksListed), 0u);
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        for (auto& page : m_MapPage[s])
            if (!page) page.reset(new u8[m_PageBytes]);
        FillUnbuilt(s);
    }
    if (!m_BlankPage) m_BlankPage.reset(new u8[m_PageBytes]);
    std::memset(m_BlankPage.get(), 0xFF, m_PageBytes);

    m_RbaStart = m_DevBlocks - reserved;
    m_RbaSize = reserved;
    m_UbaStart = 0;
    if (m_DataBlocks > m_DevBlocks)
        ReportError(ERR_RUNTIME, m_Texts.imageLine, m_Texts.file, "Image blks exceed device blks");
    if (m_UbaStart >= m_DevBlocks)
        ReportError(ERR_RUNTIME, m_Texts.ubaLine, m_Texts.file, "UBA area exceeds device size.");
    if (u64{m_RbaStart} + m_RbaSize > m_DevBlocks)
        ReportError(ERR_RUNTIME, m_Texts.rbaLine, m_Texts.file, "RBA area exceeds device size.");
    if (m_RbaStart <= m_UbaStart && m_UbaStart <= m_RbaStart + m_RbaSize)
        ReportError(ERR_RUNTIME, m_Texts.ubaInRbaLine, m_Texts.file,
                    "UBA start block is in RBA area.");

    // An image smaller than the reserved area leaves no user block (not a count that
    // wraps round).
    const u32 below = m_UbaStart < m_RbaStart ? m_RbaSize + m_UbaStart : m_UbaStart;
    m_UserBlocks = m_DataBlocks > below ? m_DataBlocks - below : 0;
    m_pProgAPI->BlockEnableSet(kEnableProgVerifyRead, m_UserBlocks, true);
    m_pProgAPI->BlockEnableSet(kEnableProgVerifyRead, m_UserBlocks + 1, true);
    m_pProgAPI->BlockEnableCommit();
}

void DatalightMapFrame::FillUnbuilt(u32 s) {
    m_MapBuilt[s] = false;
    for (u32 copy = 0; copy < kMapCopies; ++copy)
        std::memset(m_MapPage[s][copy].get(), kUnbuiltFill + 2 * s + copy, m_PageBytes);
}

u16 DatalightMapFrame::BlockSizeCode() const {
    const u64 bytes = u64{m_PagesPerBlock} * m_MainWords * m_BytesPerWord;
    for (u32 k = kFirstCodedLog2; k <= kLastCodedLog2; ++k)
        if (bytes == u64{1} << k) return static_cast<u16>(k);
    return static_cast<u16>(bytes);
}

void DatalightMapFrame::WriteMapPages(u32 s, const MapHeader& header, const u32* entries,
                                      u32 count) {
    u32 managed = header.managedBlocks;
    InsertParityBit(managed, 1, 31);
    u16 sizeCode = BlockSizeCode();
    InsertParityBit(sizeCode, 1, 15);
    u16 reserved = header.reserved;
    InsertParityBit(reserved, 1, 15);
    const u16 pageCode = m_MainBytes <= kSmallPageBytes ? kSmallPageCode : kLargePageCode;

    // Copy 0 in full; copy 1 is the same page with its own copy marker.
    PageWriter first(m_MapPage[s][0].get(), m_PageBytes);
    first.Fill();
    first.Bytes(0, kSignature, sizeof kSignature);
    first.Put32(kOffManaged, managed, FieldOrder::Little);
    first.Put16(kOffSizeCode, sizeCode, FieldOrder::Little);
    first.Put16(kOffCopy, kCopyMarker[0], FieldOrder::Little);
    first.CopyWithin(kOffManaged2, kOffManaged, kOffCopy - kOffManaged);
    first.Put16(kOffPageCode, pageCode, FieldOrder::Little);
    first.Put16(kOffUnused, kFieldUnused, FieldOrder::Little);
    first.Put16(kOffReserved, reserved, FieldOrder::Little);
    first.Put16(kOffReserved2, reserved, FieldOrder::Little);
    first.Put16(kOffUnused2, kFieldUnused, FieldOrder::Little);
    TableEntries map(first, kHeaderBytes, 4, MapEntries());
    for (u32 k = 0; k < map.Capacity(); ++k)
        map.Put32(k, 0, k < count ? entries[k] : kEntryFree, FieldOrder::Little);
    if (m_BytesPerWord == 2) first.SwapBusWords(0, m_MainBytes);
    for (u32 copy = 1; copy < kMapCopies; ++copy) {
        PageWriter other(m_MapPage[s][copy].get(), m_PageBytes);
        other.Bytes(0, first.Data(), m_PageBytes);
        // Both bytes of the marker are alike: the same in either bus order.
        other.Put16(kOffCopy, kCopyMarker[copy], FieldOrder::Little);
    }
    m_MapBuilt[s] = true;
}

void DatalightMapFrame::BuildSequentialMap(u32 s, u32* entries, u32 capacity, u32 skipBelow,
                                           u32 (*replacedEntry)(DatalightMapFrame&, u32 block)) {
    std::fill(entries, entries + capacity, kEntryFree);
    u32 index = 0;
    auto put = [&](u32 value) {
        if (index < capacity) entries[index] = value;
        ++index;
    };
    const BB_LIST_ENTRY* list = m_pBadBlockList[s].get();
    const u32 count = m_BadBlocksListed[s];
    u32 top = m_DevBlocks - 1;
    u32 used = 2;
    for (u32 k = count; k-- > 0;) {
        const u32 block = list[k].Block;
        if (block == top) {
            put(kEntryBadReserved);
            top -= 1;
            used += 1;
        } else if (block + 1 == top) {
            put(kEntryBadReserved);
            put(kEntryBadReserved);
            top -= 2;
            used += 2;
        } else {
            break;
        }
    }
    put(kEntryMapCopy);
    put(kEntryMapCopy);
    m_MapBlock[s] = top - 1;

    const u32 reservedStart = m_DevBlocks - m_RbaSize;
    u32 rba = 0;
    u32 skipped = 0;
    for (u32 j = 0; j < count && list[j].Block <= reservedStart; ++j) {
        const u32 block = list[j].Block;
        if (block < skipBelow) {
            ++skipped;
            continue;
        }
        u64 candidate = u64{m_DevBlocks} - 1 - used - (j - skipped) - rba;
        for (u32 k = count; k-- > 0;) {
            if (list[k].Block == candidate) {
                put(kEntryBadReserved);
                ++rba;
                --candidate;
            }
        }
        m_pBadBlockList[s][j].Aux = static_cast<u32>(candidate);
        if (block < reservedStart) put(replacedEntry(*this, block));
    }
}

bool DatalightMapFrame::CheckSocketFits(u32 s, u32 count, bool* fits) {
    char msg[96];
    *fits = true;
    bool goOn = true;
    if (count > m_BlkBadMax || count + 2 > m_RbaSize) {
        std::snprintf(msg, sizeof msg, "Reserved block array too small, need:%u blocks on DUT%u \n",
                      count, s + 1);
        *fits = false;
        goOn = RejectSocket(s, msg) && goOn;
    }
    for (const MapCapacity& c : kMapCapacity) {
        if (m_MainBytes == c.mainBytes && count > c.maxListed) {
            std::snprintf(msg, sizeof msg, "Map table is too small for %u blocks on DUT%u \n",
                          count, s + 1);
            *fits = false;
            goOn = RejectSocket(s, msg) && goOn;
        }
    }
    return goOn;
}

void DatalightMapFrame::BlockNumTranslate(u32 logical, u32* device) {
    if (logical == m_UserBlocks || logical == m_UserBlocks + 1) {
        for (u32 s = 0; s < MAX_SOCKET_NUM; ++s)
            device[s] = m_MapBlock[s] + (logical - m_UserBlocks);
        return;
    }
    u32 b = logical + m_UbaStart;
    if (m_UbaStart <= m_RbaStart && m_RbaStart <= b) b += m_RbaSize;
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        device[s] = b;
        for (u32 k = 0; k < m_BadBlocksListed[s]; ++k) {
            if (m_pBadBlockList[s][k].Block == b) {
                device[s] = m_pBadBlockList[s][k].Aux;
                break;
            }
        }
    }
}

u32 DatalightMapFrame::NumWordsProgPerPageGet(u32 block, u32) {
    return m_SpareAreaType == 0 && block < m_UserBlocks ? m_MainWords : m_WordsPerPage;
}

u32 DatalightMapFrame::NumWordsReadPerPageGet(u32, u32) {
    return m_SpareAreaType != 0 ? m_WordsPerPage : m_MainWords;
}

int DatalightMapFrame::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data,
                                   ImagePageInfo& window) {
    if (block < m_UserBlocks) return BadBlockMgr::PageDataGet(block, page, mode, data, window);
    if (page == 0) {
        const u32 copy = block - m_UserBlocks;
        if (copy >= kMapCopies)
            ReportError(ERR_ASSERT, m_Texts.copyAssertLine, m_Texts.file,
                        "assert failed: bmp_copy<2 && bmp_copy>=0");
        mode = DATA_MODE_PER_SOCKET;
        for (u32 s = 0; s < MAX_SOCKET_NUM; ++s)
            data[s] = m_MapBuilt[s] ? m_MapPage[s][copy].get() : nullptr;
        return 0;
    }
    mode = DATA_MODE_SHARED;
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = m_BlankPage.get();
    return 0;
}
