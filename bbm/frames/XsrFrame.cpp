/*
 * Builds the control pages that go into the reserve area (RBA) at the device's end and picks, per
 * socket, the good blocks that hold them and the ones that replace bad blocks. Options are read
 * and checked first, which yields m_UBASize, the border between image blocks and control blocks in
 * logical numbers. GenerateControlPages then runs the replacement, builds one page per kind and
 * socket, and finishes the spare areas. BlockNumTranslate and the Serve functions work from those
 * results: the first reads m_CtrlBlk and the Aux fields of the bad-block list, the others hand out
 * the prepared pages or compose them sector by sector. Page buffers have to be allocated before
 * pages are generated or served.
 */
#include "bbm/frames/XsrFrame.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "bbm/codec/HammingEcc.h"
#include "bbm/core/TablePage.h"
#include "platform/ose/ose.h"

namespace xsr {

namespace {

constexpr u8 kMapHeader[kMapHeaderBytes] = {0xFE, 0xFC, 0x01, 0x00};
constexpr u32 kSigBytes = 8;
constexpr u16 kPcbVersion = 1;
constexpr u32 kPcbBlockAt = 10;
constexpr u32 kPcbZeroAt = 12;
constexpr u32 kPcbZeroBytes = 8;
constexpr u32 kPartitionVersionAt = 8;
constexpr u32 kPartitionCountAt = 12;
constexpr u32 kPartitionRecordsAt = 16;
constexpr u32 kSmallSpareBytes = 16;
constexpr u32 kLargeMarkerAt = 5;
constexpr u32 kLargeEccAt = 8;
constexpr u32 kBus16MarkerAt[] = {5, 21};
constexpr u8 kMarker = 0xFE;
constexpr u32 kLargePageWords[] = {1024, 2048};
constexpr u32 kUnderDevelopmentWords = 256;
constexpr u32 kSwapFlag = 8;  // HwFlagGet: 0 = the bus words' bytes are exchanged
constexpr u32 kAllOnes = 0xFFFFFFFF;

void Fill(u8* p, u32 n) {
    std::memset(p, 0xFF, n);
}

}  // namespace

XsrFrame::XsrFrame(const XsrStyle& style, const ConstructionRecord& record)
    : BadBlockMgr(record), m_Style(style) {}

XsrFrame::~XsrFrame() = default;

// ---- options and layout -------------------------------------------------------------

void XsrFrame::ReadRbaCountForMax(u32 line) {
    // Sets only the bad-block maximum; the area members themselves are filled by ReadAreaOptions
    // from the same size option.
    u32 count = 0;
    SFValueGetPrivate(m_spec_func_RBA_size, &count, static_cast<u16>(line), m_Style.file);
    // The control blocks come out of the RBA; the rest absorbs bad blocks. A count that
    // cannot hold them would wrap the bad-block maximum.
    if (count < m_Style.controlBlocks) {
        char msg[96];
        std::snprintf(msg, sizeof msg,
                      "RBA area: Number of blocks %u is below the %u control blocks", count,
                      m_Style.controlBlocks);
        ReportError(ERR_RUNTIME, line, m_Style.file, msg);
    }
    if (count > m_DevBlocks)
        ReportError(ERR_RUNTIME, line, m_Style.file, "RBA area exceeds device size.");
    // A listed bad block costs at most one reserve block, either by lying in the RBA or by needing
    // a replacement, so what the control blocks leave over is the limit. An RBA of 40 blocks with
    // 4 control blocks allows 36 bad blocks.
    m_BlkBadMax = count - m_Style.controlBlocks;
}

// Fills the RBA and UBA members without judging them; CheckAreasAndSizeUba does that, and also
// needs m_UnlockedAreaStartBlk, which is not read here.
void XsrFrame::ReadAreaOptions(u32 line) {
    const u16 l = static_cast<u16>(line);
    SFValueGetPrivate(m_spec_func_RBA_start, &m_usRBAStartNo, l, m_Style.file);
    SFValueGetPrivate(m_spec_func_RBA_size, &m_usRBABlkAmount, l, m_Style.file);
    char msg[96];
    std::snprintf(msg, sizeof msg, "m_usRBAStartNo=%u, m_usRBABlkAmount=%u", m_usRBAStartNo,
                  m_usRBABlkAmount);
    LogPost(msg);
    SFValueGetPrivate(m_spec_func_UBA_start, &m_usUBAStartNo, l, m_Style.file);
    std::snprintf(msg, sizeof msg, "m_usUBAStartNo=%u", m_usUBAStartNo);
    LogPost(msg);
}

void XsrFrame::LogUnlockedStart() {
    char msg[64];
    std::snprintf(msg, sizeof msg, "m_UnlockedAreaStartBlk=%u", m_UnlockedAreaStartBlk);
    LogPost(msg);
}

// Rejects inconsistent areas, then derives m_UBASize, on which translation and the choice between
// image and control pages depend. With 1024 device and image blocks, an RBA of 40 blocks from 984
// and a UBA start of 4, the result is 1024 - (4 + 40) = 980 image blocks.
void XsrFrame::CheckAreasAndSizeUba(u32 line) {
    // Summed in 64 bits so that huge option values cannot wrap round and pass the comparisons
    // below.
    const u64 rbaEnd = u64{m_usRBAStartNo} + m_usRBABlkAmount;
    struct Check {
        bool fails;
        const char* text;
    };
    // The conditions overlap, so their order decides which text is reported: an RBA that runs past
    // the device also fails the test for ending exactly at it, and the more specific message has
    // to come first.
    const Check checks[] = {
        {m_DataBlocks > m_DevBlocks, "Image blks exceed device blks"},
        {m_usUBAStartNo >= m_DevBlocks, "UBA area exceeds device size."},
        {rbaEnd > m_DevBlocks, "RBA area exceeds device size."},
        {rbaEnd != m_DevBlocks, "RBA area is not at the end of the device"},
        {m_usRBAStartNo <= m_usUBAStartNo && m_usUBAStartNo <= rbaEnd,
         "UBA start block is in RBA area."},
        {m_UnlockedAreaStartBlk < m_usUBAStartNo, "Start of second partition is below UBA start"},
        {m_UnlockedAreaStartBlk >= m_usRBAStartNo,
         "Start of second partition overlaps with RBA area"},
    };
    for (const Check& c : checks)
        if (c.fails) ReportError(ERR_RUNTIME, line, m_Style.file, c.text);
    // The image blocks are those the image has in front of the RBA; an image that ends
    // before that leaves none (and the count must not wrap).
    const u64 behind = u64{m_usUBAStartNo} + m_usRBABlkAmount;
    if (m_DataBlocks <= behind)
        ReportError(ERR_RUNTIME, line, m_Style.file, "Image blks do not reach the RBA area.");
    m_UBASize = static_cast<u32>(m_DataBlocks - behind);
}

// Puts the blocks into both selections, 1 and 0, and commits once after the whole batch; a count
// of 0 still commits.
void XsrFrame::SelectBlocks(u32 first, u32 count) {
    for (u32 b = first; b < first + count; ++b) {
        m_pProgAPI->BlockEnableSet(1, b, true);
        m_pProgAPI->BlockEnableSet(0, b, true);
    }
    m_pProgAPI->BlockEnableCommit();
}

// Gives m_pPage one buffer per socket and kind, either inside the host's work space or on the
// heap, where m_HeapPages owns the memory and m_pPage only points to it. Entries for kinds at or
// above m_Style.kinds are not set here, so callers must stay below that count.
void XsrFrame::AllocatePages(bool workSpace, u32 line) {
    m_PageBufSize = (m_MainWords + m_SpareWords) * m_BytesPerWord;
    u8* area = nullptr;
    if (workSpace) {
        void* ws = nullptr;
        const u32 bytes = m_pProgAPI->WorkSpaceGet(&ws);
        // Slot socket + 4 x kind for every kind: the whole table must fit.
        if (ws == nullptr || u64{bytes} < u64{MAX_SOCKET_NUM} * KIND_COUNT * m_PageBufSize)
            ReportError(ERR_WORKSPACE, line, m_Style.file,
                        "Work space too small for the control pages");
        area = static_cast<u8*>(ws);
    }
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        for (u32 k = 0; k < m_Style.kinds; ++k) {
            if (workSpace) {
                // Sockets lie side by side within a kind: with four sockets, socket 2 of kind 1
                // gets slot 2 + 4 x 1 = 6. The product is 64-bit, as is the size check above.
                m_pPage[s][k] = area + u64{s + MAX_SOCKET_NUM * k} * m_PageBufSize;
            } else {
                m_HeapPages[s][k].reset(new u8[m_PageBufSize]);
                m_pPage[s][k] = m_HeapPages[s][k].get();
            }
            Fill(m_pPage[s][k], m_PageBufSize);
        }
        // One composing buffer per socket, separate from the prepared pages, so that composing a
        // page for serving never alters its sources.
        m_pAssembly[s].reset(new u8[m_PageBufSize]);
        Fill(m_pAssembly[s].get(), m_PageBufSize);
    }
    m_pBlank.reset(new u8[m_PageBufSize]);
    Fill(m_pBlank.get(), m_PageBufSize);
}

