/*
 * Keeps a fixed table of what is expected of each bad-block scheme, one row per scheme ID, and
 * hands it out whole or row by row. Chain turns class names into the trace text a scheme's
 * destructors send, and MakeRows joins such pieces with three shared endings to fill the rows.
 * SchemeRows builds the table on its first call and keeps it, and RowOf searches that same table,
 * so the references both return stay valid while the program runs. PrintTo gives a row a short
 * label in test output.
 */
#include "kit/SchemeRows.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <iterator>

namespace kit {
namespace {

// The destructor chain's trace lines: "X: dtor\n" for each class name, a line given
// with its own line feed as it stands.
std::string Chain(std::initializer_list<const char*> lines) {
    // Lines are appended in the order given, so the most derived class has to come first, as C++
    // runs destructors from derived to base. Chain({"BBMgr_Skip", "BadBlockMgr"}) gives
    // "BBMgr_Skip: dtor\nBadBlockMgr: dtor\n".
    std::string trace;
    // Each literal becomes a std::string here, since back() and the + below need one; a null
    // pointer in the list is therefore not allowed. The test for an empty line has to stand before
    // back(), which is undefined on an empty string. A final line feed marks a complete line:
    // "BBMgr_QMP_spBBM Destruct()\n" goes in untouched, and so does a line with a tab before
    // "dtor", while "BBMgr_FS" would become "BBMgr_FS: dtor\n". Leaving the line feed off a
    // complete line would add a second ending to it.
    for (const std::string line : lines)
        trace += !line.empty() && line.back() == '\n' ? line : line + ": dtor\n";
    // Every piece ends in a line feed, whichever branch added it. That is why two traces can be
    // joined with a plain + and no separator, and why Chain({"A", "B"}) equals Chain({"A"}) +
    // Chain({"B"}). The rows rely on this when they put their own lines in front of a shared
    // ending.
    return trace;
}

// Built on first use: test binaries ask for the rows from their static initialisers.
std::vector<SchemeRow> MakeRows() {
    // The longest shared ending, three lines down to the root class. A row that uses it adds only
    // the lines of the classes above it: 0x1A adds one and gets four lines in all, 0x38 adds two
    // and gets five. It already contains the two endings below, so a row takes just one of the
    // three; adding another would repeat the base lines. A changed trace in one of these shared
    // classes is edited here once and reaches each row that uses the ending.
    const std::string kQualcomm = Chain({"BBMgr_Qualcomm", "BBMgr_Skip", "BadBlockMgr"});
    // The ending for classes that sit on the plain skip. Rows 0x01, 0xB5 and 0x116 use it as it
    // is, since they name the skip class itself, and 0xFE puts one line in front. The trace is
    // written out separately from the class names in a row and is not derived from them, so the
    // two can differ: 0x72 names BBMgr_XLoader_Skip, yet its trace begins with BBMgr_GenericMPF.
    // Check the trace itself before making such a row uniform with its neighbours.
    const std::string kSkip = Chain({"BBMgr_Skip", "BadBlockMgr"});
    // The ending for classes directly on the root. Some rows, such as 0x10 and 0xA3, consist of
    // this line alone, so their trace shows no line for the derived class. The rows below are
    // positional: ID, display text, two names, trace, then up to two optional values. To give the
    // last one without the one before it, a row passes nullptr in between, as 0x5D does. Display
    // texts repeat (0x42, 0x78 and 0x95 share one), so only the ID identifies a row. Rows are
    // grouped by family and not sorted by ID, which rules out a binary search.
    const std::string kBase = Chain({"BadBlockMgr"});
    // clang-format off
    return {
    {0x00, "None", "BBMgr_None", "BBMgr_None", Chain({"BBMgr_None"}) + kBase},
    // Plain skip and the skips that keep its class tree.
    {0x01, "Skip Bad Blocks", "BBMgr_Skip", "BBMgr_Skip", kSkip, "BBMgr_Skip.cpp"},
    {0xB5, "Skip with Atmel BBM Largepage", "BBMgr_Skip", "BBMgr_Skip", kSkip, "BBMgr_Skip.cpp"},
    {0x116, "Skip With 3 ByteECC", "BBMgr_Skip", "BBMgr_Skip", kSkip, "BBMgr_Skip.cpp"},
    {0xFE, "Skip with Check image ECC", "BBMgr_Skip_with_Check_image_ECC", "BBMgr_Skip_with_Check_image_ECC", Chain({"BBMgr_Skip_with_Check_image_ECC"}) + kSkip},
    {0xD1, "Block 0 Only", "BBMgr_Block0OnlyType", "BBMgr_Block0OnlyType", Chain({"BBMgr_Block0OnlyType"}) + kSkip, "BBMgr_Skip.cpp", "BBMgr_Block0OnlyType: construct\n"},
    {0xFB, "Skip BCH24-EC", "BBMgr_Skip_BCH24EC", "BBMgr_Skip_BCH24EC", Chain({"BBMgr_Skip_BCH24EC"}) + kSkip, "BBMgr_Skip.cpp"},
    {0xF2, "Skip With ReedSolomonECC", "BBMgr_Skip_With_ReedSolomonECC", "BBMgr_Skip_With_ReedSolomonECC", Chain({"BBMgr_Skip_With_ReedSolomonECC"}) + kSkip},
    {0x35, "Halvern Mode4 style", "BBMgr_MODE4", "BBMgr_MODE4", Chain({"BBMgr_MODE4"}) + kSkip},
    {0x48, "Halvern Mode5 style", "BBMgr_MODE5", "BBMgr_MODE5", Chain({"BBMgr_MODE5"}) + kSkip},
    {0xF7, "Skip BBT", "BBMgr_Skip_BBT", "BBMgr_Skip_BBT", Chain({"BBMgr_Skip_BBT"}) + kSkip},
    // Skips derived from BadBlockMgr directly, each with its own translation.
    {0x15, "1000 Logical Block Skip", "BBMgr_1000_Logical_Block_Skip", "BBMgr_1000_Logical_Block_Skip", Chain({"BBMgr_1000_Logical_Block_Skip"}) + kBase, "BBMgr_1000_Logical_Block_Skip.cpp"},
    {0x36, "1000 Logical Block Skip 2.0", "BBMgr_2_1000_LogBlock_Skip", "BBMgr_2_1000_LogBlock_Skip", Chain({"BBMgr_2_1000_LogBlock_Skip"}) + kBase, "BBMgr_2_1000_LogBlock_Skip.cpp"},
    {0x5E, "Skip with Required Good Blocks", "BBMgr_Skip_RGB", "BBMgr_Skip_RGB", Chain({"BBMgr_Skip_RGB"}) + kBase, "BBMgr_Skip_RGB.cpp"},
    {0x58, "Skip_Marrowby", "BBMgr_Skip_Marrowby", "BBMgr_Skip_Marrowby", Chain({"BBMgr_Skip_Marrowby"}) + kBase, "BBMgr_Skip_Marrowby.cpp"},
    {0x6B, "Skip Bad Blocks within PrivateArea", "BBMgr_Skip_PRA", "BBMgr_Skip_PRA", Chain({"BBMgr_Skip_PRA"}) + kBase, "BBMgr_Skip_PRA.cpp"},
    {0x62, "Skip Bad Blocks for MLC", "BBMgr_Skip_MLC", "BBMgr_Skip_MLC", Chain({"BBMgr_Skip_MLC"}) + kBase, "BBMgr_Skip_MLC.cpp"},
    {0x8A, "Skip bad blocks MLC2", "BBMgr_Skip_MLC2", "BBMgr_Skip_MLC2", Chain({"BBMgr_Skip_MLC2"}) + kBase, "BBMgr_Skip_MLC2.cpp"},
    {0x8B, "Skip bad blocks MLC3", "BBMgr_Skip_MLC3", "BBMgr_Skip_MLC3", Chain({"BBMgr_Skip_MLC3"}) + kBase, "BBMgr_Skip_MLC3.cpp"},
    {0xB0, "Skip bad blocks MLC4", "BBMgr_Skip_MLC4", "BBMgr_Skip_MLC4", Chain({"BBMgr_Skip_MLC4"}) + kBase, "BBMgr_Skip_MLC4.cpp"},
    {0xBA, "Skip bad blocks MLC5", "BBMgr_Skip_MLC5", "BBMgr_Skip_MLC5", Chain({"BBMgr_Skip_MLC5"}) + kBase, "BBMgr_Skip_MLC5.cpp"},
    {0x17, "Corvane Navigation Skip", "BBMgr_Corvane_Nav_Skip", "BBMgr_Corvane_Nav_Skip", Chain({"BBMgr_Corvane_Nav_Skip"}) + kBase, "BBMgr_Corvane_Nav_Skip.cpp"},
    {0x96, "Ferrow Navigation large blocks", "BBMgr_Ferrow_Nav_Skip", "BBMgr_Ferrow_Nav_Skip", Chain({"BBMgr_Ferrow_Nav_Skip"}) + kBase, "BBMgr_Ferrow_Nav_Skip.cpp"},
    {0x27, "Skip Lumicor", "BBMgr_Skip_Lumicor", "BBMgr_Skip_Lumicor", Chain({"BBMgr_Skip_Lumicor"}) + kBase, "BBMgr_Skip_Lumicor.cpp"},
    {0x3C, "Skip with Specail Bad Block Mark", "BBMgr_Skip_BBMark", "BBMgr_Skip_BBMark", Chain({"BBMgr_Skip_BBMark"}) + kBase, "BBMgr_Skip_BBMark.cpp"},
    {0x54, "Skip with DPS", "BBMgr_Skip_DPS", "BBMgr_Skip_DPS", Chain({"BBMgr_Skip_DPS"}) + kBase, "BBMgr_Skip_DPS.cpp"},
    {0x8C, "BBM_ReadBack", "BBMgr_ReadBack", "BBMgr_ReadBack", Chain({"BBMgr_ReadBack"}) + kBase},
    // QMP partitions over BBMgr_Qualcomm.
    {0x06, "Qualcomm MSM6100 style", "BBMgr_Qualcomm", "BBMgr_Qualcomm", kQualcomm},
    {0x1A, "Qualcomm Multiple Partition style", "BBMgr_QualcommMPF", "BBMgr_QualcommMPF", Chain({"BBMgr_QualcommMPF"}) + kQualcomm},
    {0x73, "Qualcomm Multiple Partition v2.1", "BBMgr_QualcommMPF_21", "BBMgr_QualcommMPF_21", Chain({"BBMgr_QualcommMPF_21"}) + kQualcomm},
    {0x10A, "QMP v2.1 Enhance", "BBMgr_QualcommMPF_21", "BBMgr_QualcommMPF_21", Chain({"BBMgr_QualcommMPF_21"}) + kQualcomm},
    {0xB6, "Orrindell K500 0.4", "BBMgr_OX_K500_04", "BBMgr_OX_K500_04", Chain({"BBMgr_OX_K500_04"}) + kQualcomm},
    {0x09, "Qualcomm MSM6100 EFS style", "BBMgr_QualcommEFS", "BBMgr_QualcommEFS", Chain({"BBMgr_QualcommEFS"}) + kQualcomm},
    {0x38, "Qualcomm MSM6280 EFS style", "BBMgr_Qualcomm6280EFS", "BBMgr_Qualcomm6280EFS", Chain({"BBMgr_Qualcomm6280EFS", "BBMgr_QualcommEFS"}) + kQualcomm},
    {0x2B, "Qualcomm MSM EFS Skip", "BBMgr_QualcommSkipEFS", "BBMgr_QualcommSkipEFS", Chain({"BBMgr_QualcommSkipEFS"}) + kQualcomm},
    {0x74, "Generic Multiple Partition", "BBMgr_GenericMPF", "BBMgr_GenericMPF", Chain({"BBMgr_GenericMPF"}) + kQualcomm},
    {0x72, "X-Loader Skip", "BBMgr_XLoader_Skip", "BBMgr_XLoader_Skip", Chain({"BBMgr_GenericMPF"}) + kQualcomm},
    {0x81, "NFC MPF", "BBMgr_NFC_ECC_Multiple_Parition", "BBMgr_NFC_ECC_Multiple_Parition", Chain({"BBMgr_NFC_ECC_Multiple_Parition", "BBMgr_GenericMPF"}) + kQualcomm},
    {0x69, "Marvell File System", "BBMgr_Marvell", "BBMgr_Marvell", Chain({"BBMgr_Marvell"}) + kQualcomm},
    {0x88, "Infinion Multiple Partitions style", "BBMgr_InfinionMPF", "BBMgr_InfinionMPF", Chain({"BBMgr_InfinionMPF"}) + kQualcomm},
    {0x99, "Multiple Parition Skip for MLC", "BBMgr_SkipMPF_MLC", "BBMgr_SkipMPF_MLC", Chain({"BBMgr_SkipMPF_MLC"}) + kQualcomm},
    {0xE7, "QMP with BRCM ECC", "BBMgr_QMP_BRCM_ECC", "BBMgr_QMP_BRCM_ECC", Chain({"BBMgr_QMP_BRCM_ECC Destruct()\n", "BBMgr_QualcommMPF"}) + kQualcomm, nullptr, "BBMgr_QMP_BRCM_ECC construct\n"},
    {0xDB, "QMP with Special BB Mark", "BBMgr_QMP_spBBM", "BBMgr_QMP_spBBM", Chain({"BBMgr_QMP_spBBM Destruct()\n", "BBMgr_QualcommMPF"}) + kQualcomm, nullptr, "BBMgr_QMP_spBBM construct\n"},
    {0x56, "BroadCom XOR Remapping", "BBMgr_TR540_Broadcom", "BBMgr_TR540_Broadcom", Chain({"BBMgr_TR540_Broadcom"}) + kQualcomm},
    {0xBE, "Drovik Multiple Partition style", "BBMgr_DrovikMPF", "BBMgr_DrovikMPF", Chain({"BBMgr_DrovikMPF"}) + kQualcomm},
    {0xDD, "Drovik Multiple Partition V2 style", "BBMgr_DrovikMPF_V2", "BBMgr_DrovikMPF_V2", Chain({"BBMgr_DrovikMPF_V2"}) + kQualcomm},
    {0xD9, "Qualcomm Multiple Partition style", "BBMgr_Skip_MPF_OMAP", "BBMgr_Skip_MPF_OMAP", Chain({"BBMgr_Skip_MPF_OMAP"}) + kQualcomm},
    {0xF3, "Multi bad block scheme multi partition style", "BBMgr_MBBS_MPF", "BBMgr_MBBS_MPF", Chain({"BBMgr_MBBS_MPF"}) + kQualcomm},
    {0xED, "Skip MPF RUNQ", "BBMgr_Skip_MPF_RUNQ", "BBMgr_MPF_RUQN", Chain({"BBMgr_MPF_RUQN"}) + kQualcomm},
    {0x105, "Skip ECC BL", "BBMgr_Skip_ECC_BL", "BBMgr_Skip_ECC_BL", Chain({"BBMgr_Skip_ECC_BL"}) + kQualcomm},
    {0x103, "Skip with mixed ECC", "BBMgr_Skip_MixedECC", "BBMgr_Skip_MixedECC", Chain({"BBMgr_Skip_MixedECC"}) + kQualcomm},
    {0x5D, "Lumis MultiPartition", "BBMgr_Lumis_MultiPartition", "BBMgr_LumisMP", Chain({"BBMgr_LumisMP"}) + kBase, nullptr, "BBMgr_LumisMP: contruct\n"},
    // SMP partition skips over BBMgr_Skip.
    {0x42, "Skip with Partition style", "BBMgr_Skip_Partition", "BBMgr_SkipMPF", Chain({"BBMgr_SkipMPF"}) + kSkip},
    {0x78, "Skip with Partition style", "BBMgr_Skip_Partition_OMAP_boot", "BBMgr_SkipMPF_OMAP", Chain({"BBMgr_SkipMPF_OMAP"}) + kSkip},
    {0x95, "Skip with Partition style", "BBMgr_Skip_Partition_NO_OMAP_boot", "BBMgr_SkipMPF_No_OMAP", Chain({"BBMgr_SkipMPF_No_OMAP"}) + kSkip},
    // The two-bit table schemes: members of the table frame over BBMgr_Qualcomm.
    {0xDC, "Generic MPF NFC BBT ECC", "BBMgr_GMPF_NFC_IMX35_BBT", "BBMgr_GMPF_NFC_IMX35_BBT", Chain({"BBMgr_GMPF_NFC_IMX35_BBT"}) + kQualcomm},
    {0xEA, "MPF MECC", "BBMgr_MPF_MECC", "BBMgr_MPF_MECC", Chain({"BBMgr_MPF_MECC"}) + kQualcomm},
    {0xA0, "Multi-Partition w NFC an BBT", "BBMgr_NFC_GMPF_LinBBT", "BBMgr_NFC_GMPF_LinBBT", Chain({"BBMgr_NFC_GMPF_LinBBT"}) + kQualcomm},
    {0xFC, "Generic MPF NFC IMX25 BBT", "BBMgr_GMPF_NFC_IMX25_BBT", "BBMgr_GMPF_NFC_IMX25_BBT", Chain({"BBMgr_GMPF_NFC_IMX25_BBT"}) + kQualcomm},
    {0x101, "MPF IECC", "BBMgr_MPF_IECC", "BBMgr_MPF_IECC", Chain({"BBMgr_MPF_IECC"}) + kQualcomm},
    {0xAD, "Generic MPF NFC_IMX_ECC & BBT", "BBMgr_GMPF_NFC_IMX_ECC_BBT", "BBMgr_GMPF_NFC_IMX_ECC_BBT", Chain({"BBMgr_GMPF_NFC_IMX_ECC_BBT"}) + kQualcomm},
    {0x10E, "Generic MPF IMX27 BBT", "BBMgr_GMPF_NFC_IMX27_BBT", "BBMgr_GMPF_NFC_IMX27_BBT", Chain({"BBMgr_GMPF_NFC_IMX27_BBT"}) + kQualcomm},
    // Product skips, reserved areas, controller-ECC tables and the other later families.
    {0xB, "File System style", "BBMgr_FS", "BBMgrFS", Chain({"BBMgrFS"}) + kBase},
    {0x10, "Samsung Windows CE style", "BBMgr_SamMS", "BBMgr_SamMS", kBase},
    {0x1C, "Samsung GBBM2_UPCB", "BBMgr_GBBM2_UPCB", "BBMgr_GBBM2_UPCB", Chain({"BBMgr_GBBM2_UPCB"}) + kBase},
    {0x21, "Samsung GBBM2", "BBMgr_GBBM2", "BBMgr_GBBM2", Chain({"BBMgr_GBBM2"}) + kBase},
    {0x4D, "Samsung GBBM2.2 For NUA File", "BBMgr_GBBM2_NUA_RFS121", "BBMgr_GBBM2_NUA_RFS121", Chain({"BBMgr_GBBM2_NUA_RFS121"}) + kBase, nullptr, "BBMgr_GBBM2_NUA_RFS121::ctor\n"},
    {0x5F, "GBBM v2.2 for ZQV Image Format", "BBMgr_GBBM22_ZQVImageFormat", "BBMgr_GBBM22_ZQVImageFormat", Chain({"BBMgr_GBBM22_ZQVImageFormat"}) + kBase, nullptr, "BBMgr_GBBM22_ZQVImageFormat::ctor\n"},
    {0x63, "MTK File Trans format", "BBMgr_MTK", "BBMgr_MTK", Chain({"BBMgr_MTK"}) + kQualcomm, nullptr, "BBMgr_MTK: ctor\n"},
    {0x6C, "Monahans BBM", "BBMgr_Monahans", "BBMgr_Monahans", Chain({"BBMgr_Monahans"}) + kBase},
    {0x70, "ODRA GBBM v2.2", "BBMgr_GBBM22_ODRA", "BBMgr_GBBM22_ODRA", Chain({"BBMgr_GBBM22_ODRA"}) + kBase},
    {0x7F, "TOV No Map style", "BBMgr_TOV_No_Map", "BBMgrTOV_No_Map", Chain({"BBMgrTOV_No_Map"}) + kBase},
    {0x86, "Skip_MX31", "BBMgr_Skip_MX31", "BBMgr_Skip_MX31", Chain({"BBMgr_Skip_MX31"}) + kSkip},
    {0x92, "ZUN File System for SDKR2A", "BBMgr_ZUN_SDKR2A", "BBMgr_ZUN_SDKR2A", Chain({"BBMgr_ZUN_SDKR2A:\tdtor\n"}) + kBase},
    {0x9C, "Mixed style Multiple Partition", "BBMgr_MixedStyleMPF", "BBMgr_MixedStyleMPF", Chain({"BBMgr_MixedStyleMPF"}) + kBase, nullptr, "BBMgr_MixedStyleMPF: construct\n"},
    {0x9D, "MTK NAND FDM 4.5", "BBMgr_MTK_FDM45", "BBMgr_MTK_FDM45", Chain({"BBMgr_MTK_FDM45"}) + kQualcomm, nullptr, "BBMgr_MTK_FDM45: ctor\n"},
    {0xA3, "ADI With HiFFS System", "BBMgr_HiFFS_ADI", "BBMgr_ADI_HiFFS", kBase},
    {0xA6, "Skip HCC EFFS", "BBMgr_Skip_HCC_EFFS", "BBMgr_Skip_HCC_EFFS", Chain({"BBMgr_Skip_HCC_EFFS"}) + kSkip},
    {0xA9, "TOV No Map Config style", "BBMgr_TOV_No_Map_Config", "BBMgrTOV_No_Map_Config", Chain({"BBMgrTOV_No_Map_Config"}) + kBase},
    {0xAC, "XSR with ADI solution", "BBMgr_ADI_XSR", "BBMgr_ADI_XSR", Chain({"BBMgr_ADI_XSR"}) + kBase},
    {0xB1, "Skip_MX51", "BBMgr_Skip_MX51", "BBMgr_Skip_MX51", Chain({"BBMgr_Skip_MX51"}) + kSkip, nullptr, "page pattern: 2048 + 64\n"},
    {0xB2, "MTK QJV/RA4/TB8 Style", "BBMgr_MTK_QJV", "BBMgr_MTK_QJV", Chain({"BBMgr_MTK_QJV"}) + kQualcomm, nullptr, "BBMgr_MTK_QJV: ctor\n"},
    {0xB9, "MTK QJV/RA4/TB8 Style V306", "BBMgr_MTK_QJV_V306", "BBMgr_MTK_QJV_V306", kQualcomm},
    {0xE8, "MTK QJV/RA4/TB8 Style V310", "BBMgr_MTK_QJV_V310", "BBMgr_MTK_QJV_V310", kQualcomm},
    {0xB7, "Skip in Partitions with Table", "BBMgr_Skip_Partition_Table", "BBMgr_Skip_Partition_Table", Chain({"BBMgr_Skip_Partition_Table"}) + kBase},
    {0xB8, "Multiple Partition Uboot", "BBMgr_MPF_Uboot", "BBMgr_MPF_Uboot", Chain({"BBMgr_MPF_Uboot", "BBMgr_GenericMPF"}) + kQualcomm},
    {0xC0, "Skip With Monahans ECC", "BBMgr_Skip_Monahans_ECC", "BBMgr_Skip_Monahans_ECC", Chain({"BBMgr_Skip_Monahans_ECC"}) + kBase},
    {0xC5, "Skip_iMX51_2Kpage", "BBMgr_Skip_iMX51_2Kpage", "BBMgr_Skip_iMX51_2Kpage", Chain({"BBMgr_Skip_iMX51_2Kpage"}) + kSkip},
    {0xC9, "Monahans with AtmelECC", "BBMgr_Monahans_AtmelECC", "BBMgr_Monahans_AtmelECC", Chain({"BBMgr_Monahans_AtmelECC"}) + kBase},
    {0xCB, "Mixed style Multiple Partition", "BBMgr_SaltrySkipType", "BBMgr_SaltrySkipType", Chain({"BBMgr_SaltrySkipType"}) + kSkip},
    {0xD5, "MTK_MTD_MP", "BBMgr_MTK_MTD_MP", "BBMgr_MTK_MTD_MP", Chain({"BBMgr_MTK_MTD_MP"}) + kBase},
    {0xD6, "MTK_MTD_MP", "BBMgr_VX_HIFFS", "BBMgr_VX_HIFFS", kBase},
    {0xD7, "Skip with Partition V21 style", "BBMgr_SkipMPF_V21", "BBMgr_SkipMPF_V21", Chain({"BBMgr_SkipMPF_V21"}) + kSkip},
    {0xDE, "Pellory RBA style", "BBMgr_Pellory_RBA", "BBMgrPelloryRBA", Chain({"BBMgrPelloryRBA"}) + kBase, nullptr, "BBMgrPelloryRBA: ctor\n"},
    {0xE1, "Boot Rom", "BBMgr_BootRom", "BBMgr_BootRom", Chain({"BBMgr_BootRom"}) + kBase},
    {0xE3, "Skip_VQ_BBT", "BBMgr_Skip_VQ_BBT", "BBMgr_VQ_BBT", Chain({"BBMgr_VQ_BBT"}) + kSkip},
    {0xE6, "Monahans with InternalECC", "BBMgr_Monahans_InternalECC", "BBMgr_Monahans_InternalECC", Chain({"BBMgr_Monahans_InternalECC"}) + kBase},
    {0xE9, "Monahans with InternalECC V2", "BBMgr_Monahans_InternalECC_V2", "BBMgr_Monahans_InternalECC_V2", Chain({"BBMgr_Monahans_InternalECC_V2"}) + kBase},
    {0xEE, "MTK Android Nand Writer 6516", "BBMgr_MTK_Android_NAND_6516", "BBMgr_MTK6516", Chain({"BBMgr_MTK6516"}) + kSkip},
    {0xF4, "Skip_VQ_BBT_MPF", "BBMgr_Skip_VQ_BBT_MPF", "BBMgr_VQ_BBT_MPF", Chain({"BBMgr_VQ_BBT_MPF"}) + kSkip},
    {0xF8, "Monahans with BCH ECC", "BBMgr_Monahans_with_BCH_ECC", "BBMgr_Monahans_with_BCH_ECC", Chain({"BBMgr_Monahans"}) + kBase},
    {0xF9, "Multi bad block scheme multi partition style", "BBMgr_MBBS_MPF_BCH4", "BBMgr_MBBS_MPF_BCH4", Chain({"BBMgr_MBBS_MPF_BCH4"}) + kQualcomm},
    {0x106, "Samsung GBBM2 XSR", "BBMgr_Samsung_GBBM2_XSR", "BBMgr_Samsung_GBBM2_XSR", Chain({"BBMgr_Samsung_GBBM2_XSR"}) + kBase, nullptr, "BBMgr_Samsung_GBBM2_XSR::ctor\n"},
    {0x10B, "Skip Imbry", "BBMgr_Skip_Imbry", "BBMgr_Skip_Imbry", Chain({"BBMgr_Skip"}) + kSkip},
    {0x113, "RBADWX25", "BBMgr_RBA_DWX25", "BBMgrRBADWX25", Chain({"BBMgrRBADWX25"}) + kBase},
    {0x115, "RBADWX14", "BBMgr_RBA_DWX14", "BBMgrRBADWX14", Chain({"BBMgrRBADWX14"}) + kBase},
    {0x118, "RBADWX22", "BBMgr_RBA_DWX22", "BBMgrRBADWX22", Chain({"BBMgrRBADWX25"}) + kBase},
    {0x119, "Generic MPF NFC IMX28 BBT", "BBMgr_GMPF_NFC_IMX28_BBT", "BBMgr_GMPF_NFC_IMX28_BBT", Chain({"BBMgr_GMPF_NFC_IMX28_BBT"}) + kQualcomm},
    {0x11C, "MPF - Davinci", "BBMgr_MPF_DaVinci", "BBMgr_MPF_DaVinci", Chain({"BBMgr_MPF_DaVinci"}) + kQualcomm},
    {0x4C, "Datalight FlashFX Pro 3.0", "BBMgr_Datalight_v3", "BBMgrDatalight_v3", Chain({"BBMgrDatalight_v3"}) + kBase},
    {0x8E, "FlashFX Pro 3.0 with MarvelECC", "BBMgr_Datalight_v3_MVECC", "BBMgrDatalight_v3MVECC", Chain({"BBMgrDatalight_v3MVECC"}) + kBase},
    {0xD2, "Datalight FlashFX Pro 4.1", "BBMgr_Datalight_v41", "BBMgrDatalight_v41", Chain({"BBMgrDatalight_v41 Destruct()\n", "BBMgrDatalight_v3"}) + kBase, nullptr, "BBMgrDatalight_v41 construct\n"},
    {0xD4, "FlashFX Pro 4.1 with OMAP", "BBMgr_Datalight_v41_OMAP", "BBMgrDatalight_v41_OMAP", Chain({"BBMgrDatalight_v41_OMAP Destruct()\n", "BBMgrDatalight_v3"}) + kBase, nullptr, "BBMgrDatalight_v41_OMAP construct\n"},
    {0x8D, "TI X-Loader and FFX3.0", "BBMgr_TI_XL_FFX3", "BBMgr_TI_XL_FFX3", Chain({"BBMgr_TI_XL_FFX3"}) + kBase},
    {0x33, "Talvoxine2", "BBMgr_Talvoxine2", "BBMgr_Talvoxine2", Chain({"BBMgr_Talvoxine2"}) + kSkip},
    {0x41, "Talvoxine2", "BBMgr_Talvoxine2_1_27", "BBMgr_Talvoxine2_1", Chain({"BBMgr_Talvoxine2_1"}) + kSkip},
    {0x107, "Datalight FlashFX Tera", "BBMgr_Datalight_FlashFX_Tera", "BBMgr_Datalight_FlashFX_Tera", Chain({"BBMgr_Datalight_FlashFX_Tera"}) + kBase},
    {0xCE, "Datalight FlashFX Pro 3.3", "BBMgr_Datalight_v33", "BBMgrDatalight_v33", Chain({"BBMgrDatalight_v33"}) + kBase},
    {0xD0, "FlashFX Pro 3.3 with BCM5892", "BBMgr_Datalight_v33_BCM5892", "BBMgrDatalight_v33_BCM5892", Chain({"BBMgrDatalight_v33_BCM5892 Destruct()\n", "BBMgrDatalight_v33"}) + kBase, nullptr, "BBMgrDatalight_v33_BCM5892 construct\n"},
    {0xEC, "Monahans_FX41_MIX", "BBMgr_Monahans_FX41_MIX", "BBMgr_Monahans_FX41_MIX", Chain({"BBMgr_Monahans_FX41_MIX"}) + kBase},
    {0x117, "Qualcomm V2.1 FlashFXPro 4", "BBMgr_QualcommMPF_21_FlashFX_Pro_4", "BBMgr_QualcommMPF_21_FX4", Chain({"BBMgr_QualcommMPF_21_FX4"}) + kBase},
    {0x6F, "Samsung PocketMory Filesystem", "BBMgr_SAMSUNG_Pocketmory", "BBMgr_SAMSUNG_Pocketmory", kBase},
    {0xFA, "TEVRA UBI Style", "BBMgr_TEVRA_UBI", "BBMgr_TEVRAUBI", Chain({"BBMgr_TEVRAUBI"}) + kQualcomm},
    {0xAE, "Ventrel NAND", "BBMgr_Ventrel_NAND", "BBMgr_Ventrel_NAND", kBase},
    {0xDA, "SELVIK", "BBMgr_SELVIK", "BBMgrSELVIK", kBase},
    {0x94, "DYO NAND Training", "BBMgr_MTK_DYO", "BBMgr_MTK_DYO", kBase},
    {0x76, "Quorran Bad Block Management", "BBMgr_QuorranU6_Skip", "BBMgr_QuorranU6_Skip", kBase},
    {0x98, "BBM ICERA", "BBMgr_ICERA", "BBMgr_ICERA", kBase},
    {0xF0, "BBM ICERA 4bit ECC", "BBMgr_ICERA_4bitECC", "BBMgr_ICERA_4bitECC", kBase},
    };
    // clang-format on
}

}  // namespace

// Callers share one table and cannot change it through this reference, so they may keep references
// or iterators to its rows instead of copying them. The first call pays for building all the
// strings; later calls only return the reference.
const std::vector<SchemeRow>& SchemeRows() {
    // A table at namespace scope would be initialised in an unspecified order relative to statics
    // in other source files, and a test registered from one of those could read it before it was
    // filled. A static local is initialised when control first reaches it, exactly once, and
    // concurrent first callers wait until it is ready.
    static const std::vector<SchemeRow> rows = MakeRows();
    // This has to stay a reference return. RowOf passes on a reference to an element of this
    // vector; if the vector were returned by value, that element would belong to a temporary that
    // dies when RowOf returns.
    return rows;
}

// GoogleTest finds this function by argument-dependent lookup, so it has to stay in the namespace
// of SchemeRow. Without it, a type that has no other printer is shown as a dump of its bytes,
// which tells a reader little and can change between runs where it holds pointers. Row 0x10A
// prints as "scheme 0x10a". The stream belongs to the caller and std::hex persists on it, so
// std::dec follows to keep later numbers decimal.
void PrintTo(const SchemeRow& row, std::ostream* os) {
    *os << "scheme 0x" << std::hex << row.id << std::dec;
}

// Searches from the front, which is adequate for a small table and needs no order among the rows.
// The result refers either to the shared table or to the static fallback below, so it is never
// null and the caller does not own it.
const SchemeRow& RowOf(u32 id) {
    // The loop variable must be a reference: with a copy, the return would refer to a local object
    // that is already gone. The first match wins, so a second row with the same ID could not be
    // reached through this function, though a test that walks SchemeRows() would still see it. IDs
    // therefore have to be unique.
    for (const SchemeRow& r : SchemeRows())
        if (r.id == id) return r;
    // ADD_FAILURE records a failure without leaving the function, so the test goes on and a row
    // still has to be returned. RowOf(0x02), for which the table has no entry, reports "no
    // registry row for scheme 0x2". The std::hex here acts on the message's own stream and needs
    // no reset.
    ADD_FAILURE() << "no registry row for scheme 0x" << std::hex << id;
    // Static, so that the returned reference outlives the call. Values left off the end take their
    // defaults, as in the table rows that stop after the trace. Its ID is 0, which is also the ID
    // of the real row "None", so a caller cannot recognise a miss by looking at the ID; the
    // recorded failure is what shows it.
    static const SchemeRow none{0, "", "", "", ""};
    // Each failed lookup returns this same object, so two different unknown IDs yield references
    // to one address. Nothing can be written through it, which keeps one miss from affecting the
    // next.
    return none;
}

}  // namespace kit
