// "Qualcomm Multiple Partition style": up to 16 partitions set by the options
// "QMP Partition %d Start", "QMP Partition %d End" and "QMP Partition %d Length"
// (%d = 1 to 16); bad blocks are skipped inside each partition on each socket; the
// blocks that hold no image data are deselected; the scheme hands out its own
// bad-block mark record. The QMP frame (QmpFrame.h) with the reference records.
#pragma once

#include "bbm/frames/QmpFrame.h"

class BBMgr_QualcommMPF : public QmpFrame {
  public:
    static constexpr u32 kPartitions = 16;

    BBMgr_QualcommMPF(const ConstructionRecord& record);
    ~BBMgr_QualcommMPF() override;

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);
};
