// "Samsung PocketMory Filesystem" (unique ID 0x6F): the device cut by options into
// seven areas ("PocketMory n Start/End/Length/Option") and into 1, 2 or 4 banks. Per
// socket and bank the scheme builds the VFL context of the PocketMory virtual flash
// layer (bad blocks of areas 4 to 7 listed for replacement from area 6, a bitmap and
// the area-5 flags), maps the TOC area, the paired blocks of area 3 and the paired
// blocks of areas 4 and 7, and writes the context page and the area-5 flag page with a
// 53-bit BCH parity for every 512 bytes of main data in the spare.
//
// With more than one bank, areas 3 and 5 of a later bank are mapped like the first
// bank's, at that bank's logical start and system block: every bank gets its own
// entries instead of all banks writing the first bank's.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "ByteOrder.h"
#include "bbm/BBSchemeFile.h"
#include "bbm/codec/Gf2PolyDivider.h"
#include "bbm/core/ReservedArea.h"
#include "platform/ose/ose.h"

namespace {

constexpr const char* kFile = "BBMgr_SAMSUNG_Pocketmory.cpp";
constexpr u32 kAreas = 7;
constexpr u32 kMaxBanks = 4;
constexpr u32 kNone = 0xFFFFFFFFu;
constexpr u32 kUnmapped = 0xFFFFFFFFu;
constexpr u32 kEnableKind = 1;

// VFL context, as held and as written (little-endian).
constexpr u32 kCxtBytes = 2012;
constexpr u32 kCxtBank = 0;
constexpr u32 kCxtList = 4;
constexpr u32 kCxtListEntries = 65;
constexpr u32 kCxtListUsed = 10;
constexpr u32 kCxt134 = 134;
constexpr u32 kCxt136 = 136;
constexpr u32 kCxtArea5Index = 140;
constexpr u32 kCxtBadCount = 144;
constexpr u32 kCxt146 = 146;
constexpr u32 kCxt148 = 148;
constexpr u32 kCxtPlaneCount = 150;
constexpr u32 kCxtReplace = 152;
constexpr u32 kReplaceEntries = 800;
constexpr u32 kCxtBitmap = 1752;
constexpr u32 kBitmapBytes = 256;
constexpr u32 kCxtFlags = 2008;
constexpr u32 kFlagBytes = 4;
constexpr u32 kInitialArea5Index = 3;

// Generated pages.
constexpr u32 kFlagPage = 126;   // of each bank's first block
constexpr u32 kContextPage = 0;  // of each bank's first area-5 block

// Spare of generated pages.
constexpr u32 kWorkBytes = 512;
constexpr u32 kParityBytes = 7;
constexpr u32 kGroupBytes = 8;
constexpr u64 kGenerator = 0x3CF650C4FC8BFDull;  // degree 53
constexpr u32 kGeneratorDegree = 53;
constexpr u8 kSparePrefix[4] = {0xFF, 0x00, 0xFF, 0xFF};

struct SpareLayout {
    u32 mainBytes;
    u32 groupsAt;     // first group in the work block
    u32 workToSpare;  // work bytes copied to spare 4 ..
    u32 parityAt;     // parity of the work block in the spare, then repeated
};
constexpr SpareLayout kLayouts[] = {{2048, 12, 44, 48}, {4096, 20, 84, 88}};

const Gf2PolyDivider& Divider() {
    static const Gf2PolyDivider divider([] {
        std::vector<u8> g(kGeneratorDegree + 1);
        for (u32 i = 0; i <= kGeneratorDegree; ++i) g[i] = static_cast<u8>((kGenerator >> i) & 1);
        return g;
    }());
    return divider;
}

}  // namespace

