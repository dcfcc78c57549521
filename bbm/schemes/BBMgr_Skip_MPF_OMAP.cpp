// The QMP partitions of "Qualcomm Multiple Partition style", registered again under
// that name with its own ID, with a bad-block mark record whose length the main area
// fixes (16, 64 or 224 entries for 512, 2048 or 4096 bytes).
#include "bbm/BBSchemeFile.h"
#include "bbm/frames/QmpFrame.h"
#include "platform/ose/ose.h"

namespace {

constexpr const char* kFile = "BBMgr_Skip_MPF_OMAP";

constexpr QmpStyle kStyle =
    QmpReferenceStyle(qmp::kShortageOnSkt, QmpMarkRecordStyle::SIZE_BY_MAIN_BYTES, kFile);
static_assert(Check(kStyle));

}  // namespace

class BBMgr_Skip_MPF_OMAP : public QmpFrame {
  public:
    BBMgr_Skip_MPF_OMAP(const ConstructionRecord& record) : QmpFrame(kStyle, record) {}
    ~BBMgr_Skip_MPF_OMAP() override { ose::dbgprintf("BBMgr_Skip_MPF_OMAP: dtor\n"); }

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);
};

BB_SCHEME_CONSTRUCT(BBMgr_Skip_MPF_OMAP)
BB_SCHEME_REGISTER(BBMgr_Skip_MPF_OMAP, "Qualcomm Multiple Partition style", 0xD9, kFile,
                   BBMgr_Skip_MPF_OMAP::Construct)
