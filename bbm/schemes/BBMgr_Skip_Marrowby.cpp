// "Skip_Marrowby": blocks 0 to 9 must be good. The NAND algorithm also marks the bad
// blocks of the devices in their spare areas when this scheme is chosen.
#include "bbm/BBSchemeFile.h"
#include "bbm/schemes/BBMgr_Skip_RGB.h"

namespace {

constexpr BBMgr_Skip_RGB::RGB_STYLE kStyle{"BBMgr_Skip_Marrowby", "BBMgr_Skip_Marrowby.cpp", false,
                                           0, 10};

}  // namespace

class BBMgr_Skip_Marrowby : public BBMgr_Skip_RGB {
  public:
    // The 14 values of the BadBlockMgr constructor.
    explicit BBMgr_Skip_Marrowby(const ConstructionRecord& record)
        : BBMgr_Skip_RGB(kStyle, record) {}

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);
};

BB_SCHEME_CONSTRUCT(BBMgr_Skip_Marrowby)
BB_SCHEME_REGISTER(BBMgr_Skip_Marrowby, "Skip_Marrowby", 0x58, "BBMgr_Skip_Marrowby",
                   BBMgr_Skip_Marrowby::Construct)
