/*
 * Lays out an image as header copies, boot code copies and up to five file-system partitions, and
 * gives each socket its own header and bad-block bitmap in the header copies. Initialize fixes the
 * starts and reserves, which the later steps all rely on. BadBlocksReadNotify then rejects sockets
 * whose bad blocks exceed a reserve, BlockNumTranslate skips bad blocks from the start of the area
 * concerned, and PageDataGet builds the socket pages from the same bad-block lists. For reading
 * back, BB_InitialHandleBBMark clears the collected result, TakeBitmap merges bitmaps into it, and
 * BB_GetBadBlockInfo hands it out once the last header copy is done.
 */
#include "bbm/frames/IceraFrame.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "ByteOrder.h"
#include "bbm/core/ReservedArea.h"
#include "framework/LM_Phapi.h"
#include "platform/ose/ose.h"

namespace {

constexpr const char* kHeaderCopies = "ICERA: Header Copies";
constexpr const char* kMaxBBInHeader = "ICERA: Max BB in Header Area";
constexpr const char* kBootCodeBlocks = "ICERA: Boot Code Blocks";
constexpr const char* kBootCodeCopies = "ICERA: Boot Code Copies";
constexpr const char* kFSStartBlock = "ICERA: Filesystem Start Block";
// Partition 0 starts at "ICERA: Filesystem Start Block", read with the layout options.
constexpr const char* kPartitionStart[IceraFrame::kPartitions] = {
    nullptr,
    "ICERA: Filesystem 2nd Partition Start Block",
    "ICERA: Filesystem 3rd Partition Start Block",
    "ICERA: Filesystem 4th Partition Start Block",
    "ICERA: Filesystem 5th Partition Start Block",
};
constexpr const char* kPartitionBlocks[IceraFrame::kPartitions] = {
    "ICERA: Filesystem 1st Partition Blocks", "ICERA: Filesystem 2nd Partition Blocks",
    "ICERA: Filesystem 3rd Partition Blocks", "ICERA: Filesystem 4th Partition Blocks",
    "ICERA: Filesystem 5th Partition Blocks",
};

// Header page fields (little-endian words in device byte order).
constexpr u32 kChecksumAt = 0;
// The range starts behind the checksum's own word and ends with the word at 56, the last one
// BuildHeader may patch.
constexpr u32 kChecksummedFrom = 4;
constexpr u32 kChecksummedBytes = 56;  // bytes 4 to 59
constexpr u32 kDeviceBlocksAt = 16;
constexpr u32 kHeaderBlockAt = 20;
constexpr u32 kBootStartsAt = 24;  // copies 0 to 3, a word each
constexpr u32 kLastBootBlockAt = 56;

constexpr u32 kMessageBytes = 160;

}  // namespace

IceraFrame::IceraFrame(const IceraStyle& style, const ConstructionRecord& record)
    : BadBlockMgr(record), m_Style(style) {}

// ---- configuration --------------------------------------------------------------------

void IceraFrame::Initialize() {
    BadBlockMgr::Initialize();
    ReadOptions();
    // At least two good copies must remain: four copies allow two bad ones at most, and a single
    // copy is refused even when no bad block is allowed.
    if (m_dwMaxBBallowedWithinHeaderArea >= m_dwNumHeaderCpy - 1)
        Fail(__LINE__, "Too many BB allowed in header area!");
    // The order matters: SetReserves compares the starts and sizes placed here, and
    // DeselectUnprogrammed later looks blocks up in the finished partitions.
    PlacePartitions();
    SetReserves();
    if (m_dwImageFSStartBlock < BootEnd()) Fail(__LINE__, "Filesystem start block error");
    // Relies on the check above, without which the difference would wrap to a huge reserve. A file
    // system directly behind the boot code leaves a reserve of zero.
    m_dwBootAreaReserve = static_cast<u32>(m_dwImageFSStartBlock - BootEnd());
    CheckGeometry();
    if (!m_HeaderPage.Allocate(*m_pProgAPI, m_PageBytes) ||
        !m_BitmapPage.Allocate(*m_pProgAPI, m_PageBytes) ||
        !m_WorkPage.Allocate(*m_pProgAPI, m_PageBytes))
        Fail(__LINE__, "Unable to allocate the page buffers");
    DeselectUnprogrammed();
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) m_BadBlocksListed[s] = m_BadBlocksFound[s] = 0;
    CheckReservedArea();
    // Committed once, after the last deselection.
    m_pProgAPI->BlockEnableCommit();
    // One byte per device block, in which bit s stands for socket s.
    if (!m_BadBlockInfo_p.AllocateFilled(*m_pProgAPI, m_DevBlocks, 0))
        ExcErrorMsg(ERR_ASSERT, __LINE__, m_Style.file, "assert failed: m_BadBlockInfo_p");
    EchoSettings();
}

