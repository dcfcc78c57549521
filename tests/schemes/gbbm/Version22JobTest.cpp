// The version 2.2 schemes (six control blocks) as whole jobs on four sockets with bad
// blocks in the locked and unlocked areas, in the reserved area and on the control
// blocks' places: where every image block lands, and every byte of the control pages.
#include <gtest/gtest.h>

#include <map>

#include "schemes/gbbm/GbbmJob.h"
#include "schemes/gbbm/XsrReference.h"

namespace {

using namespace gbbmtest;
using xsrref::Assembled;
using xsrref::Bytes;
using xsrref::Page;

constexpr u32 kOdra = 0x70;
constexpr u32 kZqv = 0x5F;
constexpr u32 kNua = 0x4D;
constexpr u32 kAdi = 0xAC;
constexpr u32 kBootBlocks = 3;

const BadLists kBad = {std::vector<u32>{}, {1, 25, 53}, {5, 30, 52, 63}, {7, 8, 40, 62}};

// Per socket, worked out by hand: the six control blocks (first and second lower,
// first and second unlocked, first and second locked) and the replacements in list
// order. Locked-area blocks take the highest free block below the locked control
// blocks, unlocked-area blocks the lowest above the unlocked ones.
struct SocketLayout {
    std::array<u32, 6> ctrl;
    std::vector<std::pair<u32, u32>> repl;
};
const std::array<SocketLayout, 4> kReserved = {{
    {{52, 53, 54, 55, 63, 62}, {}},
    {{52, 54, 55, 56, 63, 62}, {{1, 61}, {25, 57}}},
    {{53, 54, 55, 56, 62, 61}, {{5, 60}, {30, 57}}},
    {{52, 53, 54, 55, 63, 61}, {{7, 60}, {8, 59}, {40, 56}}},
}};
// With the boot area (blocks 0-7) kept out of the replacement.
const std::array<SocketLayout, 4> kReservedBoot = {{
    {{52, 53, 54, 55, 63, 62}, {}},
    {{52, 54, 55, 56, 63, 62}, {{25, 57}}},
    {{53, 54, 55, 56, 62, 61}, {{30, 57}}},
    {{52, 53, 54, 55, 63, 61}, {{8, 60}, {40, 56}}},
}};

const std::vector<xsrref::PartitionEntry> kParts = {{1, 2, 0, 20}, {5, 6, 20, 32}};
// The byte-valued partitions of the NUA job, as the table holds them.
const std::vector<xsrref::PartitionEntry> kNuaParts = {{1, 2, 0, 20}, {5, 0, 20, 32}};

Options SchemeOptions(u32 scheme) {
    Options o = AreaOptions();
    auto part = [&o](u32 n, xsrref::PartitionEntry e) {
        const std::string p = "Partition " + std::to_string(n) + " ";
        o.insert(o.end(), {{p + "ID", e.id},
                           {p + "Attribute", e.attribute},
                           {p + "Start", e.start},
                           {p + "Length", e.length}});
    };
    if (scheme == kOdra || scheme == kZqv) {
        o.insert(o.end(), {{"NumOfPartEntry", 2}, {"ENUAID", 0x12345678}, {"ENUASize", 0x40}});
        part(1, kParts[0]);
        part(2, kParts[1]);
    } else if (scheme == kNua) {
        o.emplace_back("Partition Table Format start size", 1);
        part(1, {1, 2, 0, 20 * 131072});
        part(2, {5, 0xFFFFFFFF, 20 * 131072, 32 * 131072});
    } else {
        o.insert(o.end(),
                 {{"Partition Table Format start size", 0}, {"BootCode SizeBlock", kBootBlocks}});
        part(1, kParts[0]);
        part(2, kParts[1]);
    }
    return o;
}

// The control pages of one socket as the format lays them out.
struct Expected {
    std::map<std::pair<u32, u32>, Bytes> pages;  // (device block, page) -> bytes
};

Expected ExpectedControlPages(u32 scheme, const SocketLayout& l) {
    const bool odra = scheme == kOdra || scheme == kZqv;
    auto control = [&](const char* sig, u32 block) {
        Page p(kMain, kSpare);
        xsrref::PcbPage(p, sig, block);
        xsrref::LargeSpare(p, !odra);
        return p;
    };
    auto map = [&](u32 low, u32 high) {
        Page p(kMain, kSpare);
        std::vector<std::pair<u32, u32>> e;
        for (const auto& [bad, repl] : l.repl)
            if (bad >= low && bad < high) e.emplace_back(bad, repl - kRbaStart);
        xsrref::MapPage(p, e, 4);
        xsrref::LargeSpare(p, !odra);
        return p;
    };
    const Page unl2 = control("ULOCKPCH", l.ctrl[3]);
    const Page unl1 = control("ULOCKPCH", l.ctrl[2]);
    const Page locked = control("LOCKPCHD", l.ctrl[5]);
    const Page umap = map(kUnlockedStart, kRbaStart);
    const Page lmap = map(0, kUnlockedStart);
    Page parts(kMain, kSpare);
    const u8 sig[] = {'X', 'S', 'R', 'P', 'A', 'R', 'T', 'I'};
    xsrref::PartitionPage(parts, sig, scheme == kNua ? kNuaParts : kParts);
    Page enua(kMain, kSpare);
    xsrref::Le32(&enua.bytes[0], 0x12345678);
    xsrref::Le32(&enua.bytes[4], 0x40);
    std::memcpy(&enua.bytes[8], "hello", 5);
    std::memcpy(&enua.bytes[8 + 252], "world", 5);

    Expected x;
    const Page* second = odra ? &enua : nullptr;
    x.pages[{l.ctrl[2], 0}] = Assembled(unl2, 0, second, 0, true);
    x.pages[{l.ctrl[3], 0}] = Assembled(odra ? unl1 : unl2, 0, second, 0, true);
    x.pages[{l.ctrl[2], 1}] = x.pages[{l.ctrl[3], 1}] = Assembled(umap, 0, &umap, 512, true);
    x.pages[{l.ctrl[4], 0}] = Assembled(locked, 0, &parts, 0, true);
    x.pages[{l.ctrl[4], 1}] = Assembled(lmap, 0, &lmap, 512, true);
    for (u32 d : {0u, 1u, 5u})
        for (u32 p : {0u, 1u}) x.pages[{l.ctrl[d], p}] = xsrref::Blank(kPage);
    for (u32 d = 0; d < 6; ++d) x.pages[{l.ctrl[d], 2}] = xsrref::Blank(kPage);
    return x;
}

// Where image block b lies on a socket.
u32 ImageBlockOn(u32 scheme, u32 s, u32 b) {
    if (scheme == kAdi && b < kBootBlocks) {
        u32 seen = 0;
        for (u32 d = 0; d < 8; ++d) {
            bool bad = false;
            for (u32 x : kBad[s]) bad |= x == d;
            if (!bad && seen++ == b) return d;
        }
    }
    for (const auto& [bad, repl] : (scheme == kAdi ? kReservedBoot : kReserved)[s].repl)
        if (bad == b) return repl;
    return b;
}

class Version22Job : public ::testing::TestWithParam<u32> {};

TEST_P(Version22Job, ImageBlocksAndControlPagesOnEverySocket) {
    const u32 scheme = GetParam();
    Job job(scheme, kRbaStart + 6, SchemeOptions(scheme), kBad,
            {{"ENUAInf1", "hello"}, {"ENUAInf2", "world"}});
    ASSERT_TRUE(job.rig->InitAndPowerUp());
    ASSERT_EQ(job.Program(), ALG_OK);
    ASSERT_EQ(job.Verify(), ALG_OK);
    EXPECT_EQ(job.rig->Host().SocketFailures().size(), 0u);

    const auto& layout = scheme == kAdi ? kReservedBoot : kReserved;
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        SCOPED_TRACE("socket " + std::to_string(s));
        for (u32 b = 0; b < kRbaStart; ++b) {
            if (scheme == kAdi && b >= kBootBlocks && b < 8) continue;  // padding
            const u32 on = ImageBlockOn(scheme, s, b);
            for (u32 p : {0u, 1u})
                ASSERT_EQ(job.Page(s, on, p), job.ImagePage(b, p)) << b << "/" << p;
        }
        for (const auto& [where, bytes] : ExpectedControlPages(scheme, layout[s]).pages)
            EXPECT_EQ(job.Page(s, where.first, where.second), bytes)
                << "block " << where.first << " page " << where.second;
    }
    if (scheme == kAdi) {
        // The padding behind the boot loader is left unprogrammed.
        for (u32 b = kBootBlocks; b < 8; ++b)
            EXPECT_EQ(job.Page(0, b, 0), xsrref::Blank(kPage)) << b;
    }
    EXPECT_EQ(job.Misuse(), "");
}

