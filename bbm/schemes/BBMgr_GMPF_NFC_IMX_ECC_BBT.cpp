// "Generic MPF NFC_IMX_ECC & BBT": the i.MX NFC table frame with one table block whose
// header this scheme writes.
#include "bbm/BBSchemeFile.h"
#include "bbm/frames/ImxNfcTableFrame.h"
#include "platform/ose/ose.h"

namespace {

constexpr const char* kFile = "BBMgr_GMPF_NFC_IMX_ECC_BBT";

constexpr QmpPartitionStyle kPartitionStyle = BbtFramePartitionStyle(kFile);
constexpr QmpMarkRecordStyle kMarkStyle = BbtFrameMarkStyle(kFile);

constexpr BbtFrameStyle kStyle{
    kFile,
    &kPartitionStyle,
    &kMarkStyle,
    "BBMgr_GMPF_NFC_IMX_ECC_BBT was built on %s %s",
    "GMPF_NFC_IMX_ECC- ",
    true,
    1,  // the controller's first sector: 512 table bytes, the header in its spare
    0,
    false,
    BbtFrameStyle::TABLE_ALWAYS,
    1,
};

}  // namespace

class BBMgr_GMPF_NFC_IMX_ECC_BBT : public ImxNfcTableFrame {
  public:
    explicit BBMgr_GMPF_NFC_IMX_ECC_BBT(const ConstructionRecord& record)
        : ImxNfcTableFrame(kStyle, true, record) {}
    ~BBMgr_GMPF_NFC_IMX_ECC_BBT() override { ose::dbgprintf("BBMgr_GMPF_NFC_IMX_ECC_BBT: dtor\n"); }

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);
};

BB_SCHEME_CONSTRUCT(BBMgr_GMPF_NFC_IMX_ECC_BBT)
BB_SCHEME_REGISTER(BBMgr_GMPF_NFC_IMX_ECC_BBT, "Generic MPF NFC_IMX_ECC & BBT", 0xAD,
                   "BBMgr_GMPF_NFC_IMX_ECC_BBT", BBMgr_GMPF_NFC_IMX_ECC_BBT::Construct)
