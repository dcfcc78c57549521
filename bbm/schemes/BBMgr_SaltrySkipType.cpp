// "Mixed style Multiple Partition": a boot partition of blocks 0 to 7 holding four data
// blocks, and a file-system partition from block 8 on whose data length an option
// gives; bad blocks are skipped inside each, and a partition with more bad blocks than
// it can absorb fails its socket.
#include <algorithm>
#include <cstdio>

#include "bbm/BBSchemeFile.h"
#include "bbm/ProductSkip.h"
#include "bbm/core/HostMemory.h"
#include "bbm/schemes/BBMgr_Skip.h"
#include "platform/ose/ose.h"

namespace {

constexpr const char* kFile = "BBMgr_SaltrySkipType";
constexpr const char* kLengthOption = "Saltry FileSystem Partition Length";

constexpr u32 kBootBlocks = 8;  // partition 0: blocks 0 .. 7
constexpr u32 kBootData = 4;    // of which logical 0 .. 3 hold data
constexpr u32 kBootBadAllowed = 4;
constexpr u32 kFewestSpare = 20;  // below this the file system's spare blocks are its limit
constexpr u32 kEnableProgVerifyRead = 1;

}  // namespace

class BBMgr_SaltrySkipType : public BBMgr_Skip {
  public:
    using BBMgr_Skip::BBMgr_Skip;
    ~BBMgr_SaltrySkipType() override { ose::dbgprintf("BBMgr_SaltrySkipType: dtor\n"); }

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);

    void Initialize() override {
        BadBlockMgr::Initialize();
        SFValueGetPrivate(kLengthOption, &m_FsLength, __LINE__, kFile);
        if (m_DevBlocks <= kBootBlocks || m_FsLength > m_DevBlocks - kBootBlocks)
            ReportError(ERR_RUNTIME, __LINE__, kFile,
                        "Saltry FileSystem Partition Length exceeds device size.");
        const u32 spare = m_DevBlocks - kBootBlocks - m_FsLength;
        m_FsBadAllowed = spare < kFewestSpare ? spare : m_BlkBadMax;
        for (u32 b = 0; b < m_DevBlocks; ++b)
            m_pProgAPI->BlockEnableSet(kEnableProgVerifyRead, b,
                                       u64{b} < u64{m_FsLength} + kBootData);
        m_pProgAPI->BlockEnableCommit();
        if (!m_pTable.Allocate(*m_pProgAPI, m_DevBlocks))
            ReportError(ERR_RUNTIME, __LINE__, kFile, "No Enough Memory!");
        if (m_BusWidth == 16)
            LogPost(
                "Warning: Mixed style for 16bit device has not been implemented yet. Only "
                "support remapping function under 16bit mode.\n");
    }

    void BlockNumTranslate(u32 logical, u32* device) override {
        for (u32 s = 0; s < MAX_SOCKET_NUM; ++s)
            device[s] = logical < m_DevBlocks ? m_pTable[s][logical] : productskip::kNoBlock;
    }
    using BBMgr_Skip::BlockNumTranslate;
    u32 NumBlocksProgGet() override { return std::min(m_DevBlocks, m_DataBlocks); }

    int BadBlocksReadNotify() override {
        const int result = BadBlockMgr::BadBlocksReadNotify();
        if (result != 0) return result;
        for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) MapSocket(s);
        return 0;
    }

  private:
    void Shortage(u32 s, u32 k) {
        char msg[64];
        std::snprintf(msg, sizeof msg, "Not enough blocks in partition %u on skt %u \n", k,
                      SocketNumChange(s + 1));
        RejectSocket(s, msg);
    }

    // Logical 0 .. 3 in blocks 0 .. 7, logical 4 and up from block 8 on; a block the
    // skip would put past the device gets none.
    void MapSocket(u32 s) {
        std::fill_n(m_pTable[s], m_DevBlocks, productskip::kNoBlock);
        if (productskip::CountListedBad(*this, s, 0, kBootBlocks - 1) > kBootBadAllowed)
            Shortage(s, 0);
        for (u32 k = 0; k < kBootBlocks; ++k)
            m_pTable[s][k] = productskip::SkipOrNone(*this, s, k, 0);
        if (productskip::CountListedBad(*this, s, kBootBlocks, m_DevBlocks - 1) > m_FsBadAllowed)
            Shortage(s, 1);
        for (u32 k = kBootData; k < m_DevBlocks; ++k)
            m_pTable[s][k] =
                productskip::SkipOrNone(*this, s, k - kBootData + kBootBlocks, kBootBlocks);
    }

    u32 m_FsLength = 0;
    u32 m_FsBadAllowed = 0;
    SocketMaps m_pTable;
};

BB_SCHEME_CONSTRUCT(BBMgr_SaltrySkipType)
BB_SCHEME_REGISTER(BBMgr_SaltrySkipType, "Mixed style Multiple Partition", 0xCB,
                   "BBMgr_SaltrySkipType", BBMgr_SaltrySkipType::Construct)