void IceraFrame::ReadOptions() {
    m_pProgAPI->SFValueGet(kHeaderCopies, &m_dwNumHeaderCpy);
    m_pProgAPI->SFValueGet(kBootCodeBlocks, &m_dwBootCodeBlocks);
    m_pProgAPI->SFValueGet(kBootCodeCopies, &m_dwBootCodeCopies);
    m_pProgAPI->SFValueGet(kFSStartBlock, &m_dwImageFSStartBlock);
    m_pProgAPI->SFValueGet(kMaxBBInHeader, &m_dwMaxBBallowedWithinHeaderArea);
}

// A later partition exists only where its start option lies above the partition before
// and below the programmed blocks; each takes the blocks up to the end unless its size
// option gives fewer.
void IceraFrame::PlacePartitions() {
    const u32 P = ProgBlocks();
    for (u32 i = 0; i < kPartitions; ++i) {
        // A start of P marks an absent partition. Since the next start must lie above it and still
        // below P, all partitions after an absent one are absent too.
        u32 start = i == 0 ? m_dwImageFSStartBlock : P;
        u32 option = 0;
        // The test of i comes first because partition 0 has neither an option name in this table
        // nor a predecessor.
        if (i > 0 && m_pProgAPI->SFValueGet(kPartitionStart[i], &option) &&
            option > m_FSPartition[i - 1].start && option < P)
            start = option;
        // A partition that starts at or past the end holds nothing.
        u32 blocks = start < P ? P - start : 0;
        option = 0;
        // A size of zero, or one reaching the end or beyond, is ignored and the partition keeps
        // everything up to P. A partition followed by another therefore needs a size option, or
        // SetReserves finds them overlapping.
        if (m_pProgAPI->SFValueGet(kPartitionBlocks[i], &option) && option != 0 && option < blocks)
            blocks = option;
        m_FSPartition[i] = FSPartition{start, blocks, m_BlkBadMax};
    }
}

bool IceraFrame::PartitionValid(u32 i) const {
    return m_FSPartition[i].start < ProgBlocks() && m_FSPartition[i].blocks != 0;
}

// A partition's reserve is the gap up to the next partition's start; the last one keeps
// the device's maximum.
void IceraFrame::SetReserves() {
    for (u32 i = 0; i < kPartitions; ++i) {
        // An absent partition keeps the reserve it was placed with, which SocketFits never
        // consults.
        if (!PartitionValid(i)) continue;
        FSPartition& p = m_FSPartition[i];
        // The starts of valid partitions ascend, so the first one found above p.start is the
        // nearest, and the break keeps it.
        for (u32 j = 0; j < kPartitions; ++j) {
            if (!PartitionValid(j) || m_FSPartition[j].start <= p.start) continue;
            // A start of 100 with 400 blocks ends at 500; with the next start at 600 the reserve
            // is 100 blocks, and a next start of 450 is an overlap. The 64-bit sum cannot wrap.
            const u64 dataEnd = u64{p.start} + p.blocks;
            if (m_FSPartition[j].start < dataEnd)
                Fail(__LINE__, "FS partition settings overlapped!");
            p.allowed = static_cast<u32>(m_FSPartition[j].start - dataEnd);
            break;
        }
    }
}

// What the pages themselves must hold: a bit for every device block in the bitmap's main
// area, and every fragment's code inside the page.
void IceraFrame::CheckGeometry() {
    // A main area of 2048 bytes holds 16384 bits, so a device of exactly 16384 blocks still
    // passes.
    if (m_DevBlocks > u64{m_MainBytes} * 8)
        Fail(__LINE__, "Device blks exceed the bad block bitmap page");
    // The zero test below keeps n - 1 from wrapping when the style has no fragments.
    const u32 n = Fragments();
    if (n != 0 && u64{FragmentCodeAt(n - 1)} + m_Style.fragmentCodeBytes > m_PageBytes)
        Fail(__LINE__, "Spare area too small for the fragment ECC");
}

