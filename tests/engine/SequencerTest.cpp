// The accelerated sequencer through the driver: program and compare from the page RAM
// on all sockets, result bits, bit-error records, and the Super-Boost ring.
#include <numeric>

#include "ByteOrder.h"
#include "EngineExpect.h"

namespace enginetest {
namespace {

// Address-RAM words of a page: cycle c holds socket s's byte in bits 8s..8s+7.
void SetAddress(EngineRig& rig, u32 row, bool second) {
    // Multiplying a byte by this constant repeats it in all four lanes, so the four sockets get
    // the same address: row 65 (0x41) gives 0x41414141.
    const u32 perSocket = 0x01010101u;
    // The two column cycles are zero, so operations start at the first byte of the page. The row
    // follows with its low byte first.
    const u32 words[5] = {0, 0, (row & 0xFF) * perSocket, (row >> 8 & 0xFF) * perSocket,
                          (row >> 16 & 0xFF) * perSocket};
    rig.api->SM_SetNandAddr(words, second);
}

// Address and data must be in place before SM_DataWriteBuff8 starts the sequencer. The bank flag
// selects the address set as well as the page-RAM half, so both have to be given the same value.
// The result is left pending: the caller fetches it with SM_ProgData_GetResult.
void SmProgram(EngineRig& rig, u32 row, const std::vector<u8>& data, bool bank) {
    SetAddress(rig, row, bank);
    rig.api->CopyData2BRAM(data.data(), bank, static_cast<u32>(data.size()));
    rig.api->SM_SetSwitchMask(0, 0);
    rig.api->SM_DataWriteBuff8(static_cast<u32>(data.size()), bank);
}

// Works on the first bank and address set. The result is a mask with bit s set when socket s
// differs, so 0 means that all four match. With blank set the data is still copied to the page RAM
// first.
u8 SmCompare(EngineRig& rig, u32 row, const std::vector<u8>& data, bool blank = false) {
    SetAddress(rig, row, false);
    rig.api->CopyData2BRAM(data.data(), false, static_cast<u32>(data.size()));
    rig.api->SM_SetSwitchMask(2, 1);
    rig.api->SM_DataCompareBuff8(static_cast<u32>(data.size()), false, blank);
    return rig.api->SM_VerData_GetResult();
}

TEST(Sequencer, ProgramsLikeTheProcessorPathOnEverySocket) {
    EngineRig rig;
    rig.Start();
    const std::vector<u8> page = Pattern(11);
    // Page 64 is written by the processor path and serves as the reference for the two pages the
    // sequencer programs.
    rig.ProgramPage(64, page.data(), kPageBytes);
    SmProgram(rig, 65, page, false);
    EXPECT_EQ(rig.api->SM_ProgData_GetResult(), 0);
    SmProgram(rig, 66, page, true);  // second bank and address set
    EXPECT_EQ(rig.api->SM_ProgData_GetResult(), 0);
    for (unsigned s = 0; s < 4; ++s) {
        EXPECT_EQ(rig.ChipPage(s, 64), page);
        EXPECT_EQ(rig.ChipPage(s, 65), page);
        EXPECT_EQ(rig.ChipPage(s, 66), page);
    }
    EXPECT_EQ(SmCompare(rig, 65, page), 0);
    // Just the two SmProgram calls count here. The processor-path page and the compare don't add
    // to the sequencer's program counter.
    EXPECT_EQ(rig.engine.Stats().seqPrograms, 2u);
    EXPECT_EQ(rig.Misuse(), "");
}

// A 16-bit page goes to the page RAM as the buffer's own 16-bit words, in the order the
// processor path writes them (DataWriteBuff16).
TEST(Sequencer, SixteenBitPagesProgramAndCompareLikeTheProcessorPath) {
    RigOptions o;
    o.geometry.busWidth = 16;
    EngineRig rig(o);
    rig.Start();
    NAND_API_PARMS p;
    // On the 16-bit bus the page size is given in words, half of kPageBytes. The sequencer calls
    // below take this word count, while CopyData2BRAM still takes bytes.
    p.PageSize = kPageBytes / 2;
    p.NumAddrBytes = 4;
    p.DataWidth = 16;
    p.TwoByteReadCmd = 1;
    rig.api->SM_InitNandParameters(&p);
    std::vector<u16> words(kPageBytes / 2);
    // The step changes both halves of the word (0x1234, 0x1535, 0x1836), so swapped bytes or
    // shifted words would show up in the compare.
    for (u32 i = 0; i < words.size(); ++i) words[i] = static_cast<u16>(0x1234 + i * 0x0301);
    const u8* bytes = reinterpret_cast<const u8*>(words.data());
    rig.api->CommandWrite(0x80);
    rig.Address(40);
    rig.api->DataWriteBuff16(words.data(), p.PageSize);
    rig.api->CommandWrite(0x10);
    rig.Ready();
    SetAddress(rig, 41, false);
    rig.api->CopyData2BRAM(bytes, false, kPageBytes);
    rig.api->SM_SetSwitchMask(0, 0);
    rig.api->SM_DataWriteBuff8(p.PageSize, false);
    EXPECT_EQ(rig.api->SM_ProgData_GetResult(), 0);
    // Page 40 came through DataWriteBuff16, so comparing the two chip pages checks the byte order
    // without spelling it out here.
    for (unsigned s = 0; s < 4; ++s) EXPECT_EQ(rig.ChipPage(s, 41), rig.ChipPage(s, 40));
    SetAddress(rig, 40, false);
    rig.api->SM_SetSwitchMask(2, 1);
    // No new copy is made: the compare of page 40 uses the data left in the page RAM by the
    // program of page 41, so nothing may overwrite the first bank in between.
    rig.api->SM_DataCompareBuff8(p.PageSize, false, false);
    EXPECT_EQ(rig.api->SM_VerData_GetResult(), 0);
    EXPECT_EQ(rig.Misuse(), "");
}

TEST(Sequencer, SecondBankOfAnOlderRevisionIsTheUpperHalfOfThePageRam) {
    RigOptions o;
    o.kind = EngineKind::Accel(0xF110, 3);
    EngineRig rig(o);
    rig.Start();
    const std::vector<u8> page = Pattern(12, 2048);
    SmProgram(rig, 80, page, true);
    EXPECT_EQ(rig.api->SM_ProgData_GetResult(), 0);
    // Reads the page RAM directly. The second bank starts 4096 bytes in, and the first four buffer
    // bytes must appear there as one big-endian word.
    EXPECT_EQ(hw::Read32(sim::addr::kEngineBase + 0x10000 + 4096), bo::GetBE32(page.data()));
    for (unsigned s = 0; s < 4; ++s) {
        std::vector<u8> got = rig.ChipPage(s, 80);
        // Just the 2048 bytes that were programmed are compared, since the chip page is longer
        // than the buffer.
        EXPECT_TRUE(std::equal(page.begin(), page.end(), got.begin()));
    }
    EXPECT_EQ(rig.Misuse(), "");
}

TEST(Sequencer, CompareGivesTheDifferingSocketAndCountsItsBits) {
    EngineRig rig;
    // The option goes in before Start, as in the other tests here that read bit-error counts.
    rig.host.SetOption("Error bits allowed per sector", 4);
    rig.Start();
    const std::vector<u8> page = Pattern(13);
    std::vector<u8> wrong = page;
    // 0x81 flips bits 7 and 0, hence a count of two for this one byte.
    wrong[600] ^= 0x81;   // two bits at byte 600 on socket 2
    wrong[2100] ^= 0x01;  // and one in the spare
    for (unsigned s = 0; s < 4; ++s) rig.LoadChipPage(s, 7, s == 2 ? wrong : page);

    EXPECT_EQ(SmCompare(rig, 7, page), 0x4);
    u8 perSector[NANDHardwareAPI::kMaxBitErrSectors][4] = {};
    const u32 summary = rig.api->GetBitErrStatus(perSector, 2048);
    // The summary has one byte per socket, so socket 2's total of 2 + 1 bits sits in bits 16-23.
    EXPECT_EQ(summary, 3u << 16) << "byte 2 of the summary";
    // Sectors here span main and spare bytes without a break: 600 / 528 gives index 1, and 2100 /
    // 528 gives index 3.
    EXPECT_EQ(perSector[1][2], 2) << "position 600 lies in the second 528-byte sector";
    EXPECT_EQ(perSector[3][2], 1) << "position 2100 lies in the fourth";
    // Sixteen sectors by four sockets are 64 entries. A sum of 3 shows that no count was put in a
    // second place among them.
    EXPECT_EQ(std::accumulate(&perSector[0][0], &perSector[0][0] + 64, 0), 3);

    // The next compare starts from clean counters.
    EXPECT_EQ(SmCompare(rig, 7, page), 0x4);
    // The per-sector array is optional: with a null pointer the summary alone is returned. It is
    // still 3, not 6, so the earlier compare's counts were not added to.
    EXPECT_EQ(rig.api->GetBitErrStatus(nullptr, 2048), 3u << 16);
    EXPECT_EQ(rig.Misuse(), "");
}

TEST(Sequencer, BlankCompareAgainstAnErasedPageRam) {
    EngineRig rig;
    rig.Start();
    const std::vector<u8> erased(kPageBytes, 0xFF);
    EXPECT_EQ(SmCompare(rig, 12, erased, true), 0);
    rig.LoadChipPage(1, 12, Pattern(1));
    // The blank compare reads the real chip: once socket 1 holds a pattern, bit 1 is set and the
    // other sockets stay 0.
    EXPECT_EQ(SmCompare(rig, 12, erased, true), 0x2);
    EXPECT_EQ(rig.Misuse(), "");
}

TEST(Sequencer, ChipsStuckBusyGiveTheDutTimeoutMask) {
    RigOptions o;
    o.faults[0].stuckBusy = true;
    o.faults[2].stuckBusy = true;
    EngineRig rig(o);
    rig.Start();
    // A limit of 200 polls lets the two stuck sockets run into the time-out within the test.
    rig.engine.SetDutTimeoutPolls(200);
    SmProgram(rig, 3, Pattern(2), false);
    // The time-out flags sit in bits 4-7, one per socket: sockets 0 and 2 give 0x10 + 0x40 = 0x50.
    EXPECT_EQ(hw::Read32(sim::addr::kEngineBase + 0x80) & 0xFF, 0x50u);
    // A timed-out socket appears in both halves of the result: 0x05 for sockets 0 and 2, and 0x50
    // for their time-out flags. Fetching the result also clears the flags, so the register has to
    // be read before this call, as above.
    EXPECT_EQ(rig.api->SM_ProgData_GetResult(), 0x55);
    EXPECT_EQ(hw::Read32(sim::addr::kEngineBase + 0x80) & 0xFF, 0u) << "the result resets it";
    // A stuck socket must not hold up its neighbours: sockets 1 and 3 still get the whole page.
    EXPECT_EQ(rig.ChipPage(1, 3), Pattern(2));
    EXPECT_EQ(rig.ChipPage(3, 3), Pattern(2));
}

TEST(Sequencer, ProgramFailAndInterleavedVerifyShowInTheStatusBits) {
    RigOptions o;
    o.faults[1].weakPages = {{3, 0}};  // programs of page 3 fail
    o.faults[3].flipBits = {{4, 1}};   // reads of page 4 flip a bit
    EngineRig rig(o);
    rig.Start();
    SmProgram(rig, 3, Pattern(3), false);
    // Socket 1 is marked in both halves of the result byte, 0x02 and 0x20.
    EXPECT_EQ(rig.api->SM_ProgData_GetResult(), 0x22);
    // The fault on page 4 lies in reading, not in programming, so it can reach a program's result
    // only when the page is read back. With interleaved verify on, socket 3 gives 0x08 + 0x80.
    rig.api->SM_SetInterleavedVerify(true);
    SmProgram(rig, 4, Pattern(4), false);
    EXPECT_EQ(rig.api->SM_ProgData_GetResult(), 0x88);
    rig.api->SM_SetInterleavedVerify(false);
    SmProgram(rig, 5, Pattern(5), false);
    EXPECT_EQ(rig.api->SM_ProgData_GetResult(), 0);
}

TEST(Sequencer, ResultFailuresAreReported) {
    EngineRig rig;
    rig.Start();
    // Bit 8 lies above the four socket bits, so the driver reports the value instead of returning
    // it as a compare mask.
    rig.engine.InjectCompareResult(0x100);
    ExpectReport([&] { rig.api->SM_VerData_GetResult(); }, ERR_ASSERT, 2075,
                 "VerData_GetResult: invalid SM_COMP_Q_REG");

    rig.api->SM_Clear();
    rig.engine.InjectSequencerHang(true);
    SmProgram(rig, 9, Pattern(9), false);
    // A sequencer that hangs marks all four sockets in both halves, unlike the chip time-out
    // above, which marks just the stuck ones.
    EXPECT_EQ(rig.api->SM_ProgData_GetResult(), 0xFF) << "sequencer time-out";
    ExpectReport([&] { rig.api->SB_DataInputSel(2); }, ERR_ASSERT, 2706, "assert failed: false");
    ExpectReport([&] { rig.api->SB_SetBRAM_Mux(1); }, ERR_ASSERT, 2629, "assert failed: false");
}

// ---- bit-error records ------------------------------------------------------------

struct RecordCase {
    const char* name;
    // Value for the host option "sector structure for error bits": 0 cuts main and spare together
    // into 528-byte sectors, 1 keeps 512-byte main sectors and 16-byte spare pieces apart.
    u8 structure;
    u16 mainBytes;
    // The upper 16 bits hold the position in the page, the low bits the counts. In 600u << 16 | 2
    // socket 0 has two wrong bits at position 600.
    u32 record;  // socket 0's count in bits 0-3
    int sector;  // where it lands; -1: dropped
};

// With structure 0 the sector is position / 528: 600 gives 1 and 2111 gives 3. With structure 1 a
// main position is divided by 512, so 1030 gives 2, and a spare position counts from the end of
// the main area in steps of 16: 2050 gives 2 / 16 = 0 and 2111 gives 63 / 16 = 3. The last three
// positions lead far beyond the sixteen sectors of the result array, so storing them would write
// outside it.
const RecordCase kRecordCases[] = {
    {"Continuous600", 0, 2048, 600u << 16 | 2, 1},
    {"ContinuousLastByte", 0, 2048, 2111u << 16 | 2, 3},
    {"MainArea1030", 1, 2048, 1030u << 16 | 2, 2},
    {"SpareArea2050", 1, 2048, 2050u << 16 | 2, 0},
    {"SpareArea2111", 1, 2048, 2111u << 16 | 2, 3},
    {"PastThePage", 0, 2048, 0xFFFFu << 16 | 2, -1},
    {"PastThePageSpare", 1, 2048, 0xFFF0u << 16 | 2, -1},
    {"PastSixteenSectors", 0, 0xFFFF, 0xFFFFu << 16 | 2, -1},
};

class BitErrRecord : public ::testing::TestWithParam<RecordCase> {};

TEST_P(BitErrRecord, LandsInItsSectorOrIsDropped) {
    const RecordCase& c = GetParam();
    EngineRig rig;
    rig.host.SetOption("Error bits allowed per sector", 1);
    rig.host.SetOption("sector structure for error bits", c.structure);
    rig.Start();
    // A valid record after the one under test: the walk goes on past a dropped record.
    rig.engine.SetBitErrRecords(3, {c.record, 5u << 16 | 1});
    u8 perSector[NANDHardwareAPI::kMaxBitErrSectors][4] = {};
    // The summary is the injected 3 in each case: it comes from the engine's counters, not from
    // adding up the records, so a dropped record doesn't lower it.
    EXPECT_EQ(rig.api->GetBitErrStatus(perSector, c.mainBytes), 3u);
    for (int sector = 0; sector < 16; ++sector) {
        // The record that follows the one under test, at position 5, adds one bit to sector 0. A
        // case that lands in sector 0 itself therefore expects 2 + 1 = 3, and a dropped one leaves
        // just the 1.
        const int expected = (sector == c.sector ? 2 : 0) + (sector == 0 ? 1 : 0);
        EXPECT_EQ(perSector[sector][0], expected) << "sector " << sector;
    }
}

INSTANTIATE_TEST_SUITE_P(Records, BitErrRecord, ::testing::ValuesIn(kRecordCases),
                         [](const auto& info) { return std::string(info.param.name); });

// On a 16-bit bus a record's position counts words: word 600 is main byte 1200 (sector
// 2), word 1030 spare byte 12 (sector 0), word 1040 spare byte 32 (sector 2).
TEST(BitErrRecords, SixteenBitPositionsCountWords) {
    RigOptions o;
    o.geometry.busWidth = 16;
    EngineRig rig(o);
    rig.host.SetOption("Error bits allowed per sector", 1);
    rig.host.SetOption("sector structure for error bits", 1);
    rig.Start();
    NAND_API_PARMS p;
    p.PageSize = kPageBytes / 2;
    p.NumAddrBytes = 4;
    p.DataWidth = 16;
    rig.api->SM_InitNandParameters(&p);
    rig.engine.SetBitErrRecords(7, {600u << 16 | 1, 1030u << 16 | 2, 1040u << 16 | 4});
    u8 perSector[NANDHardwareAPI::kMaxBitErrSectors][4] = {};
    // The main size is passed in bytes although the records count words, so the driver has to
    // double each position before choosing a sector.
    EXPECT_EQ(rig.api->GetBitErrStatus(perSector, 2048), 7u);
    EXPECT_EQ(perSector[0][0], 2);
    EXPECT_EQ(perSector[1][0], 0);
    // Two records share this sector, the main one with 1 bit and the spare one with 4. Counts add
    // up rather than replace each other.
    EXPECT_EQ(perSector[2][0], 5);
}

// ---- Super-Boost --------------------------------------------------------------------

class SuperBoost : public ::testing::Test {
  protected:
    SuperBoost() : rig(Options()) {
        // The source captures this and runs during loads, so it relies on the fixture outliving
        // them. The fixture owns the rig, which ensures that.
        rig.engine.SetMassStorageSource([this](u8* dst, u32 bytes) {
            for (u32 i = 0; i < bytes; ++i) dst[i] = static_cast<u8>(m_next++ * 13 + 1);
        });
        rig.Start();
    }
    static RigOptions Options() {
        RigOptions o;
        o.kind = EngineKind::SuperBoostEngine(2);
        return o;
    }
    // Must stay the same formula as the source in the constructor. Since 13 is odd, the values
    // repeat only after 256 bytes, so small shifts of the data are noticed.
    u8 StreamByte(u32 n) const { return static_cast<u8>(n * 13 + 1); }
    EngineRig rig;
    // Counts over all loads of a test: a second load continues the stream instead of starting it
    // again.
    u32 m_next = 0;
};

TEST_F(SuperBoost, CopyFromTheRingWrapsAt0x4800) {
    rig.api->SB_MassStorageSetAddrWrapMode(true);
    rig.api->SB_MassStorageSetBRAMAddr(0x4600);
    rig.api->SD_MassStorageLoad(2);  // 1024 bytes: 0x4600-0x47FF, then 0x0000-0x01FF
    rig.api->SD_MassStorageWaitDone();
    u8 out[8];
    // 0x47FC is 508 bytes after the load's start. Four bytes come from the end of the ring and
    // four from offset 0, which together are stream bytes 508 to 515.
    rig.api->SB_CopyBRAMBuffer(out, 8, 0x47FC, true);
    for (u32 i = 0; i < 8; ++i) EXPECT_EQ(out[i], StreamByte(508 + i)) << i;
    EXPECT_EQ(hw::Read32(0xFA800228), 8u);
    EXPECT_EQ(hw::Read32(0xFA800240), 8u);
    // The processor's copy moves whole words: a length of 6 and a start at byte 2 are both
    // reported, each by its own assertion.
    ExpectReport([&] { rig.api->SB_CopyBRAMBuffer(out, 6, 0, false); }, ERR_ASSERT, 1915,
                 "(nBytes%4)==0");
    ExpectReport([&] { rig.api->SB_CopyBRAMBuffer(out, 4, 2, false); }, ERR_ASSERT, 1916,
                 "(byte_addr%4)==0");
    EXPECT_EQ(rig.Misuse(), "");
}

TEST_F(SuperBoost, ProgramsAndVerifiesFromTheStream) {
    rig.api->SB_MassStorageSetAddrWrapMode(true);
    rig.api->SB_MassStorageSetBRAMAddr(0x2000);
    rig.api->SD_MassStorageLoad(5);  // 2560 bytes, one page and more
    rig.api->SD_MassStorageWaitDone();
    std::vector<u8> expected(kPageBytes);
    for (u32 i = 0; i < kPageBytes; ++i) expected[i] = StreamByte(i);

    // The address is set once and serves the program and both verifies that follow.
    SetAddress(rig, 33, true);
    rig.api->SM_SetSwitchMask(2, 1);
    rig.api->SB_StartOp(AlgorithmTypes::DEV_OP_PROGRAM, kPageBytes, 0x2000, false, true, true);
    EXPECT_EQ(rig.api->SM_VerData_GetResult(), 0);
    for (unsigned s = 0; s < 4; ++s) EXPECT_EQ(rig.ChipPage(s, 33), expected);

    rig.api->SB_StartOp(AlgorithmTypes::DEV_OP_VERIFY, kPageBytes, 0x2000, false, false, true);
    EXPECT_EQ(rig.api->SM_VerData_GetResult(), 0);
    rig.api->SB_StartOp(AlgorithmTypes::DEV_OP_VERIFY, kPageBytes, 0x2004, false, false, true);
    // Starting four bytes later changes every byte by 4 * 13 = 52, so all four sockets differ. The
    // shifted page still lies within the 2560 bytes loaded.
    EXPECT_EQ(rig.api->SM_VerData_GetResult(), 0xF) << "shifted data differs everywhere";
    EXPECT_EQ(rig.Misuse(), "");
}

// A page that starts at an odd ring byte and runs over the ring's end: the sequencer
// takes the bytes in stream order across the wrap.
TEST_F(SuperBoost, ProgramsAndVerifiesAPageAcrossTheRingEnd) {
    rig.api->SB_MassStorageSetAddrWrapMode(true);
    rig.api->SB_MassStorageSetBRAMAddr(0x4000);
    rig.api->SD_MassStorageLoad(7);  // 3584 bytes: 0x4000-0x47FF, then 0x0000-0x05FF
    rig.api->SD_MassStorageWaitDone();
    // From 0x4401 there are 1023 bytes up to the ring's end, and the rest of the page comes from
    // offset 0 on. Unlike SB_CopyBRAMBuffer, SB_StartOp accepts a start that isn't a multiple of
    // four.
    constexpr u32 kStart = 0x4401;
    std::vector<u8> expected(kPageBytes);
    // The load began at 0x4000, so the page's first byte is stream byte 0x401 = 1025.
    for (u32 i = 0; i < kPageBytes; ++i) expected[i] = StreamByte(kStart - 0x4000 + i);

    SetAddress(rig, 34, true);
    rig.api->SM_SetSwitchMask(2, 1);
    rig.api->SB_StartOp(AlgorithmTypes::DEV_OP_PROGRAM, kPageBytes, kStart, false, true, true);
    EXPECT_EQ(rig.api->SM_VerData_GetResult(), 0);
    for (unsigned s = 0; s < 4; ++s) EXPECT_EQ(rig.ChipPage(s, 34), expected);
    rig.api->SB_StartOp(AlgorithmTypes::DEV_OP_VERIFY, kPageBytes, kStart, false, false, true);
    EXPECT_EQ(rig.api->SM_VerData_GetResult(), 0);
    EXPECT_EQ(rig.Misuse(), "");
}

TEST_F(SuperBoost, MassStorageErrorsAreReported) {
    rig.engine.InjectMassStorageError(1u << 12);
    rig.api->SD_MassStorageLoad(1);
    // The injected error passes the load unnoticed and is reported when the caller waits, so a
    // load without a wait would hide it.
    ExpectReport([&] { rig.api->SD_MassStorageWaitDone(); }, ERR_RUNTIME, 2604, "MassStorage");
    // With this many busy reads the next load stays in progress. A further load is then refused
    // with SM_BUSY, and the wait gives up with a report of its own, from another place than the
    // one for a transfer error.
    rig.engine.SetMassStorageBusyReads(1000000);
    rig.api->SD_MassStorageLoad(1);
    ExpectReport([&] { rig.api->SD_MassStorageLoad(1); }, ERR_RUNTIME, 2555, "SM_BUSY");
    ExpectReport([&] { rig.api->SD_MassStorageWaitDone(); }, ERR_RUNTIME, 2592, "MassStorage");
}

TEST_F(SuperBoost, ResetLeavesSixteenPagesWithoutWrapAndMux) {
    // Wrap mode and mux are set first so that the reset has something to clear.
    rig.api->SB_MassStorageSetAddrWrapMode(true);
    rig.api->SB_SetBRAM_Mux(2);
    rig.api->SB_Reset();
    const u32 ctrl = hw::Read32(0xFA800218);
    // The field holds the number of pages less one, so 15 stands for sixteen.
    EXPECT_EQ(ctrl >> 24 & 0x3F, 15u);
    EXPECT_EQ(ctrl & (1u << 23 | 3u << 30), 0u);
    EXPECT_EQ(rig.api->SB_MassStorageGetCurrentBRAMBuffer(), 0);
}

}  // namespace
}  // namespace enginetest
