// This device's description records, against the values and byte layout the host
// expects (bytes worked out by hand).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

#include "lm/HYN_H8ACS0PH0ACR_FBGA137_M314.h"

namespace dev = HYN_H8ACS0PH0ACR_FBGA137_M314;

TEST(DeviceRecords, DevParmsHostImage) {
    const u8 expected[kDevParmsImageBytes] = {
        0x00, 0x00, 0x00, 0x01,              // HeaderWord
        0x00, 0x00, 0x01, 0x3A,              // AdapterNumber 314
        0x64, 0x00,                          // AuxByte1, AuxByte2
        0x00, 0xAD, 0x00, 0xA1,              // MakerID, DeviceID
        0x08, 0x00,                          // DataWidth, unused byte
        0x08, 0x40, 0x00, 0x00,              // DeviceSize 1024 x 64 x 2112
        0x00, 0x00, 0x04, 0x00,              // NumSectors 1024
        0x00, 0x82,                          // NumPins 130
        0x00, 0xB4, 0x03, 0x20, 0x00, 0xAF,  // supplies 180, 800, 175
        0x00, 0x00, 0x00, 0x00,              // AuxWord1
        0x00, 0x00, 0x0B, 0xB8,              // EraseBusyCount 3000
        0x00, 0x00, 0x02, 0xBC,              // ProgBusyCount 700
        0x00, 0x00, 0x00, 0x03,              // AuxWord2
        0x00, 0x00, 0x80, 0x00,              // BBMarkPos: explicit offset 0
        0x00, 0x00, 0x00, 0x01,              // BusFlags: large-page read
        0x00, 0x00, 0x00, 0x04,              // ResetFlags: reset before read
        0x00, 0x00, 0x00, 0x00,              // OptionFlags
        0,    0,    0,    0,    0,    0,    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // AuxWords
    };
    u8 image[kDevParmsImageBytes];
    std::memset(image, 0xEE, sizeof image);
    EncodeDevParms(dev::_parms, image);
    EXPECT_EQ(std::vector<u8>(image, image + sizeof image),
              std::vector<u8>(expected, expected + sizeof expected));

    const DEVPARMS back = DecodeDevParms(image);
    u8 again[kDevParmsImageBytes];
    EncodeDevParms(back, again);
    EXPECT_EQ(std::memcmp(image, again, sizeof image), 0);
    EXPECT_EQ(back.DeviceID, 0xA1);
    EXPECT_EQ(back.Supply2Value, 800);
}

TEST(DeviceRecords, PinTable) {
    size_t empty = 0;
    for (const DEVPINS& p : dev::_pins)
        empty += (p.PinFunction == kPinNotConnected && p.PinKind == 0);
    EXPECT_EQ(empty, 112u);
    const std::map<size_t, DEVPINS> used = {
        {2, {187, 1}},  {3, {189, 1}},  {4, {1, 10}},   {114, {1, 10}}, {5, {8, 1}},
        {6, {10, 1}},   {12, {12, 1}},  {13, {188, 1}}, {14, {3, 11}},  {125, {3, 11}},
        {110, {32, 4}}, {111, {33, 4}}, {112, {34, 4}}, {104, {35, 4}}, {126, {36, 4}},
        {105, {37, 4}}, {115, {38, 4}}, {107, {39, 4}},
    };
    for (const auto& [pos, pin] : used) {
        EXPECT_EQ(dev::_pins[pos].PinFunction, pin.PinFunction) << "position " << pos;
        EXPECT_EQ(dev::_pins[pos].PinKind, pin.PinKind) << "position " << pos;
    }
    u8 image[8 * dev::kNumPins];
    EncodeDevPins(dev::_pins, dev::kNumPins, image);
    const u8 position2[8] = {0, 0, 0, 187, 0, 0, 0, 1};
    EXPECT_EQ(std::memcmp(image + 16, position2, 8), 0);
}

TEST(DeviceRecords, SectorTableHoldsTheFirstAndLastBlock) {
    EXPECT_EQ(dev::_parms.NumSectors, 1024u) << "while the table has two entries";
    EXPECT_EQ(dev::_sects[0].StartAddr, 0x0u);
    EXPECT_EQ(dev::_sects[0].EndAddr, 0x20FFFu);
    EXPECT_EQ(dev::_sects[1].StartAddr, 0x83DF000u);
    EXPECT_EQ(dev::_sects[1].EndAddr, 0x83FFFFFu);
    u8 image[16];
    EncodeDevSectors(dev::_sects, 2, image);
    const u8 expected[16] = {0,    0,    0,    0,    0,    0x02, 0x0F, 0xFF,
                             0x08, 0x3D, 0xF0, 0x00, 0x08, 0x3F, 0xFF, 0xFF};
    EXPECT_EQ(std::memcmp(image, expected, 16), 0);
}

TEST(DeviceRecords, AlgorithmParameters) {
    const StdNandParamsPins& p = dev::alg_params;
    const u32 words[] = {p.DevBlocks,    p.DataBlocks, p.PagesPerBlock, p.BlkBadMax,
                         p.MainWords,    p.SpareWords, p.AleStyle,      p.ReadTimeout,
                         p.ResetTimeout, p.PinWE,      p.PinOE,         p.PinALE,
                         p.PinCLE,       p.PinCE,      p.PinSE,         p.HostBlockBase};
    const u32 expected[] = {1024, 1024, 64,   20,   2048, 64, 2, 500,
                            500,  10,   0xBB, 0xBC, 0xBD, 8,  0, 0};
    EXPECT_TRUE(std::equal(std::begin(words), std::end(words), std::begin(expected)));
    EXPECT_EQ(p.BBSchemeOptionName, nullptr);
    EXPECT_EQ(p.WaitStates, 0);
}
