// The table-page builder: what a scheme needs to lay out the pages it writes of its
// own (bad-block tables, replacement maps, control pages) in a buffer.
//
// - PageWriter: a view over one buffer (a page, or the pages of a table end to end).
//   Every writer is checked against the buffer's size: a field, entry, copy or code
//   that would reach past it is refused (false, nothing written), never an overrun.
//   Multi-byte fields are written byte by byte in the order asked for.
// - TableEntries: an array of fixed-size entries behind a header, with its capacity.
// - PutSectorCodes: the per-sector code pass, the codec given by the caller.
// - SocketTablePages: one such buffer per socket in the host's memory, owned.
//
// Nothing here prints, reports or names anything: the scheme that builds a page posts
// its own messages and errors and decides what a refusal means for its socket.
#pragma once

#include "AlgorithmTypes.h"
#include "FlashProgAPI.h"
#include "bbm/core/HostMemory.h"

enum class FieldOrder { Little, Big };

inline constexpr u8 kErasedByte = 0xFF;

class PageWriter {
  public:
    PageWriter(u8* buffer, u32 bytes) : m_p(buffer), m_Bytes(bytes) {}

    u8* Data() const { return m_p; }
    u32 Size() const { return m_Bytes; }
    // True when n bytes from `at` lie inside the buffer (never for an empty view).
    bool Fits(u32 at, u32 n) const { return m_p != nullptr && u64{at} + n <= m_Bytes; }

    // Every byte = value (0xFF: the erased page a table starts from).
    void Fill(u8 value = kErasedByte);
    bool Fill(u32 at, u32 n, u8 value);
    bool Bytes(u32 at, const void* src, u32 n);
    bool Put8(u32 at, u8 v);
    bool Put16(u32 at, u16 v, FieldOrder order);
    bool Put32(u32 at, u32 v, FieldOrder order);
    // n bytes from `from` to `to` inside the buffer (the ranges may overlap): a second
    // copy of a sector or of a table in the same buffer.
    bool CopyWithin(u32 to, u32 from, u32 n);
    // Exchanges the two bytes of every 16-bit bus word of n bytes from `at` (n even):
    // the page as a 16-bit device takes it from a byte buffer.
    bool SwapBusWords(u32 at, u32 n);

  private:
    u8* m_p;
    u32 m_Bytes;
};

// An array of fixed-size entries in a page: entry n at first + n x entryBytes, at most
// `limit` of them (0 = as many as the page holds from first on).
class TableEntries {
  public:
    TableEntries(const PageWriter& page, u32 first, u32 entryBytes, u32 limit = 0);

    // Entries that have their whole place in the page and under the limit.
    u32 Capacity() const { return m_Capacity; }
    // Field of entry n at byte `field` of the entry; refused when the entry is past the
    // capacity or the field past the entry.
    bool Put16(u32 n, u32 field, u16 v, FieldOrder order);
    bool Put32(u32 n, u32 field, u32 v, FieldOrder order);

  private:
    bool Place(u32 n, u32 field, u32 bytes, u32& at) const;

    PageWriter m_Page;
    u32 m_First;
    u32 m_EntryBytes;
    u32 m_Capacity;
};

// Where the codes of a page's sectors go: sector j is sectorBytes of data at
// dataAt + j x sectorStride, its code codeBytes at codeAt + j x codeStride (page
// offsets, so a spare-area code has codeAt = main bytes + its spare offset).
struct SectorCodeLayout {
    u32 sectorBytes;
    u32 sectorStride;
    u32 codeAt;
    u32 codeStride;
    u32 codeBytes;
    u32 dataAt = 0;
};

// The number of sectors the pass codes: those whose data lies in the first dataBytes
// of the page and whose code lies in the page, at most maxSectors (0 = no limit).
u32 CodedSectors(const PageWriter& page, u32 dataBytes, const SectorCodeLayout& l,
                 u32 maxSectors = 0);

// The per-sector code pass: code(sector data, code out) for every sector CodedSectors
// counts, in sector order; the codec is the caller's (a Hamming, Reed-Solomon or BCH
// encoder with its own byte order). Returns the sectors coded. The data of a sector may
// include the codes of earlier sectors when the layout interleaves them.
template <class Code>
u32 PutSectorCodes(PageWriter& page, u32 dataBytes, const SectorCodeLayout& l, Code&& code,
                   u32 maxSectors = 0) {
    const u32 sectors = CodedSectors(page, dataBytes, l, maxSectors);
    for (u32 j = 0; j < sectors; ++j)
        code(page.Data() + l.dataAt + j * l.sectorStride,
             page.Data() + l.codeAt + j * l.codeStride);
    return sectors;
}

// One table buffer per socket in the host's memory, all of pageBytes x pages bytes,
// freed with the owner (also after an error report cut a power-up short).
class SocketTablePages {
  public:
    // Takes the buffers of every socket that holds none yet (AllocateFilled: then sets
    // every byte of every buffer to fill); false as soon as the host has no memory or
    // the size does not fit 32 bits. Buffers held already are kept when they are of
    // this size (a scheme allocates once and reuses them at every Initialize); asked
    // for another size, all are returned and taken anew.
    bool Allocate(FlashProgAPI& host, u32 pageBytes, u32 pages = 1);
    bool AllocateFilled(FlashProgAPI& host, u32 pageBytes, u32 pages, u8 fill);
    void Free();

    // Socket s's whole buffer, and page i of it alone (empty views when none is held).
    PageWriter Socket(u32 s) const;
    PageWriter Page(u32 s, u32 i) const;
    u8* Data(u32 s) const { return m_Buffers[s]; }
    u8* operator[](u32 s) const { return m_Buffers[s]; }
    u32 PageBytes() const { return m_PageBytes; }
    u32 Pages() const { return m_Pages; }

  private:
    // Frees the buffers held when their size is not this one; false when the size does
    // not fit 32 bits.
    bool Size(u32 pageBytes, u32 pages, u32& bytes);

    SocketPages m_Buffers;
    u32 m_PageBytes = 0;
    u32 m_Pages = 0;
};
