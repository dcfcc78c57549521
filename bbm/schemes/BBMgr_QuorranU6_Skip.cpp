// "Quorran Bad Block Management": the image lies in three fixed regions (boot and DMSS
// code from block 0, data 1 from block 384, data 2 from block 1024 to block 2046), bad
// blocks skipped inside each region. Block 0's first eight pages carry the system block
// of the device's own file system: a parameter area, one bad-block list per logical
// drive (each bad block as its first sector, block x 16) between the signatures
// "OKNFS1S0", and the version text "OKNFS_SYS_FAT_100S"; every 520 bytes of it are
// stored with each group of four bytes reversed and 8 bytes of Reed-Solomon parity over
// 10-bit symbols.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "ByteOrder.h"
#include "bbm/BBSchemeFile.h"
#include "bbm/codec/Gf1024Rs.h"
#include "bbm/core/HostMemory.h"
#include "platform/ose/ose.h"

namespace {

constexpr const char* kFile = "BBMgr_QuorranU6_Skip.cpp";

// The three regions: where each starts, the block it ends before, the option holding how
// many logical blocks it takes (at most end - start) and the refusal of a larger size.
struct Region {
    const char* option;
    u32 start;
    u32 end;
    const char* tooLarge;
};
constexpr u32 kRegions = 3;
constexpr Region kRegion[kRegions] = {
    {"Quorran_Skip: Boot and DMSS Size (in blocks)", 0, 384,
     "Too many bytes in Boot and DMSS Code"},
    {"Quorran_Skip: Data 1 Size (in blocks)", 384, 1024, "Data 1 Size too large"},
    {"Quorran_Skip: Data 2 Size (in blocks)", 1024, 2047, "Data 2 Size too large"},
};
constexpr u32 kBoot = 0, kData1 = 1, kData2 = 2;

constexpr std::int32_t kUnassigned = -1;

// The system image: eight pages of 2048 bytes, 32-bit numbers little-endian.
constexpr u32 kSysPages = 8;
constexpr u32 kSysPageBytes = 2048;
constexpr u32 kSysImageBytes = kSysPages * kSysPageBytes;  // 0x4000
constexpr u32 kVersionAt = 0;
constexpr u32 kVersionTailAt = 0x3E00;
constexpr u32 kParamsAt = 512;
constexpr u32 kParams[] = {3, 13, 11};
// Per drive: its place in the parameter area and its three words.
constexpr u32 kDriveInfoAt[kRegions] = {528, 692, 856};
constexpr u32 kDriveInfo[kRegions][3] = {
    {0x10001, 16, 6128}, {0x10001, 6144, 10240}, {0x10001, 0x4000, 0x4000}};
// Drive d's bad-block list at kListAt + kListStride x d: signature, count, entries, the
// closing signature.
constexpr u32 kListAt = 2560;
constexpr u32 kListStride = 2048;
constexpr u32 kSignatureBytes = 8;
constexpr u32 kListCountAt = 8;
constexpr u32 kListEntriesAt = 12;
constexpr u32 kListCloseAt = 2040;
constexpr u32 kListEntries = (kListCloseAt - kListEntriesAt) / 4;  // 507
constexpr u32 kSectorsPerBlock = 16;

// The programmed system block: each image page as four chunks of 528 bytes (520 bytes
// covered by the parity, then the parity).
constexpr u32 kChunks = 4;
constexpr u32 kChunkData = 512;
constexpr u32 kChunkCovered = 520;
constexpr u32 kChunkParity = 8;
constexpr u32 kChunkBytes = kChunkCovered + kChunkParity;       // 528
constexpr u32 kSysBlockPageBytes = kChunks * kChunkBytes;       // 2112
constexpr u32 kSysBlockBytes = kSysPages * kSysBlockPageBytes;  // 0x4200
// On pages 0 and 1 the image bytes 2000..2003 move into chunk 0 after its data.
constexpr u32 kMovedPages = 2;
constexpr u32 kMovedFrom = 2000;
constexpr u32 kMovedBytes = 4;

constexpr u32 kSymbolBits = 10;

u8 ReverseByte(u8 b) {
    u8 r = 0;
    for (u32 i = 0; i < 8; ++i) r = static_cast<u8>(r << 1 | (b >> i & 1u));
    return r;
}

}  // namespace

