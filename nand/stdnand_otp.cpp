// StdNand: the OTP operations. A device with a one-time-programmable area describes
// it with an OTP record (NAND_OTP_Info); blank check, program, verify and read then
// finish with a pass over its OTP sectors. Without a record (this device) the four
// operations do nothing and succeed.
//
// The OTP area, as these operations address it:
//   - Entering OTP mode: after a die reset, the record's entry command bytes, each as a
//     command cycle, then its further command byte when Flags bit 0 is set (with
//     BusFlags bit 16 the chip enable is toggled after each). The host then waits
//     kOtpEntryDelayMs. A reset (0xFF) leaves OTP mode; that is the only exit, so
//     every page gets its own entry after its own die reset, and the operation's
//     final device reset leaves the device in its normal mode. A device with an OTP
//     area therefore must not ask for a reset before reads (ResetFlags bit 2).
//   - In OTP mode the regular page commands (0x00/0x30 read, 0x80/0x10 program)
//     address OTP page n with column 0 and row n.
//   - An OTP sector of the record names an entry of the sector table whose byte
//     addresses continue the device's address space past its last block: OTP page n
//     lies at byte address n x page bytes after the device's last byte. The sector is
//     (end - start + 1) / page bytes pages from OTP page (start - device bytes) / page
//     bytes on; it must lie on whole OTP pages.
//   - The image holds an OTP page at its byte address (the device layout of the image
//     continued past the last block); program and verify take it from the host's
//     image, read stores it into the host's window. Image bytes past the image's end
//     count as erased (0xFF).
//   - Failing addresses name the sector and the OTP page: sector << 12 | OTP page.
#include <algorithm>

#include "ByteOrder.h"
#include "nand/HostBuffer.h"
#include "nand/NANDAPI.h"
#include "nand/stdnand.h"
#include "platform/hw/hw.h"

namespace {

constexpr u32 kOtpEntryDelayMs = 1;
// Read waits this long after the die reset of every page of the record's first OTP
// sector.
constexpr u32 kOtpFirstSectorReadDelayUs = 50000;
constexpr u8 kOtpFlagExtraCmd = 0x01;
constexpr u32 kSpinRounds = 10;
const u32 kDieZero[MAX_SOCKET_NUM] = {0, 0, 0, 0};

// What differs between the four passes.
struct OtpPass {
    AlgorithmTypes::DEV_OP_E devOp;
    ALG_RESULT_E fail;       // a page that failed on every socket left
    ALG_RESULT_E resetFail;  // the die reset before a page failed
    const char* name;
};

constexpr OtpPass kOtpPasses[] = {
    {AlgorithmTypes::DEV_OP_BLANKCHECK, ALG_BLANK_FAIL, ALG_READ_FAIL, "BlankCheckOTP"},
    {AlgorithmTypes::DEV_OP_PROGRAM, ALG_PROG_FAIL, ALG_PROG_FAIL, "ProgramOTP"},
    {AlgorithmTypes::DEV_OP_VERIFY, ALG_VERIFY_FAIL, ALG_VERIFY_FAIL, "VerifyOTP"},
    {AlgorithmTypes::DEV_OP_READ, ALG_READ_FAIL, ALG_READ_FAIL, "ReadOTP"},
};

const OtpPass& PassOf(StdNand::OtpOp op) {
    return kOtpPasses[static_cast<u32>(op)];
}

}  // namespace

ALG_RESULT_E StdNand::BlankCheckOTP() {
    gx_printf("StdNand::BlankCheckOTP()\n");
    const ALG_RESULT_E result = OtpPassRun(OtpOp::BlankCheck, nullptr);
    if (result == ALG_OK) gx_printf("StdNand::BlankCheck()  BlankCheck OTP pages finished\n");
    return result;
}

ALG_RESULT_E StdNand::ProgramOTP(ImagePageInfo& window) {
    return OtpPassRun(OtpOp::Program, &window);
}

ALG_RESULT_E StdNand::VerifyOTP(ImagePageInfo& window) {
    return OtpPassRun(OtpOp::Verify, &window);
}

