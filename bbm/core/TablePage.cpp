#include "bbm/core/TablePage.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "ByteOrder.h"

void PageWriter::Fill(u8 value) {
    if (m_p != nullptr) std::memset(m_p, value, m_Bytes);
}

bool PageWriter::Fill(u32 at, u32 n, u8 value) {
    if (!Fits(at, n)) return false;
    std::memset(m_p + at, value, n);
    return true;
}

bool PageWriter::Bytes(u32 at, const void* src, u32 n) {
    if (!Fits(at, n)) return false;
    std::memcpy(m_p + at, src, n);
    return true;
}

bool PageWriter::Put8(u32 at, u8 v) {
    if (!Fits(at, 1)) return false;
    m_p[at] = v;
    return true;
}

bool PageWriter::Put16(u32 at, u16 v, FieldOrder order) {
    if (!Fits(at, 2)) return false;
    if (order == FieldOrder::Big)
        bo::PutBE16(m_p + at, v);
    else
        bo::PutLE16(m_p + at, v);
    return true;
}

bool PageWriter::Put32(u32 at, u32 v, FieldOrder order) {
    if (!Fits(at, 4)) return false;
    if (order == FieldOrder::Big)
        bo::PutBE32(m_p + at, v);
    else
        bo::PutLE32(m_p + at, v);
    return true;
}

bool PageWriter::CopyWithin(u32 to, u32 from, u32 n) {
    if (!Fits(to, n) || !Fits(from, n)) return false;
    std::memmove(m_p + to, m_p + from, n);
    return true;
}

bool PageWriter::SwapBusWords(u32 at, u32 n) {
    if (n % 2 != 0 || !Fits(at, n)) return false;
    for (u32 i = at; i < at + n; i += 2) std::swap(m_p[i], m_p[i + 1]);
    return true;
}

TableEntries::TableEntries(const PageWriter& page, u32 first, u32 entryBytes, u32 limit)
    : m_Page(page), m_First(first), m_EntryBytes(entryBytes), m_Capacity(0) {
    if (entryBytes != 0 && first <= page.Size()) m_Capacity = (page.Size() - first) / entryBytes;
    if (limit != 0) m_Capacity = std::min(m_Capacity, limit);
}

bool TableEntries::Place(u32 n, u32 field, u32 bytes, u32& at) const {
    if (n >= m_Capacity || u64{field} + bytes > m_EntryBytes) return false;
    at = m_First + n * m_EntryBytes + field;
    return true;
}

bool TableEntries::Put16(u32 n, u32 field, u16 v, FieldOrder order) {
    u32 at = 0;
    return Place(n, field, 2, at) && m_Page.Put16(at, v, order);
}

bool TableEntries::Put32(u32 n, u32 field, u32 v, FieldOrder order) {
    u32 at = 0;
    return Place(n, field, 4, at) && m_Page.Put32(at, v, order);
}

u32 CodedSectors(const PageWriter& page, u32 dataBytes, const SectorCodeLayout& l, u32 maxSectors) {
    if (l.sectorBytes == 0 || l.sectorStride == 0) return 0;
    const u64 data = std::min(dataBytes, page.Size());
    const u64 first = u64{l.dataAt} + l.sectorBytes;  // end of sector 0's data
    u32 sectors = data < first ? 0 : static_cast<u32>((data - first) / l.sectorStride + 1);
    if (maxSectors != 0) sectors = std::min(sectors, maxSectors);
    // Codes lie at increasing offsets: those that fit are the first ones.
    const u64 codeEnd = u64{l.codeAt} + l.codeBytes;  // end of sector 0's code
    if (page.Data() == nullptr || codeEnd > page.Size()) return 0;
    if (l.codeStride != 0) {
        const u64 fit = (page.Size() - codeEnd) / l.codeStride + 1;
        if (fit < sectors) sectors = static_cast<u32>(fit);
    }
    return sectors;
}

bool SocketTablePages::Size(u32 pageBytes, u32 pages, u32& bytes) {
    if (pageBytes != m_PageBytes || pages != m_Pages) Free();
    const u64 total = u64{pageBytes} * pages;
    if (total > 0xFFFFFFFFu) return false;
    m_PageBytes = pageBytes;
    m_Pages = pages;
    bytes = static_cast<u32>(total);
    return true;
}

bool SocketTablePages::Allocate(FlashProgAPI& host, u32 pageBytes, u32 pages) {
    u32 bytes = 0;
    return Size(pageBytes, pages, bytes) && m_Buffers.Allocate(host, bytes);
}

bool SocketTablePages::AllocateFilled(FlashProgAPI& host, u32 pageBytes, u32 pages, u8 fill) {
    u32 bytes = 0;
    return Size(pageBytes, pages, bytes) && m_Buffers.AllocateFilled(host, bytes, fill);
}

void SocketTablePages::Free() {
    m_Buffers.Free();
    m_PageBytes = 0;
    m_Pages = 0;
}

PageWriter SocketTablePages::Socket(u32 s) const {
    u8* p = m_Buffers[s];
    return PageWriter(p, p != nullptr ? m_PageBytes * m_Pages : 0);
}

PageWriter SocketTablePages::Page(u32 s, u32 i) const {
    u8* p = m_Buffers[s];
    if (p == nullptr || i >= m_Pages) return PageWriter(nullptr, 0);
    return PageWriter(p + i * m_PageBytes, m_PageBytes);
}