class BBMgr_SAMSUNG_Pocketmory : public BadBlockMgr {
  public:
    using BadBlockMgr::BadBlockMgr;
    ~BBMgr_SAMSUNG_Pocketmory() override = default;

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);

    void Initialize() override;
    void BlockNumTranslate(u32 logical, u32* device) override;
    u32 NumBlocksProgGet() override { return m_DataBlocks; }
    u32 NumBlocksReadGet() override { return m_DataBlocks; }
    int PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data,
                    ImagePageInfo& window) override;
    int BadBlocksReadNotify() override;

    // The 7-byte parity of data: the remainder of d(x) x^53 by the generator, most
    // significant coefficient first, left-aligned (the low 3 bits of byte 6 are 0).
    static void enc_reg(u32 length, const u8* data, u8* parity);

  private:
    void ReadAreas();
    void CheckAreas();
    void SetGeometry();
    void SelectBlocks();
    void TakeBuffers();
    void MakeVFLCxtLs(u32 s);
    void MakeContext(u32 s, u32 b);
    // False with the reason in msg when the socket does not fit the layout.
    bool MapBlocks(u32 s, char* msg, u32 msgBytes);
    void MapPairs(u32 s, u32 b, u32 area);
    void MakeSpareData(u8* main, u8* spare, u32 kind) const;
    bool CheckInitialBad(u32 block, u32 s) const { return !rba::IsListed(*this, s, block); }
    bool Good(u32 s, u32 device) const {
        return device < m_DevBlocks && CheckInitialBad(device, s);
    }
    u32 BankSize() const { return m_DevBlocks / m_dwTotBankNum; }
    u32 BankStart(u32 b) const { return b * (m_End[6] + 1); }
    // The last block of area n as far as the device has it.
    u32 EndOf(u32 n) const { return std::min(m_End[n], m_DevBlocks - 1); }
    u32 SystemBlock(u32 b) const { return b * BankSize(); }
    void SetMap(u32 s, u64 logical, u64 device);
    u8* Context(u32 s, u32 b) const { return m_Cxt[s][b].Bytes(); }
    u16 ReplaceEntry(u32 s, u32 b, u32 k) const {
        return bo::GetLE16(Context(s, b) + kCxtReplace + 2 * k);
    }

    u32 m_Start[kAreas] = {};
    u32 m_End[kAreas] = {};
    u32 m_Length[kAreas] = {};
    u32 m_Option[kAreas] = {};
    u32 m_dwPad[kAreas] = {};
    u32 m_dwTotBankNum = 1;
    u32 m_Planes = 1;
    u32 m_Dies = 1;
    rba::HostBlock m_Map[MAX_SOCKET_NUM];
    rba::HostBlock m_Cxt[MAX_SOCKET_NUM][kMaxBanks];
    std::unique_ptr<u8[]> m_pPage[MAX_SOCKET_NUM];
    std::unique_ptr<u8[]> m_pBlank;
};

// ---------------------------------------------------------------------------
// Initialize

void BBMgr_SAMSUNG_Pocketmory::Initialize() {
    BadBlockMgr::Initialize();
    ReadAreas();
    SetGeometry();
    CheckAreas();
    SelectBlocks();
    TakeBuffers();
}

void BBMgr_SAMSUNG_Pocketmory::ReadAreas() {
    const char* fields[] = {"Start", "End", "Length", "Option"};
    u32* values[] = {m_Start, m_End, m_Length, m_Option};
    for (u32 n = 0; n < kAreas; ++n) {
        for (u32 f = 0; f < 4; ++f) {
            char name[48];
            std::snprintf(name, sizeof name, "PocketMory %u %s", n + 1, fields[f]);
            SFValueGetPrivate(name, &values[f][n], __LINE__, kFile);
        }
        if (m_End[n] != kNone && m_End[n] >= m_DevBlocks)
            ReportError(ERR_RUNTIME, __LINE__, kFile, "Partition End Address exceeds device size.");
    }
}

void BBMgr_SAMSUNG_Pocketmory::SetGeometry() {
    const u32 option = m_Option[0];
    m_dwTotBankNum = 1;
    m_Dies = 1;
    if ((option >> 24) & 0xF) m_dwTotBankNum *= 2;
    if ((option >> 28) & 0xF) {
        m_dwTotBankNum *= 2;
        m_Dies = 2;
    }
    m_Planes = ((option >> 16) & 0xF) ? 2 : 1;
    ose::dbgprintf("m_dwTotBankNum = %d\n", m_dwTotBankNum);
}

