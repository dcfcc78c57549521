/*
 * Drives the simulated board through 8-, 16- and 32-bit bus accesses at the mapped addresses and
 * checks the outcome through the board's accessors and its count of stray accesses. Each test
 * makes its own boards, so register contents and the count start afresh. The last test attaches a
 * recording engine to see which accesses leave the board.
 */
#include <gtest/gtest.h>

#include <vector>

#include "sim/AddressMap.h"
#include "sim/board/Board.h"

using sim::board::Board;
using sim::board::BoardConfig;
using sim::board::BoardType;
namespace addr = sim::addr;

namespace {

// Records the accesses that reach it.
struct RecordingEngine : hw::Bus {
    std::vector<std::uint32_t> reads, writes;
    // Each width answers with its own constant, so the 0x1234 expected later shows that a 16-bit
    // read also arrived as one.
    std::uint8_t Read8(std::uint32_t a) override {
        reads.push_back(a);
        return 0x12;
    }
    std::uint16_t Read16(std::uint32_t a) override {
        reads.push_back(a);
        return 0x1234;
    }
    std::uint32_t Read32(std::uint32_t a) override {
        reads.push_back(a);
        return 0x12345678;
    }
    void Write8(std::uint32_t a, std::uint8_t) override { writes.push_back(a); }
    void Write16(std::uint32_t a, std::uint16_t) override { writes.push_back(a); }
    void Write32(std::uint32_t a, std::uint32_t) override { writes.push_back(a); }
    std::uint32_t ReadIMMR() override { return 0; }
};

}  // namespace

TEST(Board, MemoryControllerSitsUnderImmrAndNamesTheFpgaChipSelect) {
    struct Case {
        BoardType type;
        std::uint32_t br3, br0;
    };
    // The board address with bit 0 set moves between BR3 and BR0 with the board type; for Unknown
    // neither register names it and BR3 reads 0.
    const Case cases[] = {
        {BoardType::CS3, addr::kBoardBase | 1, 0xFE000001u},
        {BoardType::CS0, 0xFE000001u, addr::kBoardBase | 1},
        {BoardType::Unknown, 0, 0xFE000001u},
    };
    for (const Case& c : cases) {
        BoardConfig config;
        config.type = c.type;
        config.waitStates = 5;
        Board b(config);
        EXPECT_EQ(b.ReadIMMR() & 0xFFFF0000u, addr::kImmrBase);
        EXPECT_EQ(b.Read32(addr::kBR3), c.br3);
        EXPECT_EQ(b.Read32(addr::kBR0), c.br0);
        if (c.type != BoardType::Unknown) {
            // The wait states are expected in bits 4-7 of the OR register paired with the FPGA's
            // chip select: 5 comes back from OR3 for CS3 and from OR0 for CS0.
            const std::uint32_t fpgaOr = c.type == BoardType::CS3 ? addr::kOR3 : addr::kOR0;
            EXPECT_EQ((b.Read32(fpgaOr) >> 4) & 0xF, 5u);
        }
        b.Write32(addr::kOR3, 0x12345678);
        EXPECT_EQ(b.OR(3), 0x12345678u);
        EXPECT_EQ(b.StrayAccesses(), 0u);
    }
}

TEST(Board, RegistersAnswerAtTheirWidthAndCountAnythingElse) {
    BoardConfig config;
    config.fpgaVersion = 0x0008;
    Board b(config);
    EXPECT_EQ(b.Read16(addr::kRegA), 0xF000);
    b.Write16(addr::kRegB, 0x0200);
    EXPECT_EQ(b.RegB(), 0x0200);
    EXPECT_EQ(b.Read32(addr::kFpgaVersion), 0x0008u);
    b.SetFpgaVersion(0xF112);
    EXPECT_EQ(b.Read32(addr::kFpgaVersion), 0xF112u);
    // The frequency register: bits 16-23 through 32-bit access, the low half as 16 bits.
    b.Write32(addr::kFreqReg, 0x00AB0000);
    // The 16-bit write must leave the upper half alone: 0x00AB0000 followed by 0x0800 reads back
    // as 0x00AB0800.
    b.Write16(addr::kFreqReg, 0x0800);
    EXPECT_EQ(b.Read32(addr::kFreqReg), 0x00AB0800u);
    EXPECT_EQ(b.Read16(addr::kFreqReg), 0x0800);
    EXPECT_EQ(b.StrayAccesses(), 0u);

    b.Read32(addr::kRegA);                  // wrong width
    b.Write16(addr::kBoardBase + 0x40, 1);  // no register there
    b.Write32(addr::kFpgaVersion, 0);       // read-only
    EXPECT_EQ(b.StrayAccesses(), 3u);
    // The write to the read-only register was counted but changed nothing.
    EXPECT_EQ(b.Read32(addr::kFpgaVersion), 0xF112u);
}

TEST(Board, EngineRangeGoesToTheAttachedDevice) {
    Board b;
    b.Read16(addr::kGangPort);
    EXPECT_EQ(b.StrayAccesses(), 1u) << "no engine attached yet";

    RecordingEngine engine;
    b.AttachEngine(&engine);
    EXPECT_EQ(b.Read16(addr::kGangPort), 0x1234);
    b.Write8(addr::kEngineBase + 0x10000, 1);
    b.Write32(addr::kNandCtrl, 1);
    EXPECT_EQ(b.Read32(addr::kFpgaVersion), 0x0000F116u) << "board registers stay on the board";
    EXPECT_EQ(engine.reads, (std::vector<std::uint32_t>{addr::kGangPort}));
    EXPECT_EQ(engine.writes,
              (std::vector<std::uint32_t>{addr::kEngineBase + 0x10000, addr::kNandCtrl}));
    // Still the one stray from before the engine was attached: forwarded accesses are not counted.
    EXPECT_EQ(b.StrayAccesses(), 1u);
}
