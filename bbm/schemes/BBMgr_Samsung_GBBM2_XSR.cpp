// "Samsung GBBM2 XSR": the version 2 layout (three control blocks) with a partition
// table page from numbered option groups; on 1024-word pages every sector's code is
// stored in its spare group as the 16-bit bus words carry it.
#include <cstring>

#include "bbm/BBSchemeFile.h"
#include "bbm/codec/HammingEcc.h"
#include "bbm/frames/XsrFrame.h"
#include "platform/ose/ose.h"

namespace {

constexpr const char* kFile = "BBMgr_Samsung_GBBM2_XSR";
constexpr char kPartitionSig[8] = {'P', 'A', 'R', 'T', 'I', 0, 0, 0};
constexpr u32 kSector = xsr::kSectorBytes;
constexpr u32 kGroup = xsr::kSpareGroupBytes;
constexpr u32 kEccAt = 8;

constexpr xsr::XsrStyle kStyle{
    kFile, 3, 1, 5, 1, xsr::SPARE_FIXED, false, false,
};
static_assert(xsr::StyleIsValid(kStyle));

// Sectors 2 and 3 of the unlocked control block's page 0 on 1024-word pages: blank but
// for these bytes at offset 4 and the marker at spare byte 4.
constexpr u8 kUnlockedTail[] = {0x01, 0xF8, 0x00, 0x00};
constexpr u32 kUnlockedTailAt = 4;
constexpr u32 kUnlockedTailMarkerAt = 4;

// The three-byte code of one sector as the bus words carry it: the sector is read as
// 32-bit words whose 16-bit halves are exchanged, then the 512-byte Hamming code,
// complemented.
void ECC_GenM(const u8* sector, u8* out) {
    u8 words[kSector];
    for (u32 i = 0; i < kSector; i += 4) {
        words[i] = sector[i + 2];
        words[i + 1] = sector[i + 3];
        words[i + 2] = sector[i];
        words[i + 3] = sector[i + 1];
    }
    EccGen3(words, true);
    std::memcpy(out, ecc_gen, 3);
}

}  // namespace

