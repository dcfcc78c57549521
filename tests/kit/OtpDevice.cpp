/*
 * Lays out one device record, its sector table and its OTP record so that their addresses agree,
 * linked by pointers into the object itself. The object must therefore outlive every use of
 * Device(), and Geometry() gives the chip model the same entry bytes and page count.
 */
#include "kit/OtpDevice.h"

namespace kit {

namespace {
constexpr u32 kPageBytes = 2112;
constexpr u32 kBlockBytes = 64 * kPageBytes;
}  // namespace

OtpDevice::OtpDevice(u32 blocks) : m_blocks(blocks), m_device(SmallDevice(blocks)) {
    m_device.parms.ResetFlags &= ~DEVPARMS_RESET_BEFORE_READ;
    m_device.parms.NumSectors = blocks + 2;
    // End addresses are inclusive: block 0 runs from 0 to 135167 and block 1 starts at 135168.
    for (u32 b = 0; b < blocks; ++b)
        m_sectors.push_back({b * kBlockBytes, (b + 1) * kBlockBytes - 1});
    for (u32 k = 0; k < 2; ++k) {
        const u64 start = PageAddress(FirstPage(k));
        m_sectors.push_back(
            {static_cast<u32>(start), static_cast<u32>(start + Pages(k) * kPageBytes - 1)});
        m_otpSectors[k].Sector = Sector(k);
    }
    m_otp.NumSectors = 2;
    m_otp.EntryCmdCount = sizeof kEntry;
    for (u32 i = 0; i < sizeof kEntry; ++i) m_otp.EntryCmds[i] = kEntry[i];
    m_otp.Flags = 0x01;
    m_otp.ExtraCmd = kExtra;
    m_otp.Sectors = m_otpSectors;
    m_device.otp = &m_otp;
    // Taken after the last push_back, because growth moves the entries and would leave this
    // pointer stale.
    m_device.sectorTable = m_sectors.data();
}

sim::nand::ChipGeometry OtpDevice::Geometry() const {
    sim::nand::ChipGeometry g = m_device.Geometry();
    g.otpPages = kOtpPages;
    g.otpEntry = {kEntry[0], kEntry[1], kExtra};
    g.otpExit = {};
    g.otpExitOnReset = true;
    return g;
}

u64 OtpDevice::PageAddress(u32 n) const {
    return u64{m_blocks} * kBlockBytes + u64{n} * kPageBytes;
}

}  // namespace kit
