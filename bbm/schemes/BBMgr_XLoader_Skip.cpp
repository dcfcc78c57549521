// "X-Loader Skip": "Generic Multiple Partition" under its own name and ID.
#include "bbm/BBSchemeFile.h"
#include "bbm/schemes/BBMgr_GenericMPF.h"

class BBMgr_XLoader_Skip : public BBMgr_GenericMPF {
  public:
    using BBMgr_GenericMPF::BBMgr_GenericMPF;

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);
};

BB_SCHEME_CONSTRUCT(BBMgr_XLoader_Skip)
BB_SCHEME_REGISTER(BBMgr_XLoader_Skip, "X-Loader Skip", 0x72, "BBMgr_XLoader_Skip",
                   BBMgr_XLoader_Skip::Construct)
