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

// The first and the small-page mark position, the end code behind them.
constexpr QmpFixedMarkList kMarks{
    9, {6, {0, 5}, 2}, {6, {0, 5}, 2}, "device data width specified niether 16 nor 8!?", kFile,
};

constexpr QmpStyle kStyle{&kPartitionStyle, nullptr, &kMarks,
                                QmpStyle::MARKS_SMALL_PAGES, false};
static_assert(Check(kStyle));

}  // namespace

BBMgr_GenericMPF::BBMgr_GenericMPF(const ConstructionRecord& record)
    : QmpFrame(kStyle, record) {}

BBMgr_GenericMPF::~BBMgr_GenericMPF() {
    ose::dbgprintf("BBMgr_GenericMPF: dtor\n");
}

BB_SCHEME_CONSTRUCT(BBMgr_GenericMPF)
BB_SCHEME_REGISTER(BBMgr_GenericMPF, "Generic Multiple Partition", 0x74, "BBMgr_GenericMPF",
                   BBMgr_GenericMPF::Construct)
