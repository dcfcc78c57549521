// Test-only device records for the NAND algorithm, built from this device's values
// and changed where a test needs another device: other OptionFlags, bus and reset
// switches, extra dies, other geometries. Each TestDevice owns its records, so several
// algorithm objects with different records can live in one test binary.
#pragma once

#include <vector>

#include "DeviceRecords.h"
#include "nand/NandRecords.h"
#include "sim/nand/NandChip.h"

class StdNand;

namespace kit {

struct TestDevice {
    DEVPARMS parms;
    DEVPINS pins[4];
    DEVSECTORS sects[2];
    StdNandParamsPins params;
    std::vector<NandDieInfo> dies;  // empty: one die, built at initialisation
    u32 dieAvailStart = 0, dieDataStart = 0, dieAvailEnd = 0, dieDataEnd = 0, wholeAvailMax = 0;
    bool use8BitMarks = false;
    // An OTP record, and a sector table that replaces `sects` (both owned elsewhere,
    // see OtpDevice.h); null: none.
    NAND_OTP_Info* otp = nullptr;
    DEVSECTORS* sectorTable = nullptr;

    // The chip model matching these records (ID bytes from the records; dies from the
    // die table).
    sim::nand::ChipGeometry Geometry() const;
    // Builds the algorithm in the pool through the constructor form with OTP record
    // and die table (both null when the device has none); null when the pool is full.
    StdNand* Create();
};

// This device: 1024 blocks of 64 pages of 2048 + 64 bytes, 8-bit bus, ID 0xAD 0xA1.
TestDevice ThisDevice();
// The same device in `dies` dies of `blocksPerDie` blocks, die d answering device code
// 0xA1 + d on chip-enable pin `firstPin` + d.
TestDevice MultiDieDevice(u32 dies, u32 blocksPerDie, u32 firstPin);
// A small device for fast whole-device scans: `blocks` blocks, otherwise this device.
TestDevice SmallDevice(u32 blocks);
// SmallDevice(blocks) on a 16-bit bus: 1024 + 32 bus words a page (the same 2048 + 64
// bytes).
TestDevice SixteenBitDevice(u32 blocks);

}  // namespace kit
