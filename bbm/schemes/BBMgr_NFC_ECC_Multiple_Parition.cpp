// "NFC MPF": "Generic Multiple Partition" with a mark list of its own, handed out on
// every device (the controller's mark position 53 of an 8-bit large page besides
// the first), and bad blocks filled with zeros on the first program after power-up.
#include "bbm/BBSchemeFile.h"
#include "bbm/schemes/BBMgr_GenericMPF.h"
#include "platform/ose/ose.h"

namespace {

constexpr u32 kNfcMarkEntries = 64;

constexpr QmpFixedMarkList kNfcMarks{
    kNfcMarkEntries,
    {54, {0, 53}, 2},
    {6, {0, 5}, 2},
    "device data width specified niether 16 nor 8!?",
    "BBMgr_NFC_ECC_Multiple_Parition",
};

}  // namespace

class BBMgr_NFC_ECC_Multiple_Parition : public BBMgr_GenericMPF {
  public:
    // Builds the list: a bus neither 8 nor 16 bits wide is error 553.
    BBMgr_NFC_ECC_Multiple_Parition(const ConstructionRecord& record)
        : BBMgr_GenericMPF(record), m_NfcMarks{} {
        qmp::FillFixedMarkList(*this, kNfcMarks, m_NfcMarks);
    }
    ~BBMgr_NFC_ECC_Multiple_Parition() override {
        ose::dbgprintf("BBMgr_NFC_ECC_Multiple_Parition: dtor\n");
    }

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);

    int HasSpecialBBmark() override { return 1; }
    // Its own list; the inherited record is built but not handed out.
    u16* GetSpecialBBmark() override { return m_NfcMarks; }
    int FillBadBlocksWithZeros() override { return 1; }

    u16 m_NfcMarks[kNfcMarkEntries];
};

BB_SCHEME_CONSTRUCT(BBMgr_NFC_ECC_Multiple_Parition)
BB_SCHEME_REGISTER(BBMgr_NFC_ECC_Multiple_Parition, "NFC MPF", 0x81,
                   "BBMgr_NFC_ECC_Multiple_Parition", BBMgr_NFC_ECC_Multiple_Parition::Construct)
