#include "bbm/core/QmpPartitions.h"

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>

#include "framework/LM_Phapi.h"

namespace {

// Sockets a scheme rejects at power-up are failed under this operation code.
constexpr AlgorithmTypes::DEV_OP_E kRejectSocketOp = AlgorithmTypes::DEV_OP_READ;

constexpr u32 kNameBytes = 64;
constexpr u32 kMinMarkEntries = 8;  // entry 5 (the small-page mark) and the end code

// Option names of partition index k.
void FormatName(char* out, const char* format, u32 number) {
    std::snprintf(out, kNameBytes, format, static_cast<int>(number));
}

}  // namespace

using qmp::DeselectDown;

QmpPartitionTable::QmpPartitionTable(const QmpPartitionStyle& style)
    : m_Style(style),
      m_PartStart{},
      m_PartEnd{},
      m_PartLength{},
      m_PartSize{},
      m_PartAttribute{},
      m_PartBadCount{},
      m_PartSkipCount{},
      m_MaxPartitions(0),
      m_pBlockMap{},
      m_MapBlocks(0),
      m_Count(std::min(style.count, kMaxPartitions)),
      m_DataOffsetBlocks(0) {}

void QmpPartitionTable::SetLayout(u32 count, u32 dataOffsetBlocks) {
    m_Count = std::min(count, kMaxPartitions);
    m_DataOffsetBlocks = dataOffsetBlocks;
}

void QmpPartitionTable::Fail(FlashProgAPI& host, u32 line, const char* text) const {
    host.HostErrorReport(ERR_RUNTIME, line, m_Style.file, text);
    std::abort();  // the report does not return
}

void QmpPartitionTable::ReadOptions(BadBlockMgr& mgr) {
    char name[kNameBytes];
    const u32 count = m_Count;
    for (u32 k = 0; k < count; ++k) {
        if (m_Style.sizeName != nullptr)
            ReadOptional(mgr, k, name);
        else
            ReadRequired(mgr, k, name);
    }
    for (u32 k = count; k < kMaxPartitions; ++k) {
        m_PartStart[k] = m_PartEnd[k] = kUnused;
        m_PartLength[k] = m_PartSize[k] = 0;
    }
    CheckGeometry(*mgr.m_pProgAPI, mgr.m_DevBlocks);
    m_MaxPartitions = 0;
    for (u32 k = 0; k < count; ++k)
        if (IsPartitionUsed(k)) m_MaxPartitions = k + 1;
}

void QmpPartitionTable::ReadRequired(BadBlockMgr& mgr, u32 k, char* name) {
    const u32 number = k + m_Style.firstNumber;
    FormatName(name, m_Style.startName, number);
    mgr.SFValueGetPrivate(name, &m_PartStart[k], __LINE__, m_Style.file);
    FormatName(name, m_Style.endName, number);
    mgr.SFValueGetPrivate(name, &m_PartEnd[k], __LINE__, m_Style.file);
    FormatName(name, m_Style.lengthName, number);
    mgr.SFValueGetPrivate(name, &m_PartLength[k], __LINE__, m_Style.file);
    if (m_Style.attributeName != nullptr) {
        FormatName(name, m_Style.attributeName, number);
        mgr.SFValueGetPrivate(name, &m_PartAttribute[k], __LINE__, m_Style.file);
    }
    if (m_Style.unit == QmpPartitionStyle::UNIT_PAGES) PagesToBlocks(k, mgr.m_PagesPerBlock);
    m_PartSize[k] = m_PartEnd[k] - m_PartStart[k] + 1;
}

