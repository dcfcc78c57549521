// Writes into bad blocks at the first program call after a power-up: the marks of
// blocks a scheme declares newly bad, the zero fill, the erase before it and the
// marking of scheme 88. Chips with factory marks in; chip pages, chip statistics,
// the host's socket failures and the event log out.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "kit/KitSchemes.h"
#include "kit/NandRig.h"
#include "kit/TestDevices.h"
#include "kit/TestSupport.h"
#include "nand/stdnand.h"

namespace {

constexpr u32 kBlocks = 32;
constexpr u32 kPageBytes = 2112;
constexpr u32 kSpare = 2048;

struct Rig {
    explicit Rig(kit::KitAnswers answers, std::array<std::string, 4> faults,
                 u32 scheme = kit::kKitSchemeId,
                 std::vector<std::pair<std::string, u32>> extra = {},
                 sim::nand::BusyTime eraseBusy = {3, 0})
        : dev(kit::SmallDevice(kBlocks)), rig(Options(faults, scheme, extra, eraseBusy)) {
        kit::KitAnswersForNext(std::move(answers));
        alg = &rig.Build(dev);
    }
    kit::RigOptions Options(std::array<std::string, 4> faults, u32 scheme,
                            std::vector<std::pair<std::string, u32>> extra,
                            sim::nand::BusyTime eraseBusy) {
        kit::RigOptions o;
        o.geometry = dev.Geometry();
        o.geometry.eraseBusy = eraseBusy;
        o.faults = std::move(faults);
        o.options = {{"Bad block handling type", scheme}};
        o.options.insert(o.options.end(), extra.begin(), extra.end());
        return o;
    }
    std::vector<u8> Page(unsigned socket, u32 block, u32 page) {
        std::vector<u8> bytes(kPageBytes);
        rig.Chip(socket).ReadPage(0, block, page, bytes.data());
        return bytes;
    }
    bool Erased(unsigned socket, u32 block) {
        for (u32 p = 0; p < 64; ++p)
            if (rig.Chip(socket).PageProgrammed(0, block, p)) return false;
        return true;
    }
    kit::TestDevice dev;
    kit::NandRig rig;
    StdNand* alg = nullptr;
};

std::vector<u8> MarkPage() {
    std::vector<u8> page(kPageBytes, 0xFF);
    page[kSpare] = 0x00;  // where the scan looks
    page[17] = 0x5A;
    return page;
}

TEST(NewBadBlockMarks, WrittenOnlyOnTheirSocketAndOnlyWhereTheScanFoundThemGood) {
    kit::KitAnswers a;
    kit::MarkBadAnswer mark;
    mark.result = 0;
    mark.lists[1] = {20, 5};  // 5 is already bad on socket 1
    mark.lists[2] = {20};
    mark.markPage = MarkPage();
    mark.pages = 2;
    a.blocksToMarkBad = mark;
    Rig r(a, {"", "badblocks=5", "", ""});
    ASSERT_TRUE(r.rig.InitAndPowerUp());
    EXPECT_EQ(r.alg->m_PrimaryBadBlockInfo_p[20], 0x06);
    r.alg->WriteNewBadBlocks();

    for (unsigned s : {1u, 2u})
        for (u32 p : {0u, 1u})
            EXPECT_EQ(r.Page(s, 20, p), MarkPage()) << "socket " << s << " page " << p;
    EXPECT_FALSE(r.rig.Chip(1).PageProgrammed(0, 20, 2));
    for (unsigned s : {0u, 3u}) EXPECT_TRUE(r.Erased(s, 20)) << "socket " << s;
    EXPECT_EQ(r.rig.Chip(1).Stats().misuse.programIntoFactoryBad, 0u);
    for (unsigned s = 0; s < 4; ++s)
        EXPECT_EQ(r.rig.Chip(s).Stats().misuse.Total(), 0u)
            << r.rig.Chip(s).Stats().misuse.Describe();
    EXPECT_TRUE(r.rig.Host().SocketFailures().empty());

    // The marks read back as bad at power-down: nothing inconsistent.
    r.alg->PowerDown();
    EXPECT_TRUE(r.rig.LogLines("Inconsistent").empty());
    EXPECT_TRUE(r.rig.Host().SocketFailures().empty());

    // The next power-up finds them bad by their marks: not written again.
    std::array<u64, 4> programmed{};
    for (unsigned s = 0; s < 4; ++s) programmed[s] = r.rig.Chip(s).Stats().pagesProgrammed;
    r.alg->PowerUp();
    EXPECT_EQ(r.alg->m_PrimaryBadBlockInfo_p[20], 0x06);
    r.alg->WriteNewBadBlocks();
    for (unsigned s = 0; s < 4; ++s)
        EXPECT_EQ(r.rig.Chip(s).Stats().pagesProgrammed, programmed[s]);
}

TEST(NewBadBlockMarks, PowerDownWithoutProgrammingSeesNoChange) {
    // The scheme declared the block bad, but no program call wrote its mark.
    kit::KitAnswers a;
    kit::MarkBadAnswer mark;
    mark.result = 0;
    mark.lists[3] = {9};
    mark.markPage = MarkPage();
    a.blocksToMarkBad = mark;
    Rig r(a, {"", "", "", ""});
    ASSERT_TRUE(r.rig.InitAndPowerUp());
    r.alg->PowerDown();
    EXPECT_TRUE(r.rig.LogLines("Inconsistent").empty());
    EXPECT_TRUE(r.rig.Host().SocketFailures().empty());
}

TEST(ZeroFill, PagesZeroAndOneOfBadBlocksOnTheSocketsThatHaveThem) {
    struct Case {
        const char* what;
        bool option;  // "Fill bad block with zero" = 1, else the scheme asks
    };
    for (const Case& c : {Case{"option", true}, Case{"scheme", false}}) {
        kit::KitAnswers a;
        if (!c.option) a.fillBadBlocksWithZeros = 1;
        std::vector<std::pair<std::string, u32>> extra;
        if (c.option) extra.emplace_back("Fill bad block with zero", 1);
        Rig r(a, {"badblocks=7", "badblocks=9", "", "badblocks=7"}, kit::kKitSchemeId, extra);
        ASSERT_TRUE(r.rig.InitAndPowerUp());
        r.alg->FillAndMarkBadBlocks();
        const std::vector<u8> zeros(kPageBytes, 0x00);
        for (auto [s, b] : {std::pair{0u, 7u}, {3u, 7u}, {1u, 9u}})
            for (u32 p : {0u, 1u})
                EXPECT_EQ(r.Page(s, b, p), zeros) << c.what << " socket " << s << " block " << b;
        for (auto [s, b] : {std::pair{1u, 7u}, {2u, 7u}, {0u, 9u}, {2u, 9u}, {3u, 9u}})
            EXPECT_TRUE(r.Erased(s, b)) << c.what << " socket " << s << " block " << b;
        for (unsigned s = 0; s < 4; ++s) {
            EXPECT_FALSE(r.rig.Chip(s).PageProgrammed(0, s == 1 ? 9 : 7, 2)) << c.what;
            const u64 filled = s == 2 ? 0 : 2;
            EXPECT_EQ(r.rig.Chip(s).Stats().pagesProgrammed, filled) << c.what << " socket " << s;
        }
    }
}

TEST(ZeroFill, EraseBeforeFillOnlyOnTheBadSocketAndWaitedFor) {
    kit::KitAnswers a;
    a.fillBadBlocksWithZeros = 1;
    a.eraseBadBlockBeforeFill = 1;
    // An erase takes 1000 polls: more than a program's wait, less than an erase's.
    Rig r(a, {"badblocks=7", "", "", ""}, kit::kKitSchemeId, {}, {1000, 0});
    ASSERT_TRUE(r.rig.InitAndPowerUp());
    std::vector<u8> data(kPageBytes, 0x3C);
    for (unsigned s = 1; s < 4; ++s) r.rig.Chip(s).LoadPage(0, 7, 5, data.data(), kPageBytes);
    r.alg->FillAndMarkBadBlocks();

    EXPECT_EQ(r.rig.Chip(0).Stats().erasesPerBlock[7], 1u);
    EXPECT_EQ(r.Page(0, 7, 0), std::vector<u8>(kPageBytes, 0x00));
    for (unsigned s = 1; s < 4; ++s) {
        EXPECT_EQ(r.rig.Chip(s).Stats().erasesPerBlock[7], 0u) << "socket " << s;
        EXPECT_EQ(r.Page(s, 7, 5), data) << "socket " << s;
    }
    EXPECT_TRUE(r.rig.Host().SocketFailures().empty());
    for (unsigned s = 0; s < 4; ++s) EXPECT_EQ(r.rig.Chip(s).Stats().misuse.commandWhileBusy, 0u);
}

// The marking follows the option's value at the program call, whatever scheme was
// built: the kit scheme, which takes any bad block, with the option switched to 88.
constexpr u32 kMark88Id = 0x58;

TEST(Scheme88, EveryPageOfABadBlockGetsTheSpareMarks) {
    Rig r({}, {"", "", "badblocks=7", ""});
    ASSERT_TRUE(r.rig.InitAndPowerUp());
    r.rig.Host().SetOption("Bad block handling type", kMark88Id);
    r.alg->FillAndMarkBadBlocks();
    for (u32 p = 0; p < 64; ++p) {
        std::vector<u8> expected(kPageBytes, 0xFF);
        if (p < 2) expected[kSpare] = 0x00;  // the factory mark stays
        for (u32 at : {0x805u, 0x815u, 0x825u, 0x835u}) expected[at] = 0x00;
        ASSERT_EQ(r.Page(2, 7, p), expected) << "page " << p;
    }
    for (unsigned s : {0u, 1u, 3u}) EXPECT_EQ(r.rig.Chip(s).Stats().pagesProgrammed, 0u);
    EXPECT_TRUE(r.rig.Host().SocketFailures().empty());
}

TEST(Scheme88, OnlyOnLargePageDevices) {
    kit::TestDevice dev = kit::SmallDevice(kBlocks);
    dev.params.MainWords = 512;
    dev.params.SpareWords = 16;
    kit::RigOptions o;
    o.geometry = dev.Geometry();
    o.options = {{"Bad block handling type", kit::kKitSchemeId}};
    kit::NandRig rig(o);
    StdNand& alg = rig.Build(dev);
    ASSERT_TRUE(rig.InitAndPowerUp());
    rig.Host().SetOption("Bad block handling type", kMark88Id);
    const auto err = kit::CatchHostError([&] { alg.FillAndMarkBadBlocks(); });
    ASSERT_TRUE(err.has_value());
    EXPECT_EQ(err->code, 552u);
    EXPECT_EQ(err->text, "MarkBadBlock() can only run with large page device!");
}

}  // namespace