INSTANTIATE_TEST_SUITE_P(Schemes, Version22Job, ::testing::Values(kOdra, kZqv, kNua, kAdi));

}  // namespace

namespace {

// "Samsung GBBM2.2 For NUA File" reads its control blocks back too: into the image's
// own places behind the image blocks.
TEST(NuaJob, AReadCoversTheControlBlocks) {
    Job job(kNua, kRbaStart + 6, SchemeOptions(kNua), BadLists{});
    ASSERT_TRUE(job.rig->InitAndPowerUp());
    ASSERT_EQ(job.Program(), ALG_OK);
    std::vector<u8> read(job.image.size(), 0xFF);
    ImagePageInfo w = job.Window();
    w.pData = read.data();
    w.pDataLast = read.data() + read.size() - 1;
    job.rig->Host().SetCurOperation(AlgorithmTypes::DEV_OP_READ);
    ASSERT_EQ(static_cast<AlgImagePaging&>(*job.alg).Read(w), ALG_OK);
    // Logical block -> device block without bad blocks: the control blocks are 52-55,
    // then 63 and 62.
    const std::pair<u32, u32> blocks[] = {{0, 0}, {51, 51}, {52, 52}, {54, 54}, {56, 63}, {57, 62}};
    for (const auto& [logical, device] : blocks)
        for (u32 p : {0u, 1u}) {
            const auto at = read.begin() + (u64{logical} * kPages + p) * kPage;
            EXPECT_EQ(std::vector<u8>(at, at + kPage), job.Page(0, device, p))
                << logical << "/" << p;
        }
    EXPECT_NE(job.Page(0, 63, 0), xsrref::Blank(kPage));
}

}  // namespace
