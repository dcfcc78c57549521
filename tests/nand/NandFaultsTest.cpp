/*
 * Checks the simulated NAND chip's fault injection from its text form to its effect on the bus.
 * The parser tests turn fault text into a FaultConfig and compare its fields, and the geometry
 * test holds such a config against a chip's size. The other tests build a NandChip from a config,
 * power it up through a ChipBus before sending commands, then compare what the bus returns with
 * the chip's counters. Those counters separate faults configured, faults that took effect and
 * protocol misuse.
 */
#include <gtest/gtest.h>

#include <bitset>

#include "tests/nand/ChipBus.h"

using namespace nandtest;
using sim::nand::CheckFaults;
using sim::nand::FaultConfig;
using sim::nand::FaultParseError;
using sim::nand::ParseFaults;

namespace {

TEST(NandFaultParser, ReadsEveryKeyInDecimalAndHex) {
    // The text mixes spaces, a semicolon and a tab as separators. Numbers are decimal unless
    // prefixed with 0x, so 0x10 is block 16, but id_bytes are hex with or without the prefix, so
    // AD is 0xAD and 3 is 0x03.
    const FaultConfig f = ParseFaults(
        "badblocks=3,77 weakblocks=5:2,0x10;weakpages=130 gravepages=7:1\t"
        "flipbits=9:4,10:1 id_bytes=AD,0xa1,3 stuckbusy bitflips=2 seed=0x1234");
    EXPECT_EQ(f.badBlocks, (std::vector<std::uint32_t>{3, 77}));
    ASSERT_EQ(f.weakBlocks.size(), 2u);
    EXPECT_EQ(f.weakBlocks[0].target, 5u);
    EXPECT_EQ(f.weakBlocks[0].after, 2u);
    EXPECT_EQ(f.weakBlocks[1].target, 16u);
    EXPECT_EQ(f.weakBlocks[1].after, 0u);  // default: the first erase fails
    ASSERT_EQ(f.weakPages.size(), 1u);
    EXPECT_EQ(f.weakPages[0].target, 130u);
    ASSERT_EQ(f.gravePages.size(), 1u);
    EXPECT_EQ(f.gravePages[0].after, 1u);
    ASSERT_EQ(f.flipBits.size(), 2u);
    EXPECT_EQ(f.flipBits[0].page, 9u);
    EXPECT_EQ(f.flipBits[0].bits, 4u);
    EXPECT_EQ(*f.idBytes, (std::vector<std::uint8_t>{0xAD, 0xA1, 0x03}));
    EXPECT_TRUE(f.stuckBusy);
    EXPECT_EQ(f.bitflips, 2u);
    EXPECT_EQ(*f.seed, 0x1234u);

    // Parsing adds to what is there: one socket can take several --sim options.
    FaultConfig g = ParseFaults("badblocks=1");
    ParseFaults("badblocks=2", g);
    EXPECT_EQ(g.badBlocks, (std::vector<std::uint32_t>{1, 2}));
    // Text made only of separators is valid and yields no faults; it is not an empty item.
    EXPECT_TRUE(ParseFaults("  ;; ").Empty());
}

TEST(NandFaultParser, NamesTheItemAndTheProblemOfMalformedText) {
    struct Case {
        const char* text;
        const char* message;
    };
    // Messages are matched as substrings, so an entry may give only the telling part. 4294967296
    // is 2^32, one more than a 32-bit block number can hold, and must be refused rather than wrap
    // to block 0.
    const Case cases[] = {
        {"badblock=3", "fault \"badblock=3\": unknown key \"badblock\" (known: badblocks,"},
        {"badblocks", "fault \"badblocks\": needs a value (badblocks=...)"},
        {"badblocks=", "needs a value"},
        {"badblocks=3,,4", "fault \"badblocks=3,,4\": empty list element"},
        {"badblocks=x3", "\"x3\" is not a block (decimal or 0x hex)"},
        {"badblocks=4294967296", "\"4294967296\" is not a block"},
        {"weakblocks=5:", "\"\" is not a count"},
        {"weakpages=5:a", "\"a\" is not a count"},
        {"flipbits=9", "\"9\" needs PAGE:BITS"},
        {"flipbits=9:0", "a bit count of 0 flips nothing"},
        {"id_bytes=AD,1FF", "\"1FF\" is not a hex byte"},
        {"stuckbusy=1", "fault \"stuckbusy=1\": takes no value"},
        {"seed=-1", "is not a seed"},
    };
    for (const Case& c : cases) {
        FaultConfig before = ParseFaults("badblocks=9");
        try {
            // The valid item comes first on purpose: a parser that applied items as it met them
            // would leave 9 and 8 behind. The config must still hold only 9 after the throw, so
            // parsing is all or nothing.
            ParseFaults(std::string("badblocks=8 ") + c.text, before);
            ADD_FAILURE() << c.text << " was accepted";
        } catch (const FaultParseError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos)
                << c.text << " gave: " << e.what();
        }
        EXPECT_EQ(before.badBlocks, std::vector<std::uint32_t>{9}) << "changed by " << c.text;
    }
}

