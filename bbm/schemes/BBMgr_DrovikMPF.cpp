// "Drovik Multiple Partition style": the QMP partitions of "Qualcomm Multiple Partition
// style" with a bad-block mark record of 64 entries whatever the page size.
#include "bbm/BBSchemeFile.h"
#include "bbm/frames/QmpFrame.h"
#include "platform/ose/ose.h"

namespace {

constexpr const char* kFile = "BBMgr_DrovikMPF";

constexpr QmpStyle kStyle =
    QmpReferenceStyle(qmp::kShortageOnDut, QmpMarkRecordStyle::SIZE_FIXED_64, kFile);
static_assert(Check(kStyle));

}  // namespace

class BBMgr_DrovikMPF : public QmpFrame {
  public:
    BBMgr_DrovikMPF(const ConstructionRecord& record) : QmpFrame(kStyle, record) {}
    ~BBMgr_DrovikMPF() override { ose::dbgprintf("BBMgr_DrovikMPF: dtor\n"); }

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);
};

BB_SCHEME_CONSTRUCT(BBMgr_DrovikMPF)
BB_SCHEME_REGISTER(BBMgr_DrovikMPF, "Drovik Multiple Partition style", 0xBE, kFile,
                   BBMgr_DrovikMPF::Construct)
