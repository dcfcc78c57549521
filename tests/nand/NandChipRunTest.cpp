// Data runs are the cycle-by-cycle bus at the cost of one call: every sequence below is
// driven into two chips, once a cycle at a time and once as runs, and both chips must
// answer the same bytes, hold the same pages, count the same statistics and misuse, and
// trace the same lines.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ChipBus.h"

namespace nandtest {
namespace {

// Moves data the way a case asks, either cycle by cycle or as one run per call.
class DataPath {
  public:
    DataPath(NandChip& chip, bool runs) : m_chip(chip), m_runs(runs) {}
    NandChip& Chip() { return m_chip; }
    ChipBus Bus() { return ChipBus(m_chip); }
    std::uint32_t BusBytes() const { return m_chip.Geometry().busWidth / 8; }

    // `bytes` in page-register order (two a cycle, low first, on a 16-bit bus).
    void In(const Bytes& bytes) {
        const std::uint32_t cycles = static_cast<std::uint32_t>(bytes.size()) / BusBytes();
        if (m_runs) {
            m_chip.DataInRun(bytes.data(), cycles);
            return;
        }
        for (std::uint32_t i = 0; i < cycles; ++i) {
            m_chip.DataIn(BusBytes() == 2 ? bytes[2 * i] | bytes[2 * i + 1] << 8 : bytes[i]);
        }
    }
    Bytes Out(std::uint32_t cycles) {
        Bytes out(cycles * BusBytes());
        if (m_runs) {
            m_chip.DataOutRun(out.data(), cycles);
            return out;
        }
        for (std::uint32_t i = 0; i < cycles; ++i) {
            const std::uint16_t v = m_chip.DataOut();
            out[i * BusBytes()] = static_cast<std::uint8_t>(v);
            if (BusBytes() == 2) out[2 * i + 1] = static_cast<std::uint8_t>(v >> 8);
        }
        return out;
    }

