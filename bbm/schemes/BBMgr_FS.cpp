// "File System style": the last blocks of the device (as many as the device may have
// bad blocks) are the reserved block area; every bad block is replaced by the next
// good reserved block, and the list of replacements is written into page 0 of block 0
// behind the image's first 8 bytes.
#include <cstdio>
#include <cstring>

#include "ByteOrder.h"
#include "bbm/BBSchemeFile.h"
#include "bbm/core/HostMemory.h"
#include "platform/ose/ose.h"

namespace {

constexpr const char* kFile = "BBMgr_FS";
constexpr u32 kMapAt = 8;  // the image keeps bytes 0-7 of block 0, page 0
constexpr u32 kEntryBytes = 4;
constexpr u32 kSwapFlag = 8;  // HwFlagGet: 0 = a 16-bit bus takes big-endian entries

}  // namespace

class BBMgrFS : public BadBlockMgr {
  public:
    BBMgrFS(const ConstructionRecord& record) : BadBlockMgr(record) {}

    ~BBMgrFS() override { ose::dbgprintf("BBMgrFS: dtor\n"); }

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);

    void Initialize() override {
        LogPost("No image page get.\n");
        m_usRBABlkAmount = m_BlkBadMax;
        BadBlockMgr::Initialize();
        m_PageBufSize = (m_MainWords + m_SpareWords) * m_BytesPerWord;
        Allocate();
        m_ReqGoodStart = 0;
        m_ReqGoodCount = 1;
        for (u32& n : m_BadBlocksListed) n = 0;
        m_usRBAStartNo = m_DevBlocks - m_usRBABlkAmount;
        char msg[96];
        std::snprintf(msg, sizeof msg, "m_usRBAStartNo=%u, m_usRBABlkAmount=%u", m_usRBAStartNo,
                      m_usRBABlkAmount);
        LogPost(msg);
        LogPost("m_usUBAStartNo=0");
        CheckLayout();
        const u32 size = m_PageBytes * (m_DevBlocks - m_usRBABlkAmount) * m_PagesPerBlock;
        std::snprintf(msg, sizeof msg, "Max user data size = %u bytes", size);
        LogPost(msg);
        UserDataSizeCheck(size);
    }

    u32 NumBlocksProgGet() override {
        return std::min(m_DataBlocks, m_DevBlocks - m_usRBABlkAmount);
    }
    u32 NumBlocksReadGet() override { return NumBlocksProgGet(); }

    void BlockNumTranslate(u32 logical, u32* device) override {
        for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
            device[s] = logical < m_usRBAStartNo ? logical : logical + m_usRBABlkAmount;
            for (u32 k = 0; k < m_BadBlocksListed[s]; ++k) {
                if (m_pBadBlockList[s][k].Block == logical) {
                    device[s] = m_pBadBlockList[s][k].Aux;
                    break;
                }
            }
        }
    }

    int PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data,
                    ImagePageInfo& window) override {
        BadBlockMgr::PageDataGet(block, page, mode, data, window);
        if (block != 0 || page != 0) return 0;
        const u8* image = data[0];
        mode = DATA_MODE_PER_SOCKET;
        for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
            std::memcpy(m_pPage0[s], image, kMapAt);
            std::memcpy(m_pPage0[s] + kMapAt, m_pMap[s] + kMapAt, m_PageBufSize - kMapAt);
            data[s] = m_pPage0[s];
        }
        return 0;
    }

    int PageDataGetRead(u32 block, u32 page, u8*& data, ImagePageInfo& window) override {
        return ImagePageGet(block, page, data, window);
    }

    int BadBlocksReadNotify() override {
        const int base = BadBlockMgr::BadBlocksReadNotify();
        if (base != 0) return base;
        return BMPBufferGenerate();
    }

    // The map of every socket; 0, or 1 when a socket was refused and the host said stop.
    int BMPBufferGenerate() {
        int result = 0;
        for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
            char msg[128];
            if (m_BadBlocksListed[s] > m_usRBABlkAmount) {
                std::snprintf(msg, sizeof msg,
                              "Reserved block array too small, too many bad blocks, need:%u "
                              "blocks on DUT%u \n",
                              m_BadBlocksListed[s], s + 1);
                if (!RejectSocket(s, msg)) result = 1;
                continue;
            }
            if (Listed(s, 0)) {
                std::snprintf(msg, sizeof msg, "Block 0 for map table is bad on DUT%u.", s + 1);
                if (!RejectSocket(s, msg)) result = 1;
            }
            Replace(s);
            BuildMap(s);
        }
        return result;
    }

    u32 m_usRBAStartNo = 0;
    u32 m_usRBABlkAmount = 0;
    u32 m_PageBufSize = 0;
    SocketPages m_pMap;    // per socket the map page, host memory
    SocketPages m_pPage0;  // per socket page 0 of block 0 as programmed, host memory

  private:
    void Allocate() {
        // The map (8 + 4 bytes a bad block) must fit the page it is written into.
        if (u64{kMapAt} + u64{kEntryBytes} * m_usRBABlkAmount > m_PageBufSize)
            ReportError(ERR_RUNTIME, __LINE__, kFile, "FS map does not fit into a page.");
        for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
            if (!m_pMap.Array(s).AllocateFilled(*m_pProgAPI, m_PageBufSize, 0xFF))
                ReportError(ERR_RUNTIME, __LINE__, kFile, "Allocation of FS map Failed.");
            if (!m_pPage0.Array(s).Allocate(*m_pProgAPI, m_PageBufSize))
                ReportError(ERR_RUNTIME, __LINE__, kFile, "Allocation of FS map page 0 Failed.");
        }
    }

    void CheckLayout() {
        struct Check {
            bool fails;
            const char* text;
        };
        const Check checks[] = {
            {m_DataBlocks > m_DevBlocks, "Image blks exceed device blks"},
            {m_DevBlocks == 0, "UBA area exceeds device size."},
            {u64{m_usRBAStartNo} + m_usRBABlkAmount > m_DevBlocks, "RBA area exceeds device size."},
            {m_usRBAStartNo == 0, "UBA start block is in RBA area."},
        };
        for (const Check& c : checks)
            if (c.fails) ReportError(ERR_RUNTIME, __LINE__, kFile, c.text);
    }

    bool Listed(u32 s, u32 block) const {
        for (u32 k = 0; k < m_BadBlocksListed[s]; ++k)
            if (m_pBadBlockList[s][k].Block == block) return true;
        return false;
    }

    // Entry j takes RBA start + j + the bad reserved blocks passed so far (the list is
    // in ascending order, so the reserved area's good blocks suffice for the image's bad
    // blocks once the list is within the maximum).
    void Replace(u32 s) {
        u32 skip = 0;
        for (u32 j = 0; j < m_BadBlocksListed[s]; ++j) {
            for (u32 k = 0; k < m_BadBlocksListed[s]; ++k)
                if (m_pBadBlockList[s][k].Block == m_usRBAStartNo + j + skip) ++skip;
            BB_LIST_ENTRY& e = m_pBadBlockList[s][j];
            e.Aux = m_usRBAStartNo + j + skip;
        }
    }

    void BuildMap(u32 s) {
        u8* map = m_pMap[s];
        std::memset(map + kMapAt, 0xFF, m_PageBufSize - kMapAt);
        const bool bigEndian = m_BytesPerWord == 2 && m_pProgAPI->HwFlagGet(kSwapFlag) == 0;
        for (u32 k = 0; k < m_BadBlocksListed[s]; ++k) {
            u8* at = map + kMapAt + k * kEntryBytes;
            const BB_LIST_ENTRY& e = m_pBadBlockList[s][k];
            if (bigEndian) {
                bo::PutBE16(at, static_cast<u16>(e.Block));
                bo::PutBE16(at + 2, static_cast<u16>(e.Aux));
            } else {
                bo::PutLE16(at, static_cast<u16>(e.Block));
                bo::PutLE16(at + 2, static_cast<u16>(e.Aux));
            }
        }
    }
};

BB_SCHEME_CONSTRUCT(BBMgrFS)

BB_SCHEME_REGISTER(BBMgrFS, "File System style", 0x0B, "BBMgr_FS", BBMgrFS::Construct)
