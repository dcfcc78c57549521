// "ZUN File System for SDKR2A": the plain skip from block 0, device blocks 0 and 1
// required good on every socket (the file system's MBBS and IFBS blocks), and the
// scheme's own bad-block mark-code list: spare bytes 0, 1 and 5 are examined, on 8-bit
// and 16-bit devices alike.
#include <cstdio>
#include <iterator>

#include "bbm/BBSchemeFile.h"
#include "bbm/core/HostMemory.h"
#include "bbm/core/QmpPartitions.h"
#include "platform/ose/ose.h"

namespace {

constexpr const char* kFile = "BBMgr_ZUN_SDKR2A";
// The line the host shows for the width error.
constexpr u32 kWidthErrorLine = 216;

// Host memory of the list: nine entries, of which the first seven are written.
constexpr u32 kListEntries = 9;
constexpr u16 kMarkList[] = {qmp::kMarkLowByte, qmp::kMarkLowByte, qmp::kMarkNone, qmp::kMarkNone,
                             qmp::kMarkNone,    qmp::kMarkLowByte, qmp::kMarkEnd};

// The blocks the file system needs, with the line each posts when it is bad.
struct RequiredBlock {
    u32 block;
    const char* text;  // formatted with socket index + 1
};
constexpr RequiredBlock kRequired[] = {
    {0, "\tMBBS block of DUT%d\tis bad\n"},
    {1, "\tIFBS block of DUT%d\tis bad\n"},
};

}  // namespace

class BBMgr_ZUN_SDKR2A : public BadBlockMgr {
  public:
    using BadBlockMgr::BadBlockMgr;
    ~BBMgr_ZUN_SDKR2A() override { ose::dbgprintf("BBMgr_ZUN_SDKR2A:\tdtor\n"); }

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);

    void Initialize() override {
        BadBlockMgr::Initialize();
        if (m_pMarkList || !m_pMarkList.Allocate(*m_pProgAPI, kListEntries)) return;
        if (m_BytesPerWord != 1 && m_BytesPerWord != 2)
            ReportError(ERR_RUNTIME, kWidthErrorLine, kFile,
                        "device\tdata width specified niether 16\tnor\t8!?");
        for (u32 k = 0; k < std::size(kMarkList); ++k) m_pMarkList[k] = kMarkList[k];
        m_ListFilled = true;
    }

    // The plain skip from block 0; a block past the device on any socket, active or
    // not, is error 40.
    void BlockNumTranslate(u32 logical, u32* device) override {
        for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
            const u64 d = SkipTranslateSocket(s, logical, 0);
            if (d >= m_DevBlocks) ReportError(ERR_ADDR_RANGE, __LINE__, kFile, nullptr);
            device[s] = static_cast<u32>(d);
        }
    }
    u32 NumBlocksProgGet() override {
        const u32 room = m_DevBlocks - m_BlkBadMax;
        return m_DataBlocks < room ? m_DataBlocks : room;
    }
    u32 NumBlocksReadGet() override { return NumBlocksProgGet(); }

    int PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data,
                    ImagePageInfo& window) override {
        mode = DATA_MODE_SHARED;
        return BadBlockMgr::PageDataGet(block, page, mode, data, window);
    }

    int BadBlocksReadNotify() override {
        int result = BadBlockMgr::BadBlocksReadNotify();
        if (result != 0) return result;
        for (u32 s = 0; s < MAX_SOCKET_NUM; ++s)
            for (u32 k = 0; k < m_BadBlocksListed[s]; ++k)
                for (const RequiredBlock& r : kRequired) {
                    if (m_pBadBlockList[s][k].Block != r.block) continue;
                    char line[64];
                    std::snprintf(line, sizeof line, r.text, static_cast<int>(s + 1));
                    m_pProgAPI->EventLogPost(line);
                    if (!m_pProgAPI->SocketFailSet(AlgorithmTypes::DEV_OP_READ, 1u << s, 0, 0))
                        result = 1;
                }
        return result;
    }

    // Without the host's memory for it (or with it unfilled) no list is used.
    int HasSpecialBBmark() override { return m_ListFilled ? 1 : 0; }
    u16* GetSpecialBBmark() override { return m_ListFilled ? m_pMarkList.get() : nullptr; }

  private:
    HostArray<u16> m_pMarkList;
    bool m_ListFilled = false;
};

BB_SCHEME_CONSTRUCT(BBMgr_ZUN_SDKR2A)
BB_SCHEME_REGISTER(BBMgr_ZUN_SDKR2A, "ZUN File System for SDKR2A", 0x92, "BBMgr_ZUN_SDKR2A",
                   BBMgr_ZUN_SDKR2A::Construct)