// ---- partitions ---------------------------------------------------------------------------

void XsrFrame::ReadPartitionsCounted(u32 count, u32 line) {
    // m_Partitions has kMaxPartitions entries, so a larger count must be stopped before the loop
    // writes into it.
    if (count > kMaxPartitions) {
        char msg[96];
        std::snprintf(msg, sizeof msg,
                      "NumOfPartEntry %u exceeds the %u entries of the partition table", count,
                      kMaxPartitions);
        ReportError(ERR_RUNTIME, line, m_Style.file, msg);
    }
    for (u32 i = 0; i < count; ++i) {
        u32* fields[] = {&m_Partitions[i].id, &m_Partitions[i].attribute, &m_Partitions[i].start,
                         &m_Partitions[i].length};
        const char* names[] = {"ID", "Attribute", "Start", "Length"};
        for (u32 f = 0; f < 4; ++f) {
            char name[48];
            // Option names count partitions from 1 while the array counts from 0: entry 0 is read
            // from "Partition 1 ID" and its three companions.
            std::snprintf(name, sizeof name, "Partition %u %s", i + 1, names[f]);
            SFValueGetPrivate(name, fields[f], static_cast<u16>(line), m_Style.file);
        }
    }
    m_partition_num = count;
}

// Finds the number of partitions by reading entries until an option is missing. An entry counts
// only when its four fields were read: if the third one fails for entry 2, n stays 2 and the two
// fields already stored there are ignored by users of m_partition_num.
void XsrFrame::ReadPartitionsGuarded(bool entryDebug, u32 line) {
    const char* names[] = {"ID", "Attribute", "Start", "Length"};
    u32 n = 0;
    for (; n < kMaxPartitions; ++n) {
        Partition& p = m_Partitions[n];
        u32* fields[] = {&p.id, &p.attribute, &p.start, &p.length};
        try {
            for (u32 f = 0; f < 4; ++f) {
                char name[48];
                std::snprintf(name, sizeof name, "Partition %u %s", n + 1, names[f]);
                SFValueGetPrivate(name, fields[f], static_cast<u16>(line), m_Style.file);
            }
        } catch (...) {
            // The host reported the missing option; that ends the list, nothing else.
            break;
        }
        if (entryDebug)
            ose::dbgprintf(
                "m_Partition = %u, m_dwDevicePartitionID = %4X, m_dwDevicePartitionAttribute = "
                "%4X, m_dwDevicePartitionStart = %4X, m_dwDevicePartitionLength = %4X, \n",
                n, p.id, p.attribute, p.start, p.length);
    }
    // The summary is logged only if the list ended before the table was full. The last complete
    // entry is n - 1, which exists only for n > 0.
    if (n < kMaxPartitions) {
        char msg[160];
        std::snprintf(msg, sizeof msg, "Partition info number is %u \n", n);
        LogPost(msg);
        // With no complete entry there is nothing to show but zeros.
        const Partition last = n > 0 ? m_Partitions[n - 1] : Partition{};
        const int len = std::snprintf(
            msg, sizeof msg,
            "Last partition info = %u, ID = %4X, Attribute = %4X, Start = %4X, m_Length = %4X, \n",
            n, last.id, last.attribute, last.start, last.length);
        MgrLogMsg(msg, len);
    }
    m_partition_num = n;
    ose::dbgprintf("m_partition_num = %u\n", n);
}

