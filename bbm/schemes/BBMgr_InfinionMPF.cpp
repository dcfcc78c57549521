// "Infinion Multiple Partitions style": the QMP partitions under the option names
// "IMP Partition %d Start", "IMP Partition %d End" and "IMP Partition %d Length",
// with a fixed mark list that examines the large-page positions and is handed out
// on large-page devices only.
#include "bbm/BBSchemeFile.h"
#include "bbm/frames/QmpFrame.h"
#include "platform/ose/ose.h"

namespace {

constexpr const char* kFile = "BBMgr_InfinionMPF";

constexpr QmpPartitionStyle kPartitionStyle{
    "IMP Partition %d Start",
    "IMP Partition %d End",
    "IMP Partition %d Length",
    1,
    16,
    QmpPartitionStyle::DESELECT_GAPS,
    QmpPartitionStyle::MAP_NO_BLOCK,
    qmp::kShortageOnDut,
    kFile,
};

constexpr QmpFixedMarkList kMarks{
    55,
    {54, {0, 52, 53}, 3},
    {28, {0, 26, 27}, 3},
    "device data width specified niether 16 nor 8!?",
    kFile,
};

constexpr QmpStyle kStyle = QmpWithFixedList(kPartitionStyle, kMarks, QmpStyle::MARKS_LARGE_PAGES);
static_assert(Check(kStyle));

}  // namespace

class BBMgr_InfinionMPF : public QmpFrame {
  public:
    BBMgr_InfinionMPF(const ConstructionRecord& record) : QmpFrame(kStyle, record) {}
    ~BBMgr_InfinionMPF() override { ose::dbgprintf("BBMgr_InfinionMPF: dtor\n"); }

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);
};

BB_SCHEME_CONSTRUCT(BBMgr_InfinionMPF)
BB_SCHEME_REGISTER(BBMgr_InfinionMPF, "Infinion Multiple Partitions style", 0x88,
                   "BBMgr_InfinionMPF", BBMgr_InfinionMPF::Construct)
