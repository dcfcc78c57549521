// Processor-driven cycles through the driver on four simulated chips: commands,
// per-socket address bytes, data, hardware compare, pins.
#include <algorithm>
#include <cstring>

#include "EngineExpect.h"

namespace enginetest {
namespace {

// The first half suspends socket 1 and checks the bus trace as well as the chips. The second half
// gives each socket a different row and lets the hardware compare tell whether each one latched
// its own.
TEST(BusCycles, ReachExactlyTheActiveSocketsEachWithItsOwnAddress) {
    EngineRig rig;
    rig.Start();
    rig.host.SocketStateSet(4, sim::host::SimHost::UserSocket(1));  // suspend socket 1
    std::vector<std::string> trace;
    rig.engine.SetTrace([&trace](const std::string& line) { trace.push_back(line); });
    const std::vector<u8> data = Pattern(1);
    // Row 70 is 0x46, so the address cycles are 0x00 0x00 0x46 0x00 and the data lands in block 70
    // / 64 = 1, page 70 % 64 = 6.
    rig.ProgramPage(70, data.data(), kPageBytes);
    rig.engine.SetTrace({});
    auto traced = [&trace](const std::string& text) {
        return std::any_of(trace.begin(), trace.end(), [&text](const std::string& l) {
            return l.find(text) != std::string::npos;
        });
    };
    EXPECT_TRUE(traced("skt0: CMD [0x80]"));
    EXPECT_TRUE(traced("skt3: ADDR [4 cyc: 0x00 0x00 0x46 0x00]"));
    EXPECT_FALSE(traced("skt1:")) << "a suspended socket sees no cycle";
    for (unsigned s = 0; s < 4; ++s) {
        EXPECT_EQ(rig.chips[s]->PageProgrammed(0, 1, 6), s != 1) << "socket " << s;
        if (s != 1) {
            EXPECT_EQ(rig.ChipPage(s, 70), data) << "socket " << s;
        }
    }
    // Socket 1 has to take part again, because the rows below are loaded and read on all four
    // sockets.
    rig.host.SocketStateSet(1, sim::host::SimHost::UserSocket(1));

    // Each socket holds the expected page at its own row and another page elsewhere:
    // a compare passes only where every socket read the row latched for it.
    const std::vector<u8> expected = Pattern(7), other = Pattern(99);
    // The rows differ in their low byte alone (0x82, 0x83, 0x8C, 0xC8), so the third address cycle
    // must carry a different value to each socket.
    const u32 rows[4] = {130, 131, 140, 200};
    for (unsigned s = 0; s < 4; ++s) {
        // A socket that latched a neighbour's row would read the other page and fail the compare.
        for (u32 r : rows) rig.LoadChipPage(s, r, r == rows[s] ? expected : other);
    }
    rig.ReadPage(rows);
    EXPECT_EQ(rig.api->DataCompareBuff8(expected.data(), kPageBytes), 0);
    EXPECT_EQ(rig.Misuse(), "");
}

// The compare result is a mask with bit s for socket s, so a fault in socket 2 alone gives 1 << 2
// = 0x4.
TEST(BusCycles, CompareFindsTheOneWrongBitOfSocket2) {
    EngineRig rig;
    rig.Start();
    const std::vector<u8> page = Pattern(4);
    std::vector<u8> wrong = page;
    wrong[100] ^= 0x08;
    for (unsigned s = 0; s < 4; ++s) rig.LoadChipPage(s, 5, s == 2 ? wrong : page);

    rig.ReadPage(5);
    EXPECT_EQ(rig.api->DataCompareBuff8(page.data(), kPageBytes), 0x4);
    // Called right after a failing compare, so a result of 0 also shows that the earlier 0x4 is
    // not carried over.
    EXPECT_EQ(rig.api->DataCompareBuff8(page.data(), 0), 0) << "nothing compared";

    // The marker value shows that the entries of passing sockets are left unwritten, rather than
    // set to 0.
    constexpr u32 kUntouched = 0xDEADBEEF;
    u32 out[4] = {kUntouched, kUntouched, kUntouched, kUntouched};
    // The full-length compare has clocked the page out of the chips, so a further compare needs a
    // new read to start at column 0 again.
    rig.ReadPage(5);
    EXPECT_EQ(rig.api->DataCompareBuff8(page.data(), kPageBytes, 0, out), 0x4);
    // The low bits hold the index of the changed byte, 100, and a 1 stands at bit 24.
    EXPECT_EQ(out[2], 100u | 1u << 24);
    EXPECT_EQ(out[0], kUntouched);
    EXPECT_EQ(out[3], kUntouched);

    rig.ReadPage(5);
    EXPECT_EQ(rig.api->DataCompareBuff8(page.data(), kPageBytes, 1, nullptr), 0)
        << "one bit is within an allowance of one";
    EXPECT_EQ(rig.Misuse(), "");
}

TEST(BusCycles, AlignedAndUnalignedWritesPutTheSameBytesOnTheBus) {
    EngineRig rig;
    rig.Start();
    const std::vector<u8> page = Pattern(5);
    // Storage made of u32 guarantees the 4-byte alignment that a byte vector's type does not
    // promise.
    std::vector<u32> alignedStore(kPageBytes / 4 + 1);
    u8* aligned = reinterpret_cast<u8*>(alignedStore.data());
    std::memcpy(aligned, page.data(), kPageBytes);
    std::vector<u8> unalignedStore(kPageBytes + 1);
    // One byte past the start of an allocation is never 4-aligned; the extra byte in the vector
    // keeps the whole page inside it.
    u8* unaligned = unalignedStore.data() + 1;
    std::memcpy(unaligned, page.data(), kPageBytes);

    rig.ProgramPage(20, aligned, kPageBytes);
    rig.ProgramPage(21, unaligned, kPageBytes);
    // 2111 bytes are 527 whole words and 3 bytes over. The pattern's last byte would be 0x5C, so
    // 0xFF at the end of row 22 proves that the tail was not rounded up to a full word.
    rig.ProgramPage(22, aligned, kPageBytes - 1);  // a length that is not a multiple of 4
    for (unsigned s = 0; s < 4; ++s) {
        EXPECT_EQ(rig.ChipPage(s, 20), page);
        EXPECT_EQ(rig.ChipPage(s, 21), page);
        std::vector<u8> shorter = rig.ChipPage(s, 22);
        EXPECT_TRUE(std::equal(page.begin(), page.end() - 1, shorter.begin()));
        EXPECT_EQ(shorter.back(), 0xFF);
    }
    EXPECT_EQ(rig.Misuse(), "");
}

TEST(BusCycles, SixteenBitWordsTakeTheSameOrderOnBothPaths) {
    RigOptions o;
    o.geometry.busWidth = 16;
    EngineRig rig(o);
    rig.Start();
    constexpr u32 kWords = kPageBytes / 2;
    std::vector<u16> words(kWords + 1);
    // Word 0 is 0x1234 and word 1 is 0x1335: the two halves of a word differ, and so do
    // neighbouring words.
    for (u32 i = 0; i < words.size(); ++i) words[i] = static_cast<u16>(i * 0x0101 + 0x1234);
    for (int path = 0; path < 2; ++path) {
        const u16* buf = words.data() + path;  // path 1: a buffer that is not 4-aligned
        rig.api->CommandWrite(0x80);
        rig.Address(30 + path);
        rig.api->DataWriteBuff16(buf, kWords);
        rig.api->CommandWrite(0x10);
        rig.Ready();
        rig.ReadPage(30 + path);
        // ReadPage leaves the mask at 0xFF00, and set mask bits are left out of the compare. On a
        // 16-bit bus that would skip the upper half of every word, so the mask is cleared after
        // the read.
        hw::Write16(sim::addr::kCompareMask, 0);
        EXPECT_EQ(rig.api->DataCompareBuff16(buf, kWords), 0) << "path " << path;
    }
    EXPECT_EQ(rig.Misuse(), "");
}

TEST(BusCycles, PerSocketDataAndCompare) {
    EngineRig rig;
    rig.Start();
    rig.api->CommandWrite(0x80);
    rig.Address(40);
    const u16 values[4] = {0x11, 0x22, 0x33, 0x44};
    rig.api->DataWriteSet(values);
    rig.api->CommandWrite(0x10);
    rig.Ready();
    for (unsigned s = 0; s < 4; ++s) EXPECT_EQ(rig.ChipPage(s, 40)[0], values[s]);

    rig.ReadPage(40);
    // Socket 2 holds 0x33 but is expected to hold 0x30, so bit 2 alone is set. ReadBack then has
    // to return the byte from the chip, not the expected one.
    const u16 expected[4] = {0x11, 0x22, 0x30, 0x44};
    EXPECT_EQ(rig.api->DataCompareSet(expected), 0x4);
    EXPECT_EQ(rig.api->ReadBack(2), 0x33);
    EXPECT_EQ(hw::Read16(sim::addr::kAddrSource), 0) << "address source restored";
    EXPECT_EQ(rig.Misuse(), "");
}

// ---- pins ---------------------------------------------------------------------------

TEST(InitPins, ThisDevicesPinsKeepTheFrequencyCode) {
    EngineRig rig;
    // Start() would already call InitPins, and here the frequency code must be set before the pins
    // are.
    ASSERT_EQ(rig.api->Initialize(&rig.host, false), 0);
    theLM_Phapi.OSC_Control_A31(true, static_cast<AlgorithmTypes::OSC_FREQ_E>(0x42));
    rig.api->InitPins(kPinCE, 186, kPinOE, kPinALE, kPinCLE);
    // Code 0x42 stays in bits 16-23 while InitPins adds the two strobes below it: 0x0800 | 0x0100
    // = 0x0900.
    EXPECT_EQ(rig.board.FreqReg(), 0x00420900u) << "OE strobe 0x0800, WE strobe 0x0100";
    EXPECT_EQ(hw::Read32(sim::addr::kEngineBase + 0xA0), 1u << 22 | 1u << 25 | 3u << 26);
    // The first control pin is 16, not the 8 passed as kPinCE; the other four are the pins as
    // passed.
    const std::vector<u32> ctrlPins = {16, 186, kPinOE, kPinALE, kPinCLE};
    EXPECT_EQ(rig.host.CtrlPins(), ctrlPins);
    EXPECT_EQ(hw::Read32(sim::addr::kNandCtrl), 0u) << "ALE and CLE low";
}

// The line and text are those of the driver's error report. ExpectReport matches the line exactly,
// so a change to the reported number needs the same change here.
struct PinCase {
    const char* name;
    EngineKind kind;
    u32 we, oe, ale, cle;
    u32 line;
    const char* text;
};

// Each row replaces one pin and keeps the others valid. The ALE and CLE texts are the same for
// both engine kinds, so only the line (697 or 665 for ALE) tells which check reported.
const PinCase kPinCases[] = {
    {"OE", EngineKind::Accel(), kPinWE, 3, kPinALE, kPinCLE, 635, "unsupported setting for OE pin"},
    {"WE", EngineKind::Accel(), 3, kPinOE, kPinALE, kPinCLE, 655, "unsupported setting for WE pin"},
    {"AleAccel", EngineKind::Accel(), kPinWE, kPinOE, 170, kPinCLE, 697,
     "unsupported setting for ALE pin"},
    {"CleAccel", EngineKind::Accel(), kPinWE, kPinOE, kPinALE, 170, 715,
     "unsupported setting for CLE pin"},
    {"AleStandard", EngineKind::Standard(), kPinWE, kPinOE, 150, kPinCLE, 665,
     "unsupported setting for ALE pin"},
    {"CleStandard", EngineKind::Standard(), kPinWE, kPinOE, kPinALE, 192, 671,
     "unsupported setting for CLE pin"},
};

class UnsupportedPin : public ::testing::TestWithParam<PinCase> {};

TEST_P(UnsupportedPin, IsReported) {
    const PinCase& c = GetParam();
    RigOptions o;
    o.kind = c.kind;
    EngineRig rig(o);
    ASSERT_EQ(rig.api->Initialize(&rig.host, false), 0);
    ExpectReport([&] { rig.api->InitPins(kPinCE, c.we, c.oe, c.ale, c.cle); }, ERR_NOT_SUPPORTED,
                 c.line, c.text);
}

// The names become part of the test names, so they must be unique and free of spaces and
// punctuation.
INSTANTIATE_TEST_SUITE_P(Pins, UnsupportedPin, ::testing::ValuesIn(kPinCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Start() returns before the sequencer set-up on this kind, so the page goes through processor
// cycles alone. It arrives intact only if the latch pins separate command, address and data.
TEST(InitPins, StandardEngineDrivesTheSameLatchBits) {
    RigOptions o;
    o.kind = EngineKind::Standard();
    EngineRig rig(o);
    rig.Start();
    const std::vector<u8> page = Pattern(8);
    rig.ProgramPage(9, page.data(), kPageBytes);
    EXPECT_EQ(rig.ChipPage(3, 9), page);
    EXPECT_EQ(rig.Misuse(), "");
}

TEST(ListedAdapter, SetsUpItsRegistersAndDrivesChipEnablesByControlBits) {
    RigOptions o;
    o.wiring = Wiring::Listed();
    EngineRig rig(o);
    // The low two bits are set beforehand so that the check after Start() can see them cleared.
    hw::Write16(sim::addr::kReg9, 0x00FF);
    rig.Start(true);
    EXPECT_EQ(rig.board.OscCtrl() & 0xFF, 0x3Fu);
    EXPECT_EQ(rig.board.Reg9() & 0x3, 0);
    EXPECT_NE(rig.board.NandMode() & 0x100, 0);

    const std::vector<u8> page = Pattern(9);
    rig.api->PinSet(kPinCE, 1);  // every chip enable high: no chip sees the program
    EXPECT_EQ(hw::Read32(sim::addr::kNandCtrl) & 0xF, 0xFu);
    // The program sequence is written out because ProgramPage ends with Ready(), and deselected
    // chips cannot report that they are ready.
    rig.api->CommandWrite(0x80);
    rig.Address(3);
    rig.api->DataWriteBuff8(page.data(), kPageBytes);
    rig.api->CommandWrite(0x10);
    for (unsigned s = 0; s < 4; ++s) EXPECT_FALSE(rig.chips[s]->PageProgrammed(0, 0, 3));

    // The same page and row now succeed, which ties the earlier lack of effect to the chip
    // enables.
    rig.api->PinSet(kPinCE, 0);
    rig.ProgramPage(3, page.data(), kPageBytes);
    for (unsigned s = 0; s < 4; ++s) EXPECT_EQ(rig.ChipPage(s, 3), page);
    ExpectReport([&] { rig.api->PinSet(kPinCE, 2); }, ERR_RUNTIME, 469, "PinSet");

    // This must undo the mode bit 0x100 that the listed set-up turned on.
    rig.api->RestoreHWDefaults();
    EXPECT_EQ(rig.board.NandMode() & 0x100, 0);
}

TEST(ListedAdapter, RequiresItsPins) {
    RigOptions o;
    o.wiring = Wiring::Listed();
    EngineRig rig(o);
    ASSERT_EQ(rig.api->Initialize(&rig.host, true), 0);
    // Only the WE pin is wrong: Start(true) passes 166 here, with the same OE, ALE and CLE pins.
    ExpectReport([&] { rig.api->InitPins(kPinCE, kPinWE, 167, 165, 164); }, ERR_ASSERT, 610,
                 "assert failed");
}

TEST(ExternalPins, NeedRevisionAboveFourAndKnownPins) {
    {
        RigOptions o;
        o.kind = EngineKind::Accel(0xF116, 4);
        EngineRig rig(o);
        ASSERT_EQ(rig.api->Initialize(&rig.host, false), 0);
        ExpectReport([&] { rig.api->ExtPinSet(226, 1, 5); }, ERR_ASSERT, 383,
                     "IsDUTSpecificCESupported");
        ExpectReport([&] { rig.api->ExtPinEnable(true); }, ERR_ASSERT, 421,
                     "IsDUTSpecificCESupported");
    }
    EngineRig rig;
    rig.Start();
    const u32 extPin = sim::addr::kEngineBase + 0xA8;
    // The last argument is a socket mask. Pin 226 keeps its mask from bit 4 and pin 8 from bit 16,
    // so the register reads 0x30050.
    rig.api->ExtPinSet(226, 1, 0x5);
    rig.api->ExtPinSet(8, 1, 0x3);
    EXPECT_EQ(hw::Read32(extPin), 0x5u << 4 | 0x3u << 16);
    // Level 0 clears just the sockets named in the mask: 0x5 without 0x1 leaves 0x4, and pin 8's
    // field is unchanged.
    rig.api->ExtPinSet(226, 0, 0x1);
    EXPECT_EQ(hw::Read32(extPin), 0x4u << 4 | 0x3u << 16);
    ExpectReport([&] { rig.api->ExtPinSet(100, 1, 1); }, ERR_PARAM_RANGE, 394, "");
    ExpectReport([&] { rig.api->ExtPinSet(225, 2, 1); }, ERR_PARAM_RANGE, 409, "");

    rig.board.SetRegB(static_cast<u16>(1u << 3 | 1u << 15));
    rig.api->ExtPinEnable(true);
    // Enabling rewrites the whole register, so the levels set above are gone.
    EXPECT_EQ(hw::Read32(extPin), 0xF00000u | 0xFu);
    EXPECT_NE(rig.board.RegB() & 0x4000, 0);
    rig.api->ExtPinEnable(false);
    EXPECT_EQ(rig.board.RegB() & 0x4000, 0);
}

TEST(Defaults, SetFPGADefaultsClearsTheSequencerRegisters) {
    EngineRig rig;
    rig.Start();
    // Start() has also filled the parameter and count registers at 0x84 and 0x88 after its own
    // SetFPGADefaults, so the second call has values to clear.
    rig.api->SM_SetSwitchMask(2, 1);
    rig.api->SetFPGADefaults();
    for (u32 off : {0x84u, 0x88u, 0x90u, 0x94u, 0x98u, 0xA0u, 0x80u, 0x8Cu, 0xA4u}) {
        EXPECT_EQ(hw::Read32(sim::addr::kEngineBase + off), 0u) << std::hex << off;
    }
}

}  // namespace
}  // namespace enginetest
