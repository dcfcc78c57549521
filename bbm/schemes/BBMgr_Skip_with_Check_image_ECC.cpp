// "Skip with Check image ECC": logical block 0 is written to device block 0 whatever
// its state (the image carries its own ECC for it); every other logical block is
// skipped as by "Skip Bad Blocks", counted from block 0, so a bad block 0 still moves
// the blocks above it. Erase goes through the translation.
#include "bbm/BBSchemeFile.h"
#include "bbm/schemes/BBMgr_Skip.h"
#include "platform/ose/ose.h"

class BBMgr_Skip_with_Check_image_ECC : public BBMgr_Skip {
  public:
    using BBMgr_Skip::BBMgr_Skip;
    ~BBMgr_Skip_with_Check_image_ECC() override {
        ose::dbgprintf("BBMgr_Skip_with_Check_image_ECC: dtor\n");
    }

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);

    // The base check without its block-0 rule.
    int BadBlocksReadNotify() override { return CheckListedBadBlocks(false); }
    int NeedBBMStyleErase() override { return 1; }
    using BBMgr_Skip::BlockNumTranslate;
    void BlockNumTranslate(u32 logical, u32* device, u32 start) override {
        if (logical != 0) return BBMgr_Skip::BlockNumTranslate(logical, device, start);
        for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) device[s] = 0;
    }
};

BB_SCHEME_CONSTRUCT(BBMgr_Skip_with_Check_image_ECC)
BB_SCHEME_REGISTER(BBMgr_Skip_with_Check_image_ECC, "Skip with Check image ECC", 0xFE,
                   "BBMgr_Skip_with_Check_image_ECC", BBMgr_Skip_with_Check_image_ECC::Construct)
