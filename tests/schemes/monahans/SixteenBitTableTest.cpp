// The relocation table on a 16-bit bus, through the NAND algorithm on a 64-block
// device of 1024 + 32 words a page: the two bytes of every table field swapped, the
// sector ECC of each member pairwise swapped (or not, as "ECC Byte Swap Enable" and the
// member say), the boot ROM parity over the page as each member feeds it.
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "kit/NandRig.h"
#include "kit/TestDevices.h"
#include "nand/stdnand.h"
#include "schemes/monahans/MonahansReference.h"

namespace {

using montest::Bytes;
using montest::Entry;
using montest::TableEcc;

constexpr u32 kBlocks = 64;
constexpr u32 kPage = 2112;
constexpr u32 kPages = 64;
constexpr u32 kBlockBytes = kPage * kPages;
constexpr u32 kImageBlocks = 6;
constexpr u32 kReserved = 8;

struct Member {
    const char* name;
    u32 id;
    std::vector<std::pair<std::string, u32>> options;
    TableEcc ecc;
};

void PrintTo(const Member& m, std::ostream* os) {
    *os << m.name;
}

const Member kMembers[] = {
    {"Monahans_BBM",
     0x6C,
     {{"MON: Number of Reserved blocks", kReserved}, {"Spare area", 1}},
     TableEcc::SixByte},
    {"AtmelECC",
     0xC9,
     {{"MON: Number of Reserved blocks", kReserved}, {"Spare area", 1}},
     TableEcc::Atmel},
    {"AtmelECC_byte_swap",
     0xC9,
     {{"MON: Number of Reserved blocks", kReserved},
      {"Spare area", 1},
      {"ECC Byte Swap Enable", 1}},
     TableEcc::AtmelNatural},
    {"BCH_ECC",
     0xF8,
     {{"MON: Number of Reserved blocks", kReserved}, {"Spare area", 1}},
     TableEcc::BchSwappedInput},
    {"Boot_Rom", 0xE1, {{"RBA area: Number of blocks", kReserved}}, TableEcc::Bch},
    {"no_table_ecc", 0x6C, {{"MON: Number of Reserved blocks", kReserved}}, TableEcc::None},
};

const std::vector<u32> kBad[MAX_SOCKET_NUM] = {{5, 63}, {3, 4}, {}, {62}};
const std::vector<Entry> kEntries[MAX_SOCKET_NUM] = {
    {{5, 62}, {63, 0xFFFF}}, {{3, 63}, {4, 62}}, {}, {{62, 0xFFFF}}};

class SixteenBitTable : public ::testing::TestWithParam<Member> {};

TEST_P(SixteenBitTable, FieldsAndEccInBusWordOrder) {
    const Member& m = GetParam();
    kit::TestDevice dev = kit::SixteenBitDevice(kBlocks);
    kit::RigOptions o;
    o.geometry = dev.Geometry();
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        std::string text;
        for (u32 b : kBad[s]) text += (text.empty() ? "badblocks=" : ",") + std::to_string(b);
        o.faults[s] = text;
    }
    o.options = {{"Bad block handling type", m.id}};
    o.options.insert(o.options.end(), m.options.begin(), m.options.end());
    kit::NandRig rig(o);
    StdNand& alg = rig.Build(dev);
    ASSERT_TRUE(rig.InitAndPowerUp());

    Bytes image(u64{kImageBlocks} * kBlockBytes);
    for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<u8>(i * 13 + (i >> 11));
    for (u32 p = 0; p < kImageBlocks * kPages; ++p)
        image[u64{p} * kPage + 2048] = image[u64{p} * kPage + 2049] = 0xFF;
    rig.Host().SetImage(image);
    ImagePageInfo w{};
    w.pData = image.data();
    w.pDataLast = image.data() + image.size() - 1;
    w.NumBlocks = kImageBlocks;
    rig.Host().SetCurOperation(AlgorithmTypes::DEV_OP_PROGRAM);
    ASSERT_EQ(static_cast<AlgImagePaging&>(alg).Program(w), ALG_OK);
    rig.Host().SetCurOperation(AlgorithmTypes::DEV_OP_VERIFY);
    ASSERT_EQ(static_cast<AlgImagePaging&>(alg).Verify(w), ALG_OK);

    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        SCOPED_TRACE("socket " + std::to_string(s));
        Bytes want(image.begin() + (kPages - 1) * kPage, image.begin() + kPages * kPage);
        const Bytes table = montest::Table(kEntries[s], kReserved, true);
        std::copy(table.begin(), table.end(), want.begin());
        montest::ApplyTableEcc(want, m.ecc, true);
        Bytes got(kPage);
        rig.Chip(s).ReadPage(0, 0, kPages - 1, got.data());
        EXPECT_EQ(got, want);
        // A relocated block: its pages where the table says.
        for (const Entry& e : kEntries[s]) {
            if (e.replacement == 0xFFFF || e.bad >= kImageBlocks) continue;
            rig.Chip(s).ReadPage(0, e.replacement, 7, got.data());
            EXPECT_TRUE(
                std::equal(got.begin(), got.end(), image.begin() + e.bad * kBlockBytes + 7 * kPage))
                << "block " << e.bad << " in " << e.replacement;
        }
        EXPECT_EQ(rig.Chip(s).Stats().misuse.Total(), 0u) << rig.Chip(s).Stats().misuse.Describe();
    }
}

INSTANTIATE_TEST_SUITE_P(Members, SixteenBitTable, ::testing::ValuesIn(kMembers),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
