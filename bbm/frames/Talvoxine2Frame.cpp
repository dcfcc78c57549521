#include "bbm/frames/Talvoxine2Frame.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "ByteOrder.h"
#include "bbm/ProductSkip.h"
#include "bbm/codec/HammingEcc.h"
#include "bbm/core/TablePage.h"

namespace {

// The management page: signature, slots 0-99 from byte 10, ECC word of bytes 0-127,
// slots 100-199 from byte 128, ECC word of bytes 128-255, the bad-block list from 256.
constexpr char kSignature[] = "Talvoxine2";
constexpr u32 kSignatureBytes = sizeof kSignature - 1;
constexpr u32 kSlotBytes = 4;
constexpr u32 kFirstSlotsAt = 10;
constexpr u32 kSecondSlotsAt = 128;
constexpr u32 kListAt = 256;
constexpr u32 kHalfBytes = 128;
constexpr u32 kEccWord0At = 124;
constexpr u32 kEccWord1At = 252;
constexpr u32 kAreaSlots = 100;
constexpr u32 kListSlots = 200;
constexpr u32 kAreaSlotStride = 6;

// Blocks of a language area kept in the work space, by offset from its base: the
// address tables at 0, 1 and 68 and their ECC blocks at 2, 3 and 69.
constexpr u32 kAreaSources[] = {0, 1, 2, 3, 68, 69};
constexpr u32 kAreaSourceCount = sizeof kAreaSources / sizeof kAreaSources[0];
constexpr u32 kAreaWorkBlocks = 30;  // the six sources and a copy of them per socket
struct TablePair {
    u32 addresses;
    u32 ecc;
};
constexpr TablePair kAreaTables[] = {{0, 2}, {1, 3}, {4, 5}};  // indices into kAreaSources
// Inside an area: two good pairs, then 64 blocks skipped from behind the second pair,
// then 330 skipped from base + 68.
constexpr u32 kAreaPairsEnd = 4;
constexpr u32 kAreaSecondPart = 68;

constexpr u32 kManagementBlockA = 0;
constexpr u32 kManagementBlockB = 65;
constexpr u32 kEnableProgVerifyRead = 1;
constexpr u32 kEccBytes = 4;

u32 SlotOffset(u32 k) {
    if (k < kAreaSlots) return kFirstSlotsAt + kSlotBytes * k;
    if (k < kListSlots) return kSecondSlotsAt + kSlotBytes * (k - kAreaSlots);
    return kListAt + kSlotBytes * (k - kListSlots);
}

}  // namespace

Talvoxine2Frame::Talvoxine2Frame(const Talvoxine2Style& style, const ConstructionRecord& record)
    : BBMgr_Skip(record),
      m_Style(style),
      m_BlockUnit(m_MainBytes * record.PagesPerBlock),
      m_WorkBlock(m_PageBytes * record.PagesPerBlock) {}

// ---- codes and searches ----

u32 Talvoxine2Frame::tools_calculate_ecc(const u8* data, u32 length) {
    // The line parities over the byte index (2 bits for up to 4 bytes, else 7), then the
    // column parities: bit 2k the parity of the bytes whose index has bit k clear, 2k + 1
    // of those where it is set.
    const u32 indexBits = length <= 4 ? 2 : 7;
    const u32 pairs = HammingParityPairs(data, length, indexBits);
    const u32 lineBits = 2 * indexBits;
    const u32 low = pairs & ((1u << std::min(lineBits, 8u)) - 1);
    const u32 high = lineBits > 8 ? (pairs >> 8) & ((1u << (lineBits - 8)) - 1) : 0;
    const u32 column = (pairs >> lineBits) & 0x3F;
    return column << 16 | high << 8 | low;
}

u32 Talvoxine2Frame::Search_Valid_Block(u32 socket, u32 block) const {
    return productskip::FirstGoodRun(*this, socket, block, 1, m_DevBlocks);
}

u32 Talvoxine2Frame::Assign_Dynamic_Region(u32 socket, u32 count, u32 block) const {
    return productskip::FirstGoodRun(*this, socket, block, count, m_DevBlocks);
}

// A block the skip pushes past the region's last block gets none: the region's last
// block holds its own logical block, and no other image block is written over it.
u32 Talvoxine2Frame::SkipAtMost(u32 s, u32 logical, u32 base, u32 most) const {
    const u64 d = SkipTranslateSocket(s, logical, base);
    return d <= most ? static_cast<u32>(d) : productskip::kNoBlock;
}

