// "Qualcomm Multiple Partition v2.1" and, the same scheme under a second name, "QMP
// v2.1 Enhance": the QMP partitions with their count from "QMP Max Partitions", their
// options numbered from 0 and a data offset ("QMP Data Offset"): the image begins
// with D blocks that are not programmed, and the data of each partition lies D
// blocks further up in the image than the partition's device blocks.
#include "bbm/BBSchemeFile.h"
#include "bbm/frames/QmpFrame.h"
#include "platform/ose/ose.h"

namespace {

constexpr const char* kFile = "BBMgr_QualcommMPF_21";

constexpr QmpStyle kStyle = Qmp21Style(kFile, QmpMarkRecordStyle::OPTIONS_POSITION_BYTES);
static_assert(Check(kStyle));

}  // namespace

class BBMgr_QualcommMPF_21 : public QmpFrame {
  public:
    BBMgr_QualcommMPF_21(const ConstructionRecord& record) : QmpFrame(kStyle, record) {}
    ~BBMgr_QualcommMPF_21() override { ose::dbgprintf("BBMgr_QualcommMPF_21: dtor\n"); }

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);
};

BB_SCHEME_CONSTRUCT(BBMgr_QualcommMPF_21)
BB_SCHEME_REGISTER(BBMgr_QualcommMPF_21, "Qualcomm Multiple Partition v2.1", 0x73,
                   "BBMgr_QualcommMPF_21", BBMgr_QualcommMPF_21::Construct)
BB_SCHEME_REGISTER(BBMgr_QualcommMPF_21_Enhance, "QMP v2.1 Enhance", 0x10A, "BBMgr_QualcommMPF_21",
                   BBMgr_QualcommMPF_21::Construct)