class BBMgr_Samsung_GBBM2_XSR : public xsr::XsrFrame {
  public:
    BBMgr_Samsung_GBBM2_XSR(const ConstructionRecord& record) : XsrFrame(kStyle, record) {
        ose::dbgprintf("BBMgr_Samsung_GBBM2_XSR::ctor\n");
    }
    ~BBMgr_Samsung_GBBM2_XSR() override { ose::dbgprintf("BBMgr_Samsung_GBBM2_XSR: dtor\n"); }

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);

    void Initialize() override {
        ose::dbgprintf("OK1\n");
        ReadPartitionsGuarded(true, __LINE__);
        SFValueGetPrivate(xsr::kOptUnlockedStart, &m_UnlockedAreaStartBlk, __LINE__, kFile);
        ReadRbaCountForMax(__LINE__);
        BadBlockMgr::Initialize();
        AllocatePages(false, __LINE__);
        ReadAreaOptions(__LINE__);
        LogUnlockedStart();
        CheckAreasAndSizeUba(__LINE__);
        SelectBlocks(NumBlocksReadGet(), NumBlocksProgGet() - NumBlocksReadGet());
    }

    int BadBlocksReadNotify() override {
        const int base = BadBlockMgr::BadBlocksReadNotify();
        if (base != 0) return base;
        return PCBBufferGenerate();
    }

    virtual int PCBBufferGenerate() {
        BuildPartitionRecords(true, m_PartitionTable, __LINE__);
        return GenerateControlPages(kPartitionSig, m_PartitionTable);
    }

    int PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data,
                    ImagePageInfo& window) override {
        constexpr u32 kTracedBlock = 511;
        CheckPageRequest(block, page, __LINE__);
        if (block < m_UBASize) return BadBlockMgr::PageDataGet(block, page, mode, data, window);
        const u32 d = block - m_UBASize;
        if (block == kTracedBlock) ose::dbgprintf("block_num = 511, blk_num = %u\n", d);
        if (m_MainWords == 512) {
            if (m_BusWidth == 8) return ServeVersion2Small(d, page, mode, data);
            if (m_BusWidth == 16) return ServeMirrored(d, page, mode, data);
            UndefinedSpare(__LINE__);
        }
        if (m_MainWords == 1024) {
            ServeAssembled1024(d, page, mode, data);
            StoreSectorCodes(mode, data);
            return 0;
        }
        if (m_MainWords == 2048 || m_MainWords == 256) UnderDevelopment(__LINE__);
        UndefinedSpare(__LINE__);
    }

    u8 m_PartitionTable[xsr::kPartitionTableBytes] = {};

  private:
    int ServeVersion2Small(u32 d, u32 page, DATA_MODE_E& mode, u8** data) {
        using namespace xsr;
        if (d == 1) return ServeKind(KIND_BLANK, mode, data);
        const bool locked = d == 2;
        if (page < 2) return ServeKind(locked ? KIND_LOCKPCHD : KIND_ULOCKPCH, mode, data);
        if (page < 4) return ServeKind(locked ? KIND_PARTITION : KIND_BLANK, mode, data);
        return ServeKind(locked ? KIND_LOCKED_MAP : KIND_UNLOCKED_MAP, mode, data);
    }

    int ServeMirrored(u32 d, u32 page, DATA_MODE_E& mode, u8** data) {
        using namespace xsr;
        u32 kind = KIND_BLANK;
        if (d == 0 && page == 0) kind = KIND_ULOCKPCH;
        if (d == 0 && (page == 2 || page == 3)) kind = KIND_UNLOCKED_MAP;
        if (d == 2 && page == 0) kind = KIND_LOCKPCHD;
        if (d == 2 && page == 1) kind = KIND_PARTITION;
        if (d == 2 && (page == 2 || page == 3)) kind = KIND_LOCKED_MAP;
        if (kind == KIND_BLANK) return ServeKind(KIND_BLANK, mode, data);
        mode = DATA_MODE_PER_SOCKET;
        for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = AssembleMirror(s, Page(s, kind));
        return 0;
    }

    void ServeAssembled1024(u32 d, u32 page, DATA_MODE_E& mode, u8** data) {
        using namespace xsr;
        if (d == 1 || page > 1) {
            ServeKind(KIND_BLANK, mode, data);
            return;
        }
        if (page == 1) {
            ServeMapAssembled(d == 0 ? KIND_UNLOCKED_MAP : KIND_LOCKED_MAP, mode, data);
            return;
        }
        // Sectors 2 and 3 of the unlocked control page: the marked blank sector.
        u8 tail[kSector];
        u8 tailSpare[kGroup];
        std::memset(tail, 0xFF, sizeof tail);
        std::memset(tailSpare, 0xFF, sizeof tailSpare);
        std::memcpy(tail + kUnlockedTailAt, kUnlockedTail, sizeof kUnlockedTail);
        tailSpare[kUnlockedTailMarkerAt] = 0xFE;
        mode = DATA_MODE_PER_SOCKET;
        for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
            SectorPlan plan;
            const u8* first = Page(s, d == 0 ? KIND_ULOCKPCH : KIND_LOCKPCHD);
            const u8* second = d == 0 ? tail : Page(s, KIND_PARTITION);
            const u8* secondSpare = d == 0 ? tailSpare : Page(s, KIND_PARTITION) + m_MainBytes;
            for (u32 k = 0; k < 4; ++k) {
                plan.main[k] = k < 2 ? first : second;
                plan.spare[k] = k < 2 ? first + m_MainBytes : secondSpare;
            }
            data[s] = Assemble(s, plan, false);
        }
    }

    // Spare group k of every buffer handed out: byte 8 = e1, 9 = e0, 10 = the group's
    // byte 11, 11 = e2 (e0 e1 e2 0xFF in 16-bit words with their bytes exchanged).
    void StoreSectorCodes(DATA_MODE_E mode, u8** data) {
        const u32 buffers = mode == DATA_MODE_SHARED ? 1 : MAX_SOCKET_NUM;
        for (u32 s = 0; s < buffers; ++s) {
            u8* page = data[s];
            for (u32 k = 0; k < Sectors() && k < SpareGroups(); ++k) {
                u8 e[3];
                ECC_GenM(page + k * kSector, e);
                u8* g = page + m_MainBytes + k * kGroup + kEccAt;
                g[2] = g[3];
                g[0] = e[1];
                g[1] = e[0];
                g[3] = e[2];
            }
        }
    }
};

BB_SCHEME_CONSTRUCT(BBMgr_Samsung_GBBM2_XSR)

BB_SCHEME_REGISTER(BBMgr_Samsung_GBBM2_XSR, "Samsung GBBM2 XSR", 0x106, "BBMgr_Samsung_GBBM2_XSR",
                   BBMgr_Samsung_GBBM2_XSR::Construct)