// The boot area's reserve and the blocks of the partitions' reserves are never
// programmed: a skip moves data into them only past a bad block.
void IceraFrame::DeselectUnprogrammed() {
    const u32 F = m_dwImageFSStartBlock;
    const u32 bootEnd = std::min(F, m_DevBlocks);
    // The cast relies on Initialize having checked BootEnd against the file-system start before
    // this runs.
    for (u32 b = static_cast<u32>(BootEnd()); b < bootEnd; ++b)
        m_pProgAPI->BlockEnableSet(1, b, false);
    const u32 P = ProgBlocks();
    // Blocks in the gap between two partitions belong to none: with data in 100 to 499 and the
    // next start at 600, blocks 500 to 599 are deselected.
    for (u32 b = F; b < P; ++b)
        if (FindFSPartition(static_cast<int>(b)) < 0) m_pProgAPI->BlockEnableSet(1, b, false);
}

void IceraFrame::CheckReservedArea() {
    // A maximum above the device's blocks is caught by the reserved-area check, and one equal to
    // them by the last check, because the user area is then empty.
    m_UserAreaSize = m_DevBlocks > m_BlkBadMax ? m_DevBlocks - m_BlkBadMax : 0;
    m_ReservedAreaSize = m_BlkBadMax;
    m_UserAreaStart = 0;
    m_ImageBlocksInUserArea = std::min(m_DataBlocks, m_UserAreaSize);
    if (m_DataBlocks > m_DevBlocks) Fail(__LINE__, "Image blks exceed device blks");
    if (m_UserAreaStart >= m_DevBlocks) Fail(__LINE__, "UBA area exceeds device size.");
    if (u64{m_UserAreaSize} + m_ReservedAreaSize > m_DevBlocks)
        Fail(__LINE__, "RBA area exceeds device size.");
    if (m_UserAreaStart >= m_UserAreaSize) Fail(__LINE__, "UBA start block is in RBA area.");
}

void IceraFrame::EchoSettings() const {
    ose::dbgprintf("ICERA: %u header copies (%u bad allowed), boot code %u x %u blocks\n",
                   m_dwNumHeaderCpy, m_dwMaxBBallowedWithinHeaderArea, m_dwBootCodeCopies,
                   m_dwBootCodeBlocks);
    ose::dbgprintf("ICERA: file system from block %u, boot area reserve %u\n",
                   m_dwImageFSStartBlock, m_dwBootAreaReserve);
    for (u32 i = 0; i < kPartitions; ++i)
        if (PartitionValid(i))
            ose::dbgprintf("ICERA: FS partition %u: start %u, %u blocks, %u BB allowed\n", i,
                           m_FSPartition[i].start, m_FSPartition[i].blocks,
                           m_FSPartition[i].allowed);
    ose::dbgprintf("ICERA: user area %u blocks from %u, reserved area %u, image blocks %u\n",
                   m_UserAreaSize, m_UserAreaStart, m_ReservedAreaSize, m_ImageBlocksInUserArea);
}

u32 IceraFrame::NumBlocksProgGet() {
    return ProgBlocks();
}

// A maximum above the device's blocks leaves no user area (and is refused at Initialize).
u32 IceraFrame::ProgBlocks() const {
    const u32 user = m_DevBlocks > m_BlkBadMax ? m_DevBlocks - m_BlkBadMax : 0;
    // With 1024 device blocks, a maximum of 20 and an image of 1010 blocks, 1004 are programmed.
    return std::min(m_DataBlocks, user);
}

// Gives the index of the partition whose data holds the block, or -1. Reserve blocks count as
// outside, which DeselectUnprogrammed depends on.
int IceraFrame::FindFSPartition(int block) const {
    if (block < 0) return -1;
    // Compared in 64 bits so that the end of a partition cannot wrap.
    const u64 b = static_cast<u32>(block);
    for (u32 i = 0; i < kPartitions; ++i) {
        const FSPartition& p = m_FSPartition[i];
        if (b >= p.start && b < u64{p.start} + p.blocks) return static_cast<int>(i);
    }
    return -1;
}