void QmpPartitionTable::ReadOptional(BadBlockMgr& mgr, u32 k, char* name) {
    FlashProgAPI& host = *mgr.m_pProgAPI;
    const u32 number = k + m_Style.firstNumber;
    u32 start = 0, length = 0, size = 0;
    FormatName(name, m_Style.startName, number);
    bool found = host.SFValueGet(name, &start);
    if (found) {
        FormatName(name, m_Style.lengthName, number);
        found = host.SFValueGet(name, &length);
    }
    if (found) {
        FormatName(name, m_Style.sizeName, number);
        found = host.SFValueGet(name, &size);
    }
    if (!found) {
        m_PartStart[k] = m_PartEnd[k] = m_PartLength[k] = m_PartSize[k] = kUnused;
        return;
    }
    m_PartStart[k] = start;
    m_PartLength[k] = length;
    m_PartSize[k] = size;
    m_PartEnd[k] = start + size - 1;
}

void QmpPartitionTable::PagesToBlocks(u32 k, u32 pagesPerBlock) {
    m_PartStart[k] /= pagesPerBlock;
    m_PartEnd[k] /= pagesPerBlock;
    m_PartLength[k] = m_PartLength[k] / pagesPerBlock + (m_PartLength[k] % pagesPerBlock != 0);
}

// With these checks every used partition lies inside the device, apart from every
// other used one (in ascending order with no unused one between, unless the style
// takes any order), and holds its data within itself: Start + Length never passes
// End + 1, so no range below can wrap and no map entry is written outside.
void QmpPartitionTable::CheckGeometry(FlashProgAPI& host, u32 devBlocks) const {
    const char* startText = m_Style.startErrorText != nullptr
                                ? m_Style.startErrorText
                                : "Partition Start address exceeds end address.";
    for (u32 k = 0; k < kMaxPartitions; ++k) {
        if (m_PartStart[k] == kUnused && m_PartEnd[k] == kUnused) continue;
        if (m_PartEnd[k] >= devBlocks)
            Fail(host, __LINE__, "Partition End Address exceeds device size.");
        if (m_PartEnd[k] < m_PartStart[k]) Fail(host, __LINE__, startText);
        const u32 room =
            m_PartSize[k] > m_DataOffsetBlocks ? m_PartSize[k] - m_DataOffsetBlocks : 0;
        if (room < m_PartLength[k]) Fail(host, __LINE__, m_Style.lengthText);
        if (OverlapsEarlier(k)) Fail(host, __LINE__, "Partition overlap.");
    }
}

// Partition k against the ones before it, by the style's order; k's own range is
// already checked.
bool QmpPartitionTable::OverlapsEarlier(u32 k) const {
    if (m_Style.order == QmpPartitionStyle::ORDER_ASCENDING)
        return k > 0 && m_PartStart[k] <= m_PartEnd[k - 1];
    for (u32 j = 0; j < k; ++j) {
        if (m_PartStart[j] == kUnused && m_PartEnd[j] == kUnused) continue;
        if (m_PartStart[k] <= m_PartEnd[j] && m_PartStart[j] <= m_PartEnd[k]) return true;
    }
    return false;
}

void QmpPartitionTable::SelectBlocks(FlashProgAPI& host, u32 devBlocks, u32 fromEnd,
                                     u32 fromEndCount) {
    switch (m_Style.selection) {
        case QmpPartitionStyle::DESELECT_GAPS:
            DeselectGaps(host, devBlocks);
            return;
        case QmpPartitionStyle::SELECT_DATA:
            SelectData(host, devBlocks, fromEnd, fromEndCount);
            return;
        case QmpPartitionStyle::DESELECT_OUTSIDE_DATA:
            DeselectOutsideData(host, devBlocks);
            return;
    }
}

// From the last partition down: in front of a used partition the gap behind the
// previous one's data (or, for the first, the blocks from 0), behind the last used
// one the tail to the device end. One commit per partition.
void QmpPartitionTable::DeselectGaps(FlashProgAPI& host, u32 devBlocks) {
    const u32 count = m_Count;
    const auto dataEnd = [this](u32 k) { return std::int64_t{m_PartStart[k]} + m_PartLength[k]; };
    const std::int64_t lastBlock = std::int64_t{devBlocks} - 1;
    for (u32 k = count; k-- > 0;) {
        m_PartSkipCount[k] = 0;
        if (IsPartitionUsed(k)) {
            if (k == count - 1 && m_Style.tailBehindLast) DeselectDown(host, dataEnd(k), lastBlock);
            const std::int64_t gapStart = k == 0 ? 0 : dataEnd(k - 1);
            m_PartSkipCount[k] = DeselectDown(host, gapStart, std::int64_t{m_PartStart[k]} - 1);
        } else if (k > 0 && IsPartitionUsed(k - 1)) {
            m_PartSkipCount[k] = DeselectDown(host, dataEnd(k - 1), lastBlock);
        }
        if (m_Style.commit) host.BlockEnableCommit();
    }
}

