// "TI X-Loader and FFX3.0": two boot images, each followed by padding blocks that absorb
// its bad blocks (the X-Loader and the boot loader are read block by block, skipping bad
// ones), then a FlashFX area from the file-system start to the device end with the
// block-map pages of FlashFX Pro 3.0. The map describes the FlashFX area only: its size
// F - RF and reserved count RF = F x 3 / 128 with F = device blocks - file-system start,
// and a replaced block as its number within the area, odd parity in bit 31.
#include <cstdio>
#include <vector>

#include "bbm/BBSchemeFile.h"
#include "bbm/core/ReservedArea.h"
#include "bbm/frames/DatalightMapFrame.h"
#include "platform/ose/ose.h"

namespace {

constexpr DatalightTexts kTexts{"BBMgr_TI_XL_FFX3.cpp", 343, 346, 349, 352, 1199};
constexpr u32 kOrderLine = 277;
constexpr u32 kEnableProgVerifyRead = 1;

// Options and defaults, in blocks.
struct PartitionOption {
    const char* name;
    u32 value;
};
constexpr PartitionOption kImage1Start{"TI Parition: 1st Image Start Block", 0};
constexpr PartitionOption kImage2Start{"TI Partition: 2nd Image Start Block", 53};
constexpr PartitionOption kFsStart{"TI Partition: FS Image Start Block", 165};
constexpr PartitionOption kImage1Size{"TI Partition: 1st Image Code Size (blocks)", 52};
constexpr PartitionOption kImage2Size{"TI Partition: 2nd Image Code Size (blocks)", 56};

// RF = F x 3 / 128.
constexpr u32 kAreaReservedNum = 3;
constexpr u32 kAreaReservedDen = 128;

}  // namespace

class BBMgr_TI_XL_FFX3 : public DatalightMapFrame {
  public:
    explicit BBMgr_TI_XL_FFX3(const ConstructionRecord& record)
        : DatalightMapFrame(kTexts, record) {}
    ~BBMgr_TI_XL_FFX3() override { ose::dbgprintf("BBMgr_TI_XL_FFX3: dtor\n"); }

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);

    void Initialize() override;
    void BlockNumTranslate(u32 logical, u32* device) override;
    int BadBlocksReadNotify() override;
    // No mark-code list of its own.
    int HasSpecialBBmark() override { return 0; }
    u16* GetSpecialBBmark() override { return nullptr; }

    // Every socket's map and map pages; 1 when the host answered that no socket is left.
    virtual int BMPBufferGenerate();
    // Every socket's translation of the logical blocks in front of the file system.
    void MapBlocks();

    u32 m_Image1Start = kImage1Start.value;
    u32 m_Image2Start = kImage2Start.value;
    u32 m_FsStart = kFsStart.value;
    u32 m_Image1Size = kImage1Size.value;
    u32 m_Image2Size = kImage2Size.value;
    u32 m_Image1Padding = 0;
    u32 m_Image2Padding = 0;
    SocketArrays<u32> m_Translation;  // one entry per device block

  private:
    static u32 AreaEntry(DatalightMapFrame& f, u32 block);
    u32 Option(const PartitionOption& o) const;
    // Logical blocks [first, first + count) onto the good blocks from `first` on,
    // never past `end`; the following `padding` logical blocks translate to 0.
    void MapImage(u32 s, u32 first, u32 count, u32 padding, u32 end) const;
    u32 ListedIn(u32 s, u32 above, u32 upTo) const;
};

u32 BBMgr_TI_XL_FFX3::Option(const PartitionOption& o) const {
    u32 v = o.value;
    m_pProgAPI->SFValueGet(o.name, &v);
    return v;
}

void BBMgr_TI_XL_FFX3::Initialize() {
    BadBlockMgr::Initialize();
    m_Image1Start = Option(kImage1Start);
    m_Image2Start = Option(kImage2Start);
    m_FsStart = Option(kFsStart);
    m_Image1Size = Option(kImage1Size);
    m_Image2Size = Option(kImage2Size);
    char line[80];
    std::snprintf(line, sizeof line, "1st ptn, start at blk #%u, total #%u blks\n", m_Image1Start,
                  m_Image1Size);
    LogPost(line);
    std::snprintf(line, sizeof line, "2nd ptn, start at blk #%u, total #%u blks\n", m_Image2Start,
                  m_Image2Size);
    LogPost(line);
    std::snprintf(line, sizeof line, "FFX ptn, start at blk #%u\n", m_FsStart);
    LogPost(line);
    // Each image must fit in front of the next part, or its padding would wrap round.
    if (m_Image1Start >= m_Image2Start || m_Image2Start >= m_FsStart ||
        u64{m_Image1Start} + m_Image1Size > m_Image2Start ||
        u64{m_Image2Start} + m_Image2Size > m_FsStart || m_FsStart >= m_DevBlocks)
        ReportError(ERR_RUNTIME, kOrderLine, m_Texts.file,
                    "Image 1 followed by 2 then File System");
    m_Image1Padding = m_Image2Start - m_Image1Start - m_Image1Size;
    m_Image2Padding = m_FsStart - m_Image2Start - m_Image2Size;

    if (!m_Translation.AllocateFilled(*m_pProgAPI, m_DevBlocks, 0))
        ReportError(ERR_RUNTIME, __LINE__, m_Texts.file, "Malloc is not successful.");
    for (u32 b = m_Image1Start + m_Image1Size; b < m_Image2Start; ++b)
        m_pProgAPI->BlockEnableSet(kEnableProgVerifyRead, b, false);
    for (u32 b = m_Image2Start + m_Image2Size; b < m_FsStart; ++b)
        m_pProgAPI->BlockEnableSet(kEnableProgVerifyRead, b, false);
    InitializeLayout(m_BlkBadMax);
}