TEST(NandFaultParser, ChecksFaultsAgainstTheGeometry) {
    const ChipGeometry g = TinyGeometry();  // 16 blocks of 4 pages
    // The highest values that fit: block 15 of 16, page 63 of 16 * 4, and 576 bits, which is the
    // whole 72-byte page (72 * 8). The checks below go one past each limit.
    EXPECT_EQ(CheckFaults(ParseFaults("badblocks=15 weakpages=63 flipbits=63:576"), g), "");
    EXPECT_EQ(CheckFaults(ParseFaults("badblocks=16"), g),
              "fault \"badblocks\": block 16 beyond the chip's 16");
    EXPECT_EQ(CheckFaults(ParseFaults("gravepages=64"), g),
              "fault \"gravepages\": page 64 beyond the chip's 64");
    EXPECT_EQ(CheckFaults(ParseFaults("flipbits=1:577"), g),
              "fault \"flipbits\": more bits than the page holds");
    // The constructor applies the geometry check too, so a chip can't be built with a target it
    // does not have.
    EXPECT_THROW(NandChip(g, ParseFaults("weakblocks=99")), std::invalid_argument);
}

TEST(NandFaults, BadBlocksCarryFactoryMarks) {
    NandChip chip(TinyGeometry(), ParseFaults("badblocks=3,7"));
    ChipBus bus(chip);
    bus.PowerUp();
    for (std::uint32_t b = 0; b < 16; ++b) {
        const bool bad = b == 3 || b == 7;
        EXPECT_EQ(chip.IsFactoryBad(0, b), bad);
        // Reads one byte at column 64, the first spare byte, from page 1 of the block; for block 3
        // that is chip page 13.
        EXPECT_EQ(bus.ReadPage(b * 4 + 1, 64, 1)[0], bad ? 0x00 : 0xFF) << "block " << b;
    }
    EXPECT_EQ(chip.Stats().faultsInjected, 2u);
    EXPECT_EQ(chip.Stats().faultsFired, 2u);  // each mark read once
    EXPECT_EQ(chip.Stats().misuse.Total(), 0u);
}

// The factory-mark scan as the programming algorithm sends it on this device: a safety
// ID read per block, then for pages 0 and 1 a status wait, chip-enable toggle and reset,
// the read of spare byte 0 and a status wait before the data.
TEST(NandFaults, AlgorithmMarkScanFindsExactlyTheBadBlocks) {
    NandChip chip(PollsOnly(ChipGeometry{}), ParseFaults("badblocks=3,77,1023"));
    ChipBus bus(chip);
    bus.PowerUp();
    std::vector<std::uint32_t> bad;
    for (std::uint32_t block = 0; block < 1024; ++block) {
        ASSERT_EQ(bus.ReadId(2), (Bytes{0xAD, 0xA1}));
        bool marked = false;
        for (std::uint32_t page : {0u, 1u}) {
            bus.WaitReady();
            chip.ChipEnable(0, false);
            chip.ChipEnable(0, true);
            bus.Reset();
            // The |= does not short-circuit, so page 1 is read even when page 0 is already marked.
            // The total of 2048 page reads below (1024 blocks * 2) relies on it.
            marked |= bus.ReadPage(block * 64 + page, 2048, 1)[0] != 0xFF;
        }
        if (marked) bad.push_back(block);
    }
    EXPECT_EQ(bad, (std::vector<std::uint32_t>{3, 77, 1023}));
    EXPECT_EQ(chip.Stats().misuse.Total(), 0u) << chip.Stats().misuse.Describe();
    EXPECT_EQ(chip.Stats().pagesRead, 2048u);
}

