// "1000 Logical Block Skip 2.0": zone z holds logical blocks 1000 x z to 1000 x z + 999.
// A zone may hold as many bad blocks as it has spare blocks: one more would push the
// zone's last logical blocks into the next zone, onto blocks that zone's own logical
// blocks receive, so such a socket is refused at power-up.
#include "bbm/BBSchemeFile.h"
#include "bbm/schemes/BBMgr_1000_Logical_Block_Skip.h"

namespace {

constexpr BBMgr_1000_Logical_Block_Skip::ZONE_STYLE kStyle{
    "BBMgr_2_1000_LogBlock_Skip", "BBMgr_2_1000_LogBlock_Skip.cpp", 0,
    BBMgr_1000_Logical_Block_Skip::ZONE_SPARE_BLOCKS, false};

}  // namespace

class BBMgr_2_1000_LogBlock_Skip : public BBMgr_1000_Logical_Block_Skip {
  public:
    // The 14 values of the BadBlockMgr constructor.
    explicit BBMgr_2_1000_LogBlock_Skip(const ConstructionRecord& record)
        : BBMgr_1000_Logical_Block_Skip(kStyle, record) {}

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);
};

BB_SCHEME_CONSTRUCT(BBMgr_2_1000_LogBlock_Skip)
BB_SCHEME_REGISTER(BBMgr_2_1000_LogBlock_Skip, "1000 Logical Block Skip 2.0", 0x36,
                   "BBMgr_2_1000_LogBlock_Skip", BBMgr_2_1000_LogBlock_Skip::Construct)
