#include "bbm/schemes/BBMgr_GenericMPF.h"

#include "bbm/BBSchemeFile.h"
#include "platform/ose/ose.h"

namespace {

constexpr const char* kFile = "BBMgr_GenericMPF";

constexpr QmpPartitionStyle kPartitionStyle = [] {
    QmpPartitionStyle style = qmp::AnyOrder(qmp::Mpf16PartitionStyle(kFile));
    style.commit = false;
    return style;
}();

constexpr QmpStyle kStyle =
    QmpWithFixedList(kPartitionStyle, QmpGenericMarkList(kFile), QmpStyle::MARKS_SMALL_PAGES);
static_assert(Check(kStyle));

}  // namespace

BBMgr_GenericMPF::BBMgr_GenericMPF(const ConstructionRecord& record) : QmpFrame(kStyle, record) {}

BBMgr_GenericMPF::~BBMgr_GenericMPF() {
    ose::dbgprintf("BBMgr_GenericMPF: dtor\n");
}

BB_SCHEME_CONSTRUCT(BBMgr_GenericMPF)
BB_SCHEME_REGISTER(BBMgr_GenericMPF, "Generic Multiple Partition", 0x74, "BBMgr_GenericMPF",
                   BBMgr_GenericMPF::Construct)
