/*
 * Checks a simulated NAND chip by sending it command, address and data cycles and comparing the
 * bytes, status and counters that come back. A test builds a geometry, a chip and a ChipBus around
 * that chip, switches on power and a die, then drives operations through the bus or by single
 * cycles where the exact sequence matters. Calls such as LoadPage, ReadPage and Stats on the chip
 * itself go around the bus, so they set up or inspect state without needing a command sequence.
 * The tests share no chip, but the simulated clock is global and has to be reset by a test that
 * depends on it.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "sim/SimClock.h"
#include "tests/nand/ChipBus.h"

using namespace nandtest;
using sim::nand::BusyTime;

namespace {

// The device of this project: 1024 blocks of 64 pages of 2048 + 64 bytes, 8-bit bus,
// two column and two row cycles.
ChipGeometry DeviceGeometry() {
    // Operations stay busy for a number of status polls and for zero microseconds, so WaitReady
    // can finish although nothing here advances the clock.
    return PollsOnly(ChipGeometry{});
}

// The total covers everything the chip has counted so far, so one call at the end checks a whole
// test. Where a test goes on to provoke misuse on purpose, this call has to come first.
void ExpectNoMisuse(const NandChip& chip) {
    EXPECT_EQ(chip.Stats().misuse.Total(), 0u) << chip.Stats().misuse.Describe();
}

TEST(NandChip, AnswersItsIdBytesAndRepeatsThemWhenReadOn) {
    ChipGeometry g = DeviceGeometry();
    g.id = {0xAD, 0xA1, 0x80, 0x15};
    NandChip chip(g);
    ChipBus bus(chip);
    bus.PowerUp();
    // Six reads from four id bytes wrap after the fourth, so reads five and six give 0xAD 0xA1
    // again.
    EXPECT_EQ(bus.ReadId(6), (Bytes{0xAD, 0xA1, 0x80, 0x15, 0xAD, 0xA1}));
    // A second 0x90 starts from the first byte again.
    EXPECT_EQ(bus.ReadId(2), (Bytes{0xAD, 0xA1}));
    ExpectNoMisuse(chip);
}

TEST(NandChip, ProgramsOnlyClearBitsAndEraseSetsTheBlockToFF) {
    NandChip chip(DeviceGeometry());
    ChipBus bus(chip);
    bus.PowerUp();
    // The row address is block times pages per block plus page: 77 * 64 + 5 = 4933.
    const std::uint32_t row = 77 * 64 + 5;
    Bytes first(2112, 0xF0);
    EXPECT_EQ(bus.ProgramPage(row, first), STATUS_READY);
    EXPECT_EQ(bus.ReadPage(row), first);
    ExpectNoMisuse(chip);

    // A second program without erase: new = old AND data, and it is counted.
    EXPECT_EQ(bus.ProgramPage(row, Bytes(2112, 0x3C)), STATUS_READY);
    // 0xF0 AND 0x3C leaves 0x30: bits 2 and 3 are set in the new data but were already cleared,
    // and only an erase can set them again. The program still reports plain ready status; the
    // overlap shows up only in the misuse counter.
    EXPECT_EQ(bus.ReadPage(row), Bytes(2112, 0x30));
    EXPECT_EQ(chip.Stats().misuse.doubleWrites, 1u);

    EXPECT_EQ(bus.EraseBlock(77), STATUS_READY);
    EXPECT_EQ(bus.ReadPage(row), Bytes(2112, 0xFF));
    EXPECT_FALSE(chip.PageProgrammed(0, 77, 5));
    EXPECT_EQ(bus.ProgramPage(row, first), STATUS_READY);
    EXPECT_EQ(chip.Stats().misuse.doubleWrites, 1u);  // erased in between: no double write
    EXPECT_EQ(chip.Stats().erasesPerBlock[77], 1u);
    // All three programs count, including the double write, and the erase does not take any back.
    EXPECT_EQ(chip.Stats().pagesProgrammed, 3u);
}

// A device that carries data from an earlier job.
TEST(NandChip, PreloadedPagesReadBackAndCountAsProgrammed) {
    NandChip chip(TinyGeometry());
    ChipBus bus(chip);
    bus.PowerUp();
    const Bytes header = {'H', 'D', 'R', 0x01};
    // Only four bytes are given, so the other 68 of the page stay 0xFF. Block 2 page 0 of this
    // geometry is row 2 * 4 + 0 = 8, the row read below.
    chip.LoadPage(0, 2, 0, header.data(), 4);
    const Bytes blank(72, 0xFF);
    chip.LoadPage(0, 2, 1, blank.data(), 72);
    Bytes expected(72, 0xFF);
    std::copy(header.begin(), header.end(), expected.begin());
    EXPECT_EQ(bus.ReadPage(8), expected);
    EXPECT_TRUE(chip.PageProgrammed(0, 2, 0));
    // A page loaded with nothing but 0xFF is still erased as far as the chip is concerned, which
    // is why programming row 9 next is no double write while programming row 8 is.
    EXPECT_FALSE(chip.PageProgrammed(0, 2, 1));
    bus.ProgramPage(9, Bytes(72, 0x00));
    EXPECT_EQ(chip.Stats().misuse.Total(), 0u);
    bus.ProgramPage(8, Bytes(72, 0x00));
    EXPECT_EQ(chip.Stats().misuse.doubleWrites, 1u);
}

// Rows and columns as the address cycles carry them, worked out by hand.
TEST(NandChip, DecodesColumnAndRowCyclesOfALargePageChip) {
    NandChip chip(DeviceGeometry());
    ChipBus bus(chip);
    bus.PowerUp();
    Bytes page = Pattern(2112, 1);
    chip.LoadPage(0, 77, 5, page.data(), 2112);
    // Block 77 page 5 is row 4933 = 0x1345: cycles 0x00 0x00 0x45 0x13. Column 2048 = 0x800
    // is the first spare byte: cycles 0x00 0x08.
    chip.Command(0x00);
    // The cycles are written out rather than sent with bus.Addr, so the decoding is checked
    // against fixed bytes and not against the helper's own way of splitting the address.
    for (std::uint8_t c : {0x00, 0x08, 0x45, 0x13}) chip.Address(c);
    chip.Command(0x30);
    bus.WaitReady();
    chip.Command(0x00);
    EXPECT_EQ(bus.Read(4), Bytes(page.begin() + 2048, page.begin() + 2052));
    // Only the read over the bus counts as an access; LoadPage on the same block left the counter
    // alone.
    EXPECT_EQ(chip.Stats().accessesPerBlock[77], 1u);
    ExpectNoMisuse(chip);
}

TEST(NandChip, ReadsOfStatusCountAsBusyPolls) {
    struct Case {
        const char* op;
        BusyTime busy;
    };
    for (const Case& c : {Case{"read", {5, 0}}, Case{"program", {7, 0}}, Case{"erase", {11, 0}},
                          Case{"reset", {3, 0}}}) {
        SCOPED_TRACE(c.op);
        ChipGeometry g = TinyGeometry();
        // All four operations get the same busy time, so whichever one is started below stays busy
        // for c.busy.polls samples.
        g.readBusy = g.programBusy = g.eraseBusy = g.resetBusy = c.busy;
        NandChip chip(g);
        ChipBus bus(chip);
        bus.PowerUp();
        const std::string op = c.op;
        if (op == "read") {
            chip.Command(0x00);
            bus.Addr(0, 9);
            chip.Command(0x30);
        } else if (op == "program") {
            chip.Command(0x80);
            bus.Addr(0, 9);
            chip.DataIn(0x00);
            chip.Command(0x10);
        } else if (op == "erase") {
            chip.Command(0x60);
            // An erase takes row cycles only. Row 8 is the first page of block 2.
            bus.Addr(0, 8, true);
            chip.Command(0xD0);
        } else {
            chip.Command(0xFF);
        }
        EXPECT_FALSE(chip.IsReady());  // one R/B# sample
        std::uint32_t busyReads = 0;
        EXPECT_EQ(bus.WaitReady(&busyReads), STATUS_READY);
        // IsReady above has already used up one busy sample. With 5 polls, WaitReady then sees
        // four busy bytes before the ready one, and 4 + 1 = 5.
        EXPECT_EQ(busyReads + 1, c.busy.polls);
        EXPECT_TRUE(chip.IsReady());
        ExpectNoMisuse(chip);
    }
}

TEST(NandChip, BusyTimeInSimulatedMicrosecondsNeedsTheClockToMove) {
    // The clock is reached through static calls and outlives a test, so it is put back to its
    // start before the erase takes its time from it.
    sim::SimClock::Reset();
    ChipGeometry g = TinyGeometry();
    g.eraseBusy = {0, 2000};
    NandChip chip(g);
    ChipBus bus(chip);
    bus.PowerUp();
    chip.Command(0x60);
    bus.Addr(0, 4, true);
    chip.Command(0xD0);
    // With zero polls and 2000 us configured, reading status does not bring the end nearer,
    // however often it is done.
    for (int i = 0; i < 100; ++i) EXPECT_EQ(bus.Status(), STATUS_BUSY);
    sim::SimClock::AdvanceUs(1999);
    EXPECT_EQ(bus.Status(), STATUS_BUSY);
    // The limit is inclusive: at 1999 us the erase is still busy, at exactly 2000 us it is done.
    sim::SimClock::AdvanceUs(1);
    EXPECT_EQ(bus.Status(), STATUS_READY);
    ExpectNoMisuse(chip);
}

// The sequences the programming algorithm sends, none of which a real chip rejects.
TEST(NandChip, AlgorithmSequencesCountNoMisuse) {
    NandChip chip(DeviceGeometry());
    ChipBus bus(chip);
    bus.PowerUp();
    Bytes page = Pattern(2112, 3);
    chip.LoadPage(0, 0, 0, page.data(), 2112);
    // Die reset: 0xFF, status polls, then a read address of page 0 that is never confirmed
    // (it leaves the chip in read mode), then status again.
    EXPECT_EQ(bus.Reset(), STATUS_READY);
    chip.Command(0x00);
    bus.Addr(0, 0);
    // Without the 0x30 confirm no array read begins, so the chip answers ready and the open
    // address is not counted as a misuse.
    EXPECT_EQ(bus.WaitReady(), STATUS_READY);
    chip.Command(0x00);
    // A status poll in the middle of a data read and 0x00 return to the data where it stopped.
    EXPECT_EQ(bus.ReadPage(0, 0, 3), Bytes(page.begin(), page.begin() + 3));
    EXPECT_EQ(bus.Status(), STATUS_READY);
    chip.Command(0x00);
    EXPECT_EQ(bus.Read(2), Bytes(page.begin() + 3, page.begin() + 5));
    // Reset is accepted while busy.
    chip.Command(0x60);
    bus.Addr(0, 64, true);
    chip.Command(0xD0);
    // The erase of block 1 (row 64) is still busy here. Reset and status are accepted in that
    // state, while another command such as 0x90 counts as commandWhileBusy in the test below.
    EXPECT_EQ(bus.Reset(), STATUS_READY);
    ExpectNoMisuse(chip);
}

// Each sequence provokes exactly one kind of misuse, once.
TEST(NandChip, CountsEachKindOfProtocolMisuse) {
    using sim::nand::MisuseCounters;
    struct Case {
        const char* what;
        // A pointer to member lets each row of the table name the counter it expects to move. The
        // lambdas capture nothing, which is what allows them to convert to the plain function
        // pointer in run.
        std::uint64_t MisuseCounters::*counter;
        void (*run)(NandChip&, ChipBus&);
    };
    const Case cases[] = {
        {"unknown command", &MisuseCounters::unknownCommand,
         [](NandChip& c, ChipBus&) { c.Command(0x50); }},  // small-page only
        {"too few address cycles", &MisuseCounters::wrongAddressCycles,
         [](NandChip& c, ChipBus&) {
             c.Command(0x00);
             c.Address(0);
             c.Address(0);
             c.Command(0x30);
         }},
        {"too many address cycles", &MisuseCounters::wrongAddressCycles,
         [](NandChip& c, ChipBus&) {
             c.Command(0x60);
             // An erase on this chip takes two row cycles. Four are sent, two too many, yet the
             // sequence counts as one misuse and not as one per extra cycle.
             for (int i = 0; i < 4; ++i) c.Address(0);
             c.Command(0xD0);
         }},
        {"command while busy", &MisuseCounters::commandWhileBusy,
         [](NandChip& c, ChipBus& b) {
             c.Command(0x60);
             b.Addr(0, 0, true);
             c.Command(0xD0);
             c.Command(0x90);
         }},
        {"data past the page", &MisuseCounters::dataPastPage,
         [](NandChip& c, ChipBus& b) {
             c.Command(0x80);
             b.Addr(2100, 3);
             // From column 2100 only 12 of the 20 bytes fit in the 2112-byte page. The other 8 are
             // counted once for the whole program.
             for (int i = 0; i < 20; ++i) c.DataIn(0);
             c.Command(0x10);
         }},
        {"double write", &MisuseCounters::doubleWrites,
         [](NandChip&, ChipBus& b) {
             b.ProgramPage(3, Bytes(4, 0));
             b.ProgramPage(3, Bytes(4, 0));
         }},
        {"program into a factory-bad block", &MisuseCounters::programIntoFactoryBad,
         [](NandChip& c, ChipBus& b) {
             c.MarkFactoryBad(0, 9);
             b.ProgramPage(9 * 64 + 2, Bytes(4, 0));
         }},
        {"confirm without setup", &MisuseCounters::outOfSequence,
         [](NandChip& c, ChipBus&) { c.Command(0x10); }},
        {"data nobody asked for", &MisuseCounters::outOfSequence,
         [](NandChip& c, ChipBus& b) {
             // Status leaves the chip giving out its status byte with no program set up, so the
             // data byte that follows belongs to no operation.
             b.Status();
             c.DataIn(0x12);
         }},
        {"data while busy", &MisuseCounters::dataWhileBusy,
         [](NandChip& c, ChipBus& b) {
             c.Command(0x00);
             b.Addr(0, 0);
             c.Command(0x30);
             // Data while busy is counted per cycle, so exactly one byte is read, and no WaitReady
             // comes before it.
             c.DataOut();
         }},
        {"column beyond the page", &MisuseCounters::addressOutOfRange,
         [](NandChip& c, ChipBus& b) {
             c.Command(0x00);
             // 0x1000 is column 4096, which two column cycles can carry but which lies beyond the
             // 2112 bytes of a page.
             b.Addr(0x1000, 0);
             c.Command(0x30);
             b.WaitReady();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh chip for each case keeps the counters apart. Checking the total as well as the
        // one counter shows that the sequence set off no other kind of misuse.
        NandChip chip(DeviceGeometry());
        ChipBus bus(chip);
        bus.PowerUp();
        c.run(chip, bus);
        EXPECT_EQ(chip.Stats().misuse.*c.counter, 1u);
        EXPECT_EQ(chip.Stats().misuse.Total(), 1u) << chip.Stats().misuse.Describe();
    }
}

TEST(NandChip, FactoryBadBlocksCarryMarksThatSurviveErase) {
    ChipGeometry g = TinyGeometry();
    NandChip plain(g);
    plain.MarkFactoryBad(0, 3);
    Bytes page(72);
    for (std::uint32_t p = 0; p < 4; ++p) {
        // This chip is never powered or enabled: the direct ReadPage looks into the array without
        // any bus cycle.
        plain.ReadPage(0, 3, p, page.data());
        Bytes expected(72, 0xFF);
        if (p < 2) expected[64] = 0x00;  // default: spare byte 0 of pages 0 and 1
        EXPECT_EQ(page, expected) << "page " << p;
    }

    g.markPages = {3};
    g.markSpareBytes = {1, 5};
    g.markValue = 0x0F;
    NandChip chip(g);
    ChipBus bus(chip);
    bus.PowerUp();
    chip.MarkFactoryBad(0, 6);
    EXPECT_TRUE(chip.IsFactoryBad(0, 6));
    EXPECT_FALSE(chip.IsFactoryBad(0, 5));
    // Erasing a marked block succeeds and counts no misuse, unlike programming into one. The marks
    // are still read back afterwards.
    EXPECT_EQ(bus.EraseBlock(6), STATUS_READY);
    // Row 6 * 4 + 3 = 27, from column 64. With no length given, ReadPage takes the rest of the
    // page, 72 - 64 = 8 spare bytes.
    const Bytes spare = bus.ReadPage(6 * 4 + 3, 64);
    EXPECT_EQ(spare, (Bytes{0xFF, 0x0F, 0xFF, 0xFF, 0xFF, 0x0F, 0xFF, 0xFF}));
    // The configured mark pages replace the default ones, so page 0 carries no mark.
    EXPECT_EQ(bus.ReadPage(6 * 4 + 0, 64), Bytes(8, 0xFF));
    ExpectNoMisuse(chip);
}

TEST(NandChip, SmallPageChipHasAreaPointersAndStartsReadsAtTheLastCycle) {
    NandChip chip(SmallPageGeometry());
    ChipBus bus(chip);
    bus.PowerUp();
    Bytes page = Pattern(528, 9);
    chip.LoadPage(0, 10, 7, page.data(), 528);
    const std::uint32_t row = 10 * 32 + 7;
    const Bytes a(page.begin() + 4, page.begin() + 6);
    const Bytes b(page.begin() + 256 + 4, page.begin() + 256 + 6);
    const Bytes c(page.begin() + 512 + 4, page.begin() + 512 + 6);
    // One column cycle reaches only 256 bytes, so the setup command picks the area. Column 4 means
    // byte 4 after 0x00, byte 260 after 0x01 and byte 516 after 0x50.
    EXPECT_EQ(bus.ReadPage(row, 4, 2, 0x00), a);
    EXPECT_EQ(bus.ReadPage(row, 4, 2, 0x01), b);
    EXPECT_EQ(bus.ReadPage(row, 4, 2, 0x50), c);
    // The spare pointer holds until 0x00 or a reset: a program now starts in the spare.
    EXPECT_EQ(bus.ProgramPage(0, Bytes{0x12}), STATUS_READY);
    // Without this reset the next program would start at byte 512 again, since ProgramPage sends
    // 0x80 but no area command of its own.
    bus.Reset();
    EXPECT_EQ(bus.ProgramPage(1, Bytes{0x34}), STATUS_READY);
    Bytes raw(528);
    chip.ReadPage(0, 0, 0, raw.data());
    EXPECT_EQ(raw[512], 0x12);
    chip.ReadPage(0, 0, 1, raw.data());
    EXPECT_EQ(raw[0], 0x34);
    // Sequential reads run from area A across the spare to the end of the page.
    EXPECT_EQ(bus.ReadPage(row, 0, 528, 0x00), page);
    ExpectNoMisuse(chip);
    // 0x30 belongs to large-page chips.
    chip.Command(0x30);
    EXPECT_EQ(chip.Stats().misuse.unknownCommand, 1u);
}

TEST(NandChip, SixteenBitBusMovesWordsAndCountsColumnsInWords) {
    ChipGeometry g = TinyGeometry();
    g.busWidth = 16;
    g.id = {0x2C, 0xB1};
    NandChip chip(g);
    ChipBus bus(chip);
    bus.PowerUp();
    chip.Command(0x90);
    chip.Address(0);
    // DataOut is called directly because ChipBus::Read keeps only the low eight bits. An id byte
    // uses the low half of the bus and the high half reads zero.
    EXPECT_EQ(chip.DataOut(), 0x002Cu);
    chip.Command(0x80);
    bus.Addr(32, 6);  // word 32 = byte 64, the first spare byte
    chip.DataIn(0x1234);
    chip.Command(0x10);
    EXPECT_EQ(bus.WaitReady(), STATUS_READY);
    Bytes page(72);
    // Row 6 is block 1 page 2, with four pages to a block.
    chip.ReadPage(0, 1, 2, page.data());
    EXPECT_EQ(page[64], 0x34);  // low byte on D0-D7 at the even address
    EXPECT_EQ(page[65], 0x12);
    chip.Command(0x00);
    bus.Addr(32, 6);
    chip.Command(0x30);
    bus.WaitReady();
    chip.Command(0x00);
    EXPECT_EQ(chip.DataOut(), 0x1234u);
    ExpectNoMisuse(chip);
}

TEST(NandChip, IgnoresCyclesWithoutPowerOrChipEnable) {
    NandChip chip(TinyGeometry());
    ChipBus bus(chip);
    chip.ChipEnable(0, true);
    bus.ProgramPage(1, Bytes(72, 0x00));  // unpowered
    chip.Power(true);
    chip.ChipEnable(0, false);
    // With no die enabled the bus reads 0xFF, which has the ready bit 0x40 set, so the WaitReady
    // inside ProgramPage ends on its first read.
    bus.ProgramPage(1, Bytes(72, 0x00));  // not enabled
    EXPECT_EQ(chip.DataOut(), 0xFFu);
    EXPECT_TRUE(chip.IsReady());
    EXPECT_FALSE(chip.PageProgrammed(0, 0, 1));
    EXPECT_GT(chip.Stats().ignoredCycles, 0u);
    chip.ChipEnable(0, true);
    EXPECT_EQ(bus.ProgramPage(1, Bytes(72, 0x00)), STATUS_READY);
    EXPECT_TRUE(chip.PageProgrammed(0, 0, 1));
    ExpectNoMisuse(chip);
    // Power loss forgets an open program setup.
    chip.Command(0x80);
    bus.Addr(0, 2);
    chip.Power(false);
    chip.Power(true);
    // The confirm counts as out of sequence and not as an ignored cycle, so the die is still
    // enabled after the power cycle; only the program setup is gone.
    chip.Command(0x10);
    EXPECT_EQ(chip.Stats().misuse.outOfSequence, 1u);
    EXPECT_FALSE(chip.PageProgrammed(0, 0, 2));
}

TEST(NandChip, EachDieHasItsOwnChipEnableArrayAndId) {
    ChipGeometry g = TinyGeometry();
    g.dies = 2;
    g.dieIds = {{0xAD, 0xA1}, {0xAD, 0xA2}};
    NandChip chip(g);
    ChipBus bus(chip);
    // PowerUp would also enable a die, 0 by default, so power is switched on by itself to leave
    // die 1 alone on the bus.
    chip.Power(true);
    chip.ChipEnable(1, true);
    EXPECT_EQ(bus.ReadId(2), (Bytes{0xAD, 0xA2}));
    EXPECT_EQ(bus.ProgramPage(5, Bytes(72, 0x11)), STATUS_READY);
    chip.ChipEnable(1, false);
    chip.ChipEnable(0, true);
    EXPECT_EQ(bus.ReadId(2), (Bytes{0xAD, 0xA1}));
    EXPECT_EQ(bus.ReadPage(5), Bytes(72, 0xFF));
    EXPECT_TRUE(chip.PageProgrammed(1, 1, 1));
    EXPECT_FALSE(chip.PageProgrammed(0, 1, 1));
    // The one access is the program of row 5, block 1 on die 1. The read of the same row on die 0
    // belongs to index 1, so it does not show here.
    EXPECT_EQ(chip.Stats().accessesPerBlock[16 + 1], 1u);  // chip block = die x 16 + block
    ExpectNoMisuse(chip);
    // Both dies driving the bus is contention.
    chip.ChipEnable(1, true);
    // Status makes a single data read, hence a single contention.
    bus.Status();
    EXPECT_EQ(chip.Stats().misuse.busContention, 1u);
}

TEST(NandChip, DumpsEveryPageWithItsSpareInOrder) {
    ChipGeometry g = TinyGeometry();
    g.blocks = 2;
    g.dies = 2;
    NandChip chip(g);
    const Bytes a = Pattern(72, 1), b = Pattern(40, 2);
    chip.LoadPage(0, 1, 2, a.data(), 72);
    chip.LoadPage(1, 0, 3, b.data(), 40);
    std::ostringstream out;
    chip.Dump(out);
    const std::string dump = out.str();
    ASSERT_EQ(dump.size(), 2u * 2 * 4 * 72);
    Bytes expected(dump.size(), 0xFF);
    // Pages follow each other by die, block and page, 72 bytes each. Die 0 block 1 page 2 is page
    // 6 and starts at byte 432; die 1 block 0 page 3 is page 11 and starts at byte 792. The short
    // load of b leaves the last 32 bytes of its page at 0xFF.
    for (size_t i = 0; i < a.size(); ++i) expected[(1 * 4 + 2) * 72 + i] = a[i];        // die 0
    for (size_t i = 0; i < b.size(); ++i) expected[((2 + 0) * 4 + 3) * 72 + i] = b[i];  // die 1
    EXPECT_EQ(Bytes(dump.begin(), dump.end()), expected);
}

TEST(NandChip, TracesOperationsInMtdInstructionForm) {
    NandChip chip(DeviceGeometry());
    ChipBus bus(chip);
    bus.PowerUp();
    std::vector<std::string> lines;
    // The callback refers to lines, which is declared after chip and so destroyed before it.
    // SetTrace({}) at the end drops the callback while lines still exists.
    chip.SetTrace([&](const std::string& l) { lines.push_back(l); });
    bus.ReadId(2);
    bus.ProgramPage(0x0140, Bytes(2112, 0x00));
    // Neighbouring data cycles are gathered into one line, so the last run, the three status
    // reads, has to be flushed before the lines are compared.
    chip.FlushTrace();
    // Directions are the controller's: bytes the chip gives out appear as DATA_IN and bytes sent
    // to it as DATA_OUT. Short reads list their bytes, while the full page shows only its length.
    const std::vector<std::string> expected = {
        "CMD [0x90]",
        "ADDR [1 cyc: 0x00]",
        "DATA_IN [2 B: 0xad 0xa1]",
        "CMD [0x80]",
        "ADDR [4 cyc: 0x00 0x00 0x40 0x01]",
        "DATA_OUT [2112 B]",
        "CMD [0x10]",
        "CMD [0x70]",
        "DATA_IN [3 B: 0x80 0x80 0xe0]",
    };
    EXPECT_EQ(lines, expected);
    chip.SetTrace({});
    bus.ReadId(2);
    EXPECT_EQ(lines.size(), expected.size());
}

TEST(NandChip, OnDieEccWritesItsParityIntoTheSpareArea) {
    ChipGeometry g = DeviceGeometry();
    g.onDieEcc = true;
    NandChip chip(g);
    ChipBus bus(chip);
    bus.PowerUp();
    Bytes data = Pattern(2112, 5);
    bus.ProgramPage(9, data);
    // Reference: parity byte k of sector s is the XOR of the sector's bytes 4i + k, at
    // spare offset 32 + 4s; every other byte is the data.
    Bytes expected = data;
    for (int s = 0; s < 4; ++s) {
        for (int k = 0; k < 4; ++k) {
            std::uint8_t x = 0;
            for (int i = k; i < 512; i += 4) x ^= data[s * 512 + i];
            // The parity replaces whatever was sent for spare bytes 32 to 47. For s = 1, k = 2 it
            // covers data bytes 514, 518 and so on up to 1022, and lands at 2048 + 32 + 4 + 2 =
            // 2086.
            expected[2048 + 32 + 4 * s + k] = x;
        }
    }
    EXPECT_EQ(bus.ReadPage(9), expected);
    chip.SetOnDieEcc(false);
    // A page not yet written is used, since programming row 9 again would AND the old and new
    // bytes and count a double write.
    bus.ProgramPage(10, data);
    EXPECT_EQ(bus.ReadPage(10), data);
    ExpectNoMisuse(chip);
}

TEST(NandChip, OtpAreaIsEnteredByItsCommandsAndCannotBeErased) {
    ChipGeometry g = TinyGeometry();
    g.otpPages = 2;
    g.otpEntry = {0x29, 0x17};
    g.otpExit = {0x2A};
    NandChip chip(g);
    ChipBus bus(chip);
    bus.PowerUp();
    chip.Command(0x29);
    chip.Command(0x17);
    EXPECT_EQ(bus.ProgramPage(1, Bytes(72, 0x5A)), STATUS_READY);
    EXPECT_EQ(bus.ReadPage(1), Bytes(72, 0x5A));
    // The refused erase is reported through status bit 0x01, giving 0xE1, and is not counted as a
    // misuse.
    EXPECT_EQ(bus.EraseBlock(0), STATUS_READY | 0x01);
    chip.Command(0x2A);
    // The same row is blank here, so the program above went to the separate area and left the main
    // array untouched.
    EXPECT_EQ(bus.ReadPage(1), Bytes(72, 0xFF));  // the main array again
    Bytes otp(72);
    chip.ReadOtpPage(0, 1, otp.data());
    EXPECT_EQ(otp, Bytes(72, 0x5A));
    // A reset leaves the area too.
    chip.Command(0x29);
    chip.Command(0x17);
    bus.Reset();
    EXPECT_EQ(bus.ReadPage(1), Bytes(72, 0xFF));
    ExpectNoMisuse(chip);
}

TEST(NandChip, RejectsGeometriesItCannotModel) {
    struct Case {
        const char* what;
        void (*edit)(ChipGeometry&);
    };
    // Each case makes one change to a geometry that is otherwise accepted. The device has 1024 *
    // 64 = 65536 rows, exactly what two row cycles can address, while one cycle reaches 256. Its
    // spare bytes are numbered 0 to 63, so 64 is the first one outside.
    const Case cases[] = {
        {"bus width", [](ChipGeometry& g) { g.busWidth = 12; }},
        {"rows beyond the row cycles", [](ChipGeometry& g) { g.rowCycles = 1; }},
        {"mark byte beyond the spare", [](ChipGeometry& g) { g.markSpareBytes = {64}; }},
        {"ecc beyond the spare",
         [](ChipGeometry& g) {
             g.onDieEcc = true;
             // Four sectors with 4 parity bytes each need 16 bytes, and 60 + 16 = 76 runs past the
             // 64 spare bytes.
             g.eccSpareOffset = 60;
         }},
        {"otp without entry", [](ChipGeometry& g) { g.otpPages = 4; }},
    };
    for (const Case& c : cases) {
        ChipGeometry g = DeviceGeometry();
        c.edit(g);
        EXPECT_THROW(NandChip chip(g), std::invalid_argument) << c.what;
    }
}

}  // namespace
