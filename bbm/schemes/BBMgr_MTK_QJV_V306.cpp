// "MTK QJV/RA4/TB8 Style V306" (unique ID 0xB9): the QJV/RA4/TB8 style's later
// revision, laid out by the same frame (its layouts are told there). What differs:
// it sends no debug lines; a socket that lists more bad blocks than the device's
// maximum fails at power-up with its own line, ahead of the base check's; every new
// set of devices starts with empty FS remap records; and in extended-header mode a
// B-Image must be the last code image, a U-Image too unless a B-Image follows last.
#include <cstdio>

#include "bbm/BBSchemeFile.h"
#include "bbm/frames/MtkQjvFrame.h"

namespace {

constexpr const char* kFile = "BBMgr_MTK_QJV_V306.cpp";

const mtk::MtkStyle kStyle{kFile, "", false, true, true};

}  // namespace

class BBMgr_MTK_QJV_V306 : public mtk::QjvFrame {
  public:
    BBMgr_MTK_QJV_V306(const ConstructionRecord& record) : QjvFrame(kStyle, record) {}

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);

    int BadBlocksReadNotify() override;
    void NewDevicesNotify() override {
        BadBlockMgr::NewDevicesNotify();
        if (Fmd5()) ClearRemapRecords();
    }

  protected:
    void CheckCodeImages() override;
};

void BBMgr_MTK_QJV_V306::CheckCodeImages() {
    if (m_Codepart_num == 0) return;
    const bool lastIsB = m_Attribute[m_Codepart_num - 1] & mtk::kAttrBImage;
    for (u32 k = 0; k + 1 < m_Codepart_num; ++k) {
        if (m_Attribute[k] & mtk::kAttrBImage)
            ReportError(ERR_RUNTIME, __LINE__, kFile, "B-Image is not the last code image");
        if ((m_Attribute[k] & mtk::kAttrUImage) && !lastIsB)
            ReportError(ERR_RUNTIME, __LINE__, kFile, "U-Image is not the last code image");
    }
}

int BBMgr_MTK_QJV_V306::BadBlocksReadNotify() {
    int result = 0;
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        // The count as scanned: the kept list stops at the maximum.
        const u32 n = m_pBadBlockList[s] ? m_BadBlocksListed[s] : 0;
        if (n <= m_BlkBadMax) continue;
        char msg[128];
        std::snprintf(msg, sizeof msg,
                      "Found too many bad blocks: %u, on DUT%u, max allowed is %u \n", n,
                      SocketNumChange(s + 1), m_BlkBadMax);
        if (!RejectSocket(s, msg)) result = 1;
    }
    if (result != 0) return result;
    return QjvFrame::BadBlocksReadNotify();
}

BB_SCHEME_CONSTRUCT(BBMgr_MTK_QJV_V306)
BB_SCHEME_REGISTER(BBMgr_MTK_QJV_V306, "MTK QJV/RA4/TB8 Style V306", 0xB9, "BBMgr_MTK_QJV_V306",
                   BBMgr_MTK_QJV_V306::Construct)