class BBMgr_QuorranU6_Skip : public BadBlockMgr {
  public:
    using BadBlockMgr::BadBlockMgr;
    ~BBMgr_QuorranU6_Skip() override = default;

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);

    void Initialize() override;
    void BlockNumTranslate(u32 logical, u32* device) override;
    u32 NumBlocksProgGet() override;
    u32 NumBlocksReadGet() override { return NumBlocksProgGet(); }
    int PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data,
                    ImagePageInfo& window) override;
    int PageDataGetRead(u32 block, u32 page, u8*& data, ImagePageInfo& window) override;
    int BadBlocksReadNotify() override;

    // Socket s's block map and drive lists; false with msg set when its bad blocks do
    // not fit the lists or data 2.
    bool MapBlocks(u32 s, char* msg, u32 size);
    void init_system_block(u32 s);
    void fill_u6_system_parameters(u32 s);
    void gen_nand_system_block_image(u32 s);
    // Every socket's map and system block; non-zero when the host has no socket left.
    int BMPBufferGenerate();
    // Appends block to drive's list of socket s; false when the list is full.
    bool add_bad_block(u32 s, u32 drive, u32 block);
    // The drive (0, 1 or 2) of the region holding the block.
    static u32 getLogicalPartion(u32 block);
    // One 528-byte chunk from 520 bytes: the bytes with each group of four reversed, then
    // the 8 parity bytes.
    static void ecc_gen_ecc(const u8* in, u8* out);
    static void shm_gen_ecc520(const unsigned char* in, unsigned char* out) {
        ecc_gen_ecc(in, out);
    }
    // The low 10 bits of v in reverse order.
    static u32 adjust_bit(u32 v);
    // The six parity registers R0..R5, each bit 0 first, as one 60-bit stream in eight
    // bytes from the most significant bit down (the first byte takes 4 bits).
    static void cal_ecc8bit_code(const u32* regs, u8* out);

  private:
    // The listed bad blocks of one socket in ascending order, asked in ascending order.
    struct BadWalk {
        const u32* bad;
        u32 count;
        u32 at = 0;
        u32 next = 0;  // the next device block to hand out
        bool IsBad(u32 block) {
            while (at < count && bad[at] < block) ++at;
            return at < count && bad[at] == block;
        }
    };
    enum class Walk { Fits, PastEnd, ListFull };
    // Logical blocks first .. first + count - 1 take the good blocks from walk.next
    // upward below end; the bad blocks passed go to the drive lists.
    Walk MapRegion(u32 s, BadWalk& walk, u32 first, u32 count, u32 end);
    bool MapData2(u32 s, BadWalk& walk, char* msg, u32 size);
    u32 RegionEnd(u32 r) const { return std::min(kRegion[r].end, m_DevBlocks); }
    void KeepInPlace(u32 s);
    void DumpPage(u32 s, u32 page, const u8* bytes) const;

    u32 m_Size[kRegions] = {};
    bool m_Refused[MAX_SOCKET_NUM] = {};  // more bad blocks than the device may have
    bool m_Served[MAX_SOCKET_NUM] = {};   // the socket's system block is built
    u32 m_DriveCount[MAX_SOCKET_NUM][kRegions] = {};
    SocketArrays<std::int32_t> m_Map;  // device block of each logical block
    SocketPages m_SysImage;            // kSysImageBytes each
    SocketPages m_SysBlock;            // kSysBlockBytes each
};

// ---------------------------------------------------------------------------
// Initialize

void BBMgr_QuorranU6_Skip::Initialize() {
    for (u32 r = 0; r < kRegions; ++r) {
        m_pProgAPI->SFValueGet(kRegion[r].option, &m_Size[r]);
        if (m_Size[r] > kRegion[r].end - kRegion[r].start)
            ReportError(ERR_RUNTIME, __LINE__, kFile, kRegion[r].tooLarge);
    }
    // The system block's chunks are cut for pages of 2048 + 64 bytes.
    if (m_MainBytes != kSysPageBytes || m_PageBytes != kSysBlockPageBytes ||
        m_PagesPerBlock < kSysPages)
        ReportError(ERR_RUNTIME, __LINE__, kFile, "Device page size not supported");
    if (!m_Map.Allocate(*m_pProgAPI, m_DevBlocks))
        ReportError(ERR_RUNTIME, __LINE__, kFile, "Unable to allocate memory");
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) std::fill_n(m_Map[s], m_DevBlocks, kUnassigned);
    // The tail of each region that receives no logical block is not programmed.
    for (u32 r = 0; r < kRegions; ++r)
        for (u32 b = kRegion[r].start + m_Size[r]; b < kRegion[r].end; ++b)
            m_pProgAPI->BlockEnableSet(1, b, false);
    m_pProgAPI->BlockEnableSet(1, 0, true);
    m_pProgAPI->BlockEnableCommit();
    BadBlockMgr::Initialize();
}

