// "Marvell File System": the QMP partitions with the generic family's short mark
// record, handed out on every device. The deselection leaves the blocks behind a used
// last partition selected and commits nothing.
#include "bbm/BBSchemeFile.h"
#include "bbm/frames/QmpFrame.h"
#include "platform/ose/ose.h"

namespace {

constexpr const char* kFile = "BBMgr_Marvell";

constexpr QmpPartitionStyle kPartitionStyle = [] {
    QmpPartitionStyle style = QmpReferencePartitionStyle(qmp::kShortageOnDut, kFile);
    style.commit = false;
    style.tailBehindLast = false;
    return style;
}();

constexpr QmpStyle kStyle =
    QmpWithFixedList(kPartitionStyle, QmpGenericMarkList(kFile), QmpStyle::MARKS_ALWAYS);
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
