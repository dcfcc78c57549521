// "Monahans BBM": the relocation-table frame with the six-byte Monahans ECC per
// 512-byte sector in the spare area of the table page when "Spare area" is on. The
// texts here are the family's; the members built on the frame take them with their
// own class in the init line.
#pragma once

#include "bbm/frames/MonahansFrame.h"

// The family's texts for a member whose error reports name `file` and whose init line
// is `initLine`.
constexpr MonahansTexts MonahansTextsOf(const char* file, const char* initLine) {
    return MonahansTexts{
        file,
        initLine,
        "Number of Reserved blocks=#%d\n",
        "Need to Update ECC field\n",
        "Not Supportted A\n",
        "Only Large page devices supportted by this BBM now",
        "MON: Number of Reserved blocks",
        "Missed Special Feature 'MON: Number of Reserved blocks'",
        "the value of 'MON: Number of Reserved blocks' is over range!",
        "No Enough space for the BB table\n",
        "MON: Next Block of Reserved Area",
        "the value of 'MON: Next Block of Reserved Area' is over range!",
        "MON: Force filling FF to reserved bad block tables",
        "Found too many bad blocks: %d, on DUT%d, max allowed is %d \n",
        "No Enough memory allocated\n",
    };
}

inline constexpr MonahansTexts kMonahansTexts = MonahansTextsOf(
    "BBMgr_Monahans.cpp", "BBMgr_Monahans::Initialize () m_dev_word_size = #%dByte\n");

static_assert(Check(kMonahansTexts));

class BBMgr_Monahans : public MonahansFrame {
  public:
    explicit BBMgr_Monahans(const ConstructionRecord& record)
        : MonahansFrame(kMonahansTexts, record) {}
    ~BBMgr_Monahans() override;

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);

  protected:
    void PutTableEcc(u8* page) override;
};