  private:
    NandChip& m_chip;
    bool m_runs;
};

void ProgramStart(DataPath& p, std::uint32_t row, std::uint32_t column = 0) {
    p.Chip().Command(0x80);
    p.Bus().Addr(column, row);
}

void ReadStart(DataPath& p, std::uint32_t row, bool wait = true) {
    p.Chip().Command(0x00);
    p.Bus().Addr(0, row);
    p.Chip().Command(0x30);
    if (!wait) return;
    p.Bus().WaitReady();
    p.Chip().Command(0x00);
}

struct RunCase {
    const char* name;
    ChipGeometry geometry;
    std::function<void(DataPath&, std::vector<Bytes>&)> drive;  // keeps what it read
};

ChipGeometry Wide() {
    ChipGeometry g = TinyGeometry();
    g.busWidth = 16;
    return g;
}

ChipGeometry TwoDies() {
    ChipGeometry g = TinyGeometry();
    g.dies = 2;
    return g;
}

std::vector<RunCase> Cases() {
    const Bytes page = Pattern(72, 3);
    return {
        {"WholePageInAndOut", TinyGeometry(),
         [page](DataPath& p, std::vector<Bytes>& got) {
             ProgramStart(p, 5);
             p.In(Bytes(page.begin(), page.begin() + 30));
             p.In(Bytes(page.begin() + 30, page.end()));
             p.Chip().Command(0x10);
             p.Bus().WaitReady();
             ReadStart(p, 5);
             got.push_back(p.Out(40));
             got.push_back(p.Out(32));
         }},
        {"RunsPastThePageEnd", TinyGeometry(),
         [page](DataPath& p, std::vector<Bytes>& got) {
             ProgramStart(p, 6, 60);
             p.In(page);  // 12 fit
             p.In(Bytes(4, 0x00));
             p.Chip().Command(0x10);
             p.Bus().WaitReady();
             ReadStart(p, 6);
             got.push_back(p.Out(80));
             got.push_back(p.Out(3));
         }},
        {"DataWhileBusy", TinyGeometry(),
         [page](DataPath& p, std::vector<Bytes>& got) {
             ProgramStart(p, 7);
             p.In(page);
             p.Chip().Command(0x10);
             p.In(page);  // still programming
             p.Bus().WaitReady();
             ReadStart(p, 7, false);
             got.push_back(p.Out(9));  // read still busy
         }},
        {"DataNoCommandAskedFor", TinyGeometry(),
         [page](DataPath& p, std::vector<Bytes>& got) {
             p.In(page);
             got.push_back(p.Out(5));
             p.Chip().Command(0x80);
             p.Bus().Addr(0, 2, true);  // the address is short
             p.In(page);
         }},
        {"StatusAndIdRuns", TinyGeometry(),
         [page](DataPath& p, std::vector<Bytes>& got) {
             ProgramStart(p, 3);
             p.In(page);
             p.Chip().Command(0x10);
             p.Chip().Command(0x70);
             got.push_back(p.Out(4));  // busy, busy, ready, ready
             p.Chip().Command(0x90);
             p.Chip().Address(0);
             got.push_back(p.Out(5));
         }},
        {"SixteenBitBus", Wide(),
         [page](DataPath& p, std::vector<Bytes>& got) {
             ProgramStart(p, 9, 4);
             p.In(page);  // 32 words from word 4 fit, 4 do not
             p.Chip().Command(0x10);
             p.Bus().WaitReady();
             ReadStart(p, 9);
             got.push_back(p.Out(37));
         }},
        {"NoDieEnabled", TinyGeometry(),
         [page](DataPath& p, std::vector<Bytes>& got) {
             p.Chip().ChipEnable(0, false);
             ProgramStart(p, 1);
             p.In(page);
             got.push_back(p.Out(6));
         }},
        {"TwoDiesAtOnce", TwoDies(),
         [page](DataPath& p, std::vector<Bytes>& got) {
             p.Chip().ChipEnable(1, true);
             ProgramStart(p, 4);
             p.In(page);  // both dies take the data
             p.Chip().Command(0x10);
             p.Bus().WaitReady();
             ReadStart(p, 4);
             got.push_back(p.Out(72));  // contention on every cycle
         }},
    };
}

struct Outcome {
    std::vector<Bytes> read;
    std::vector<std::string> trace;
    Bytes pages;
    sim::nand::ChipStats stats;
};

Outcome Drive(const RunCase& c, bool runs) {
    NandChip chip(c.geometry);
    Outcome o;
    chip.SetTrace([&o](const std::string& line) { o.trace.push_back(line); });
    ChipBus(chip).PowerUp();
    DataPath path(chip, runs);
    c.drive(path, o.read);
    chip.FlushTrace();
    const ChipGeometry& g = chip.Geometry();
    Bytes page(g.PageBytes());
    for (std::uint32_t d = 0; d < g.dies; ++d) {
        for (std::uint32_t b = 0; b < g.blocks; ++b) {
            for (std::uint32_t p = 0; p < g.pagesPerBlock; ++p) {
                chip.ReadPage(d, b, p, page.data());
                o.pages.insert(o.pages.end(), page.begin(), page.end());
            }
        }
    }
    o.stats = chip.Stats();
    return o;
}

TEST(NandChipRuns, AnswerCountAndTraceExactlyAsCycleByCycle) {
    for (const RunCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        const Outcome cycles = Drive(c, false);
        const Outcome runs = Drive(c, true);
        EXPECT_EQ(runs.read, cycles.read);
        EXPECT_EQ(runs.trace, cycles.trace);
        EXPECT_EQ(runs.pages, cycles.pages);
        const sim::nand::ChipStats& a = cycles.stats;
        const sim::nand::ChipStats& b = runs.stats;
        EXPECT_EQ(b.misuse.Describe(), a.misuse.Describe());
        EXPECT_EQ(b.pagesProgrammed, a.pagesProgrammed);
        EXPECT_EQ(b.pagesRead, a.pagesRead);
        EXPECT_EQ(b.statusPolls, a.statusPolls);
        EXPECT_EQ(b.ignoredCycles, a.ignoredCycles);
        EXPECT_EQ(b.faultsFired, a.faultsFired);
    }
}

// The cases provoke what they are named after, so the comparison above means something.
TEST(NandChipRuns, CasesProvokeTheMisuseTheyAreAbout) {
    const std::vector<RunCase> cases = Cases();
    auto misuse = [&](std::size_t i) { return Drive(cases[i], true).stats.misuse; };
    EXPECT_EQ(misuse(1).dataPastPage, 2u);  // once per program and once per read
    EXPECT_EQ(misuse(2).dataWhileBusy, 72u + 9u);
    EXPECT_EQ(misuse(3).outOfSequence, 72u + 5u);
    EXPECT_EQ(misuse(3).wrongAddressCycles, 1u);
    // The read, and the status reads: busy twice then ready after the program, busy once
    // then ready after the read.
    EXPECT_EQ(misuse(7).busContention, 72u + 3u + 2u);
    // Command, three address cycles, the data in, the data out.
    EXPECT_EQ(Drive(cases[6], true).stats.ignoredCycles, 1u + 3u + 72u + 6u);
}

TEST(NandChipStore, HoldsMemoryOnlyForBlocksWrittenSinceTheirErase) {
    NandChip chip(TinyGeometry());
    ChipBus bus(chip);
    bus.PowerUp();
    const std::uint64_t block = 4 * 72;
    EXPECT_EQ(chip.StoreBytes(), 0u);
    bus.ReadPage(9);  // reading an erased page allocates nothing
    EXPECT_EQ(chip.StoreBytes(), 0u);
    bus.ProgramPage(9, Pattern(72, 1));
    bus.ProgramPage(10, Pattern(72, 2));
    bus.ProgramPage(13, Pattern(72, 3));
    EXPECT_EQ(chip.StoreBytes(), 2 * block);
    EXPECT_EQ(bus.ReadPage(11), Bytes(72, 0xFF));  // a page between two written ones
    EXPECT_EQ(bus.ReadPage(10), Pattern(72, 2));
    bus.EraseBlock(2);
    EXPECT_EQ(chip.StoreBytes(), block);
    EXPECT_EQ(bus.ReadPage(9), Bytes(72, 0xFF));
    bus.ProgramPage(9, Pattern(72, 4));  // no double write after the erase
    EXPECT_EQ(bus.ReadPage(9), Pattern(72, 4));
    EXPECT_EQ(chip.Stats().misuse.Total(), 0u) << chip.Stats().misuse.Describe();
}

}  // namespace
}  // namespace nandtest