// Serialises the partitions into a caller's buffer of kPartitionTableBytes, four 32-bit
// little-endian fields per record; records beyond m_partition_num keep the fill value. Without
// byteRule the values go out exactly as read, all-ones fields included.
void XsrFrame::BuildPartitionRecords(bool byteRule, u8* records, u32 line) {
    PageWriter table(records, kPartitionTableBytes);
    table.Fill();
    TableEntries entries(table, 0, kPartitionRecordBytes);
    const u64 blockBytes = u64{m_PagesPerBlock} * m_MainWords * m_BytesPerWord;
    for (u32 i = 0; i < m_partition_num && i < kMaxPartitions; ++i) {
        // A copy, so that the scaling below does not change m_Partitions and a second call does
        // not divide twice.
        Partition p = m_Partitions[i];
        if (byteRule) {
            u32 bytes = 0;
            SFValueGetPrivate(kOptPartFormat, &bytes, static_cast<u16>(line), m_Style.file);
            // An unused field (all ones) is written as 0, never scaled.
            for (u32* f : {&p.id, &p.attribute, &p.start, &p.length})
                if (*f == kAllOnes) *f = 0;
            // A nonzero format option means that start and length are given in bytes and have to
            // become block counts, rounded down. With 64 pages of 1024 two-byte words a block has
            // 131072 bytes, so a start of 0x100000 becomes 8. All-ones fields were zeroed before
            // this, as dividing them would give a plausible but meaningless block.
            if (bytes != 0 && blockBytes != 0) {
                p.start = static_cast<u32>(p.start / blockBytes);
                p.length = static_cast<u32>(p.length / blockBytes);
            }
        }
        const u32 fields[] = {p.id, p.attribute, p.start, p.length};
        for (u32 f = 0; f < 4; ++f) entries.Put32(i, 4 * f, fields[f], FieldOrder::Little);
    }
}

// ---- replacement ------------------------------------------------------------------------

bool XsrFrame::Listed(u32 s, u32 block) const {
    for (u32 k = 0; k < m_BadBlocksListed[s]; ++k)
        if (m_pBadBlockList[s][k].Block == block) return true;
    return false;
}

// Goes on after a failure so that every socket is examined and gets its own message; the result is
// 1 if at least one of them failed.
int XsrFrame::CalculateReplacementBlks() {
    int result = 0;
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s)
        if (ReplaceSocket(s) != 0) result = 1;
    return result;
}