// The maps and context lists are indexed by the areas' blocks: a start on or past the
// device's last block, or an area running past it, names blocks the device lacks.
void BBMgr_SAMSUNG_Pocketmory::CheckAreas() {
    for (u32 n = 0; n < kAreas; ++n) {
        if (m_Start[n] >= m_DevBlocks)
            ReportError(ERR_RUNTIME, __LINE__, kFile,
                        "Partition Start Address exceeds device size.");
        if (u64{m_Start[n]} + m_Length[n] > m_DevBlocks)
            ReportError(ERR_RUNTIME, __LINE__, kFile, "Partition Length exceeds device size.");
    }
}

void BBMgr_SAMSUNG_Pocketmory::SelectBlocks() {
    for (u32 n = kAreas; n-- > 0;) {
        for (u32 b = 0; b < m_dwTotBankNum; ++b) {
            u64 first, end;
            if (n == kAreas - 1) {
                first = u64{m_Start[n]} + m_Length[n];
                end = u64{m_End[n]} + 1;
            } else if (n == 0) {
                first = 0;
                end = m_Start[0];
            } else {
                first = u64{m_Start[n - 1]} + m_Length[n - 1];
                end = m_Start[n];
            }
            m_dwPad[n] = end > first ? static_cast<u32>(end - first) : 0;
            for (u64 k = first; k < end && u64{BankStart(b)} + k < m_DevBlocks; ++k)
                m_pProgAPI->BlockEnableSet(kEnableKind, static_cast<u32>(BankStart(b) + k), false);
            if (u64{BankStart(b)} + m_Start[4] < m_DevBlocks)
                m_pProgAPI->BlockEnableSet(kEnableKind, BankStart(b) + m_Start[4], true);
        }
        m_pProgAPI->BlockEnableSet(kEnableKind, 0, true);
    }
    m_pProgAPI->BlockEnableCommit();
}

void BBMgr_SAMSUNG_Pocketmory::TakeBuffers() {
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (!m_Map[s].Take(m_pProgAPI, m_DevBlocks * 4, 0xFF))
            ReportError(ERR_RUNTIME, __LINE__, kFile, "No enough space for malloc.");
        for (u32 b = 0; b < m_dwTotBankNum; ++b)
            if (!m_Cxt[s][b].Take(m_pProgAPI, kCxtBytes, 0xFF))
                ReportError(ERR_RUNTIME, __LINE__, kFile, "No enough space for malloc.");
        if (!m_pPage[s]) m_pPage[s] = std::make_unique<u8[]>(m_PageBytes);
        std::memset(m_pPage[s].get(), 0xFF, m_PageBytes);
    }
    if (!m_pBlank) m_pBlank = std::make_unique<u8[]>(m_PageBytes);
    std::memset(m_pBlank.get(), 0xFF, m_PageBytes);
}

// ---------------------------------------------------------------------------
// Power-up

int BBMgr_SAMSUNG_Pocketmory::BadBlocksReadNotify() {
    int result = BadBlockMgr::BadBlocksReadNotify();
    if (result != 0) return result;
    bool rejected[MAX_SOCKET_NUM] = {};
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s)
        for (u32 b = 0; b < m_dwTotBankNum && !rejected[s]; ++b) {
            if (CheckInitialBad(SystemBlock(b), s)) continue;
            char msg[96];
            std::snprintf(msg, sizeof msg, "System block is bad, %u bad block in socket %u \n",
                          SystemBlock(b), SocketNumChange(s + 1));
            rejected[s] = true;
            if (!RejectSocket(s, msg)) result = 1;
        }
    if (result != 0) return result;
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        m_Map[s].Fill(0xFF);
        if (rejected[s]) continue;
        MakeVFLCxtLs(s);
        char msg[96];
        if (MapBlocks(s, msg, sizeof msg)) continue;
        m_Map[s].Fill(0xFF);
        if (!RejectSocket(s, msg)) result = 1;
    }
    return result;
}