TEST(NandFaults, WeakBlockFailsItsErasesAfterTheGoodOnes) {
    NandChip chip(TinyGeometry(), ParseFaults("weakblocks=5:2"));
    ChipBus bus(chip);
    bus.PowerUp();
    EXPECT_EQ(bus.EraseBlock(5), STATUS_READY);
    EXPECT_EQ(bus.EraseBlock(5), STATUS_READY);
    // Zeros make the failed erase visible: had it worked, the page would read 0xFF.
    bus.ProgramPage(5 * 4, Bytes(72, 0x00));
    EXPECT_EQ(bus.EraseBlock(5), STATUS_READY | 0x01);
    EXPECT_EQ(bus.Status(), STATUS_READY | 0x01);     // the fail bit holds until the next operation
    EXPECT_EQ(bus.ReadPage(5 * 4), Bytes(72, 0x00));  // the failed erase left the data
    EXPECT_EQ(bus.EraseBlock(4), STATUS_READY);
    // Three erases were sent but the count is 2, since a failed erase is not counted.
    EXPECT_EQ(chip.Stats().erasesPerBlock[5], 2u);
    EXPECT_EQ(chip.Stats().faultsFired, 1u);
}

TEST(NandFaults, WeakPageFailsItsProgramsAfterTheGoodOnes) {
    // Page 9 of the chip is block 2 page 1.
    NandChip chip(TinyGeometry(), ParseFaults("weakpages=9:1"));
    ChipBus bus(chip);
    bus.PowerUp();
    EXPECT_EQ(bus.ProgramPage(9, Bytes(72, 0xF0)), STATUS_READY);
    // Clears the first program's data, so the 0xFF read below shows that the failed program wrote
    // nothing. The erase does not renew the page's allowance of one good program.
    bus.EraseBlock(2);
    EXPECT_EQ(bus.ProgramPage(9, Bytes(72, 0x00)), STATUS_READY | 0x01);
    EXPECT_EQ(bus.ReadPage(9), Bytes(72, 0xFF));
    EXPECT_EQ(bus.ProgramPage(8, Bytes(72, 0x00)), STATUS_READY);
    EXPECT_EQ(chip.Stats().faultsFired, 1u);
    EXPECT_EQ(chip.Stats().misuse.Total(), 0u);
}

TEST(NandFaults, GravePageReadsTheComplementAfterTheGoodReads) {
    NandChip chip(TinyGeometry(), ParseFaults("gravepages=6:2"));
    ChipBus bus(chip);
    bus.PowerUp();
    const Bytes data = Pattern(72, 4);
    bus.ProgramPage(6, data);
    Bytes complement = data;
    for (auto& b : complement) b = static_cast<std::uint8_t>(~b);
    EXPECT_EQ(bus.ReadPage(6), data);
    EXPECT_EQ(bus.ReadPage(6), data);
    EXPECT_EQ(bus.ReadPage(6), complement);
    EXPECT_EQ(bus.ReadPage(6), complement);
    Bytes raw(72);
    // Block 1 page 2 is chip page 6 (1 * 4 + 2). This direct read bypasses the bus, so it returns
    // the stored bytes and does not add to faultsFired, which counts just the two complemented
    // reads.
    chip.ReadPage(0, 1, 2, raw.data());
    EXPECT_EQ(raw, data);  // the array itself is intact
    EXPECT_EQ(chip.Stats().faultsFired, 2u);
}

