#include "bbm/schemes/BBMgr_QualcommMPF.h"

#include "bbm/BBSchemeFile.h"
#include "platform/ose/ose.h"

namespace {

constexpr const char* kFile = "BBMgr_QualcommMPF";

constexpr QmpStyle kStyle =
    QmpReferenceStyle(qmp::kShortageOnSkt, QmpMarkRecordStyle::SIZE_SPARE_BYTES, kFile);
static_assert(Check(kStyle));
static_assert(kStyle.parts.count == BBMgr_QualcommMPF::kPartitions);

}  // namespace

BBMgr_QualcommMPF::BBMgr_QualcommMPF(const ConstructionRecord& record) : QmpFrame(kStyle, record) {}

BBMgr_QualcommMPF::~BBMgr_QualcommMPF() {
    ose::dbgprintf("BBMgr_QualcommMPF: dtor\n");
}

BB_SCHEME_CONSTRUCT(BBMgr_QualcommMPF)
BB_SCHEME_REGISTER(BBMgr_QualcommMPF, "Qualcomm Multiple Partition style", 0x1A,
                   "BBMgr_QualcommMPF", BBMgr_QualcommMPF::Construct)