u32 BBMgr_QuorranU6_Skip::NumBlocksProgGet() {
    const u32 usable = m_DevBlocks > m_BlkBadMax ? m_DevBlocks - m_BlkBadMax : 0;
    return std::min(m_DataBlocks, usable);
}

// ---------------------------------------------------------------------------
// Power-up: refusals, maps and system blocks

int BBMgr_QuorranU6_Skip::BadBlocksReadNotify() {
    // Nothing is served until this power-up has built it.
    std::fill(std::begin(m_Served), std::end(m_Served), false);
    const int base = BadBlockMgr::BadBlocksReadNotify();
    if (base != 0) return base;
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        m_Refused[s] = m_BadBlocksFound[s] > m_BlkBadMax;
        if (!m_Refused[s]) continue;
        char msg[LOG_LINE_MAX];
        std::snprintf(msg, sizeof msg, "Reserved block array too small, need:%u blocks on DUT%u \n",
                      m_BadBlocksFound[s], SocketNumChange(s + 1));
        if (!RejectSocket(s, msg)) return 1;
    }
    return BMPBufferGenerate();
}

// Each socket not refused gets its own map and system block, whatever became of the
// others.
int BBMgr_QuorranU6_Skip::BMPBufferGenerate() {
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (m_Refused[s]) {
            KeepInPlace(s);
            continue;
        }
        init_system_block(s);
        fill_u6_system_parameters(s);
        char msg[LOG_LINE_MAX];
        if (MapBlocks(s, msg, sizeof msg)) {
            gen_nand_system_block_image(s);
            m_Served[s] = true;
            continue;
        }
        KeepInPlace(s);
        if (!RejectSocket(s, msg)) return 1;
    }
    return 0;
}

// A failed socket is programmed no more; its translation names every block in place.
void BBMgr_QuorranU6_Skip::KeepInPlace(u32 s) {
    for (u32 b = 0; b < m_DevBlocks; ++b) m_Map[s][b] = static_cast<std::int32_t>(b);
}

void BBMgr_QuorranU6_Skip::init_system_block(u32 s) {
    if (!m_SysImage.Array(s).Allocate(*m_pProgAPI, kSysImageBytes) ||
        !m_SysBlock.Array(s).Allocate(*m_pProgAPI, kSysBlockBytes))
        ReportError(ERR_RUNTIME, __LINE__, kFile, "Unable to allocate memory");
    std::memset(m_SysImage[s], 0xFF, kSysImageBytes);
    std::memset(m_SysBlock[s], 0xFF, kSysBlockBytes);
}

void BBMgr_QuorranU6_Skip::fill_u6_system_parameters(u32 s) {
    static constexpr char m_OKNFS_SYS_VER[] = "OKNFS_SYS_FAT_100S";
    static constexpr char m_nand_nfs_id[] = "OKNFS1S0";
    static_assert(sizeof m_nand_nfs_id - 1 == kSignatureBytes);
    u8* image = m_SysImage[s];
    std::memcpy(image + kVersionAt, m_OKNFS_SYS_VER, sizeof m_OKNFS_SYS_VER);
    std::memcpy(image + kVersionTailAt, m_OKNFS_SYS_VER, sizeof m_OKNFS_SYS_VER);
    for (u32 i = 0; i < std::size(kParams); ++i) bo::PutLE32(image + kParamsAt + 4 * i, kParams[i]);
    for (u32 d = 0; d < kRegions; ++d) {
        for (u32 i = 0; i < 3; ++i) bo::PutLE32(image + kDriveInfoAt[d] + 4 * i, kDriveInfo[d][i]);
        u8* list = image + kListAt + kListStride * d;
        std::memcpy(list, m_nand_nfs_id, kSignatureBytes);
        std::memcpy(list + kListCloseAt, m_nand_nfs_id, kSignatureBytes);
        bo::PutLE32(list + kListCountAt, 0);
        m_DriveCount[s][d] = 0;
    }
}