// Hands out reserve blocks through two cursors, top moving down from the device end and bottom
// moving up from the RBA start. Control blocks are taken first and replacements continue from the
// same cursors, so neither end gives a block twice. With 1024 blocks, an RBA from 984, 4 control
// blocks of which 2 are locked and no bad block in the RBA, m_CtrlBlk becomes 984, 985, 1023,
// 1022. If the unlocked area starts at 100, bad block 10 then gets 1021 and bad block 500 gets
// 986. A socket over the limit returns before anything is assigned.
int XsrFrame::ReplaceSocket(u32 s) {
    if (m_BadBlocksListed[s] > m_BlkBadMax) {
        char msg[96];
        std::snprintf(msg, sizeof msg, "Reserved block array too small, need:%u blocks on DUT%u \n",
                      m_BadBlocksListed[s], s + 1);
        return RejectSocket(s, msg) ? 0 : 1;
    }
    const u32 total = m_Style.controlBlocks;
    // Non-locked control blocks occupy the low indices of m_CtrlBlk and locked ones the high
    // indices; the page builders and the Serve functions rely on that order.
    const u32 lower = total - m_Style.lockedBlocks;
    // Locked control blocks: the highest good blocks, from the device end down.
    std::int64_t top = std::int64_t{m_DevBlocks} - 1;
    for (u32 k = 0; k < m_Style.lockedBlocks; ++k) {
        while (top > 0 && Listed(s, static_cast<u32>(top))) --top;
        m_CtrlBlk[s][lower + k] = static_cast<u32>(top);
        --top;
    }
    // The others: the lowest good blocks from the RBA start up.
    std::int64_t bottom = m_usRBAStartNo;
    for (u32 k = 0; k < lower; ++k) {
        while (bottom < std::int64_t{m_DevBlocks} - 1 && Listed(s, static_cast<u32>(bottom)))
            ++bottom;
        m_CtrlBlk[s][k] = static_cast<u32>(bottom);
        ++bottom;
    }
    for (u32 k = 0; k < m_BadBlocksListed[s]; ++k) {
        BB_LIST_ENTRY& e = m_pBadBlockList[s][k];
        // Blocks below m_KeepOutBelow are not remapped, and a bad block inside the RBA is simply
        // passed over by the cursors. BuildMapPage leaves the same blocks out of the maps.
        if (e.Block < m_KeepOutBelow || e.Block >= m_usRBAStartNo) {
            e.Aux = e.Block;  // keeps its place: nothing to replace
        } else if (e.Block < m_UnlockedAreaStartBlk) {
            while (top > 0 && Listed(s, static_cast<u32>(top))) --top;
            e.Aux = static_cast<u32>(top--);
        } else {
            while (bottom < std::int64_t{m_DevBlocks} - 1 && Listed(s, static_cast<u32>(bottom)))
                ++bottom;
            e.Aux = static_cast<u32>(bottom++);
        }
    }
    // bottom - 1 is the last block taken from below and top + 1 the last from above, and they must
    // not meet. If bottom ends at 999 and top at 998, the last blocks taken are 998 and 999: the
    // area is exactly full and passes. One more block from either end would make them equal and
    // raise the error.
    if (bottom - 1 >= top + 1)
        ReportError(ERR_CONFIG, __LINE__, m_Style.file, "RBA table overflow");
    return 0;
}

// ---- translation and page counts --------------------------------------------------------

void XsrFrame::BlockNumTranslate(u32 logical, u32* device) {
    if (logical >= NumBlocksProgGet()) ReportError(ERR_ADDR_RANGE, __LINE__, m_Style.file, nullptr);
    if (logical >= m_UBASize) {
        const u32 d = logical - m_UBASize;
        if (d >= m_Style.controlBlocks)
            ReportError(ERR_ADDR_RANGE, __LINE__, m_Style.file, nullptr);
        for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) device[s] = m_CtrlBlk[s][d];
        return;
    }
    // Image blocks start at the UBA start and step over the RBA. With a UBA start of 4, logical
    // 979 is block 983, the last one in front of an RBA at 984.
    u64 p = u64{m_usUBAStartNo} + logical;
    if (m_usUBAStartNo <= m_usRBAStartNo && m_usRBAStartNo <= p) p += m_usRBABlkAmount;
    if (p >= m_DevBlocks)
        ReportError(ERR_RUNTIME, __LINE__, m_Style.file,
                    "effective block number exceeds device size");
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        // The block keeps its own number unless the socket lists it as bad; then Aux holds the
        // replacement.
        device[s] = static_cast<u32>(p);
        for (u32 k = 0; k < m_BadBlocksListed[s]; ++k) {
            if (m_pBadBlockList[s][k].Block == p) {
                device[s] = m_pBadBlockList[s][k].Aux;
                break;
            }
        }
    }
}

// Control blocks are programmed with their spare area even if the image goes without one, because
// their markers and codes lie there.
u32 XsrFrame::NumWordsProgPerPageGet(u32 block, u32 /*page*/) {
    return m_SpareAreaType != 0 || block >= m_UBASize ? m_MainWords + m_SpareWords : m_MainWords;
}

u32 XsrFrame::NumWordsReadPerPageGet(u32 /*block*/, u32 /*page*/) {
    return m_SpareAreaType == 1 ? m_MainWords + m_SpareWords : m_MainWords;
}