void QmpPartitionTable::SelectData(FlashProgAPI& host, u32 devBlocks, u32 fromEnd,
                                   u32 fromEndCount) {
    for (u32 b = 0; b < devBlocks; ++b) host.BlockEnableSet(1, b, false);
    for (u32 k = 0; k < m_MaxPartitions; ++k) {
        if (!IsPartitionUsed(k)) continue;
        const u32 count = k >= fromEnd && fromEndCount != 0 ? std::min(fromEndCount, m_PartSize[k])
                                                            : m_PartLength[k];
        for (u32 i = 0; i < count; ++i) {
            const u32 b = k >= fromEnd ? m_PartEnd[k] - i : m_PartStart[k] + i;
            host.BlockEnableSet(1, b, true);
        }
    }
    if (m_Style.commit) host.BlockEnableCommit();
}

bool QmpPartitionTable::HoldsData(u32 block) const {
    const u64 d = m_DataOffsetBlocks;
    for (u32 k = 0; k < m_Count; ++k) {
        if (!IsPartitionUsed(k)) continue;
        const u64 first = u64{m_PartStart[k]} + d;
        if (block >= first && block < first + m_PartLength[k]) return true;
    }
    return false;
}

void QmpPartitionTable::DeselectOutsideData(FlashProgAPI& host, u32 devBlocks) {
    for (u32 b = 0; b < m_DataOffsetBlocks && b < devBlocks; ++b) host.BlockEnableSet(1, b, false);
    for (u32 b = 0; b < devBlocks; ++b)
        if (!HoldsData(b)) host.BlockEnableSet(1, b, false);
    if (m_Style.commit) host.BlockEnableCommit();
}

void QmpPartitionTable::AllocateMaps(FlashProgAPI& host, u32 devBlocks) {
    if (!m_pBlockMap.Allocate(host, devBlocks)) Fail(host, __LINE__, "Malloc is not successful.");
    m_MapBlocks = devBlocks;
}

void QmpPartitionTable::FreeMaps(FlashProgAPI&) {
    m_pBlockMap.Free();
}

void QmpPartitionTable::StartMap(u32 s, u32 devBlocks) {
    u32* map = m_pBlockMap[s];
    for (u32 b = 0; b < devBlocks; ++b)
        map[b] = m_Style.mapStart == QmpPartitionStyle::MAP_IDENTITY ? b : kNoBlock;
    std::fill(std::begin(m_PartBadCount[s]), std::end(m_PartBadCount[s]), 0u);
}

u32 QmpPartitionTable::CountBad(BadBlockMgr& mgr, u32 s, u32 k) {
    u32 bad = 0;
    for (u32 i = 0; i < mgr.m_BadBlocksListed[s]; ++i) {
        const u32 b = mgr.m_pBadBlockList[s][i].Block;
        if (b >= m_PartStart[k] && b <= m_PartEnd[k]) ++bad;
    }
    CheckBadCount(mgr, s, k, bad);
    return bad;
}

void QmpPartitionTable::CheckBadCount(BadBlockMgr& mgr, u32 s, u32 k, u32 bad) {
    m_PartBadCount[s][k] = bad;
    if (bad > m_PartSize[k] - m_PartLength[k]) RejectSocket(mgr, s, k);
}