void BBMgr_SAMSUNG_Pocketmory::MakeVFLCxtLs(u32 s) {
    for (u32 b = 0; b < m_dwTotBankNum; ++b) MakeContext(s, b);
}

void BBMgr_SAMSUNG_Pocketmory::MakeContext(u32 s, u32 b) {
    u8* c = Context(s, b);
    const u32 sys = SystemBlock(b);
    auto bad = [&](u64 blk) { return !Good(s, static_cast<u32>(sys + blk)); };
    // 1. The initial context.
    std::memset(c, 0xFF, kCxtBytes);
    bo::PutLE32(c + kCxtBank, b);
    for (u32 i = 0; i < kCxtListEntries; ++i)
        bo::PutLE16(c + kCxtList + 2 * i,
                    i < kCxtListUsed ? static_cast<u16>(m_Start[6] / m_Planes + i) : 0xFFFF);
    bo::PutLE16(c + kCxt134, 0);
    bo::PutLE32(c + kCxt136, 0xFFFFFFFFu);
    bo::PutLE32(c + kCxtArea5Index, kInitialArea5Index);
    bo::PutLE16(c + kCxt146, 0);
    bo::PutLE16(c + kCxt148, 0);
    std::memset(c + kCxtReplace, 0, 2 * kReplaceEntries);
    u32 count = 0;
    // 2. Area 6: 0 for a good block, 0xFFFF for a bad one.
    for (u32 blk = m_Start[5]; blk < m_Start[6] && blk - m_Start[5] < kReplaceEntries; ++blk) {
        const bool isBad = bad(blk);
        count += isBad;
        bo::PutLE16(c + kCxtReplace + 2 * (blk - m_Start[5]), isBad ? 0xFFFF : 0);
    }
    // 3 and 5. The bad blocks of area 4 and from area 7 to the bank's end, listed in
    // order and cleared in the bitmap; the list holds at most its 800 entries.
    u32 index = 0;
    auto list = [&](u32 blk) {
        ++count;
        if (index < kReplaceEntries)
            bo::PutLE16(c + kCxtReplace + 2 * index++, static_cast<u16>(blk));
        if (blk / 64 < kBitmapBytes)
            c[kCxtBitmap + blk / 64] &= static_cast<u8>(~(0x80u >> ((blk / 8) % 8)));
    };
    for (u32 blk = m_Start[3]; blk < m_Start[4]; ++blk)
        if (bad(blk)) list(blk);
    // 4. Area 5's flags, one byte per two blocks. With one plane both blocks of a pair
    // are tested; the byte says bad when either is, so the block chosen from it is good.
    for (u32 blk = m_Start[4]; blk < m_Start[5]; blk += m_Planes) {
        const u32 f = (blk - m_Start[4]) / 2;
        const bool isBad = bad(blk);
        count += isBad;
        if (f >= kFlagBytes) continue;
        const bool firstOfPair = blk == m_Start[4] || (blk - m_Planes - m_Start[4]) / 2 != f;
        c[kCxtFlags + f] = static_cast<u8>(isBad || (!firstOfPair && c[kCxtFlags + f] == 1));
    }
    for (u32 blk = m_Start[6]; blk < BankSize(); ++blk)
        if (bad(blk)) list(blk);
    // 6. The counts.
    bo::PutLE16(c + kCxtBadCount, static_cast<u16>(count));
    bo::PutLE16(c + kCxtPlaneCount, static_cast<u16>(m_Planes == 2 ? count - count / 2 : count));
}

void BBMgr_SAMSUNG_Pocketmory::SetMap(u32 s, u64 logical, u64 device) {
    if (logical >= m_DevBlocks) return;
    m_Map[s].Words32()[logical] = device < m_DevBlocks ? static_cast<u32>(device) : kUnmapped;
}