// ---- control pages --------------------------------------------------------------------------

void XsrFrame::BuildPcbPage(u8* page, const char* sig, u32 block) const {
    PageWriter pcb(page, m_PageBufSize);
    pcb.Bytes(0, sig, kSigBytes);
    pcb.Put16(kSigBytes, kPcbVersion, FieldOrder::Little);
    pcb.Put16(kPcbBlockAt, static_cast<u16>(block), FieldOrder::Little);
    pcb.Fill(kPcbZeroAt, kPcbZeroBytes, 0);
}

// Each 512-byte sector of the map is a header and 127 entries; entry n is in sector
// n / 127.
void XsrFrame::BuildMapPage(u32 s, u8* page, u32 low, u32 high) const {
    // Bounded by what the style allows and by what the page holds, so the headers and entries stay
    // inside the main area.
    const u32 sectors = std::min(m_Style.mapSectors, Sectors());
    PageWriter map(page, m_PageBufSize);
    for (u32 k = 0; k < sectors; ++k) map.Bytes(k * kSectorBytes, kMapHeader, kMapHeaderBytes);
    u32 n = 0;
    for (u32 k = 0; k < m_BadBlocksListed[s] && n < sectors * kMapEntriesPerSector; ++k) {
        const BB_LIST_ENTRY& e = m_pBadBlockList[s][k];
        // Only blocks in low .. high - 1 that have a real replacement are recorded. This keeps Aux
        // at or above the RBA start, so the subtraction below does not go negative.
        if (e.Block < low || e.Block >= high || e.Block < m_KeepOutBelow) continue;
        const PageWriter sector(page + (n / kMapEntriesPerSector) * kSectorBytes, kSectorBytes);
        TableEntries entries(sector, kMapHeaderBytes, kMapEntryBytes);
        // 127 entries of 4 bytes and the 4-byte header fill 512 bytes. Entry 130 therefore goes to
        // sector 1, index 3.
        const u32 i = n % kMapEntriesPerSector;
        entries.Put16(i, 0, static_cast<u16>(e.Block), FieldOrder::Little);
        // The replacement is stored relative to the RBA start: bad block 500 replaced by block
        // 986, with the RBA at 984, gives the pair 500, 2.
        entries.Put16(i, 2, static_cast<u16>(e.Aux - m_usRBAStartNo), FieldOrder::Little);
        ++n;
    }
}

// Marks in `refused`, which must have MAX_SOCKET_NUM entries, the sockets whose list has reached
// m_MapRefuseAt. Their pages are blanked in full, so that nothing left from earlier devices is
// served for them.
int XsrFrame::CheckMapLimit(bool* refused) {
    int result = 0;
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        Fill(m_pPage[s][KIND_UNLOCKED_MAP], m_PageBufSize);
        Fill(m_pPage[s][KIND_LOCKED_MAP], m_PageBufSize);
        refused[s] = m_BadBlocksListed[s] >= m_MapRefuseAt;
        if (!refused[s]) continue;
        for (u32 k = 0; k < m_Style.kinds; ++k) Fill(m_pPage[s][k], m_PageBufSize);
        char msg[96];
        std::snprintf(msg, sizeof msg, "Map table is too small for %u blocks on DUT%u \n",
                      m_BadBlocksListed[s], s + 1);
        if (!RejectSocket(s, msg)) result = 1;
    }
    return result;
}

// The order matters: the pages quote block numbers that the replacement assigns, and the spare
// codes are computed over finished main data. If the replacement fails, no page is touched and 1
// is returned.
int XsrFrame::GenerateControlPages(const char* partitionSig, const u8* records) {
    if (CalculateReplacementBlks() != 0) return 1;
    bool refused[MAX_SOCKET_NUM];
    const int result = CheckMapLimit(refused);
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (refused[s]) continue;
        BuildControlPages(s, partitionSig, records);
        FinishSpares(s);
    }
    return result;
}

void XsrFrame::BuildControlPages(u32 s, const char* partitionSig, const u8* records) {
    // Blanking is needed on every run, since the builders write only their own fields and
    // FinishSpares may have left the previous contents byte-swapped.
    for (u32 k = 0; k < m_Style.kinds; ++k) Fill(m_pPage[s][k], m_PageBufSize);
    const bool v22 = m_Style.controlBlocks == kMaxControlBlocks;
    // The longer layout has two further control blocks in front of the unlocked pair, so the pair
    // begins at index 2 instead of 0. The page built next names the second block of that pair; the
    // locked page names the last control block.
    const u32 firstUnlocked = v22 ? 2 : 0;
    const u32 lockedPcb = m_Style.controlBlocks - 1;
    BuildPcbPage(m_pPage[s][KIND_ULOCKPCH], "ULOCKPCH", m_CtrlBlk[s][firstUnlocked + 1]);
    BuildPcbPage(m_pPage[s][KIND_LOCKPCHD], "LOCKPCHD", m_CtrlBlk[s][lockedPcb]);
    if (partitionSig != nullptr) {
        PageWriter p(m_pPage[s][KIND_PARTITION], m_PageBufSize);
        p.Bytes(0, partitionSig, kSigBytes);
        p.Put32(kPartitionVersionAt, kPartitionVersion, FieldOrder::Little);
        p.Put32(kPartitionCountAt, m_partition_num, FieldOrder::Little);
        p.Bytes(kPartitionRecordsAt, records,
                std::min(m_partition_num, kMaxPartitions) * kPartitionRecordBytes);
    }
    BuildMapPage(s, m_pPage[s][KIND_UNLOCKED_MAP], m_UnlockedAreaStartBlk, m_usRBAStartNo);
    BuildMapPage(s, m_pPage[s][KIND_LOCKED_MAP], 0, m_UnlockedAreaStartBlk);
    // Only styles with this additional kind have a buffer for it; the page names the first block
    // of the unlocked pair.
    if (m_Style.kinds > KIND_ULOCKPCH_FIRST)
        BuildPcbPage(m_pPage[s][KIND_ULOCKPCH_FIRST], "ULOCKPCH", m_CtrlBlk[s][firstUnlocked]);
}