u32 BBMgr_QuorranU6_Skip::getLogicalPartion(u32 block) {
    if (block < kRegion[kData1].start) return kBoot;
    return block < kRegion[kData2].start ? kData1 : kData2;
}

bool BBMgr_QuorranU6_Skip::add_bad_block(u32 s, u32 drive, u32 block) {
    u32& n = m_DriveCount[s][drive];
    if (n >= kListEntries) return false;
    u8* list = m_SysImage[s] + kListAt + kListStride * drive;
    bo::PutLE32(list + kListEntriesAt + 4 * n, block * kSectorsPerBlock);
    ++n;
    bo::PutLE32(list + kListCountAt, n);
    return true;
}

BBMgr_QuorranU6_Skip::Walk BBMgr_QuorranU6_Skip::MapRegion(u32 s, BadWalk& walk, u32 first,
                                                           u32 count, u32 end) {
    for (u32 l = first; l < first + count; ++l) {
        while (walk.next < end && walk.IsBad(walk.next)) {
            if (!add_bad_block(s, getLogicalPartion(walk.next), walk.next)) return Walk::ListFull;
            ++walk.next;
        }
        if (walk.next >= end) return Walk::PastEnd;
        m_Map[s][l] = static_cast<std::int32_t>(walk.next++);
    }
    return Walk::Fits;
}

bool BBMgr_QuorranU6_Skip::MapBlocks(u32 s, char* msg, u32 size) {
    std::fill_n(m_Map[s], m_DevBlocks, kUnassigned);
    u32* bad = nullptr;
    const u32 n = GetBadBlockTable(s, &bad);
    std::sort(bad, bad + n);
    BadWalk walk{bad, n};
    const u32 shown = SocketNumChange(s + 1);
    for (u32 r : {kBoot, kData1}) {
        walk.next = kRegion[r].start;
        const Walk w = MapRegion(s, walk, kRegion[r].start, m_Size[r], RegionEnd(r));
        if (w == Walk::PastEnd)
            ReportError(ERR_RUNTIME, __LINE__, kFile,
                        "Device Block in block map exceeds device FS start.");
        if (w == Walk::ListFull) {
            std::snprintf(msg, size, "Bad block list of drive %u exceeds %u entries on DUT%u \n",
                          getLogicalPartion(walk.next), kListEntries, shown);
            return false;
        }
    }
    // Logical block 0 is the system block's, whatever the boot size.
    if (m_Size[kBoot] == 0 && m_DevBlocks > 0) m_Map[s][0] = 0;
    return MapData2(s, walk, msg, size);
}

