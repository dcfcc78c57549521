// "Lumis MultiPartition": three regions set by two start blocks: boot code from block
// 0, tokens from TS, the OS image from OS to the device end. Each region is skipped on
// its own from its start block; the boot code and tokens regions end in a reserve of
// B and T blocks that absorbs their bad blocks and is never programmed.
#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "bbm/BBSchemeFile.h"
#include "bbm/core/SkipCore.h"
#include "bbm/BadBlockMgr.h"
#include "platform/ose/ose.h"

namespace {

constexpr const char* kFile = "BBMgr_Lumis_MultiPartition";

struct LumisOption {
    const char* name;
    const char* missingText;
};
constexpr LumisOption kBootCodeMaxBB{"LMP: BootCode Parition MaxBB",
                                     "Missed Special Feature 'LMP: BootCode Parition MaxBB'"};
constexpr LumisOption kTokensMaxBB{"LMP: Tokens Parition MaxBB",
                                   "Missed Special Feature 'LMP: Tokens Parition MaxBB'"};
constexpr LumisOption kTokensStart{"LMP: Tokens Parition Physical Block starts",
                                   "Missed LMP: Tokens Parition Physical Block starts'"};
constexpr LumisOption kOsImageStart{"LMP: OS Image Parition Physical Block starts",
                                    "Missed LMP: OS Image Parition Physical Block starts'"};

constexpr u32 kMessageBytes = 128;

}  // namespace

class BBMgr_LumisMP : public BadBlockMgr {
  public:
    BBMgr_LumisMP(const ConstructionRecord& record)
        : BadBlockMgr(record),
          m_dwBootCodeMaxBB(0),
          m_dwTokensMaxBB(0),
          m_dwTokensPhyStartBlock(0),
          m_dwOSImagePhyStartBlock(0) {
        ose::dbgprintf("BBMgr_LumisMP: contruct\n");
    }
    ~BBMgr_LumisMP() override { ose::dbgprintf("BBMgr_LumisMP: dtor\n"); }

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);

    // Base set-up, the four options (checked), the reserves deselected.
    void Initialize() override;
    // A reserve block: the highest block good on all four sockets. Otherwise the skip
    // translation from its region's start; error 40 at or beyond the device end.
    void BlockNumTranslate(u32 logical, u32* device) override;
    // min(image blocks, device blocks - maximum bad blocks + T + B).
    u32 NumBlocksProgGet() override;
    u32 NumBlocksReadGet() override { return NumBlocksProgGet(); }
    // The base check; when it accepts, every socket whose bad blocks overflow the
    // device or a region's reserve is failed. 1 when no socket is left.
    int BadBlocksReadNotify() override;

    u32 m_dwBootCodeMaxBB;         // B
    u32 m_dwTokensMaxBB;           // T
    u32 m_dwTokensPhyStartBlock;   // TS
    u32 m_dwOSImagePhyStartBlock;  // OS

  private:
    u32 ReadOption(const LumisOption& option, u16 line);
    bool InReserve(u32 logical) const;
    u32 RegionStart(u32 logical) const;
    u32 HighestCommonGoodBlock();
    const char* RegionOverflow(u32 s, char* text, u32 size);
};

u32 BBMgr_LumisMP::ReadOption(const LumisOption& option, u16 line) {
    u32 value = 0;
    if (!m_pProgAPI->SFValueGet(option.name, &value))
        ReportError(ERR_RUNTIME, line, kFile, option.missingText);
    return value;
}

void BBMgr_LumisMP::Initialize() {
    BadBlockMgr::Initialize();
    m_dwBootCodeMaxBB = ReadOption(kBootCodeMaxBB, __LINE__);
    m_dwTokensMaxBB = ReadOption(kTokensMaxBB, __LINE__);
    m_dwTokensPhyStartBlock = ReadOption(kTokensStart, __LINE__);
    m_dwOSImagePhyStartBlock = ReadOption(kOsImageStart, __LINE__);
    const u32 B = m_dwBootCodeMaxBB, T = m_dwTokensMaxBB;
    const u32 TS = m_dwTokensPhyStartBlock, OS = m_dwOSImagePhyStartBlock;
    if (B > TS)
        ReportError(ERR_RUNTIME, __LINE__, kFile,
                    "ERROR: m_dwBootCodeMaxBB>m_dwTokensPhyStartBlock");
    // Signed: an OS image start below the tokens start leaves the tokens no room.
    if (std::int64_t{T} >= std::int64_t{OS} - TS)
        ReportError(ERR_RUNTIME, __LINE__, kFile,
                    "ERROR: m_dwTokensMaxBB>=m_dwOSImagePhyStartBlock-m_dwTokensPhyStartBlock");
    for (u32 b = TS - B; b < TS; ++b) m_pProgAPI->BlockEnableSet(1, b, 0);
    for (u32 b = OS - T; b < OS; ++b) m_pProgAPI->BlockEnableSet(1, b, 0);
    m_pProgAPI->BlockEnableCommit();
    ose::dbgprintf("BBMgr_LumisMP::Initialize ()\n");
    ose::dbgprintf("BCPMAXBB=#%d, TPMAXBB=#%d,TPBS=#%d,OPBS=#%d\n", static_cast<int>(B),
                   static_cast<int>(T), static_cast<int>(TS), static_cast<int>(OS));
}

