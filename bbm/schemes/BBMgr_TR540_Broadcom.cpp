// "BroadCom XOR Remapping": the QMP partitions, laid out in the address window through
// which a Broadcom boot loader sees the device. In that window the device's main area
// starts at an offset (m_dwStartOffset) and address bits 22 to 28 are inverted, so on
// a 128 MiB device with 128 KiB blocks the 32 groups of 32 blocks appear in reverse
// order. Partition values, image blocks and the skip all count window blocks: each
// socket's bad blocks are carried into the window, the partition skip runs there, and
// every resulting window block is carried back to a device block. No mark record.
#include <algorithm>

#include "bbm/BBSchemeFile.h"
#include "bbm/frames/QmpFrame.h"
#include "platform/ose/ose.h"

namespace {

constexpr const char* kFile = "BBMgr_TR540_Broadcom";

// The QMP options and deselection of "Qualcomm Multiple Partition style".
constexpr QmpPartitionStyle kPartitionStyle =
    QmpReferencePartitionStyle(qmp::kShortageOnDut, kFile);
static_assert(Check(kPartitionStyle));

constexpr u32 kWindowXor = 0x1FC00000u;  // address bits 22 to 28

// Where the main area starts in the window, by device size (main-area bytes).
struct WindowOffset {
    u64 upToBytes;
    u32 offset;
};
constexpr WindowOffset kWindowOffsets[] = {
    {0x8000000u, 0x18000000u},   // up to 128 MiB
    {0x10000000u, 0x10000000u},  // up to 256 MiB
};

}  // namespace

class BBMgr_TR540_Broadcom : public BBMgr_Qualcomm {
  public:
    BBMgr_TR540_Broadcom(const ConstructionRecord& record)
        : BBMgr_Qualcomm(record), m_Parts(kPartitionStyle), m_dwStartOffset(0) {}

    ~BBMgr_TR540_Broadcom() override { ose::dbgprintf("BBMgr_TR540_Broadcom: dtor\n"); }

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);

    void Initialize() override {
        BadBlockMgr::Initialize();
        m_Parts.ReadOptions(*this);
        m_dwStartOffset = StartOffset();
        ose::dbgprintf("m_dev_blocks = %d, m_dwStartOffset = 0x%4X\n",
                       static_cast<int>(m_DevBlocks), m_dwStartOffset);
        m_Parts.SelectBlocks(*m_pProgAPI, m_DevBlocks);
        m_Parts.AllocateMaps(*m_pProgAPI, m_DevBlocks);
        AllocateRemapLists();
    }

    void BlockNumTranslate(u32 logical, u32* device) override {
        m_Parts.Translate(*m_pProgAPI, logical, device);
    }
    using BBMgr_Skip::BlockNumTranslate;
    u32 NumBlocksProgGet() override { return m_DevBlocks; }

    // The base check; when it accepts, the bad blocks are carried into the window and
    // the maps rebuilt there.
    int BadBlocksReadNotify() override {
        const int result = BadBlockMgr::BadBlocksReadNotify();
        if (result != 0) return result;
        m_dwStartOffset = StartOffset();
        for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
            RemapBadBlocks(s);
            MapSocket(s);
        }
        return 0;
    }

  private:
    u32 BlockBytes() const { return m_MainBytes * m_PagesPerBlock; }

    u32 StartOffset() const {
        const u64 deviceBytes = u64{BlockBytes()} * m_DevBlocks;
        for (const WindowOffset& w : kWindowOffsets)
            if (deviceBytes <= w.upToBytes) return w.offset;
        return 0;  // larger devices: the raw addresses
    }

    // Device block to window block and back, in 32-bit address arithmetic as the boot
    // loader computes them.
    u32 ToWindow(u32 device) const {
        return (((device * BlockBytes()) ^ kWindowXor) - m_dwStartOffset) / BlockBytes();
    }
    u32 ToDevice(u32 window) const {
        return ((window * BlockBytes() + m_dwStartOffset) ^ kWindowXor) / BlockBytes();
    }

    // One entry per listed bad block: a socket can list one block more than BlkBadMax
    // before the base check fails it.
    void AllocateRemapLists() {
        if (!m_pRemapList.Allocate(*m_pProgAPI, m_BlkBadMax + 1))
            ReportError(ERR_RUNTIME, __LINE__, kFile, "Malloc is not successful.");
    }

    // Socket s's listed bad blocks as window blocks, ascending.
    void RemapBadBlocks(u32 s) {
        const u32 listed = std::min(m_BadBlocksListed[s], m_BlkBadMax + 1);
        for (u32 i = 0; i < listed; ++i) m_pRemapList[s][i] = ToWindow(m_pBadBlockList[s][i].Block);
        std::sort(m_pRemapList[s], m_pRemapList[s] + listed);
        m_RemapListed[s] = listed;
    }

    // The per-partition skip of every used partition over the window list; each window
    // block carried back to its device block (none past the device end).
    void MapSocket(u32 s) {
        m_Parts.StartMap(s, m_DevBlocks);
        const u32* first = m_pRemapList[s];
        const u32* last = first + m_RemapListed[s];
        u32* map = m_Parts.m_pBlockMap[s];
        for (u32 k = 0; k < QmpPartitionTable::kMaxPartitions; ++k) {
            if (!m_Parts.IsPartitionUsed(k)) continue;
            const u32 start = m_Parts.m_PartStart[k];
            const u32 end = m_Parts.m_PartEnd[k];
            const u32* bad = std::lower_bound(first, last, start);
            m_Parts.CheckBadCount(*this, s, k,
                                  static_cast<u32>(std::upper_bound(bad, last, end) - bad));
            u64 window = start;
            for (u32 logical = start; logical <= end; ++logical, ++window) {
                for (; bad != last && *bad == window; ++bad) ++window;
                const u32 device = window < m_DevBlocks ? ToDevice(static_cast<u32>(window))
                                                        : QmpPartitionTable::kNoBlock;
                map[logical] = device < m_DevBlocks ? device : QmpPartitionTable::kNoBlock;
            }
        }
    }

    QmpPartitionTable m_Parts;
    SocketMaps m_pRemapList;  // host memory, window blocks of the bad blocks
    u32 m_RemapListed[MAX_SOCKET_NUM] = {};
    u32 m_dwStartOffset;
};

BB_SCHEME_CONSTRUCT(BBMgr_TR540_Broadcom)
BB_SCHEME_REGISTER(BBMgr_TR540_Broadcom, "BroadCom XOR Remapping", 0x56, kFile,
                   BBMgr_TR540_Broadcom::Construct)