// ---- translation and page data --------------------------------------------------------

void IceraFrame::BlockNumTranslate(u32 logical, u32* device) {
    // Header copies keep their own number even when the block is bad; PageDataGet withholds the
    // data there instead of moving the copy.
    if (logical < m_dwNumHeaderCpy) {
        for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) device[s] = logical;
        return;
    }
    // Skipping for the boot code starts behind the header copies, so a bad header block does not
    // shift it.
    u32 base = m_dwNumHeaderCpy;
    if (logical >= m_dwImageFSStartBlock) {
        const int p = FindFSPartition(static_cast<int>(logical));
        // Each partition skips from its own start, so bad blocks in one do not move the data of
        // the next. A block in a gap has no partition and is counted from the first one's start.
        base = p >= 0 ? m_FSPartition[p].start : m_dwImageFSStartBlock;
    }
    BlockNumTranslate_Skip(logical, device, base);
}

u32 IceraFrame::CalculateChecksumI4(const unsigned char* data, int length) {
    u32 sum = 0;
    for (int i = 0; i + 4 <= length; i += 4)
        sum += u32{data[i]} * 0x100u + u32{data[i + 1]} * 0x10000u + data[i + 2];
    while ((sum >> 16) != 0) sum = (sum & 0xFFFFu) | (sum >> 16);
    // The loop above folds the carries back until the sum fits 16 bits, so the complement has
    // 0xFFFF in its upper half: 0x12345 folds to 0x2346 and gives 0xFFFFDCB9.
    return ~sum;
}

u8* IceraFrame::BuildHeader(u32 s, u32 block, const u8* image, const u32 (*starts)[MAX_SOCKET_NUM],
                            const u32* lastBoot) {
    u8* p = m_HeaderPage[s];
    // The image page is the same for all sockets, so it is copied before the socket's own values
    // go in.
    std::memcpy(p, image, m_PageBytes);
    // Must come before the fields are written, because they are placed directly in device order
    // and would otherwise be reordered as well.
    ToDeviceOrder(p);
    bo::PutLE32(p + kDeviceBlocksAt, m_DevBlocks);
    bo::PutLE32(p + kHeaderBlockAt, block);
    for (u32 k = 0; k < kBootCopiesInHeader; ++k)
        bo::PutLE32(p + kBootStartsAt + 4 * k, starts[k][s]);
    if (m_Style.lastBootBlockWord) bo::PutLE32(p + kLastBootBlockAt, lastBoot[s]);
    // Comes last, as the range it covers includes the fields just written.
    bo::PutLE32(p + kChecksumAt, CalculateChecksumI4(p + kChecksummedFrom, kChecksummedBytes));
    return p;
}

// A set bit means bad, the layout TakeBitmap reads back. The spare bytes start out as 0xFF, and
// the caller seals the page afterwards.
u8* IceraFrame::BuildBitmap(u32 s) {
    u8* p = m_BitmapPage[s];
    std::memset(p, 0x00, m_MainBytes);
    std::memset(p + m_MainBytes, 0xFF, m_SpareBytes);
    const u32 n = rba::ListedCount(*this, s);
    for (u32 j = 0; j < n; ++j) {
        const u32 b = m_pBadBlockList[s][j].Block;
        // Block 19 sets bit 3 of byte 2. The bound keeps a listed number beyond the bitmap from
        // writing into the spare bytes.
        if (b / 8 < m_MainBytes) p[b / 8] = static_cast<u8>(p[b / 8] | 1u << (b % 8));
    }
    return p;
}

