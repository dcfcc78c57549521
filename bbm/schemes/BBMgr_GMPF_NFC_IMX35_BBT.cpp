// "Generic MPF NFC BBT ECC": the table frame as it stands, with the host's options.
//
// With "BBT Enabled" 0 the last used partition is the table partition: its Length
// blocks are selected from its End downwards and map to themselves, and page 0 of
// logical blocks DevBlocks - 1 (main table, "Bbt0") and DevBlocks - 2 (mirror,
// "1tbB") is replaced, per socket, by a table of that socket's bad blocks in the
// i.MX NAND controller's interleaved page with its Reed-Solomon sector ECC.
#include "bbm/BBSchemeFile.h"
#include "bbm/frames/TableFrame.h"
#include "platform/ose/ose.h"

namespace {

constexpr const char* kFile = "BBMgr_GMPF_NFC_IMX35_BBT";

constexpr QmpPartitionStyle kPartitionStyle = BbtFramePartitionStyle(kFile);
constexpr QmpMarkRecordStyle kMarkStyle = BbtFrameMarkStyle(kFile);

constexpr BbtFrameStyle kStyle{
    kFile,
    &kPartitionStyle,
    &kMarkStyle,
    "BBMgr_GMPF_NFC_BBT_ECC was built on %s %s    Bbt-P?:%d dbg:%d",
    "GMPF_NFC_BBT_ECC- ",
    true,
    0,
    0,
    true,
};

}  // namespace

class BBMgr_GMPF_NFC_IMX35_BBT : public TableFrame {
  public:
    explicit BBMgr_GMPF_NFC_IMX35_BBT(const ConstructionRecord& record)
        : TableFrame(kStyle, record) {}
    ~BBMgr_GMPF_NFC_IMX35_BBT() override { ose::dbgprintf("BBMgr_GMPF_NFC_IMX35_BBT: dtor\n"); }

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);
};

BB_SCHEME_CONSTRUCT(BBMgr_GMPF_NFC_IMX35_BBT)
BB_SCHEME_REGISTER(BBMgr_GMPF_NFC_IMX35_BBT, "Generic MPF NFC BBT ECC", 0xDC,
                   "BBMgr_GMPF_NFC_IMX35_BBT", BBMgr_GMPF_NFC_IMX35_BBT::Construct)