// ---- work space ----

u32 Talvoxine2Frame::WorkBlocks() const {
    u32 n = m_Style.areaWorkBase + kAreaWorkBlocks * m_Areas;
    for (u32 i = 0; i < m_Style.tableCount; ++i)
        n = std::max(n, m_Style.tables[i].workBase + 2 + 2 * MAX_SOCKET_NUM);
    return n;
}

bool Talvoxine2Frame::SocketCopy(u32 block, u32 s, u32* workBlock) const {
    for (u32 a = 0; a < m_Areas; ++a)
        for (u32 j = 0; j < kAreaSourceCount; ++j)
            if (block == AreaBase(a) + kAreaSources[j]) {
                *workBlock =
                    m_Style.areaWorkBase + kAreaWorkBlocks * a + kAreaSourceCount * (s + 1) + j;
                return true;
            }
    for (u32 i = 0; i < m_Style.tableCount; ++i) {
        const Talvoxine2Style::FixedTable& t = m_Style.tables[i];
        if (block == t.block || block == t.block + 1) {
            *workBlock = t.workBase + 2 + 2 * s + (block - t.block);
            return true;
        }
    }
    return false;
}

void Talvoxine2Frame::ReadImageBlock(u32 block, u32 workBlock) {
    std::memset(Work(workBlock), 0xFF, m_WorkBlock);
    m_pProgAPI->ImageBufGet(u64{block} * m_WorkBlock, Work(workBlock), m_WorkBlock);
}

void Talvoxine2Frame::CopyIntoWorkSpace() {
    auto areas = [this] {
        for (u32 a = 0; a < m_Areas; ++a)
            for (u32 j = 0; j < kAreaSourceCount; ++j)
                ReadImageBlock(AreaBase(a) + kAreaSources[j],
                               m_Style.areaWorkBase + kAreaWorkBlocks * a + j);
    };
    auto tables = [this] {
        for (u32 i = 0; i < m_Style.tableCount; ++i)
            for (u32 k = 0; k < 2; ++k)
                ReadImageBlock(m_Style.tables[i].block + k, m_Style.tables[i].workBase + k);
    };
    if (m_Style.areasCopiedFirst) {
        areas();
        tables();
    } else {
        tables();
        areas();
    }
}

void Talvoxine2Frame::InitializeFrame(u32 areas) {
    m_Areas = areas;
    if (!m_pMgmtPage.Allocate(*m_pProgAPI, m_PageBytes))
        ReportError(ERR_RUNTIME, __LINE__, m_Style.file, "No Enough Memory!");
    // The regions in front of the areas are fixed; the areas need the device's end.
    if (m_DevBlocks < m_Style.minBlocksBase + kAreaBlocks * areas || m_PagesPerBlock == 0)
        ReportError(ERR_RUNTIME, __LINE__, m_Style.file,
                    "Device too small for the Talvoxine2 layout");
    void* area = nullptr;
    const u32 size = m_pProgAPI->WorkSpaceGet(&area);
    if (area == nullptr || size < u64{m_WorkBlock} * WorkBlocks())
        ReportError(ERR_WORKSPACE, __LINE__, m_Style.file,
                    "Work Space not large enough, check Database !!!");
    m_pWorkSpace = static_cast<u8*>(area);
    CopyIntoWorkSpace();
    m_pProgAPI->BlockEnableSet(kEnableProgVerifyRead, kManagementBlockB, true);
    m_pProgAPI->BlockEnableCommit();
    BadBlockMgr::Initialize();
}

// ---- management page ----

void Talvoxine2Frame::StoreSlot(u32 s, u32 slot, u32 block) {
    PageWriter(m_pMgmtPage[s], m_PageBytes)
        .Put32(SlotOffset(slot), block * m_BlockUnit, FieldOrder::Big);
}