bool BBMgr_SAMSUNG_Pocketmory::MapBlocks(u32 s, char* msg, u32 msgBytes) {
    const u32 dut = SocketNumChange(s + 1);
    // 1. Identity per bank.
    for (u32 b = 0; b < m_dwTotBankNum; ++b)
        for (u32 k = 0; k < BankSize(); ++k)
            SetMap(s, u64{BankStart(b)} + k, u64{SystemBlock(b)} + k);
    // 2. The TOC area must keep its length of good blocks.
    u32 tocBad = 0;
    for (u32 blk = m_Start[1]; blk <= EndOf(1); ++blk) tocBad += !Good(s, blk);
    if (std::int64_t{tocBad} > std::int64_t{m_End[1]} - m_Start[1] - m_Length[1] + 1) {
        std::snprintf(msg, msgBytes, "Not enough blocks in TOC on DUT%u \n", dut);
        return false;
    }
    for (u32 b = 0; b < m_dwTotBankNum; ++b) {
        const u32 sys = SystemBlock(b);
        // 3. Areas 4 and 7 are replaced from area 6.
        u32 reserved = 0;
        for (u32 blk = m_Start[3]; blk <= EndOf(3); ++blk) reserved += !Good(s, sys + blk);
        for (u32 blk = m_Start[6]; blk <= EndOf(6); ++blk) reserved += !Good(s, sys + blk);
        if (std::int64_t{reserved} > std::int64_t{m_End[5]} - m_Start[5]) {
            std::snprintf(msg, msgBytes, "Not enough blocks in VFS reserved area on DUT%u \n", dut);
            return false;
        }
        // 4. The TOC's first good block.
        u32 toc = m_Start[1];
        while (toc < EndOf(1) && !Good(s, sys + toc)) ++toc;
        SetMap(s, u64{BankStart(b)} + m_Start[1], u64{sys} + toc);
        // 5. Area 3: the pairs with both blocks good, packed.
        u32 next = m_Start[2];
        for (u64 m = m_Start[2]; m <= u64{m_Start[2]} + m_Length[2]; m += 2)
            if (Good(s, static_cast<u32>(sys + m)) && Good(s, static_cast<u32>(sys + m + 1))) {
                SetMap(s, u64{BankStart(b)} + next, sys + m);
                SetMap(s, u64{BankStart(b)} + next + 1, sys + m + 1);
                next += 2;
            }
        // 6 and 7. Area 4, area 5's block, area 7.
        MapPairs(s, b, 3);
        u8* c = Context(s, b);
        for (u32 a = 0; a < kFlagBytes; ++a) {
            if (c[kCxtFlags + a] != 0) continue;
            bo::PutLE32(c + kCxtArea5Index, (a + 3) % 4);
            // The block the flag index names; never a bad one.
            const u64 device = u64{sys} + m_Start[4] + a;
            SetMap(s, u64{BankStart(b)} + m_Start[4],
                   Good(s, static_cast<u32>(device)) ? device : kUnmapped);
            break;
        }
        MapPairs(s, b, 6);
    }
    return true;
}

// Blocks start .. start + length of the area, both blocks of each pair: a good block
// keeps its place, a bad one takes the area-6 block its replacement entry names. A bad
// block without an entry gets no data.
void BBMgr_SAMSUNG_Pocketmory::MapPairs(u32 s, u32 b, u32 area) {
    const u32 sys = SystemBlock(b);
    const u32 modulus = std::max<u32>(1, m_DevBlocks / m_Dies / 2);
    for (u64 m = m_Start[area]; m <= u64{m_Start[area]} + m_Length[area]; ++m) {
        const u64 device = sys + m;
        if (Good(s, static_cast<u32>(std::min<u64>(device, kNone)))) {
            SetMap(s, BankStart(b) + m, device);
            continue;
        }
        const u32 key = static_cast<u32>(device % modulus);
        u64 replacement = kUnmapped;
        for (u32 k = 0; k < kReplaceEntries && replacement == kUnmapped; ++k)
            if (ReplaceEntry(s, b, k) == key) replacement = u64{sys} + m_Start[5] + k;
        SetMap(s, BankStart(b) + m, replacement);
    }
}