void QmpPartitionTable::RejectSocket(BadBlockMgr& mgr, u32 s, u32 k) const {
    qmp::LogPostf(*mgr.m_pProgAPI, m_Style.shortageText, static_cast<int>(k),
                  static_cast<int>(BadBlockMgr::SocketNumChange(s + 1)));
    mgr.m_pProgAPI->SocketFailSet(kRejectSocketOp, 1u << s, 0, 1);
}

void QmpPartitionTable::MapPartition(BadBlockMgr& mgr, u32 s, u32 k) {
    CountBad(mgr, s, k);
    WalkPartition(mgr, s, k);
}

void QmpPartitionTable::WalkPartition(BadBlockMgr& mgr, u32 s, u32 k) {
    u32* map = m_pBlockMap[s];
    const u32 start = m_PartStart[k];
    const u64 dataStart = u64{start} + m_DataOffsetBlocks;
    for (u32 logical = start; logical <= m_PartEnd[k]; ++logical) {
        if (logical < dataStart) {
            map[logical] = logical >= m_DataOffsetBlocks ? logical - m_DataOffsetBlocks : kNoBlock;
            continue;
        }
        const u32 n = static_cast<u32>(logical - dataStart);
        const u64 device = mgr.SkipTranslateSocket(s, start + n, start);
        map[logical] = device < mgr.m_DevBlocks ? static_cast<u32>(device) : kNoBlock;
    }
}

void QmpPartitionTable::MapPartitions(BadBlockMgr& mgr, u32 s, u32 count) {
    for (u32 k = 0; k < count; ++k)
        if (IsPartitionUsed(k)) MapPartition(mgr, s, k);
}

void QmpPartitionTable::PostMapReport(BadBlockMgr& mgr) const {
    const u16 active = ActiveDUTMaskGet();
    for (u32 s = MAX_SOCKET_NUM; s-- > 0;)
        if (active & (1u << s))
            for (u32 k = 0; k < m_MaxPartitions; ++k) PostPartitionRow(*mgr.m_pProgAPI, s, k);
    for (u32 s = MAX_SOCKET_NUM; s-- > 0;) PostMappedBlocks(mgr, s);
}

void QmpPartitionTable::PostPartitionRow(FlashProgAPI& host, u32 s, u32 k) const {
    if (k == 0) host.EventLogPost("Skt P StartB EndB Size BB");
    if (!IsPartitionUsed(k)) return;
    qmp::LogPostf(
        host, "%3X %1X %4d %4d %4d %4d", static_cast<unsigned>(BadBlockMgr::SocketNumChange(s + 1)),
        static_cast<unsigned>(k), static_cast<int>(m_PartStart[k]), static_cast<int>(m_PartEnd[k]),
        static_cast<int>(m_PartLength[k]), static_cast<int>(m_PartBadCount[s][k]));
}

void QmpPartitionTable::PostMappedBlocks(BadBlockMgr& mgr, u32 s) const {
    const int shown = static_cast<int>(BadBlockMgr::SocketNumChange(s + 1));
    for (u32 i = 0; i < mgr.m_BadBlocksListed[s]; ++i) {
        const u32 b = mgr.m_pBadBlockList[s][i].Block;
        const u32 mapped = m_pBlockMap[s][b];
        if (mapped == b)
            qmp::LogPostf(*mgr.m_pProgAPI, "SKT:%d, Blocks mapped %d --> Not used", shown,
                          static_cast<int>(b));
        else
            qmp::LogPostf(*mgr.m_pProgAPI, "SKT:%d, Blocks mapped %d --> %d", shown,
                          static_cast<int>(b), static_cast<int>(mapped));
    }
}

void QmpPartitionTable::Translate(FlashProgAPI& host, u32 logical, u32* device) const {
    if (logical >= m_MapBlocks)
        host.HostErrorReport(ERR_ADDR_RANGE, __LINE__, m_Style.file, nullptr);
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) device[s] = m_pBlockMap[s][logical];
}