void Talvoxine2Frame::NewDevicesNotify() {
    BadBlockMgr::NewDevicesNotify();
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        PageWriter page(m_pMgmtPage[s], m_PageBytes);
        if (page.Data() == nullptr) continue;
        page.Fill();
        page.Bytes(0, kSignature, kSignatureBytes);
        for (u32 i = 0; i < m_Style.fixedSlotCount; ++i) {
            const Talvoxine2Style::FixedSlot& f = m_Style.fixedSlots[i];
            StoreSlot(s, f.slot, f.fromEnd ? m_DevBlocks - f.block : f.block);
        }
    }
    if (m_pWorkSpace == nullptr) return;
    // Each power-up starts from the image's own tables.
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        for (u32 a = 0; a < m_Areas; ++a) {
            const u32 base = m_Style.areaWorkBase + kAreaWorkBlocks * a;
            std::memcpy(Work(base + kAreaSourceCount * (s + 1)), Work(base),
                        u64{m_WorkBlock} * kAreaSourceCount);
        }
        for (u32 i = 0; i < m_Style.tableCount; ++i) {
            const u32 base = m_Style.tables[i].workBase;
            std::memcpy(Work(base + 2 + 2 * s), Work(base), u64{m_WorkBlock} * 2);
        }
    }
}

bool Talvoxine2Frame::ComputeAreas(u32 s) {
    bool found = true;
    for (u32 a = 0; a < m_Areas; ++a) {
        const u32 G = AreaBase(a);
        const u32 A1 = Assign_Dynamic_Region(s, 2, G);
        const u32 A2 = A1 == productskip::kNoBlock ? A1 : Assign_Dynamic_Region(s, 2, A1 + 2);
        const u32 first = Search_Valid_Block(s, G + kAreaSecondPart);
        const u32 second =
            first == productskip::kNoBlock ? first : Search_Valid_Block(s, first + 1);
        found = found && A2 != productskip::kNoBlock && second != productskip::kNoBlock;
        m_A1[s][a] = A1;
        m_A2[s][a] = A2;
        const u32 slot = kAreaSlots + kAreaSlotStride * a;
        StoreSlot(s, slot, A1);
        StoreSlot(s, slot + 1, A2);
        StoreSlot(s, slot + 2, G + kAreaSecondPart);
        StoreSlot(s, slot + 3, first);
        StoreSlot(s, slot + 4, second);
        StoreSlot(s, slot + 5, G + kAreaBlocks);
    }
    return found;
}

bool Talvoxine2Frame::FillManagementPage(u32 s) {
    PageWriter page(m_pMgmtPage[s], m_PageBytes);
    const u8* bytes = page.Data();
    const bool regions = ComputeRegions(s);
    m_RegionsFound[s] = regions;
    page.Put32(kEccWord0At, tools_calculate_ecc(bytes, kHalfBytes), FieldOrder::Big);
    const bool areas = ComputeAreas(s);
    page.Put32(kEccWord1At, tools_calculate_ecc(bytes + kHalfBytes, kHalfBytes), FieldOrder::Big);
    const u32 n = m_BadBlocksListed[s];
    if (u64{kListAt} + u64{kSlotBytes} * n > m_PageBytes) return false;
    for (u32 k = 0; k < n; ++k) StoreSlot(s, kListSlots + k, m_pBadBlockList[s][k].Block);
    return regions && areas;
}

int Talvoxine2Frame::BadBlocksReadNotify() {
    int result = BadBlockMgr::BadBlocksReadNotify();
    if (result != 0) return result;
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (m_pMgmtPage[s] == nullptr || FillManagementPage(s)) continue;
        // The regions or the bad-block list do not fit this device.
        char msg[96];
        std::snprintf(msg, sizeof msg, "Talvoxine2 regions or bad block list do not fit on Skt%u",
                      SocketNumChange(s + 1));
        if (!RejectSocket(s, msg)) result = 1;
    }
    if (m_pWorkSpace != nullptr) {
        PatchAreaTables();
        PatchFixedTables();
    }
    return result;
}

// ---- address tables ----

template <class Target, class CopyOf>
void Talvoxine2Frame::PatchTable(u32 src, const Target& target, const CopyOf& copyOf,
                                 u32 imageBlock) {
    const u8* words = Work(src);
    u32 beyond = 0;
    for (u32 off = 0; off + 4 <= m_WorkBlock; off += 4) {
        const u32 F = bo::GetBE32(words + off);
        if (F == 0xFFFFFFFFu) continue;
        const u32 g = F / m_BlockUnit;
        for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
            const u32 p = target(s, g);
            if (p == productskip::kNoBlock) {
                beyond += s == 0;
                continue;
            }
            if (p == g) continue;
            u8* addresses = nullptr;
            u8* ecc = nullptr;
            copyOf(s, &addresses, &ecc);
            // The same offset inside the block the target landed in.
            bo::PutBE32(addresses + off, F - g * m_BlockUnit + p * m_BlockUnit);
            bo::PutBE32(ecc + off, tools_calculate_ecc(addresses + off, kEccBytes));
        }
    }
    if (beyond == 0) return;
    char line[112];
    std::snprintf(
        line, sizeof line,
        "Talvoxine2: %u addresses in image block %u lie beyond the device, left as they are",
        beyond, imageBlock);
    LogPost(line);
}