int IceraFrame::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data,
                            ImagePageInfo& window) {
    // Runs first because it supplies the image page that the header is built from and that all
    // other blocks use as it is.
    BadBlockMgr::PageDataGet(block, page, mode, data, window);
    if (block >= m_dwNumHeaderCpy) return 0;
    const bool badHeaderAllowed = m_dwMaxBBallowedWithinHeaderArea != 0;
    // Later header pages need an answer per socket only when a bad header block may have to be
    // left out; otherwise the base's result stands.
    if (page > kBitmapPage && !badHeaderAllowed) return 0;
    // Saved before the loop, which overwrites data[0] with socket 0's own page or null.
    u8* const image = data[0];
    u32 starts[kBootCopiesInHeader][MAX_SOCKET_NUM] = {};
    u32 lastBoot[MAX_SOCKET_NUM] = {};
    if (page == kHeaderPage) {
        // Always four copies, whatever the copy count; a start past the device is the
        // skip's range error.
        auto bootBlock = [this](u64 logical) {
            // The limit is applied in 64 bits before narrowing, so a huge option value cannot come
            // out as a low, valid block.
            return static_cast<u32>(std::min<u64>(logical, m_DevBlocks));
        };
        const u64 H = m_dwNumHeaderCpy, B = m_dwBootCodeBlocks;
        // With 4 header copies and 10 boot blocks the starts are 4, 14, 24 and 34 and the last
        // boot block is 43, each before bad blocks are skipped.
        for (u32 k = 0; k < kBootCopiesInHeader; ++k)
            BlockNumTranslate_Skip(bootBlock(H + k * B), starts[k], m_dwNumHeaderCpy);
        if (m_Style.lastBootBlockWord)
            BlockNumTranslate_Skip(bootBlock(H + kBootCopiesInHeader * B - 1), lastBoot,
                                   m_dwNumHeaderCpy);
    }
    // Every socket must get an entry below once this mode is set, including those that share the
    // image page.
    mode = DATA_MODE_PER_SOCKET;
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        // A bad header block stays unprogrammed on its socket, every page of it.
        if (badHeaderAllowed && rba::IsListed(*this, s, block)) {
            data[s] = nullptr;
        } else if (page == kHeaderPage) {
            data[s] = SealTablePage(s, BuildHeader(s, block, image, starts, lastBoot));
        } else if (page == kBitmapPage) {
            data[s] = SealTablePage(s, BuildBitmap(s));
        } else {
            data[s] = image;
        }
    }
    return 0;
}

// Gives the image page for header blocks too; the socket-specific header and bitmap are made only
// in PageDataGet.
int IceraFrame::PageDataGetRead(u32 block, u32 page, u8*& data, ImagePageInfo& window) {
    return ImagePageGet(block, page, data, window);
}

// ---- power-up -------------------------------------------------------------------------

bool IceraFrame::SocketFits(u32 s, char* msg, u32 size) const {
    // Writes a message only when it returns false. The checks run from the device total through
    // header and boot area to the partitions, and the first one exceeded gives the text.
    const int shown = static_cast<int>(SocketNumChange(s + 1));
    if (m_BadBlocksFound[s] > m_BlkBadMax) {
        std::snprintf(msg, size, "Found too many bad blocks: %d, on DUT%d, max allowed is %d \n",
                      static_cast<int>(m_BadBlocksFound[s]), shown, static_cast<int>(m_BlkBadMax));
        return false;
    }
    u32 header = 0, boot = 0, partition[kPartitions] = {};
    const u32 n = rba::ListedCount(*this, s);
    for (u32 j = 0; j < n; ++j) {
        const u32 b = m_pBadBlockList[s][j].Block;
        // The boot count takes in everything up to the file-system start, including the reserve,
        // since a bad block there uses up reserve as well.
        if (b < m_dwNumHeaderCpy)
            ++header;
        else if (b < m_dwImageFSStartBlock)
            ++boot;
        for (u32 i = 0; i < kPartitions; ++i) {
            const FSPartition& p = m_FSPartition[i];
            // The window includes the partition's reserve for the same reason: start 100, 400
            // blocks and 100 allowed covers blocks 100 to 599.
            if (PartitionValid(i) && b >= p.start && b < u64{p.start} + p.blocks + p.allowed)
                ++partition[i];
        }
    }
    // A count equal to the limit still fits, here and in the checks below.
    if (header > m_dwMaxBBallowedWithinHeaderArea) {
        std::snprintf(msg, size,
                      "There are too many bad blocks(%d) within header copy area on DUT%d, only "
                      "#%d BB allowed\n",
                      static_cast<int>(header), shown,
                      static_cast<int>(m_dwMaxBBallowedWithinHeaderArea));
        return false;
    }
    if (boot > m_dwBootAreaReserve) {
        std::snprintf(msg, size,
                      "There are too many bad blocks(%d) within boot code copy area on DUT%d, "
                      "only #%d BB allowed\n",
                      static_cast<int>(boot), shown, static_cast<int>(m_dwBootAreaReserve));
        return false;
    }
    for (u32 i = 0; i < kPartitions; ++i) {
        if (!PartitionValid(i) || partition[i] <= m_FSPartition[i].allowed) continue;
        std::snprintf(msg, size,
                      "There are too many bad blocks(%d) within FS partition(%d) on DUT%d, only "
                      "#%d BB allowed\n",
                      static_cast<int>(partition[i]), static_cast<int>(i), shown,
                      static_cast<int>(m_FSPartition[i].allowed));
        return false;
    }
    return true;
}