// Expects the main area to be complete, as the code is taken from it. The partition page keeps a
// blank spare area.
void XsrFrame::SmallSpare(u32 kind, const u8* main, u8* spare) const {
    if (kind == KIND_PARTITION) return;
    u8* at = spare;
    const u32 ppb = m_PagesPerBlock;
    // Indexed by kind, so the entries must stay in the order of the kind constants. With an RBA
    // start of 984 and 32 pages per block, the first address is 31488 = 0x7B00, stored as 00 7B
    // 00.
    const u32 addresses[] = {m_usRBAStartNo * ppb, 0, (m_DevBlocks - 1) * ppb,
                             m_usRBAStartNo * ppb + 2};
    if (kind < std::size(addresses)) {
        // The page address, 24-bit little-endian.
        at[0] = static_cast<u8>(addresses[kind]);
        at[1] = static_cast<u8>(addresses[kind] >> 8);
        at[2] = static_cast<u8>(addresses[kind] >> 16);
        at += 3;
    }
    EccGen3(main, false);
    // Follows the address, if there is one: the marker then lands at spare byte 3, and at byte 0
    // for kinds past the address table. EccGen3 leaves its result in ecc_gen, so it has to run
    // just before this.
    const u8 seq[] = {kMarker, 0xFF, 0xFF, ecc_gen[0], ecc_gen[1], ecc_gen[2], 0x00, 0x00};
    std::memcpy(at, seq, sizeof seq);
}

// The marker is written for any valid kind; the three code bytes and the zero after them only for
// styles that ask for SPARE_ECC.
void XsrFrame::LargeSpare(u32 kind, const u8* main, u8* spare) {
    if (kind >= m_Style.kinds) {
        ose::dbgprintf("special_block = %u\n", kind);
        ReportError(ERR_CONFIG, __LINE__, m_Style.file, "Not a special block.");
    }
    spare[kLargeMarkerAt] = kMarker;
    if (m_Style.largeSpare == SPARE_ECC) {
        EccGen3(main, false);
        std::memcpy(spare + kLargeEccAt, ecc_gen, 3);
        spare[kLargeEccAt + 3] = 0x00;
    }
}

// Picks the spare layout by page size and bus width and stops on page sizes that have none, before
// any page is changed.
void XsrFrame::FinishSpares(u32 s) {
    const bool large =
        std::count(std::begin(kLargePageWords), std::end(kLargePageWords), m_MainWords) != 0;
    if (m_MainWords == kUnderDevelopmentWords) UnderDevelopment(__LINE__);
    if (m_MainWords != kSmallPageWords && !large) UndefinedSpare(__LINE__);
    for (u32 k = 0; k < m_Style.kinds; ++k) {
        u8* page = m_pPage[s][k];
        u8* spare = page + m_MainBytes;
        if (large) {
            if (m_SpareBytes >= kSmallSpareBytes) LargeSpare(k, page, spare);
        } else if (m_BusWidth == 8 || m_Style.smallSpareBus16) {
            if (m_SpareBytes >= kSmallSpareBytes) SmallSpare(k, page, spare);
        } else if (m_Style.bus16Markers) {
            for (u32 at : kBus16MarkerAt)
                if (at < m_SpareBytes) spare[at] = kMarker;
        }
        // Comes last because the codes are computed over the unswapped bytes. The swap is done in
        // place, so a second pass without rebuilding the page would undo it.
        if (Bus16Swapped()) PageWriter(page, m_PageBufSize).SwapBusWords(0, m_PageBufSize & ~1u);
    }
}

bool XsrFrame::Bus16Swapped() {
    return m_BytesPerWord == 2 && m_pProgAPI->HwFlagGet(kSwapFlag) == 0;
}

// ---- serving ------------------------------------------------------------------------------

u32 XsrFrame::Sectors() const {
    // Capped at 4 because a SectorPlan is filled for four sectors. A page of 2048 two-byte words
    // has 8 sectors, of which only the first 4 are composed and the others stay blank.
    return std::min<u32>(4, m_MainBytes / kSectorBytes);
}
u32 XsrFrame::SpareGroups() const {
    return std::min<u32>(4, m_SpareBytes / kSpareGroupBytes);
}