// Data 2's logical blocks must lie below its end; the logical blocks after them up to the
// block count follow on (bad blocks they pass are listed too) as far as the device goes.
bool BBMgr_QuorranU6_Skip::MapData2(u32 s, BadWalk& walk, char* msg, u32 size) {
    const u32 first = kRegion[kData2].start;
    const u32 blocks = NumBlocksProgGet();
    if (blocks <= first) return true;
    const u32 shown = SocketNumChange(s + 1);
    const u32 data = std::min(m_Size[kData2], blocks - first);
    walk.next = first;
    Walk w = MapRegion(s, walk, first, data, RegionEnd(kData2));
    if (w == Walk::PastEnd) {
        std::snprintf(msg, size, "Device Block in block map exceeds data 2 area on DUT%u \n",
                      shown);
        return false;
    }
    if (w == Walk::Fits) w = MapRegion(s, walk, first + data, blocks - first - data, m_DevBlocks);
    if (w == Walk::ListFull) {
        std::snprintf(msg, size, "Bad block list of drive %u exceeds %u entries on DUT%u \n",
                      kData2, kListEntries, shown);
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// The programmed system block and its parity

u32 BBMgr_QuorranU6_Skip::adjust_bit(u32 v) {
    u32 r = 0;
    for (u32 i = 0; i < kSymbolBits; ++i) r = r << 1 | (v >> i & 1u);
    return r;
}

void BBMgr_QuorranU6_Skip::cal_ecc8bit_code(const u32* regs, u8* out) {
    u64 stream = 0;
    for (u32 k = 0; k < kGf1024Rs6ParitySymbols; ++k)
        stream = stream << kSymbolBits | adjust_bit(regs[k]);
    bo::PutBE64(out, stream);
}

void BBMgr_QuorranU6_Skip::ecc_gen_ecc(const u8* in, u8* out) {
    u16 symbols[kChunkCovered];
    for (u32 i = 0; i < kChunkCovered; ++i) {
        out[i] = in[(i & ~3u) + 3 - (i & 3u)];
        // Bit 0 of the byte is the symbol's bit 9, bit 7 its bit 2; bits 1 and 0 stay 0.
        symbols[i] = static_cast<u16>(ReverseByte(out[i]) << 2);
    }
    u16 parity[kGf1024Rs6ParitySymbols];
    Gf1024Rs6Encoder().Encode(symbols, kChunkCovered, parity);
    // R0 is the register of highest degree.
    u32 regs[kGf1024Rs6ParitySymbols];
    for (u32 k = 0; k < kGf1024Rs6ParitySymbols; ++k)
        regs[k] = parity[kGf1024Rs6ParitySymbols - 1 - k];
    cal_ecc8bit_code(regs, out + kChunkCovered);
}

void BBMgr_QuorranU6_Skip::gen_nand_system_block_image(u32 s) {
    for (u32 p = 0; p < kSysPages; ++p) {
        const u8* page = m_SysImage[s] + p * kSysPageBytes;
        for (u32 c = 0; c < kChunks; ++c) {
            u8 chunk[kChunkCovered];
            std::memset(chunk, 0xFF, sizeof chunk);
            std::memcpy(chunk, page + c * kChunkData, kChunkData);
            if (p < kMovedPages && c == 0)
                std::memcpy(chunk + kChunkData, page + kMovedFrom, kMovedBytes);
            if (p < kMovedPages && c == kChunks - 1)
                std::memset(chunk + (kMovedFrom - c * kChunkData), 0xFF, kMovedBytes);
            ecc_gen_ecc(chunk, m_SysBlock[s] + p * kSysBlockPageBytes + c * kChunkBytes);
        }
    }
}

// ---------------------------------------------------------------------------
// Data roads

void BBMgr_QuorranU6_Skip::BlockNumTranslate(u32 logical, u32* device) {
    if (logical >= m_DevBlocks) ReportError(ERR_ADDR_RANGE, __LINE__, kFile, nullptr);
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (m_Map[s] == nullptr) ReportError(ERR_ASSERT, __LINE__, kFile, "not intialized");
        const std::int32_t d = m_Map[s][logical];
        if (d == kUnassigned)
            ReportError(ERR_RUNTIME, __LINE__, kFile,
                        "A bad block (unused) padding sector is being translated.");
        device[s] = static_cast<u32>(d);
    }
}

int BBMgr_QuorranU6_Skip::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data,
                                      ImagePageInfo& window) {
    if (block >= m_DataBlocks || page >= m_PagesPerBlock)
        ReportError(ERR_ADDR_RANGE, __LINE__, kFile, nullptr);
    const int result = BadBlockMgr::PageDataGet(block, page, mode, data, window);
    if (block != 0 || page >= kSysPages) return result;
    mode = DATA_MODE_PER_SOCKET;
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        data[s] = m_Served[s] ? m_SysBlock[s] + page * kSysBlockPageBytes : nullptr;
        if (data[s] != nullptr) DumpPage(s, page, data[s]);
    }
    return result;
}

// A read stores what the device holds in the host's image, the system block pages too.
int BBMgr_QuorranU6_Skip::PageDataGetRead(u32 block, u32 page, u8*& data, ImagePageInfo& window) {
    return ImagePageGet(block, page, data, window);
}

void BBMgr_QuorranU6_Skip::DumpPage(u32 s, u32 page, const u8* bytes) const {
    constexpr u32 kPerLine = 32;
    ose::dbgprintf("System block page %u on DUT%u:\n", page, SocketNumChange(s + 1));
    for (u32 at = 0; at < kSysBlockPageBytes; at += kPerLine) {
        char line[3 * kPerLine + 8];
        u32 used = static_cast<u32>(std::snprintf(line, sizeof line, "%04X:", at));
        for (u32 i = 0; i < kPerLine && at + i < kSysBlockPageBytes; ++i)
            used += static_cast<u32>(
                std::snprintf(line + used, sizeof line - used, " %02X", bytes[at + i]));
        ose::dbgprintf("%s\n", line);
    }
}

BB_SCHEME_CONSTRUCT(BBMgr_QuorranU6_Skip)
BB_SCHEME_REGISTER(BBMgr_QuorranU6_Skip, "Quorran Bad Block Management", 0x76,
                   "BBMgr_QuorranU6_Skip", BBMgr_QuorranU6_Skip::Construct)
