// The OTP operations on the test device with an OTP area (kit/OtpDevice.h): blank
// check, program, verify and read of its two OTP sectors, the host's selection,
// "Force OTP Blank Check", failures and stops; and the device without an OTP record.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "ImagePageInfo.h"
#include "kit/NandRig.h"
#include "kit/OtpDevice.h"
#include "nand/stdnand.h"

namespace {

constexpr u32 kPageBytes = 2112;

std::vector<u8> PagePattern(u32 n) {
    std::vector<u8> out(kPageBytes);
    for (u32 i = 0; i < kPageBytes; ++i) out[i] = static_cast<u8>(i * 5 + n * 41 + 3);
    return out;
}

class Otp : public ::testing::Test {
  protected:
    void Start(std::vector<std::pair<std::string, u32>> options = {}) {
        kit::RigOptions o;
        o.geometry = dev.Geometry();
        for (auto& opt : options) o.options.push_back(opt);
        rig.reset();  // one programmer at a time
        rig = std::make_unique<kit::NandRig>(o);
        rig->Build(dev.Device());
        ASSERT_TRUE(rig->InitAndPowerUp()) << Errors();
        // The image: the device's blocks erased, then every OTP page with its own bytes.
        std::vector<u8> image(dev.PageAddress(0), 0xFF);
        for (u32 n = 0; n < kit::OtpDevice::kOtpPages; ++n) {
            const std::vector<u8> p = PagePattern(n);
            image.insert(image.end(), p.begin(), p.end());
        }
        Host().SetImage(image);
        for (unsigned s = 0; s < 4; ++s) rig->Chip(s).ClearStats();
    }
    sim::host::SimHost& Host() { return rig->Host(); }
    StdNand& Alg() { return rig->Alg(); }
    std::string Errors() {
        std::string out;
        for (const auto& e : rig->Host().ErrorReports())
            out += std::to_string(e.code) + " " + e.text + "\n";
        return out;
    }
    std::vector<u8> OtpPage(unsigned socket, u32 n) {
        std::vector<u8> out(kPageBytes);
        rig->Chip(socket).ReadOtpPage(0, n, out.data());
        return out;
    }
    // A window over the two OTP sectors, as the host hands it for a read.
    ImagePageInfo ReadWindow(std::vector<u8>& buffer) {
        buffer.assign(u64{kit::OtpDevice::kOtpPages} * kPageBytes, 0xEE);
        ImagePageInfo w;
        w.pData = buffer.data();
        w.pDataLast = buffer.data() + buffer.size() - 1;
        const u64 offset = dev.PageAddress(0);
        w.ImageOffsetLo = static_cast<u32>(offset);
        w.ImageOffsetHi = static_cast<u32>(offset >> 32);
        w.FirstBlock = dev.Sector(0);
        w.NumBlocks = 2;
        return w;
    }
    bool InSector(u32 n) {
        for (u32 k = 0; k < 2; ++k)
            if (n >= dev.FirstPage(k) && n < dev.FirstPage(k) + dev.Pages(k)) return true;
        return false;
    }
    void ExpectClean() {
        for (unsigned s = 0; s < 4; ++s) {
            EXPECT_EQ(rig->Chip(s).Stats().misuse.Total(), 0u)
                << s << rig->Chip(s).Stats().misuse.Describe();
            for (u32 b = 0; b < dev.Blocks(); ++b)
                for (u32 p = 0; p < 64; ++p)
                    ASSERT_FALSE(rig->Chip(s).PageProgrammed(0, b, p)) << b << ":" << p;
        }
    }

