// A test device with a one-time-programmable area: the OTP record, the sector table
// entries it names and the chip model's OTP area, defined together here as the OTP
// operations address them (nand/stdnand_otp.cpp):
//   - the device is SmallDevice(blocks) with its reset-before-read switch clear (a
//     reset leaves OTP mode);
//   - OTP mode is entered with the commands 0x29 0x17 and the further byte 0x04
//     (record Flags bit 0), and left by a reset;
//   - the OTP area has kOtpPages pages; OTP page n lies at byte address device bytes
//     + n x 2112;
//   - the record has two OTP sectors, numbered after the device's blocks: sector
//     `blocks` = OTP pages 0-1, sector `blocks` + 1 = OTP pages 4-7 (pages 2 and 3
//     belong to no sector). The sector table holds one entry per block, then these two.
#pragma once

#include <vector>

#include "kit/TestDevices.h"

namespace kit {

class OtpDevice {
  public:
    static constexpr u32 kOtpPages = 8;
    static constexpr u8 kEntry[] = {0x29, 0x17};
    static constexpr u8 kExtra = 0x04;

    explicit OtpDevice(u32 blocks = 8);
    OtpDevice(const OtpDevice&) = delete;
    OtpDevice& operator=(const OtpDevice&) = delete;

    // The record set to hand to NandRig::Build; it points into this object.
    TestDevice& Device() { return m_device; }
    sim::nand::ChipGeometry Geometry() const;

    u32 Blocks() const { return m_blocks; }
    // Sector number of the record's k-th OTP sector, its first OTP page and pages.
    u32 Sector(u32 k) const { return m_blocks + k; }
    u32 FirstPage(u32 k) const { return k == 0 ? 0 : 4; }
    u32 Pages(u32 k) const { return k == 0 ? 2 : 4; }
    // Byte address (and image offset) of OTP page n.
    u64 PageAddress(u32 n) const;

  private:
    u32 m_blocks;
    TestDevice m_device;
    std::vector<DEVSECTORS> m_sectors;
    NAND_OTP_SECTOR m_otpSectors[2] = {};
    NAND_OTP_Info m_otp = {};
};

}  // namespace kit