void Talvoxine2Frame::PatchAreaTables() {
    for (u32 a = 0; a < m_Areas; ++a) {
        const u32 base = m_Style.areaWorkBase + kAreaWorkBlocks * a;
        for (const TablePair& t : kAreaTables) {
            auto target = [this](u32 s, u32 g) {
                return g < m_DevBlocks ? Translate(s, g) : productskip::kNoBlock;
            };
            auto copyOf = [&](u32 s, u8** addresses, u8** ecc) {
                *addresses = Work(base + kAreaSourceCount * (s + 1) + t.addresses);
                *ecc = Work(base + kAreaSourceCount * (s + 1) + t.ecc);
            };
            PatchTable(base + t.addresses, target, copyOf, AreaBase(a) + kAreaSources[t.addresses]);
        }
    }
}

void Talvoxine2Frame::PatchFixedTables() {
    for (u32 i = 0; i < m_Style.tableCount; ++i) {
        const u32 base = m_Style.tables[i].workBase;
        auto target = [this, i](u32 s, u32) {
            const u32 p = FixedTarget(s, i);
            return p < m_DevBlocks ? p : productskip::kNoBlock;
        };
        auto copyOf = [&](u32 s, u8** addresses, u8** ecc) {
            *addresses = Work(base + 2 + 2 * s);
            *ecc = Work(base + 3 + 2 * s);
        };
        PatchTable(base, target, copyOf, m_Style.tables[i].block);
    }
}

// ---- translation and page data ----

u32 Talvoxine2Frame::AreaTranslate(u32 s, u32 a, u32 logical) const {
    const u32 G = AreaBase(a);
    const u32 c = logical - G;
    const u32 A1 = m_A1[s][a];
    const u32 A2 = m_A2[s][a];
    if (A1 == productskip::kNoBlock || A2 == productskip::kNoBlock) return productskip::kNoBlock;
    if (c < 2) return A1 + c;
    if (c < kAreaPairsEnd) return A2 + c - 2;
    if (c < kAreaSecondPart)
        return SkipAtMost(s, A2 + 2 + (c - kAreaPairsEnd), A2 + 2, G + kAreaSecondPart - 1);
    return SkipAtMost(s, logical, G + kAreaSecondPart, G + kAreaBlocks - 1);
}

u32 Talvoxine2Frame::Translate(u32 s, u32 logical) {
    if (logical >= m_DevBlocks) return productskip::kNoBlock;
    if (m_Areas > 0 && logical >= AreaBase(0) && logical < AreaBase(0) + kAreaBlocks * m_Areas) {
        const u32 a = (logical - AreaBase(0)) / kAreaBlocks;
        return AreaTranslate(s, a, logical);
    }
    if (!m_RegionsFound[s]) return productskip::kNoBlock;
    const u32 d = TranslateRegion(s, logical);
    return d < m_DevBlocks ? d : productskip::kNoBlock;
}

void Talvoxine2Frame::BlockNumTranslate(u32 logical, u32* device) {
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) device[s] = Translate(s, logical);
}

int Talvoxine2Frame::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data,
                                 ImagePageInfo& window) {
    if (page == 0 && (block == kManagementBlockA || block == kManagementBlockB)) {
        mode = DATA_MODE_PER_SOCKET;
        for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = m_pMgmtPage[s];
        return 0;
    }
    u32 copy = 0;
    if (m_pWorkSpace == nullptr || page >= m_PagesPerBlock || !SocketCopy(block, 0, &copy))
        return BadBlockMgr::PageDataGet(block, page, mode, data, window);
    mode = DATA_MODE_PER_SOCKET;
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        SocketCopy(block, s, &copy);
        data[s] = Work(copy) + u64{m_PageBytes} * page;
    }
    return 0;
}