ALG_RESULT_E StdNand::ReadOTP(ImagePageInfo& window) {
    return OtpPassRun(OtpOp::Read, &window);
}

ALG_RESULT_E StdNand::OtpPassRun(OtpOp op, ImagePageInfo* window) {
    const NAND_OTP_Info* otp = m_pOTPInfo;
    if (otp == nullptr || otp->NumSectors < 1) return ALG_OK;
    HostBuffer page(Host(), m_PageBytes, 0xFF);
    if (page.get() == nullptr) Fail(ERR_RUNTIME, __LINE__, "No Enough Memory!");
    for (u32 k = 0; k < otp->NumSectors; ++k) {
        const u32 sector = otp->Sectors[k].Sector;
        if (!OtpSectorSelected(op, sector, window)) continue;
        if (Host().SysEvtChk() != 0) return ALG_ABORTED;
        if (op == OtpOp::Program || op == OtpOp::Read)
            gx_printf("StdNand::%s() sector #%u\n", PassOf(op).name, sector);
        const ALG_RESULT_E result = OtpSectorRun(op, k, sector, window, page.get());
        if (result != ALG_OK) return result;
    }
    return ALG_OK;
}

bool StdNand::OtpSectorSelected(OtpOp op, u32 sector, const ImagePageInfo* window) {
    if (op == OtpOp::Read) {
        const u64 first = window->FirstBlock;
        if (sector < first || sector >= first + window->NumBlocks) return false;
    }
    if (op == OtpOp::BlankCheck && m_bForceOTPBlankCheck) return true;
    return Host().BlockEnableGet(1, sector);
}

u32 StdNand::OtpSectorFirstPage(u32 sector, u32* pages) {
    *pages = 0;
    if (m_DevSectors_p == nullptr) return 0;
    const DEVSECTORS& s = m_DevSectors_p[sector];
    const u64 deviceBytes = u64{m_DevBlocks} * m_PagesPerBlock * m_PageBytes;
    const u64 size = u64{s.EndAddr} - s.StartAddr + 1;
    if (s.EndAddr < s.StartAddr || s.StartAddr < deviceBytes ||
        (s.StartAddr - deviceBytes) % m_PageBytes != 0 || size % m_PageBytes != 0) {
        Fail(ERR_CONFIG, __LINE__, "OTP sector %u does not lie on whole OTP pages", sector);
    }
    *pages = static_cast<u32>(size / m_PageBytes);
    return static_cast<u32>((s.StartAddr - deviceBytes) / m_PageBytes);
}

ALG_RESULT_E StdNand::OtpSectorRun(OtpOp op, u32 k, u32 sector, ImagePageInfo* window, u8* page) {
    u32 pages = 0;
    const u32 firstPage = OtpSectorFirstPage(sector, &pages);
    const u64 deviceBytes = u64{m_DevBlocks} * m_PagesPerBlock * m_PageBytes;
    for (u32 j = 0; j < pages; ++j) {
        const u32 otpPage = firstPage + j;
        const u64 byteAddr = deviceBytes + u64{otpPage} * m_PageBytes;
        CePin(0);
        if (ResetDie()) return PassOf(op).resetFail;
        if (op == OtpOp::Read && k == 0) Host().DelayUs(kOtpFirstSectorReadDelayUs);
        CePin(0);  // the reset leaves the chip enable high
        OtpEnter();
        Host().DelayMs(kOtpEntryDelayMs);
        const ALG_RESULT_E result = OtpPageRun(op, sector, otpPage, byteAddr, window, page);
        if (result != ALG_OK) return result;
    }
    return ALG_OK;
}

void StdNand::OtpEnter() {
    const NAND_OTP_Info& otp = *m_pOTPInfo;
    const bool toggle = (Parms().BusFlags & DEVPARMS_BUS_CE_TOGGLE_AFTER_CMD) != 0;
    auto send = [&](u8 cmd) {
        SendCmd(cmd);
        if (toggle) CeToggle();
    };
    const u32 count = std::min<u32>(otp.EntryCmdCount, sizeof otp.EntryCmds);
    for (u32 i = 0; i < count; ++i) send(otp.EntryCmds[i]);
    if (otp.Flags & kOtpFlagExtraCmd) send(otp.ExtraCmd);
}