u32 BBMgr_LumisMP::NumBlocksProgGet() {
    const u64 room = u64{m_DevBlocks} - m_BlkBadMax + m_dwTokensMaxBB + m_dwBootCodeMaxBB;
    return static_cast<u32>(std::min<u64>(m_DataBlocks, room));
}

bool BBMgr_LumisMP::InReserve(u32 logical) const {
    const u32 TS = m_dwTokensPhyStartBlock, OS = m_dwOSImagePhyStartBlock;
    return (logical >= TS - m_dwBootCodeMaxBB && logical < TS) ||
           (logical >= OS - m_dwTokensMaxBB && logical < OS);
}

u32 BBMgr_LumisMP::RegionStart(u32 logical) const {
    if (logical < m_dwTokensPhyStartBlock) return 0;
    if (logical < m_dwOSImagePhyStartBlock) return m_dwTokensPhyStartBlock;
    return m_dwOSImagePhyStartBlock;
}

// 0 when no block is good on all four sockets (block 0 is never a reserve's answer:
// the check below refuses it for any image).
u32 BBMgr_LumisMP::HighestCommonGoodBlock() {
    for (u32 b = m_DevBlocks; b-- > 0;) {
        bool good = true;
        for (u32 s = 0; s < MAX_SOCKET_NUM && good; ++s)
            for (u32 k = 0; k < m_BadBlocksListed[s] && good; ++k)
                good = m_pBadBlockList[s][k].Block != b;
        if (good) return b;
    }
    return 0;
}

void BBMgr_LumisMP::BlockNumTranslate(u32 logical, u32* device) {
    if (InReserve(logical)) {
        const u32 block = HighestCommonGoodBlock();
        if (NumBlocksProgGet() > block)
            ReportError(ERR_RUNTIME, __LINE__, kFile,
                        "Too many BadBlocks ERROR: Please use another chip to load!");
        std::fill_n(device, MAX_SOCKET_NUM, block);
        return;
    }
    const u32 start = RegionStart(logical);
    SkipTranslateAll(*this, logical, device, start, __LINE__, kFile);
}

// Each region's bad blocks are counted within its own bounds, [0, TS) and [TS, OS):
// a bad block at TS takes a tokens block, not a boot code one. Null when both fit.
const char* BBMgr_LumisMP::RegionOverflow(u32 s, char* text, u32 size) {
    u32 boot = 0, tokens = 0;
    for (u32 k = 0; k < m_BadBlocksListed[s]; ++k) {
        const u32 b = m_pBadBlockList[s][k].Block;
        if (b < m_dwTokensPhyStartBlock)
            ++boot;
        else if (b < m_dwOSImagePhyStartBlock)
            ++tokens;
    }
    if (boot > m_dwBootCodeMaxBB)
        std::snprintf(text, size,
                      "There are too many bad blocks#%d in bootcode partition on DUT%d \n",
                      static_cast<int>(boot), static_cast<int>(s));
    else if (tokens > m_dwTokensMaxBB)
        std::snprintf(text, size,
                      "There are too many bad blocks#%d in tokens partition on DUT%d \n",
                      static_cast<int>(tokens), static_cast<int>(s));
    else
        return nullptr;
    return text;
}

int BBMgr_LumisMP::BadBlocksReadNotify() {
    int result = BadBlockMgr::BadBlocksReadNotify();
    if (result != 0) return result;
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        char text[kMessageBytes];
        const char* msg = nullptr;
        if (m_BadBlocksListed[s] > m_BlkBadMax) {
            std::snprintf(text, sizeof text,
                          "Found too many bad blocks: %d, on DUT%d, max allowed is %d \n",
                          static_cast<int>(m_BadBlocksListed[s]),
                          static_cast<int>(SocketNumChange(s + 1)), static_cast<int>(m_BlkBadMax));
            msg = text;
        } else {
            msg = RegionOverflow(s, text, sizeof text);
        }
        if (msg != nullptr && !RejectSocket(s, msg)) result = 1;
    }
    return result;
}

BB_SCHEME_CONSTRUCT(BBMgr_LumisMP)
BB_SCHEME_REGISTER(BBMgr_LumisMP, "Lumis MultiPartition", 0x5D, kFile, BBMgr_LumisMP::Construct)