    kit::OtpDevice dev;
    std::unique_ptr<kit::NandRig> rig;
};

TEST_F(Otp, BlankCheckProgramVerifyAndReadOfTheOtpSectors) {
    Start();
    EXPECT_EQ(Alg().BlankCheckOTP(), ALG_OK);
    ImagePageInfo none;
    EXPECT_EQ(Alg().ProgramOTP(none), ALG_OK);
    for (unsigned s = 0; s < 4; ++s) {
        for (u32 n = 0; n < kit::OtpDevice::kOtpPages; ++n) {
            EXPECT_EQ(OtpPage(s, n),
                      InSector(n) ? PagePattern(n) : std::vector<u8>(kPageBytes, 0xFF))
                << "socket " << s << " OTP page " << n;
        }
        EXPECT_EQ(rig->Chip(s).Stats().pagesProgrammed, 6u);
    }
    EXPECT_EQ(Alg().VerifyOTP(none), ALG_OK);

    std::vector<u8> buffer;
    ImagePageInfo w = ReadWindow(buffer);
    EXPECT_EQ(Alg().ReadOTP(w), ALG_OK);
    for (u32 n = 0; n < kit::OtpDevice::kOtpPages; ++n) {
        const std::vector<u8> got(buffer.begin() + n * kPageBytes,
                                  buffer.begin() + (n + 1) * kPageBytes);
        EXPECT_EQ(got, InSector(n) ? PagePattern(n) : std::vector<u8>(kPageBytes, 0xEE)) << n;
    }
    // Now programmed, the OTP area is no longer blank: every socket fails at once.
    EXPECT_EQ(Alg().BlankCheckOTP(), ALG_BLANK_FAIL);
    ASSERT_FALSE(Host().SocketFailures().empty());
    EXPECT_EQ(Host().SocketFailures()[0].op, AlgorithmTypes::DEV_OP_BLANKCHECK);
    EXPECT_EQ(Host().SocketFailures()[0].address, dev.Sector(0) << 12 | 0);
    EXPECT_EQ(Host().SocketFailures()[0].socketMask, 0xFu);
    EXPECT_TRUE(Host().ErrorReports().empty()) << Errors();
    ExpectClean();
}

TEST_F(Otp, FailuresNameTheSocketTheSectorAndTheOtpPage) {
    Start();
    // Socket 2's sector-1 page 5 carries a stray 0 in its spare area.
    std::vector<u8> dirty(kPageBytes, 0xFF);
    dirty[2100] = 0x00;
    rig->Chip(2).LoadOtpPage(0, 5, dirty.data(), kPageBytes);
    EXPECT_EQ(Alg().BlankCheckOTP(), ALG_OK);
    ASSERT_EQ(Host().SocketFailures().size(), 1u);
    EXPECT_EQ(Host().SocketFailures()[0].socketMask, 0x4u);
    EXPECT_EQ(Host().SocketFailures()[0].address, dev.Sector(1) << 12 | 5);
    EXPECT_EQ(Host().SocketFailures()[0].expected, 0xFFFFu);

    // Socket 1's page 0 holds other bytes than the image: verify fails it; with the
    // host's stop policy the pass ends with the verify failure code.
    std::vector<u8> other = PagePattern(0);
    other[7] ^= 0x10;
    rig->Chip(1).LoadOtpPage(0, 0, other.data(), kPageBytes);
    ImagePageInfo none;
    Host().SetFailPolicy(sim::host::SocketFailPolicy::Stop);
    EXPECT_EQ(Alg().VerifyOTP(none), ALG_VERIFY_FAIL);
    EXPECT_EQ(Host().SocketFailures().back().op, AlgorithmTypes::DEV_OP_VERIFY);
    EXPECT_EQ(Host().SocketFailures().back().address, dev.Sector(0) << 12 | 0);
}

TEST_F(Otp, TheHostsSelectionAndTheForcedBlankCheck) {
    struct Case {
        bool forced;
        bool failureSeen;
    };
    for (const Case c : {Case{false, false}, Case{true, true}}) {
        SCOPED_TRACE(c.forced ? "forced" : "not forced");
        if (c.forced) {
            Start({{"Force OTP Blank Check", 1}});
        } else {
            Start();
        }
        Host().SetBlockEnable(1, dev.Sector(1), false);
        std::vector<u8> dirty(kPageBytes, 0xFF);
        dirty[0] = 0x7F;
        rig->Chip(0).LoadOtpPage(0, 6, dirty.data(), kPageBytes);
        EXPECT_EQ(Alg().BlankCheckOTP(), ALG_OK);
        EXPECT_EQ(!Host().SocketFailures().empty(), c.failureSeen);

        // Program leaves the sector the host did not select alone, forced or not.
        ImagePageInfo none;
        EXPECT_EQ(Alg().ProgramOTP(none), ALG_OK);
        EXPECT_EQ(rig->Chip(3).Stats().pagesProgrammed, 2u);
        EXPECT_EQ(OtpPage(3, 4), std::vector<u8>(kPageBytes, 0xFF));
    }
}

TEST_F(Otp, ReadStaysInsideTheWindowAndAStopEndsThePass) {
    Start();
    std::vector<u8> buffer;
    ImagePageInfo w = ReadWindow(buffer);
    w.pDataLast = buffer.data() + 3 * kPageBytes - 1;  // too short for sector 1
    EXPECT_FALSE(rig->Try([&] { Alg().ReadOTP(w); }));
    ASSERT_FALSE(Host().ErrorReports().empty());
    EXPECT_EQ(Host().ErrorReports().back().code, ERR_ADDR_RANGE);

    // A window that starts after sector 0 reads sector 1 only.
    w = ReadWindow(buffer);
    w.FirstBlock = dev.Sector(1);
    w.NumBlocks = 1;
    ImagePageInfo none;
    ASSERT_EQ(Alg().ProgramOTP(none), ALG_OK);
    EXPECT_EQ(Alg().ReadOTP(w), ALG_OK);
    EXPECT_EQ(std::vector<u8>(buffer.begin(), buffer.begin() + kPageBytes),
              std::vector<u8>(kPageBytes, 0xEE));
    EXPECT_EQ(std::vector<u8>(buffer.begin() + 4 * kPageBytes, buffer.begin() + 5 * kPageBytes),
              PagePattern(4));

    Host().ScheduleStop(0);
    EXPECT_EQ(Alg().VerifyOTP(none), ALG_ABORTED);
}

TEST(OtpWithoutRecord, TheFourPassesDoNothing) {
    kit::RigOptions o;
    kit::NandRig rig(o);
    StdNand& alg = rig.Load();
    ASSERT_TRUE(rig.InitAndPowerUp());
    for (unsigned s = 0; s < 4; ++s) rig.Chip(s).ClearStats();
    ImagePageInfo none;
    EXPECT_EQ(alg.BlankCheckOTP(), ALG_OK);
    EXPECT_EQ(alg.ProgramOTP(none), ALG_OK);
    EXPECT_EQ(alg.VerifyOTP(none), ALG_OK);
    EXPECT_EQ(alg.ReadOTP(none), ALG_OK);
    for (unsigned s = 0; s < 4; ++s) {
        EXPECT_EQ(rig.Chip(s).Stats().pagesRead, 0u);
        EXPECT_EQ(rig.Chip(s).Stats().pagesProgrammed, 0u);
    }
}

}  // namespace