u32 BBMgr_TI_XL_FFX3::ListedIn(u32 s, u32 above, u32 upTo) const {
    u32 n = 0;
    for (u32 k = 0; k < m_BadBlocksListed[s]; ++k) {
        const u32 b = m_pBadBlockList[s][k].Block;
        if ((above == 0 || b > above) && b <= upTo) ++n;
    }
    return n;
}

int BBMgr_TI_XL_FFX3::BadBlocksReadNotify() {
    const int result = BadBlockMgr::BadBlocksReadNotify();
    if (result != 0) return result;
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        const u32 bad1 = ListedIn(s, 0, m_Image2Start);
        const u32 bad2 = ListedIn(s, m_Image2Start, m_FsStart);
        char msg[128];
        msg[0] = '\0';
        if (m_Image1Padding < bad1)
            std::snprintf(msg, sizeof msg,
                          "There are too many bad blocks in Image 1 on the device need:%u blocks "
                          "of padding on DUT%u \n",
                          bad1, SocketNumChange(s + 1));
        else if (m_Image2Padding < bad2)
            std::snprintf(msg, sizeof msg,
                          "There are too many bad blocks in Image 2 on the device need:%u blocks "
                          "of padding on DUT%u \n",
                          bad2, SocketNumChange(s + 1));
        if (msg[0] != '\0' && !RejectSocket(s, msg)) return 1;
    }
    MapBlocks();
    return BMPBufferGenerate();
}

void BBMgr_TI_XL_FFX3::MapImage(u32 s, u32 first, u32 count, u32 padding, u32 end) const {
    u32* t = m_Translation[s];
    u32 device = first;
    for (u32 b = first; b < first + count; ++b) {
        while (device < end && rba::IsListed(*this, s, device)) ++device;
        t[b] = device < end ? device : 0;
        ++device;
    }
    for (u32 b = first + count; b < first + count + padding; ++b) t[b] = 0;
}

void BBMgr_TI_XL_FFX3::MapBlocks() {
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        MapImage(s, 0, m_Image1Start, 0, m_Image1Start);
        MapImage(s, m_Image1Start, m_Image1Size, m_Image1Padding, m_Image2Start);
        MapImage(s, m_Image2Start, m_Image2Size, m_Image2Padding, m_FsStart);
    }
}

u32 BBMgr_TI_XL_FFX3::AreaEntry(DatalightMapFrame& f, u32 block) {
    u32 v = block - static_cast<BBMgr_TI_XL_FFX3&>(f).m_FsStart;
    f.InsertParityBit(v, 1, 31);
    return v;
}

int BBMgr_TI_XL_FFX3::BMPBufferGenerate() {
    const u32 area = m_DevBlocks - m_FsStart;
    const u32 areaReserved = area * kAreaReservedNum / kAreaReservedDen;
    std::vector<u32> map(MapEntries());
    int result = 0;
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        FillUnbuilt(s);
        BuildSequentialMap(s, map.data(), MapEntries(), m_FsStart, AreaEntry);
        bool fits = true;
        if (!CheckSocketFits(s, m_BadBlocksListed[s], &fits)) result = 1;
        if (!fits) continue;
        WriteMapPages(s, {area - areaReserved, static_cast<u16>(areaReserved)}, map.data(),
                      MapEntries());
    }
    return result;
}

void BBMgr_TI_XL_FFX3::BlockNumTranslate(u32 logical, u32* device) {
    if (logical < m_FsStart) {
        for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) device[s] = m_Translation[s][logical];
        return;
    }
    DatalightMapFrame::BlockNumTranslate(logical, device);
}

BB_SCHEME_CONSTRUCT(BBMgr_TI_XL_FFX3)
BB_SCHEME_REGISTER(BBMgr_TI_XL_FFX3, "TI X-Loader and FFX3.0", 0x8D, "BBMgr_TI_XL_FFX3",
                   BBMgr_TI_XL_FFX3::Construct)