ALG_RESULT_E StdNand::OtpPageRun(OtpOp op, u32 sector, u32 otpPage, u64 byteAddr,
                                 ImagePageInfo* window, u8* page) {
    const OtpPass& pass = PassOf(op);
    const u32 addr = DeviceAddrCompute(sector, otpPage);
    if (op == OtpOp::Program) {
        OtpImagePage(byteAddr, page);
        return OtpProgramPage(sector, otpPage, page) ? pass.fail : ALG_OK;
    }
    if (op == OtpOp::Read) Host().ReadPhaseSet(1);
    if (ScanReadPage(sector, kDieZero, otpPage) != 0) return pass.fail;
    u8 fail = 0;
    switch (op) {
        case OtpOp::BlankCheck:
            SetCompare(0xFFFF, m_DefaultBBMarkMask);
            for (u32 w = 0; w < m_WordsPerPage; ++w) {
                fail = GangRead();
                if (fail != 0 && MisCompare(pass.devOp, fail, addr, 0xFFFF) == 0) return pass.fail;
            }
            return ALG_OK;
        case OtpOp::Verify:
            OtpImagePage(byteAddr, page);
            SetCompare(0, m_DefaultBBMarkMask);
            fail = static_cast<u8>(m_DataWidth == 16
                                       ? m_nand_api_p->DataCompareBuff16(
                                             reinterpret_cast<const u16*>(page), m_WordsPerPage)
                                       : m_nand_api_p->DataCompareBuff8(page, m_WordsPerPage));
            if (fail != 0 && MisCompare(pass.devOp, fail, addr, 0) == 0) return pass.fail;
            return ALG_OK;
        default:
            Host().ReadPhaseSet(2);
            OtpReadPage(byteAddr, *window);
            return ALG_OK;
    }
}

void StdNand::OtpImagePage(u64 byteAddr, u8* page) {
    const u32 got = Host().ImageBufGet(byteAddr, page, m_PageBytes);
    std::fill(page + std::min(got, m_PageBytes), page + m_PageBytes, u8{0xFF});
}

int StdNand::OtpProgramPage(u32 sector, u32 otpPage, const u8* page) {
    const u32 addr = DeviceAddrCompute(sector, otpPage);
    if (BlkAddSet(CMD_PROGRAM, false, sector, kDieZero, otpPage, Parms().ProgBusyCount, false) != 0)
        return 1;
    PageProgramGang(page, m_WordsPerPage);
    SendCmd(CMD_PROGRAM_START);
    Spin(kSpinRounds);
    SendCmd(CMD_STATUS);
    const u8 fail = PollStatusPass(Parms().ProgBusyCount, kSpinRounds);
    if (fail != 0 && MisCompare(DEV_OP_PROGRAM, fail, addr, StatusPassData()) == 0) return 1;
    return 0;
}

void StdNand::OtpReadPage(u64 byteAddr, ImagePageInfo& window) {
    const u64 offset = window.ImageOffset();
    const u64 windowBytes = static_cast<u64>(window.pDataLast - window.pData) + 1;
    if (window.pData == nullptr || byteAddr < offset ||
        byteAddr - offset + m_PageBytes > windowBytes) {
        Fail(ERR_ADDR_RANGE, __LINE__, "ReadOTP: OTP page at 0x%llX is outside the host's window",
             static_cast<unsigned long long>(byteAddr));
    }
    u8* dst = window.pData + (byteAddr - offset);
    const u32 port = Host().SingleSktBaseAddr();
    for (u32 w = 0; w < m_WordsPerPage; ++w) {
        const u16 v = hw::Read16(port);
        if (m_DataWidth == 16) {
            bo::PutLE16(dst + 2 * w, v);
        } else {
            dst[w] = static_cast<u8>(v);
        }
    }
}