int IceraFrame::BadBlocksReadNotify() {
    // A non-zero result of the base is passed on before the layout's limits are looked at.
    const int result = BadBlockMgr::BadBlocksReadNotify();
    if (result != 0) return result;
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        char msg[kMessageBytes];
        if (SocketFits(s, msg, sizeof msg)) continue;
        // No socket left: the remaining sockets are not looked at.
        if (!RejectSocket(s, msg)) return 1;
    }
    return 0;
}

// ---- reading the bitmap back ----------------------------------------------------------

int IceraFrame::BB_InitialHandleBBMark() {
    // Stands for no header copy analysed yet, so BB_GetBadBlockInfo refuses until the last copy
    // has been reached.
    m_LastAnalysed = -1;
    if (m_BadBlockInfo_p) std::memset(m_BadBlockInfo_p.get(), 0, m_DevBlocks);
    return 1;
}

// Copy n is looked for at device block n without translation, matching BlockNumTranslate. A zero
// return means that there is no such copy.
int IceraFrame::BB_TableQueryPage(int n, int& block, int& page) {
    if (n < 0 || static_cast<u32>(n) >= m_dwNumHeaderCpy) return 0;
    block = n;
    page = static_cast<int>(kBitmapPage);
    return 1;
}

// Without header blocks there is no bitmap to read: the cleared array would say that
// no block is bad.
int IceraFrame::BB_GetBadBlockInfo(u8* info) {
    if (info == nullptr || !m_BadBlockInfo_p || m_dwNumHeaderCpy == 0) return 0;
    // Four header copies need index 3 as the last one analysed; stopping earlier gives no result
    // rather than a partial one.
    if (m_LastAnalysed != static_cast<long long>(m_dwNumHeaderCpy) - 1) return 0;
    std::memcpy(info, m_BadBlockInfo_p.get(), m_DevBlocks);
    return 1;
}

// Bits are only ever added, so findings of several copies and sockets add up until
// BB_InitialHandleBBMark clears them.
void IceraFrame::TakeBitmap(u32 s, const u8* devicePage) {
    u8* info = m_BadBlockInfo_p.get();
    for (u32 j = 0; j < m_MainBytes && u64{j} * 8 < m_DevBlocks; ++j)
        for (u32 k = 0; k < 8; ++k) {
            // Bit 3 of byte 2 is block 19, and on socket 1 it sets bit 1 of info[19].
            const u32 b = 8 * j + k;
            // The last byte can reach past the device: with 1020 blocks, byte 127 covers 1016 to
            // 1023 and only the first four count.
            if ((devicePage[j] >> k & 1u) != 0 && b < m_DevBlocks)
                info[b] = static_cast<u8>(info[b] | 1u << s);
        }
}

// Null stands for a socket without read data or buffer. The copy lies in the socket's one work
// page, so the next call for that socket overwrites it.
u8* IceraFrame::CopyReadPage(u32 s, const u16* read) {
    u8* w = m_WorkPage[s];
    if (read == nullptr || w == nullptr) return nullptr;
    BBTable_Flexmemcpy(w, reinterpret_cast<const u8*>(read), m_WordsPerPage,
                       static_cast<u8>(m_BusWidth));
    return w;
}

u16 IceraFrame::ActiveSockets() {
    return ActiveDUTMaskGet();
}

// Only reports; the socket is not failed here.
void IceraFrame::PostMismatch(u32 s) {
    LogPost("BB_TableAnalyzeResult ECC mismatch!\n");
    ose::dbgprintf("ICERA: table page ECC mismatch on socket %u\n", s);
}
