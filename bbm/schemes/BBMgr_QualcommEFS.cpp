// "Qualcomm MSM6100 EFS style": the gap between the code area and the file-system
// area is left unmapped; a socket fails on too many bad blocks, on a bad device FS
// start block, or on more bad blocks up to the FS start than the padding holds.
#include "bbm/schemes/BBMgr_QualcommEFS.h"

#include "bbm/BBSchemeFile.h"
#include "platform/ose/ose.h"

namespace {

constexpr EfsStyle kStyle{
    {EfsStyle::CHECK_TOO_MANY, EfsStyle::CHECK_FS_START_BAD, EfsStyle::CHECK_PADDING},
    false,
    "BBMgr_QualcommEFS",
};
static_assert(Check(kStyle));

}  // namespace

BBMgr_QualcommEFS::BBMgr_QualcommEFS(const ConstructionRecord& record)
    : BBMgr_QualcommEFS(record, kStyle) {}

BBMgr_QualcommEFS::BBMgr_QualcommEFS(const ConstructionRecord& record, const EfsStyle& style)
    : EfsFrame(style, record) {}

BBMgr_QualcommEFS::~BBMgr_QualcommEFS() {
    ose::dbgprintf("BBMgr_QualcommEFS: dtor\n");
}

BB_SCHEME_CONSTRUCT(BBMgr_QualcommEFS)
BB_SCHEME_REGISTER(BBMgr_QualcommEFS, "Qualcomm MSM6100 EFS style", 0x09, "BBMgr_QualcommEFS",
                   BBMgr_QualcommEFS::Construct)
