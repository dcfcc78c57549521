// "QMP with BRCM ECC": "Qualcomm Multiple Partition style" with trace lines of its
// own; the controller's ECC is the host's business.
#include "bbm/BBSchemeFile.h"
#include "bbm/schemes/BBMgr_QualcommMPF.h"
#include "platform/ose/ose.h"

class BBMgr_QMP_BRCM_ECC : public BBMgr_QualcommMPF {
  public:
    BBMgr_QMP_BRCM_ECC(const ConstructionRecord& record) : BBMgr_QualcommMPF(record) {
        ose::dbgprintf("BBMgr_QMP_BRCM_ECC construct\n");
    }
    ~BBMgr_QMP_BRCM_ECC() override { ose::dbgprintf("BBMgr_QMP_BRCM_ECC Destruct()\n"); }

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);

    void Initialize() override {
        ose::dbgprintf("BBMgr_QMP_BRCM_ECC Initialize()\n");
        BBMgr_QualcommMPF::Initialize();
    }
};

BB_SCHEME_CONSTRUCT(BBMgr_QMP_BRCM_ECC)
BB_SCHEME_REGISTER(BBMgr_QMP_BRCM_ECC, "QMP with BRCM ECC", 0xE7, "BBMgr_QMP_BRCM_ECC",
                   BBMgr_QMP_BRCM_ECC::Construct)