TEST(NandFaults, FlipBitsSpreadsItsFlipsEvenlyOverEveryRead) {
    // 4 flips on a 2112-byte page: bit 0 of bytes 0, 528, 1056 and 1584.
    NandChip chip(PollsOnly(ChipGeometry{}), ParseFaults("flipbits=130:4"));
    ChipBus bus(chip);
    bus.PowerUp();
    for (int read = 0; read < 2; ++read) {
        Bytes expected(2112, 0xFF);
        for (int i : {0, 528, 1056, 1584}) expected[i] = 0xFE;
        EXPECT_EQ(bus.ReadPage(130), expected);
    }
    EXPECT_EQ(bus.ReadPage(131), Bytes(2112, 0xFF));
    // Counted once per affected read, not per flipped bit: two reads with 4 flips each give 2.
    EXPECT_EQ(chip.Stats().faultsFired, 2u);
}

// Counts zero bits, so the result equals the flips only for a page that should read all 0xFF; 0xFE
// counts as 1.
std::size_t FlippedBits(const Bytes& page) {
    std::size_t n = 0;
    for (std::uint8_t b : page) n += 8 - std::bitset<8>(b).count();
    return n;
}

TEST(NandFaults, RandomBitflipsReplayFromTheirSeed) {
    const std::uint64_t seed = 20240611;
    std::printf("random bit flips seed %llu\n", static_cast<unsigned long long>(seed));
    // Each run builds a new chip, so the seed is the only thing two runs share.
    auto run = [&](std::uint64_t s) {
        NandChip chip(TinyGeometry(), ParseFaults("bitflips=3 seed=" + std::to_string(s)));
        ChipBus bus(chip);
        bus.PowerUp();
        std::vector<Bytes> reads;
        for (int i = 0; i < 50; ++i) reads.push_back(bus.ReadPage(i % 64));
        EXPECT_EQ(chip.BitflipSeed(), s);
        return reads;
    };
    const std::vector<Bytes> first = run(seed);
    EXPECT_EQ(run(seed), first);
    std::size_t withFlips = 0;
    for (const Bytes& r : first) {
        EXPECT_LE(FlippedBits(r), 3u);
        withFlips += FlippedBits(r) > 0;
    }
    // Three in four of 50 reads would be about 37, so the bound of 10 leaves wide room for another
    // seed.
    EXPECT_GT(withFlips, 10u);  // about three reads in four flip something
    EXPECT_NE(run(seed + 1), first);
}

TEST(NandFaults, IdBytesReplaceTheRecordsId) {
    NandChip chip(TinyGeometry(), ParseFaults("id_bytes=EC,D3,51"));
    ChipBus bus(chip);
    bus.PowerUp();
    // Three bytes are configured and four are read: the ID repeats from its start, so the fourth
    // byte is 0xEC again.
    EXPECT_EQ(bus.ReadId(4), (Bytes{0xEC, 0xD3, 0x51, 0xEC}));
    EXPECT_EQ(chip.Stats().faultsFired, 1u);
}

TEST(NandFaults, StuckBusyChipNeverBecomesReadyNorTakesCommands) {
    NandChip chip(TinyGeometry(), ParseFaults("stuckbusy"));
    ChipBus bus(chip);
    bus.PowerUp();
    for (int i = 0; i < 100; ++i) EXPECT_EQ(bus.Status(), STATUS_BUSY);
    EXPECT_FALSE(chip.IsReady());
    EXPECT_EQ(bus.Reset(), STATUS_BUSY);  // a reset does not free it
    bus.ReadId(2);                        // command and address cycle both refused
    // Both come from ReadId; the status polls and the reset on the busy chip add nothing to this
    // count.
    EXPECT_EQ(chip.Stats().misuse.commandWhileBusy, 2u);
    EXPECT_EQ(chip.Stats().faultsInjected, 1u);
}

}  // namespace
