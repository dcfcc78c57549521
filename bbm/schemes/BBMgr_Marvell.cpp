// "Marvell File System": the QMP partitions with the generic family's short mark
// record, handed out on every device. The deselection leaves the blocks behind a used
// last partition selected and commits nothing.
#include "bbm/BBSchemeFile.h"
#include "bbm/frames/QmpFrame.h"
#include "platform/ose/ose.h"

namespace {

constexpr const char* kFile = "BBMgr_Marvell";

constexpr QmpPartitionStyle kPartitionStyle{
    qmp::kPartitionStartOption,
    qmp::kPartitionEndOption,
    qmp::kPartitionLengthOption,
    1,
    16,
    QmpPartitionStyle::DESELECT_GAPS,
    QmpPartitionStyle::MAP_NO_BLOCK,
    qmp::kShortageOnDut,
    kFile,
    "Partition length exceeds partition size.",
    false,
    false,
};

// The record of the generic family: the first and the small-page mark position, the
// end code behind them.
constexpr QmpFixedMarkList kMarks{
    9, {6, {0, 5}, 2}, {6, {0, 5}, 2}, "device data width specified niether 16 nor 8!?", kFile,
};

constexpr QmpStyle kStyle{&kPartitionStyle, nullptr, &kMarks, QmpStyle::MARKS_ALWAYS, false};
static_assert(Check(kStyle));

}  // namespace

class BBMgr_Marvell : public QmpFrame {
  public:
    BBMgr_Marvell(const ConstructionRecord& record) : QmpFrame(kStyle, record) {}
    ~BBMgr_Marvell() override { ose::dbgprintf("BBMgr_Marvell: dtor\n"); }

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);
};

BB_SCHEME_CONSTRUCT(BBMgr_Marvell)
BB_SCHEME_REGISTER(BBMgr_Marvell, "Marvell File System", 0x69, "BBMgr_Marvell",
                   BBMgr_Marvell::Construct)