// Hands out pointers to the prepared buffers, not copies. KIND_BLANK is handled first because it
// has no buffer of its own in m_pPage.
int XsrFrame::ServeKind(u32 kind, DATA_MODE_E& mode, u8** data) {
    if (kind == KIND_BLANK) {
        mode = DATA_MODE_SHARED;
        for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = m_pBlank.get();
        return 0;
    }
    mode = DATA_MODE_PER_SOCKET;
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = m_pPage[s][kind];
    return 0;
}

// Composes a page from the plan's pointers; a null pointer leaves that sector or spare group
// blank. The result lies in the socket's single composing buffer and lasts only until the next
// page is composed for that socket.
u8* XsrFrame::Assemble(u32 s, const SectorPlan& plan, bool ecc) {
    PageWriter out(m_pAssembly[s].get(), m_PageBufSize);
    out.Fill();
    for (u32 k = 0; k < Sectors(); ++k)
        if (plan.main[k] != nullptr) out.Bytes(k * kSectorBytes, plan.main[k], kSectorBytes);
    for (u32 g = 0; g < SpareGroups(); ++g)
        if (plan.spare[g] != nullptr)
            out.Bytes(m_MainBytes + g * kSpareGroupBytes, plan.spare[g], kSpareGroupBytes);
    // Runs after the spare groups are copied, since it overwrites the code bytes that came with
    // them. Only sectors that also have a spare group get a code.
    if (ecc) {
        // The inverted code of each sector at bytes 8-10 of its spare group.
        const SectorCodeLayout groups{kSectorBytes, kSectorBytes, m_MainBytes + kLargeEccAt,
                                      kSpareGroupBytes, 3};
        PutSectorCodes(out, m_MainBytes, groups, EccGen_S, std::min(Sectors(), SpareGroups()));
    }
    return out.Data();
}

u8* XsrFrame::AssembleMirror(u32 s, const u8* source) {
    PageWriter out(m_pAssembly[s].get(), m_PageBufSize);
    out.Bytes(0, source, m_PageBufSize);
    if (m_MainBytes >= 2 * kSectorBytes) out.CopyWithin(kSectorBytes, 0, kSectorBytes);
    return out.Data();
}

// ---- version 2 pages ----------------------------------------------------------------------

u8* XsrFrame::LockedImagePage(u32 page, ImagePageInfo& window) {
    u8* image = nullptr;
    ImagePageGet(m_UBASize + 2, page, image, window);
    return image;
}

// `d` is the index of the control block. On small pages, block 1 is blank, and pages 2 and 3 of
// the locked block come from the image, shared by the sockets, while the unlocked block has them
// blank. Larger pages are composed, those of 2048 words only if assembled2048 is set.
int XsrFrame::ServeVersion2(u32 d, u32 page, DATA_MODE_E& mode, u8** data, ImagePageInfo& window,
                            bool assembled2048) {
    constexpr u32 kControlPages = 2;  // pages 0 and 1 carry the control page
    constexpr u32 kMapFrom = 4;       // map pages from page 4 on
    if (m_MainWords == kSmallPageWords) {
        if (d == 1) return ServeKind(KIND_BLANK, mode, data);
        const bool locked = d == 2;
        if (page < kControlPages)
            return ServeKind(locked ? KIND_LOCKPCHD : KIND_ULOCKPCH, mode, data);
        if (page >= kMapFrom)
            return ServeKind(locked ? KIND_LOCKED_MAP : KIND_UNLOCKED_MAP, mode, data);
        if (!locked) return ServeKind(KIND_BLANK, mode, data);
        u8* image = LockedImagePage(page, window);
        mode = DATA_MODE_SHARED;
        for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = image;
        return 0;
    }
    if (m_MainWords == kLargePageWords[0] || (assembled2048 && m_MainWords == kLargePageWords[1]))
        return ServeVersion2Assembled(d, page, mode, data, window);
    if (m_MainWords == kUnderDevelopmentWords || m_MainWords == kLargePageWords[1])
        UnderDevelopment(__LINE__);
    // No return follows, so control must not come back from this call.
    UndefinedSpare(__LINE__);
}

int XsrFrame::ServeVersion2Assembled(u32 d, u32 page, DATA_MODE_E& mode, u8** data,
                                     ImagePageInfo& window) {
    if (d == 1 || page > 1) return ServeKind(KIND_BLANK, mode, data);
    if (page == 1)
        return ServeMapAssembled(d == 0 ? KIND_UNLOCKED_MAP : KIND_LOCKED_MAP, mode, data);
    // Page 0: the control page in sectors 0 and 1; the locked block keeps the image's
    // own sectors 2 and 3 behind it.
    u8* image = d == 2 ? LockedImagePage(page, window) : nullptr;
    mode = DATA_MODE_PER_SOCKET;
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        const u8* pcb = m_pPage[s][d == 0 ? KIND_ULOCKPCH : KIND_LOCKPCHD];
        SectorPlan plan;
        for (u32 k = 0; k < 4; ++k) {
            const bool control = k < 2;
            // Both control sectors point to the start of the same prepared page, so sector 1
            // repeats sector 0, and the spare groups do likewise.
            plan.main[k] = control ? pcb : image != nullptr ? image + k * kSectorBytes : nullptr;
            plan.spare[k] = control            ? pcb + m_MainBytes
                            : image != nullptr ? image + m_MainBytes + k * kSpareGroupBytes
                                               : nullptr;
        }
        // No codes are added: the control groups keep what FinishSpares wrote, and the image's
        // groups stay as the image has them.
        data[s] = Assemble(s, plan, false);
    }
    return 0;
}

