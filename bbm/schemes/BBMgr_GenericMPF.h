// "Generic Multiple Partition": the QMP partitions with a plain selection (every
// block deselected, then each partition's data blocks selected, nothing committed)
// and a short fixed mark record, handed out on small-page devices only. The base of
// "X-Loader Skip" and "NFC MPF".
#pragma once

#include "bbm/frames/QmpFrame.h"

class BBMgr_GenericMPF : public QmpFrame {
  public:
    BBMgr_GenericMPF(const ConstructionRecord& record);
    ~BBMgr_GenericMPF() override;

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);
};
