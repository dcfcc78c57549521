// "MTK QJV/RA4/TB8 Style" (unique ID 0xB2): MediaTek FMD 4.x and 5.x images with a
// FOTA super-block, laid out by the QJV frame (its layouts are told there), with the
// scheme's debug lines and its rule on the code images of extended-header mode.
#include <cstdarg>
#include <cstdio>

#include "bbm/BBSchemeFile.h"
#include "bbm/frames/MtkQjvFrame.h"
#include "platform/ose/ose.h"

namespace {

constexpr const char* kFile = "BBMgr_MTK_QJV.cpp";

const mtk::MtkStyle kStyle{kFile, "", false, true, true};

}  // namespace

class BBMgr_MTK_QJV : public mtk::QjvFrame {
  public:
    BBMgr_MTK_QJV(const ConstructionRecord& record) : QjvFrame(kStyle, record) {
        ose::dbgprintf("BBMgr_MTK_QJV: ctor\n");
    }
    ~BBMgr_MTK_QJV() override { ose::dbgprintf("BBMgr_MTK_QJV: dtor\n"); }

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);

    void Initialize() override {
        ose::dbgprintf("BBMgr_MTK_QJV: Initialize\n");
        QjvFrame::Initialize();
        ose::dbgprintf("end of BBMgr_MTK_QJV: Initialize\n");
    }
    int BadBlocksReadNotify() override {
        ose::dbgprintf("BBMgr_MTK_QJV: BadBlocksReadNotify\n");
        return QjvFrame::BadBlocksReadNotify();
    }

  protected:
    // A U-Image stands last among the code images; the first code partition may hold
    // one whatever follows it.
    void CheckCodeImages() override {
        for (u32 k = 1; k + 1 < m_Codepart_num; ++k)
            if (m_Attribute[k] & mtk::kAttrUImage)
                ReportError(ERR_RUNTIME, __LINE__, kFile, "U-Image is not the last code image");
    }

    void Trace(const char* format, ...) override {
        char line[160];
        va_list args;
        va_start(args, format);
        std::vsnprintf(line, sizeof line, format, args);
        va_end(args);
        ose::dbgprintf("%s", line);
    }
};

BB_SCHEME_CONSTRUCT(BBMgr_MTK_QJV)
BB_SCHEME_REGISTER(BBMgr_MTK_QJV, "MTK QJV/RA4/TB8 Style", 0xB2, "BBMgr_MTK_QJV",
                   BBMgr_MTK_QJV::Construct)
