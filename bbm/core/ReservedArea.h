// Pieces the reserved-area schemes share: host memory each scheme owns for the life of
// the scheme object, a look-up of a socket's listed bad blocks, the downward search for
// a good replacement block, and block selection over a range. They print nothing and
// report nothing: the scheme that uses them posts its own messages and errors.
#pragma once

#include <algorithm>
#include <cstdint>

#include "AlgorithmTypes.h"
#include "FlashProgAPI.h"
#include "bbm/BadBlockMgr.h"
#include "bbm/core/HostMemory.h"

namespace rba {

// The Aux word of a bad-block list entry without a replacement, and a translation
// that names no device block.
inline constexpr u32 kNoReplacement = 0xFFFFFFFFu;
inline constexpr u32 kNoDevice = 0xFFFFFFFFu;

// One buffer of the host's memory (an owned host array of bytes) that follows the size
// asked for: Take with another size returns the old buffer first. Empty until Take.
class HostBlock {
  public:
    // Holds `bytes` bytes of host memory, every byte set to fill: a buffer already held
    // of that size is kept (and filled). False when the host had no memory; the block
    // is then empty.
    bool Take(FlashProgAPI* host, u32 bytes, u8 fill) {
        if (m_a && m_a.size() != bytes) m_a.Free();
        return m_a.AllocateFilled(*host, bytes, fill);
    }
    void Release() { m_a.Free(); }
    // Sets every byte to fill.
    void Fill(u8 fill) { std::fill_n(m_a.get(), m_a.size(), fill); }

    u8* Bytes() const { return m_a.get(); }
    u32 Size() const { return m_a.size(); }
    bool Empty() const { return !m_a; }
    // The buffer as 32-bit or 16-bit values (host memory is word aligned).
    u32* Words32() const { return reinterpret_cast<u32*>(m_a.get()); }
    u16* Words16() const { return reinterpret_cast<u16*>(m_a.get()); }

  private:
    HostArray<u8> m_a;
};

// The bad blocks listed for socket s (at most m_BlkBadMax of them are looked at).
u32 ListedCount(const BadBlockMgr& m, u32 s);
// True when block is in socket s's bad-block list.
bool IsListed(const BadBlockMgr& m, u32 s, u32 block);

// The downward search for replacement blocks in a reserved area: candidates from `top`
// down to `floor` (both inclusive), listed bad blocks passed over and counted. Every
// search ends at the floor.
class DownwardPicker {
  public:
    DownwardPicker(const BadBlockMgr& m, u32 socket, u32 top, u32 floor);
    // The next good candidate, taken (the following search starts below it). False
    // when no good block is left above the floor.
    bool Take(u32& block);
    // The next block that would be tried (floor - 1 when the area is used up).
    std::int64_t Candidate() const { return m_next; }
    // Listed blocks passed over so far.
    u32 PassedOver() const { return m_passed; }

  private:
    const BadBlockMgr& m_m;
    u32 m_socket;
    std::int64_t m_next;
    std::int64_t m_floor;
    u32 m_passed = 0;
};

// The pages of a table block: page 0 is each socket's own table page (tablePages[s]),
// every later page the one filler page all sockets share.
void TableBlockPage(u32 page, const HostBlock (&tablePages)[MAX_SOCKET_NUM],
                    const HostBlock& filler, BadBlockMgr::DATA_MODE_E& mode, u8** data);

// BlockEnableSet(kind, b, enable) for first <= b < end; no commit.
void EnableRange(FlashProgAPI& host, u32 kind, u32 first, u32 end, bool enable);

}  // namespace rba