namespace qmp {

u32 DeselectDown(FlashProgAPI& host, std::int64_t first, std::int64_t last) {
    if (last < first) return 0;
    for (std::int64_t b = last; b >= first; --b) host.BlockEnableSet(1, static_cast<u32>(b), false);
    return static_cast<u32>(last - first + 1);
}

void VLogPostf(FlashProgAPI& host, const char* format, va_list args) {
    char line[256];
    std::vsnprintf(line, sizeof line, format, args);
    host.EventLogPost(line);
}

void LogPostf(FlashProgAPI& host, const char* format, ...) {
    va_list args;
    va_start(args, format);
    VLogPostf(host, format, args);
    va_end(args);
}

namespace {

struct MarkOptions {
    u32 valid = 0;
    u32 offset = 0;
    u32 masks = 0;
};

void FillMarks8(const BadBlockMgr& mgr, const QmpMarkRecordStyle& style, const MarkOptions& o,
                u16* r) {
    const bool smallPage = mgr.m_MainWords == 512;
    if (style.first == QmpMarkRecordStyle::FIRST_0_AND_SMALL_5 || !smallPage) r[0] = kMarkLowByte;
    if (smallPage) r[5] = kMarkLowByte;
    if (o.valid != 0) r[o.offset] = kMarkLowByte;
}

void FillMarks16(const BadBlockMgr& mgr, const MarkOptions& o, u16* r) {
    const bool smallPage = mgr.m_MainWords == 256;
    r[0] = kMarkWord;
    if (smallPage) r[5] = kMarkWord;
    if (o.valid == 0) return;
    r[o.offset] = kMarkWord;
    if (o.masks != 1 && o.masks != 2) return;
    const u16 code = o.masks == 1 ? kMarkLowByte : kMarkHighByte;
    r[o.offset] = r[0] = code;
    if (smallPage) r[5] = code;
}

u32 MarkEntries(const BadBlockMgr& mgr, QmpMarkRecordStyle::Size_E size) {
    const u32 bySpare = std::max(mgr.m_SpareBytes, kMinMarkEntries);
    if (size == QmpMarkRecordStyle::SIZE_FIXED_64) return 64;
    if (size == QmpMarkRecordStyle::SIZE_SPARE_BYTES) return bySpare;
    switch (mgr.m_MainBytes) {
        case 512:
            return 16;
        case 2048:
            return 64;
        case 4096:
            return 224;
        default:
            // No fixed length: one entry per spare byte, as the family's reference does,
            // rather than a record too short for its own default positions.
            return bySpare;
    }
}

// "BB Mark position" P adds one position to the default one. A position on the end
// code or behind the record is refused: the text of the refusal, else null.
const char* FillPositionMarks(BadBlockMgr& mgr, const QmpMarkRecordStyle& style, u16* r, u32 n) {
    FlashProgAPI& host = *mgr.m_pProgAPI;
    const u32 first = mgr.m_BytesPerWord == 1 && mgr.m_MainWords == 512 ? 5 : 0;
    u32 position = first;
    host.SFValueGet("BB Mark position", &position);
    switch (mgr.m_BytesPerWord) {
        case 1:
        case 2: {
            const bool halve = mgr.m_BytesPerWord == 2 &&
                               style.options == QmpMarkRecordStyle::OPTIONS_POSITION_BYTES;
            const u32 entry = halve ? position / 2 : position;
            if (entry >= n - 1) return "Invalid setting for \"BB Mark position\"";
            const u16 code = mgr.m_BytesPerWord == 1 ? kMarkLowByte : kMarkWord;
            r[first] = code;
            r[entry] = code;
            return nullptr;
        }
        default:
            host.HostErrorReport(ERR_RUNTIME, __LINE__, style.file, style.widthErrorText);
    }
    return nullptr;
}

// Fills the n entries of a record (all 0 but the end code) from the options; the text
// of a refusal, else null. A width other than 8 or 16 bits is reported here.
const char* FillMarkRecord(BadBlockMgr& mgr, const QmpMarkRecordStyle& style, u16* r, u32 n) {
    if (style.options != QmpMarkRecordStyle::OPTIONS_QMP)
        return FillPositionMarks(mgr, style, r, n);
    FlashProgAPI& host = *mgr.m_pProgAPI;
    MarkOptions o;
    host.SFValueGet("Special BB Mark Valid", &o.valid);
    host.SFValueGet("Bad Block Marker Offset", &o.offset);
    host.SFValueGet("Bad Block Mark Masks", &o.masks);
    // The position would lie on the end code or behind the record.
    if (o.valid != 0 && o.offset >= n - 1) return "Invalid setting for \"BB Marker Offset\"";
    switch (mgr.m_BytesPerWord) {
        case 1:
            FillMarks8(mgr, style, o, r);
            break;
        case 2:
            FillMarks16(mgr, o, r);
            break;
        default:
            host.HostErrorReport(ERR_RUNTIME, __LINE__, style.file, style.widthErrorText);
    }
    return nullptr;
}

void StartRecord(u16* r, u32 n) {
    std::fill(r, r + n, kMarkNone);
    r[n - 1] = kMarkEnd;
}

}  // namespace

// A refused record is not kept, so the next Initialize reads the options again.
void BuildMarkRecord(BadBlockMgr& mgr, const QmpMarkRecordStyle& style, u16** record,
                     u32* entries) {
    FlashProgAPI& host = *mgr.m_pProgAPI;
    const u32 n = MarkEntries(mgr, style.size);
    u16* r = static_cast<u16*>(host.HostMalloc(n * 2));
    if (r == nullptr)
        host.HostErrorReport(ERR_RUNTIME, __LINE__, style.file, "Malloc is not successful.");
    StartRecord(r, n);
    *record = r;
    *entries = n;
    const char* refusal = FillMarkRecord(mgr, style, r, n);
    if (refusal == nullptr) return;
    host.HostFree(r);
    *record = nullptr;
    host.HostErrorReport(ERR_RUNTIME, __LINE__, style.file, refusal);
}

void BuildMarkRecord(BadBlockMgr& mgr, const QmpMarkRecordStyle& style, HostArray<u16>& record) {
    FlashProgAPI& host = *mgr.m_pProgAPI;
    if (!record.Allocate(host, MarkEntries(mgr, style.size)))
        host.HostErrorReport(ERR_RUNTIME, __LINE__, style.file, "Malloc is not successful.");
    StartRecord(record.get(), record.size());
    const char* refusal = FillMarkRecord(mgr, style, record.get(), record.size());
    if (refusal == nullptr) return;
    record.Free();
    host.HostErrorReport(ERR_RUNTIME, __LINE__, style.file, refusal);
}

void FillFixedMarkList(BadBlockMgr& mgr, const QmpFixedMarkList& list, u16* record) {
    const QmpFixedMarkList::Width* w = mgr.m_BytesPerWord == 1   ? &list.bus8
                                       : mgr.m_BytesPerWord == 2 ? &list.bus16
                                                                 : nullptr;
    if (w == nullptr)
        mgr.m_pProgAPI->HostErrorReport(ERR_RUNTIME, __LINE__, list.file, list.widthErrorText);
    const u16 code = mgr.m_BytesPerWord == 1 ? kMarkLowByte : kMarkWord;
    std::fill(record, record + list.entries, kMarkNone);
    for (u32 i = 0; i < w->count; ++i) record[w->positions[i]] = code;
    record[w->end] = kMarkEnd;
}

void BuildFixedMarkList(BadBlockMgr& mgr, const QmpFixedMarkList& list, HostArray<u16>& record) {
    FlashProgAPI& host = *mgr.m_pProgAPI;
    if (!record.Allocate(host, list.entries))
        host.HostErrorReport(ERR_RUNTIME, __LINE__, list.file, "Malloc is not successful.");
    if (mgr.m_BytesPerWord != 1 && mgr.m_BytesPerWord != 2) {
        record.Free();
        host.HostErrorReport(ERR_RUNTIME, __LINE__, list.file, list.widthErrorText);
    }
    FillFixedMarkList(mgr, list, record.get());
}

}  // namespace qmp