int XsrFrame::ServeMapAssembled(u32 mapKind, DATA_MODE_E& mode, u8** data) {
    mode = DATA_MODE_PER_SOCKET;
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        const u8* map = m_pPage[s][mapKind];
        SectorPlan plan;
        for (u32 k = 0; k < 4; ++k) {
            // Sectors 0 and 1 both take the first 512 bytes of the map page, so no more than 127
            // entries are served this way.
            plan.main[k] = k < 2 ? map : nullptr;
            plan.spare[k] = map + m_MainBytes;
        }
        u8* out = Assemble(s, plan, false);
        // Sectors 2 and 3 are blank but for the map header.
        for (u32 k = 2; k < Sectors(); ++k)
            std::memcpy(out + k * kSectorBytes, map, kMapHeaderBytes);
        data[s] = out;
    }
    return 0;
}

// ---- version 2.2 pages --------------------------------------------------------------------

int XsrFrame::ServeAssembled(const AssembledTable& table, u32 d, u32 page, DATA_MODE_E& mode,
                             u8** data) {
    // The page test must come first, as the table has rows only for pages 0 and 1.
    if (page > 1 || table[d][page].first.kind == KIND_BLANK)
        return ServeKind(KIND_BLANK, mode, data);
    const AssembledRow& row = table[d][page];
    mode = DATA_MODE_PER_SOCKET;
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        const u8* first = m_pPage[s][row.first.kind];
        // A blank second half has no entry in m_pPage, hence the detour to the blank buffer.
        const u8* second =
            row.second.kind == KIND_BLANK ? m_pBlank.get() : m_pPage[s][row.second.kind];
        SectorPlan plan;
        for (u32 k = 0; k < 4; ++k) {
            plan.main[k] = k < 2 ? first + row.first.offset : second + row.second.offset;
            // The four spare groups start as copies of the first page's leading group; Assemble
            // then replaces the code bytes with those of the sector actually placed there.
            plan.spare[k] = first + m_MainBytes;
        }
        data[s] = Assemble(s, plan, true);
    }
    return 0;
}

// Only control blocks 2 and 4 carry data, the first of the unlocked and of the locked pair. With
// an 8-bit bus, pages 0 and 1 hold the control page, 2 and 3 the partition page (blank in the
// unlocked block), and the map follows from page 4. With a 16-bit bus, the same contents take
// pages 0, 1, and 2 to 3, and later pages are blank.
int XsrFrame::ServeSmallVersion22(u32 d, u32 page, DATA_MODE_E& mode, u8** data) {
    constexpr u32 kFirstUnlocked = 2;
    constexpr u32 kFirstLocked = 4;
    if (d != kFirstUnlocked && d != kFirstLocked) return ServeKind(KIND_BLANK, mode, data);
    const bool locked = d == kFirstLocked;
    const u32 map = locked ? KIND_LOCKED_MAP : KIND_UNLOCKED_MAP;
    if (m_BusWidth == 8) {
        if (page < 2) return ServeKind(locked ? KIND_LOCKPCHD : KIND_ULOCKPCH, mode, data);
        if (page < 4) return ServeKind(locked ? KIND_PARTITION : KIND_BLANK, mode, data);
        return ServeKind(map, mode, data);
    }
    // 16-bit bus: one page each, its second sector a copy of the first.
    u32 kind = KIND_BLANK;
    if (page == 0) kind = locked ? KIND_LOCKPCHD : KIND_ULOCKPCH;
    if (page == 1 && locked) kind = KIND_PARTITION;
    if (page == 2 || page == 3) kind = map;
    if (kind == KIND_BLANK) return ServeKind(KIND_BLANK, mode, data);
    mode = DATA_MODE_PER_SOCKET;
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = AssembleMirror(s, m_pPage[s][kind]);
    return 0;
}

void XsrFrame::UnderDevelopment(u32 line) {
    ReportError(ERR_CONFIG, line, m_Style.file, "Under development.");
}

void XsrFrame::UndefinedSpare(u32 line) {
    ose::dbgprintf("m_page_size = %u\n", m_MainWords);
    ReportError(ERR_CONFIG, line, m_Style.file, "Not defined spare area.");
}

void XsrFrame::CheckPageRequest(u32 block, u32 page, u32 line) {
    if (block >= NumBlocksProgGet() || page >= m_PagesPerBlock)
        ReportError(ERR_ADDR_RANGE, line, m_Style.file, nullptr);
}

}  // namespace xsr
