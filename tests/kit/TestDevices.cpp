#include "kit/TestDevices.h"

#include "nand/stdnand.h"

namespace kit {

namespace {
constexpr u32 kBlocks = 1024;
constexpr u32 kPages = 64;
constexpr u32 kMain = 2048;
constexpr u32 kSpare = 64;
constexpr u32 kBlockBytes = kPages * (kMain + kSpare);
}  // namespace

TestDevice ThisDevice() {
    TestDevice d{};
    d.parms = DEVPARMS{1,
                       314,
                       0x64,
                       0,
                       0xAD,
                       0xA1,
                       8,
                       0,
                       kBlocks * kBlockBytes,
                       kBlocks,
                       4,
                       180,
                       800,
                       175,
                       0,
                       3000,
                       700,
                       3,
                       DEVPARMS_BBMARKPOS_EXPLICIT | 0,
                       1,
                       DEVPARMS_RESET_BEFORE_READ,
                       0,
                       {0, 0, 0, 0, 0}};
    d.pins[0] = {187, 1};
    d.pins[1] = {189, 1};
    d.pins[2] = {8, 1};
    d.pins[3] = {10, 1};
    d.sects[0] = {0, kBlockBytes - 1};
    d.sects[1] = {(kBlocks - 1) * kBlockBytes, kBlocks * kBlockBytes - 1};
    d.params = StdNandParamsPins{kBlocks, kBlocks, kPages, 20, kMain, kSpare,  2, 500, 500, 10,
                                 0xBB,    0xBC,    0xBD,   8,  0,     nullptr, 0, 0,   0,   {0, 0}};
    return d;
}

TestDevice MultiDieDevice(u32 dies, u32 blocksPerDie, u32 firstPin) {
    TestDevice d = ThisDevice();
    const u32 blocks = dies * blocksPerDie;
    // Each die decodes its own rows from 0: block numbers relative to the die.
    d.parms.OptionFlags |= (dies - 1) << DEVPARMS_OPT_DIES_SHIFT | DEVPARMS_OPT_SUBTRACT_STARTBLK;
    d.parms.NumSectors = blocks;
    d.params.DevBlocks = d.params.DataBlocks = blocks;
    d.params.PinCE = firstPin;
    for (u32 i = 0; i < dies; ++i)
        d.dies.push_back(NandDieInfo{
            0xA1 + i, firstPin + i, i * blocksPerDie, (i + 1) * blocksPerDie - 1, {0, 0, 0, 0}});
    return d;
}

TestDevice SmallDevice(u32 blocks) {
    TestDevice d = ThisDevice();
    d.parms.NumSectors = blocks;
    d.params.DevBlocks = d.params.DataBlocks = blocks;
    d.sects[1] = {(blocks - 1) * kBlockBytes, blocks * kBlockBytes - 1};
    return d;
}

TestDevice SixteenBitDevice(u32 blocks) {
    TestDevice d = SmallDevice(blocks);
    d.parms.DataWidth = 16;
    d.params.MainWords = kMain / 2;
    d.params.SpareWords = kSpare / 2;
    return d;
}

sim::nand::ChipGeometry TestDevice::Geometry() const {
    sim::nand::ChipGeometry g;
    const u32 dieCount = dies.empty() ? 1 : static_cast<u32>(dies.size());
    g.blocks = params.DevBlocks / dieCount;
    g.pagesPerBlock = params.PagesPerBlock;
    g.busWidth = parms.DataWidth;
    g.mainBytes = params.MainWords * parms.DataWidth / 8;
    g.spareBytes = params.SpareWords * parms.DataWidth / 8;
    g.dies = dieCount;
    g.id = {static_cast<u8>(parms.MakerID), static_cast<u8>(parms.DeviceID)};
    for (const NandDieInfo& die : dies)
        g.dieIds.push_back({static_cast<u8>(parms.MakerID), static_cast<u8>(die.DevCode)});
    return g;
}

StdNand* TestDevice::Create() {
    return StdNand::CreateObj(&parms, pins, sectorTable ? sectorTable : sects, &params, otp,
                              dies.empty() ? nullptr : dies.data(), dieAvailStart, dieDataStart,
                              dieAvailEnd, dieDataEnd, wholeAvailMax, use8BitMarks);
}

}  // namespace kit
