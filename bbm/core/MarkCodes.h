// The mark-code list a scheme hands the bad-block scan (slots 22 and 23): one 16-bit
// code per spare-area bus word in read order, saying which part of the word carries
// the factory mark, closed by the end code.
#pragma once

#include "AlgorithmTypes.h"
#include "bbm/core/HostMemory.h"

namespace markcode {

constexpr u16 kNone = 0;      // the word is not examined
constexpr u16 kWord = 1;      // the whole 16-bit word
constexpr u16 kLowByte = 3;   // its low byte (the only byte on an 8-bit bus)
constexpr u16 kHighByte = 5;  // its high byte
constexpr u16 kEnd = 15;      // end of the list

}  // namespace markcode

// The list in the host's memory, owned by the scheme (freed with it).
class MarkCodeList {
  public:
    // entries codes, all kNone, unless a list is held already (kept as it is). False
    // when the host has no memory.
    bool Build(FlashProgAPI& host, u32 entries) {
        if (m_Codes) return true;
        return m_Codes.AllocateFilled(host, entries, markcode::kNone);
    }
    void Set(u32 entry, u16 code) { m_Codes[entry] = code; }
    void Free() { m_Codes.Free(); }

    bool Held() const { return static_cast<bool>(m_Codes); }
    u32 Entries() const { return m_Codes.size(); }
    // What slots 22 and 23 answer.
    int HasSpecialBBmark() const { return Held() ? 1 : 0; }
    u16* Codes() const { return m_Codes.get(); }

  private:
    HostArray<u16> m_Codes;
};
