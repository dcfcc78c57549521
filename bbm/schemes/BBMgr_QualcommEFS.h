// The EFS layouts: a boot/code area at the device start, written with bad blocks
// skipped from block 0, and a file-system area whose image blocks from "EFS: Image
// Start block" on go to the device blocks from "EFS: Device Start block" on, with bad
// blocks skipped from there. The blocks between the code area's end and the device's
// file-system start are padding that absorbs the code area's bad blocks; the image
// blocks between the code area and the image's file-system start are not programmed.
//
// BBMgr_EfsFamily holds the layout once; the schemes differ in the checks of their
// power-up (an EfsStyle) and in what the gap maps to.
#pragma once

#include "bbm/schemes/BBMgr_Qualcomm.h"

struct EfsStyle {
    // The per-socket checks after the base check, in order; the first that applies
    // fails the socket.
    enum Check_E : u32 {
        CHECK_NONE = 0,
        CHECK_TOO_MANY,        // more listed than BlkBadMax
        CHECK_FS_START_BAD,    // the device file-system start is listed
        CHECK_RESERVED_ARRAY,  // more listed than BlkBadMax or than the padding
        CHECK_PADDING,         // more listed at or below the FS start than the padding
    };
    static constexpr u32 kMaxChecks = 3;
    Check_E checks[kMaxChecks];
    // The gap's image blocks keep being skipped from the code area on, into the
    // padding; those that would reach the file-system start are left out of erase.
    bool gapIntoPadding;
    const char* file;
};

class BBMgr_EfsFamily : public BBMgr_Qualcomm {
  public:
    ~BBMgr_EfsFamily() override;

    // Base set-up, the three options (a missing one keeps the value held), the
    // padding, the maps and the deselection of the gap.
    void Initialize() override;
    // The map entry; an entry without a block gives that of the image's last block
    // in front of the file-system area.
    void BlockNumTranslate(u32 logical, u32* device) override;
    using BBMgr_Skip::BlockNumTranslate;
    // The base check, then the style's checks per socket; the maps are rebuilt when
    // the host answered no failure with "stop". Non-zero fails the power-up.
    int BadBlocksReadNotify() override;

    void MapBlocks();

    u32 m_ImageFSStart;
    u32 m_DeviceFSStart;
    u32 m_FSPadding;  // m_DeviceFSStart - m_BootCodeSize
    u32 m_BootCodeSize;
    const char* m_DeviceFSStartName;
    const char* m_ImageFSStartName;
    const char* m_BootCodeSizeName;
    u32* m_pBlockMap[MAX_SOCKET_NUM];  // host memory, DevBlocks entries each

  protected:
    BBMgr_EfsFamily(const ConstructionRecord& record, const EfsStyle& style);

    const EfsStyle* m_pEfsStyle;

  private:
    // Posts the socket's message and fails it; false when the host answered "stop".
    bool CheckSocket(u32 s);
    bool FailSocket(u32 s, const char* format, ...) __attribute__((format(printf, 3, 4)));
    u32 ListedUpTo(u32 s, u32 block) const;
    bool IsListed(u32 s, u32 block) const;
};

class BBMgr_QualcommEFS : public BBMgr_EfsFamily {
  public:
    BBMgr_QualcommEFS(const ConstructionRecord& record);
    ~BBMgr_QualcommEFS() override;

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);

  protected:
    // For the derived styles: the same layout with other checks.
    BBMgr_QualcommEFS(const ConstructionRecord& record, const EfsStyle& style);
};
