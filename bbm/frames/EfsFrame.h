// The EFS frame: a boot/code area at the device start, written with bad blocks
// skipped from block 0, and a file-system area whose image blocks from "EFS: Image
// Start block" on go to the device blocks from "EFS: Device Start block" on, with bad
// blocks skipped from there. The blocks between the code area's end and the device's
// file-system start are padding that absorbs the code area's bad blocks; the image
// blocks between the code area and the image's file-system start are not programmed.
// Registered under no name; prints nothing. The member's EfsStyle gives the checks of
// its power-up, what the gap maps to and the file its error reports name.
//
// Hooks a member may override, and what each must keep:
//  - Initialize (slot 3): the frame's version reads the three options, sets the
//    padding, allocates the maps and deselects the gap; an override calls it first.
//  - BadBlocksReadNotify (slot 14): non-zero fails the power-up; the maps are only
//    valid after the frame's version returned 0.
//  - BlockNumTranslate (slot 4): reads the maps; an override must not call it before
//    an accepted power-up.
#pragma once

#include "bbm/core/HostMemory.h"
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
    const char* file;  // named by the member's error reports
};

// A file to name, at least one check, and the unused slots only at the end.
constexpr bool Check(const EfsStyle& style) {
    if (style.file == nullptr || style.file[0] == '\0') return false;
    if (style.checks[0] == EfsStyle::CHECK_NONE) return false;
    for (u32 k = 1; k < EfsStyle::kMaxChecks; ++k)
        if (style.checks[k - 1] == EfsStyle::CHECK_NONE && style.checks[k] != EfsStyle::CHECK_NONE)
            return false;
    return true;
}

class EfsFrame : public BBMgr_Qualcomm {
  public:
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
    SocketMaps m_pBlockMap;  // per socket DevBlocks entries, host memory

  protected:
    EfsFrame(const EfsStyle& style, const ConstructionRecord& record);

    const EfsStyle& m_EfsStyle;

  private:
    // Posts the socket's message and fails it; false when the host answered "stop".
    bool CheckSocket(u32 s);
    bool FailSocket(u32 s, const char* format, ...) __attribute__((format(printf, 3, 4)));
    u32 ListedUpTo(u32 s, u32 block) const;
    void MapSocket(u32 s, u32 progBlocks);
};
