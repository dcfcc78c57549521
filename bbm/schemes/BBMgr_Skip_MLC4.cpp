// "Skip bad blocks MLC4": pages 4 to 9, 126 and 127 of logical block 0 get no data.
#include <iterator>

#include "bbm/BBSchemeFile.h"
#include "bbm/schemes/BBMgr_Skip_MLC.h"

namespace {

constexpr BBMgr_Skip_MLC::MLC_STYLE kStyle{"BBMgr_Skip_MLC4", BBMgr_Skip_MLC::RESERVED_PAGES_MLC2,
                                           std::size(BBMgr_Skip_MLC::RESERVED_PAGES_MLC2)};

}  // namespace

class BBMgr_Skip_MLC4 : public BBMgr_Skip_MLC {
  public:
    // The 14 values of the BadBlockMgr constructor.
    explicit BBMgr_Skip_MLC4(const ConstructionRecord& record) : BBMgr_Skip_MLC(kStyle, record) {}

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);
};

BB_SCHEME_CONSTRUCT(BBMgr_Skip_MLC4)
BB_SCHEME_REGISTER(BBMgr_Skip_MLC4, "Skip bad blocks MLC4", 0xB0, "BBMgr_Skip_MLC4",
                   BBMgr_Skip_MLC4::Construct)