namespace {

// Skip on a 32-block device with 20 bad blocks allowed programs 12 logical blocks; a
// window over blocks 10 to 13 with one data byte (or none) at a chosen block.
TEST(ImageBeyondTheProgrammedBlocks, DataThereIsErrorFortyOne) {
    struct Case {
        int dataBlock;  // -1: the window is blank
        bool error;
    };
    constexpr u32 kBlockBytes = 64 * kPageBytes;
    for (const Case& c : {Case{-1, false}, Case{11, false}, Case{12, true}, Case{13, true}}) {
        kit::TestDevice dev = kit::SmallDevice(kBlocks);
        kit::RigOptions o;
        o.geometry = dev.Geometry();
        o.options = {{"Bad block handling type", 1}};
        kit::NandRig rig(o);
        StdNand& alg = rig.Build(dev);
        ASSERT_TRUE(rig.InitAndPowerUp());
        ASSERT_EQ(alg.m_bb_mgr_p->NumBlocksProgGet(), 12u);
        std::vector<u8> bytes(4 * kBlockBytes, 0xFF);
        if (c.dataBlock >= 0) bytes[(c.dataBlock - 10) * kBlockBytes + 4321] = 0x00;
        ImagePageInfo window;
        window.pData = bytes.data();
        window.pDataLast = bytes.data() + bytes.size() - 1;
        window.ImageOffsetLo = 10 * kBlockBytes;
        window.FirstBlock = 10;
        window.NumBlocks = 4;
        const auto err = kit::CatchHostError([&] { alg.CheckImageBeyondProgBlocks(window); });
        ASSERT_EQ(err.has_value(), c.error) << "data in block " << c.dataBlock;
        if (!c.error) continue;
        EXPECT_EQ(err->code, 41u);
        EXPECT_EQ(err->text, "Image block " + std::to_string(c.dataBlock) +
                                 " holds data, but the bad block scheme programs only 12 blocks");
    }
}

}  // namespace
