// "Multiple Parition Skip for MLC": the QMP partitions and mark record, and a page
// that is all 0xFF in the image is not programmed on any socket (an MLC page is best
// left erased rather than programmed with nothing). Verify and read still get it.
#include <algorithm>

#include "bbm/BBSchemeFile.h"
#include "bbm/frames/QmpFrame.h"
#include "platform/ose/ose.h"

namespace {

constexpr const char* kFile = "BBMgr_SkipMPF_MLC";

constexpr QmpStyle kStyle =
    QmpReferenceStyle(qmp::kShortageOnDut, QmpMarkRecordStyle::SIZE_SPARE_BYTES, kFile);
static_assert(Check(kStyle));

// The host's current operation while programming.
constexpr int kHostOpProgram = 3;

}  // namespace

class BBMgr_SkipMPF_MLC : public QmpFrame {
  public:
    BBMgr_SkipMPF_MLC(const ConstructionRecord& record) : QmpFrame(kStyle, record) {}
    ~BBMgr_SkipMPF_MLC() override { ose::dbgprintf("BBMgr_SkipMPF_MLC: dtor\n"); }

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);

    // The image's page; while programming, null for every socket when the whole page,
    // spare area included, is 0xFF.
    int PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data,
                    ImagePageInfo& window) override;
};

int BBMgr_SkipMPF_MLC::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data,
                                   ImagePageInfo& window) {
    const int result = BadBlockMgr::PageDataGet(block, page, mode, data, window);
    const int* op = m_pProgAPI->CurOperationGet();
    if (op == nullptr || *op != kHostOpProgram) return result;
    const u8* bytes = data[0];
    if (!std::all_of(bytes, bytes + m_PageBytesImage, [](u8 b) { return b == 0xFF; }))
        return result;
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = nullptr;
    ose::dbgprintf("Page Skip on Blk = %d, Page = %d\n", static_cast<int>(block),
                   static_cast<int>(page));
    return result;
}

BB_SCHEME_CONSTRUCT(BBMgr_SkipMPF_MLC)
BB_SCHEME_REGISTER(BBMgr_SkipMPF_MLC, "Multiple Parition Skip for MLC", 0x99, "BBMgr_SkipMPF_MLC",
                   BBMgr_SkipMPF_MLC::Construct)