void BBMgr_SAMSUNG_Pocketmory::BlockNumTranslate(u32 logical, u32* device) {
    if (logical >= m_DevBlocks) ReportError(ERR_ADDR_RANGE, __LINE__, kFile, nullptr);
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) device[s] = m_Map[s].Words32()[logical];
}

// ---------------------------------------------------------------------------
// Pages

void BBMgr_SAMSUNG_Pocketmory::enc_reg(u32 length, const u8* data, u8* parity) {
    Gf2PolyDivider::Register r;
    Divider().FeedMsbFirst(r, data, length);
    Divider().ReadHighFirst(r, parity);
}

void BBMgr_SAMSUNG_Pocketmory::MakeSpareData(u8* main, u8* spare, u32 kind) const {
    const SpareLayout* layout = nullptr;
    for (const SpareLayout& l : kLayouts)
        if (l.mainBytes == m_MainBytes) layout = &l;
    if (layout == nullptr || m_SpareBytes < layout->parityAt + 2 * kGroupBytes) return;
    u8 work[kWorkBytes];
    std::memset(work, 0xFF, sizeof work);
    work[4] = kind == 0 ? 0xFF : 0x00;
    for (u32 i = 0; i < m_MainBytes / kWorkBytes; ++i) {
        u8* group = work + layout->groupsAt + kGroupBytes * i;
        enc_reg(kWorkBytes, main + kWorkBytes * i, group);
        group[kParityBytes] = 0x00;
    }
    std::memcpy(spare, kSparePrefix, sizeof kSparePrefix);
    std::memcpy(spare + 4, work, layout->workToSpare);
    u8* parity = spare + layout->parityAt;
    enc_reg(kWorkBytes, work, parity);
    parity[kParityBytes] = 0x00;
    std::memcpy(parity + kGroupBytes, parity, kGroupBytes);
}

int BBMgr_SAMSUNG_Pocketmory::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data,
                                          ImagePageInfo& window) {
    const int result = BadBlockMgr::PageDataGet(block, page, mode, data, window);
    for (u32 b = 0; b < m_dwTotBankNum; ++b) {
        const bool flags = block == BankStart(b) && page == kFlagPage;
        const bool context = block == BankStart(b) + m_Start[4] && page == kContextPage;
        if (!flags && !context) continue;
        for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
            u8* buf = m_pPage[s].get();
            const u8* c = Context(s, b);
            std::memset(buf, 0xFF, m_PageBytes);
            if (flags) {
                std::memcpy(buf, c + kCxtFlags, kFlagBytes);
            } else {
                std::memset(buf, 0x00, m_MainBytes);
                std::memcpy(buf, c, std::min(kCxtBytes, m_MainBytes));
            }
            MakeSpareData(buf, buf + m_MainBytes, flags ? 0 : 1);
            data[s] = buf;
        }
        mode = DATA_MODE_PER_SOCKET;
        return result;
    }
    // An erased image page is not programmed.
    if (data[0] != nullptr && std::memcmp(data[0], m_pBlank.get(), m_PageBytes) == 0)
        for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = nullptr;
    if (block < m_DevBlocks)
        for (u32 s = 0; s < MAX_SOCKET_NUM; ++s)
            if (m_Map[s].Words32()[block] == kUnmapped) {
                mode = DATA_MODE_PER_SOCKET;
                data[s] = nullptr;
            }
    return result;
}

BB_SCHEME_CONSTRUCT(BBMgr_SAMSUNG_Pocketmory)
BB_SCHEME_REGISTER(BBMgr_SAMSUNG_Pocketmory, "Samsung PocketMory Filesystem", 0x6F,
                   "BBMgr_SAMSUNG_Pocketmory", BBMgr_SAMSUNG_Pocketmory::Construct)
