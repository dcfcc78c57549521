// Boot areas whose reader finds a bad block's replacement by rule, with no map stored
// on the device: the boot area is the first `boot blocks` blocks (by page geometry),
// its top `reserve` blocks supply the replacements, and each bad block of the usable
// part below them is replaced by the (k + 1)-th good block counting down from the top
// of the boot area, k being the number of bad blocks below it. Every page is the
// image's own.
//
// Unregistered and silent: the members give their texts and the way they count the
// bad blocks a socket may have.
#pragma once

#include <vector>

#include "bbm/BadBlockMgr.h"

struct TovTexts {
    const char* file;         // error reports
    const char* tooManyLine;  // user socket, bad-block count
    // The option that sets the bad blocks allowed in the boot area, counted below
    // its top; null: the listed bad blocks are counted against the reserve.
    const char* allowedOption;
};

constexpr bool Check(const TovTexts& t) {
    return t.file != nullptr && t.tooManyLine != nullptr;
}

class TovBootAreaFrame : public BadBlockMgr {
  public:
    // One row of the geometry table.
    struct BootArea {
        u32 mainWords;
        u32 pagesPerBlock;
        u32 bootBlocks;
        u32 allowedBad;
    };
    static constexpr BootArea findNumBootBlocks[] = {
        {512, 32, 1024, 32},
        {2048, 64, 512, 32},
        {4096, 64, 256, 16},
    };

    // Error 40 "Device with these parameters is not found in table" for a geometry
    // missing from the table.
    TovBootAreaFrame(const TovTexts& texts, const ConstructionRecord& record);

    // The base, the allowed-bad option, everything from the reserve on out of the
    // program selection.
    void Initialize() override;
    // Per socket the map entry of the logical block.
    void BlockNumTranslate(u32 logical, u32* device) override;
    u32 NumBlocksProgGet() override;  // min(data blocks, the usable part)
    u32 NumBlocksReadGet() override;
    // The base check, then per socket the limit check and the map.
    int BadBlocksReadNotify() override;

    u32 m_BootBlocks = 0;
    u32 m_ReserveCount = 0;
    u32 m_AllowedBadInBootArea = 0;
    std::vector<u32> m_Map[MAX_SOCKET_NUM];  // physical block of each boot-area block

  private:
    u32 Usable() const { return m_BootBlocks - m_ReserveCount; }
    u32 CountedBad(u32 socket) const;
    void BuildMap(u32 socket, bool refused);

    const TovTexts& m_Texts;
};
