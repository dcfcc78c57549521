// "RBADWX25", "RBADWX22" and "RBADWX14": bad blocks of the user area replaced from the
// top of the reserved area, the table blocks with their replacement tables and filler
// pages, the spare codes (BCH t = 4 over GF(2^14), Reed-Solomon over GF(2^10)) computed
// here from their definitions. RBADWX25 runs as programming jobs on a 2048-block device
// record (RBADWX22's 3968-block layout through the scheme harness on 4096 blocks), and
// RBADWX14 on this device.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "kit/NandRig.h"
#include "kit/SchemeHarness.h"
#include "kit/TestDevices.h"
#include "kit/TestSupport.h"
#include "nand/stdnand.h"
#include "schemes/rba/RangeJob.h"
#include "schemes/rba/RbaReference.h"

namespace {

using kit::BadBlocks;
using rbaref::kBlockBytes;
using rbaref::kMain;
using rbaref::kPageBytes;
using rbaref::kPages;
using rbatest::RangeJob;

constexpr u32 kDwx25 = 0x113, kDwx22 = 0x118, kDwx14 = 0x115;

// A harness window over image blocks first .. first + count - 1 only.
struct BlockWindow {
    BlockWindow(u32 first, u32 count) : bytes(rbaref::StampedImage(count)) {
        w.pData = bytes.data();
        w.pDataLast = bytes.data() + bytes.size() - 1;
        const u64 offset = first * kBlockBytes;
        w.ImageOffsetLo = static_cast<u32>(offset);
        w.ImageOffsetHi = static_cast<u32>(offset >> 32);
        w.FirstBlock = first;
        w.NumBlocks = count;
    }
    std::vector<u8> bytes;
    ImagePageInfo w{};
};

// ---- RBADWX25 / RBADWX22 ----

// The spare area of a generated page: per 512-byte sector a slice of nine 0xFF bytes and
// the 7 parity bytes of the sector and those nine.
void AddBchSpare(std::vector<u8>& page) {
    for (u32 i = 0; i < 4; ++i) {
        u8* slice = &page[kMain + 16 * i];
        std::fill_n(slice, 16, 0xFF);
        std::vector<u8> msg(page.begin() + 512 * i, page.begin() + 512 * (i + 1));
        msg.insert(msg.end(), slice, slice + 9);
        const auto parity = rbaref::Bch56(msg.data(), msg.size());
        std::copy(parity.begin(), parity.end(), slice + 9);
    }
}

struct DwxTable {
    u32 count, redirect;
    std::vector<std::pair<u32, u32>> entries;
};

std::vector<u8> Dwx25TablePage(const DwxTable& t) {
    std::vector<u8> page(kPageBytes, 0);
    rbaref::PutBE32(&page[0], 0x8192A5A7);
    rbaref::PutBE32(&page[4], t.count);
    rbaref::PutBE32(&page[8], t.redirect);
    for (std::size_t j = 0; j < t.entries.size(); ++j) {
        rbaref::PutBE32(&page[12 + 8 * j], t.entries[j].first);
        rbaref::PutBE32(&page[16 + 8 * j], t.entries[j].second);
    }
    AddBchSpare(page);
    return page;
}

std::vector<u8> Dwx25Filler() {
    std::vector<u8> page(kPageBytes, 0);
    AddBchSpare(page);
    return page;
}

// Per socket: bad blocks in the user area, in the table zone (1976-1983) and in the
// reserved area (1984-2047); the replacements from 2047 down passing bad RBA blocks; the
// table and its duplicate on the first good block from 1976 up and the last good block
// from 1983 down.
const std::array<std::vector<u32>, MAX_SOCKET_NUM> kDwxBad{
    std::vector<u32>{}, {3, 1976, 1983}, {5, 10, 2046}, {7, 2047}};
const std::array<DwxTable, MAX_SOCKET_NUM> kDwxTables{
    DwxTable{0, 2047, {}}, DwxTable{1, 2044, {{3, 2047}, {1976, 2046}, {1983, 2045}}},
    DwxTable{3, 2044, {{5, 2047}, {10, 2045}}}, DwxTable{2, 2045, {{7, 2046}}}};
constexpr u32 kDwxTableAt[MAX_SOCKET_NUM][2] = {
    {1976, 1983}, {1977, 1982}, {1976, 1983}, {1976, 1983}};

TEST(Dwx25Job, UserBlocksAndBothTablesLandWhereTheLayoutSays) {
    RangeJob job(kDwx25, 2048, kDwxBad, {{0, 16}, {1976, 2}});
    ASSERT_TRUE(job.rig->InitAndPowerUp());
    job.Run();
    const std::vector<u8> filler = Dwx25Filler();
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        SCOPED_TRACE("socket " + std::to_string(s));
        const sim::nand::NandChip& chip = job.rig->Chip(s);
        std::map<u32, u32> holder;
        for (u32 l = 0; l < 16; ++l) holder[l] = l;
        for (auto [bad, repl] : kDwxTables[s].entries)
            if (bad < 16) {
                holder.erase(bad);
                holder[repl] = bad;
            }
        holder[kDwxTableAt[s][0]] = 1976;
        holder[kDwxTableAt[s][1]] = 1977;
        for (u32 d = 0; d < 2048; ++d) {
            const auto h = holder.find(d);
            for (u32 p = 0; p < kPages; ++p) {
                if (h == holder.end()) {
                    ASSERT_FALSE(chip.PageProgrammed(0, d, p)) << "block " << d;
                    continue;
                }
                std::vector<u8> want = job.ImagePage(h->second, p);
                if (h->second >= 1976) want = p == 0 ? Dwx25TablePage(kDwxTables[s]) : filler;
                ASSERT_EQ(rbaref::DevicePage(chip, d, p), want) << "block " << d << " page " << p;
            }
        }
        EXPECT_EQ(chip.Stats().misuse.Total(), 0u) << chip.Stats().misuse.Describe();
    }
}

// Each power-up builds the table afresh: fewer bad blocks leave no stale entries.
TEST(Dwx25Scheme, ALaterPowerUpLeavesNoStaleEntries) {
    kit::SchemeGeometry g{2048, 2048, 64, 20, 2048, 64, 8};
    kit::SchemeHarness h(g, kDwx25);
    h.Build();
    h.Initialize();
    BlockWindow bw(1976, 2);
    ImagePageInfo& window = bw.w;
    ASSERT_EQ(h.PowerUp(BadBlocks{{3, 4, 5}}).readNotify, 0);
    EXPECT_EQ(*h.Page(1976, 0, window).data[0],
              Dwx25TablePage({3, 2044, {{3, 2047}, {4, 2046}, {5, 2045}}}));
    ASSERT_EQ(h.PowerUp(BadBlocks{{4}}).readNotify, 0);
    EXPECT_EQ(*h.Page(1976, 0, window).data[0], Dwx25TablePage({1, 2046, {{4, 2047}}}));
}

// RBADWX22 keeps the layout at 3952/3953/3968 and the words programmed up to 3954.
TEST(Dwx22Scheme, TheLargerDeviceLayout) {
    kit::SchemeGeometry g{4096, 4096, 64, 20, 2048, 64, 8};
    kit::SchemeHarness h(g, kDwx22);
    h.Build();
    h.Initialize();
    EXPECT_EQ(h.Scheme().NumBlocksProgGet(), 3954u);
    ASSERT_EQ(h.PowerUp(BadBlocks{{}, {9, 3952, 4095}}).readNotify, 0);
    u32 device[MAX_SOCKET_NUM];
    h.Scheme().BlockNumTranslate(9, device);
    EXPECT_EQ(device[1], 4094u);
    h.Scheme().BlockNumTranslate(3952, device);
    EXPECT_EQ(device[0], 3952u);
    EXPECT_EQ(device[1], 3953u);
    h.Scheme().BlockNumTranslate(3953, device);
    EXPECT_EQ(device[0], 3967u);
    EXPECT_EQ(device[1], 3967u);
    BlockWindow bw(3952, 2);
    ImagePageInfo& window = bw.w;
    EXPECT_EQ(*h.Page(3953, 0, window).data[1],
              Dwx25TablePage({2, 4092, {{9, 4094}, {3952, 4093}}}));
    EXPECT_EQ(*h.Page(3953, 5, window).data[0], Dwx25Filler());
}

// Their block numbers need more than 1984 (3968) blocks; a smaller device is refused
// before anything is placed.
TEST(DwxScheme, ADeviceWithoutRoomForTheReservedAreaIsRefused) {
    struct Case {
        u32 scheme, blocks;
        bool refused;
    };
    const Case cases[] = {{kDwx25, 1024, true}, {kDwx25, 1984, true}, {kDwx25, 1985, false},
                          {kDwx22, 2048, true}, {kDwx22, 3968, true}, {kDwx22, 3969, false},
                          {kDwx14, 960, true},  {kDwx14, 961, false}};
    for (const Case& c : cases) {
        kit::SchemeGeometry g{c.blocks, c.blocks, 64, 20, 2048, 64, 8};
        kit::SchemeHarness h(g, c.scheme);
        h.Build();
        const auto e = kit::CatchHostError([&] { h.Initialize(); });
        EXPECT_EQ(e.has_value(), c.refused) << c.scheme << " on " << c.blocks;
        if (e) {
            EXPECT_EQ(e->code, 553u);
            EXPECT_EQ(e->text, "RBA area exceeds device size.");
        }
    }
}

// Initialize posts the device's totals and the user area's start, in that order, before
// it checks the image against the device; an image larger than the device is refused
// under the scheme's own file name after those two lines.
TEST(DwxScheme, InitializeLogsTheAreasThenChecksTheImage) {
    struct Case {
        u32 scheme, blocks;
        const char* file;
        const char* totals;
        const char* userStart;
    };
    const Case cases[] = {
        {kDwx25, 2048, "BBMgr_RBA_DWX25.cpp", "Device Total Blocks=2048, Reserved Area Blocks = 64",
         "User Block Start=0"},
        {kDwx22, 4096, "BBMgr_RBA_DWX25.cpp",
         "Device Total Blocks=4096, Reserved Area Blocks = 128", "User Block Start=0"},
        {kDwx14, 1024, "BBMgr_RBA_DWX14.cpp", "Device Total Blocks=1024, Reserved Area Blocks = 64",
         "User Block Start=1"},
    };
    for (const Case& c : cases) {
        for (const bool tooLarge : {false, true}) {
            kit::SchemeGeometry g{c.blocks, tooLarge ? c.blocks + 1 : c.blocks, 64, 20, 2048, 64,
                                  8};
            kit::SchemeHarness h(g, c.scheme);
            h.Build();
            const auto e = kit::CatchHostError([&] { h.Initialize(); });
            const std::vector<std::string>& log = h.Host().EventLog();
            const auto totals = std::find(log.begin(), log.end(), c.totals);
            ASSERT_NE(totals, log.end()) << c.scheme << testing::PrintToString(log);
            ASSERT_NE(totals + 1, log.end()) << c.scheme;
            EXPECT_EQ(totals[1], c.userStart) << c.scheme;
            EXPECT_EQ(e.has_value(), tooLarge) << c.scheme;
            if (e) {
                EXPECT_EQ(e->code, 553u);
                EXPECT_EQ(e->file, c.file);
                EXPECT_EQ(e->text, "Image blks exceed device blks");
            }
        }
    }
}

// More bad blocks than the reserved area holds are refused by the count check (the
// maximum is cut to the reserved area's size); RBADWX14, which leaves block 0 to its
// own check, stops at once when the host answers that no socket is left.
TEST(DwxScheme, RefusedSocketsAndTheHostsStop) {
    kit::SchemeGeometry g{1986, 1986, 64, 20, 2048, 64, 8};  // a reserved area of 2 blocks
    kit::SchemeHarness h(g, kDwx25);
    h.Build();
    h.Initialize();
    EXPECT_EQ(h.PowerUp(BadBlocks{{3, 4, 5}}).readNotify, 0);
    EXPECT_TRUE(rbaref::LogHas(h.Host().EventLog(), "To many bad blocks on Skt4, need:4 blocks"));
    for (auto policy : {sim::host::SocketFailPolicy::Continue, sim::host::SocketFailPolicy::Stop}) {
        kit::SchemeHarness h14(kit::kThisDevice, kDwx14);
        h14.Host().SetFailPolicy(policy);
        h14.Build();
        h14.Initialize();
        const auto up = h14.PowerUp(BadBlocks{{0}, {0}});
        const bool stop = policy == sim::host::SocketFailPolicy::Stop;
        EXPECT_EQ(up.readNotify, stop ? 1 : 0);
        EXPECT_EQ(h14.Host().SocketFailures().size(), stop ? 1u : 2u);
        EXPECT_TRUE(rbaref::LogHas(h14.Host().EventLog(), "0 block is bad block on DUT4 \n"))
            << testing::PrintToString(h14.Host().EventLog());
    }
}

// A table page holds 254 entries behind its header; a socket with more is refused.
TEST(DwxScheme, ATableLongerThanItsPageIsRefused) {
    for (u32 scheme : {kDwx25, kDwx14}) {
        const u32 blocks = scheme == kDwx25 ? 2400 : 1300;
        for (u32 count : {254u, 255u}) {
            kit::SchemeGeometry g{blocks, blocks, 64, 300, 2048, 64, 8};
            kit::SchemeHarness h(g, scheme);
            h.Build();
            h.Initialize();
            std::vector<u32> bad;
            for (u32 i = 0; i < count; ++i) bad.push_back(100 + i);
            EXPECT_EQ(h.PowerUp(BadBlocks{bad}).readNotify, 0);
            EXPECT_EQ(rbaref::LogHas(h.Host().EventLog(),
                                     "Bad block table of DUT4 cannot hold 255 entries \n"),
                      count == 255)
                << scheme << " " << count;
        }
    }
}

// ---- RBADWX14 ----

// The interleaved page: per 528-byte chunk the 512 table bytes (zero behind the table),
// six 0xFF bytes and the 10 Reed-Solomon bytes.
std::vector<u8> Dwx14Page(const std::vector<u8>& table) {
    std::vector<u8> page(kPageBytes, 0xFF);
    for (u32 i = 0; i < 4; ++i) {
        u8* chunk = &page[528 * i];
        std::fill_n(chunk, 512, 0);
        for (u32 k = 0; k < 512 && 512 * i + k < table.size(); ++k) chunk[k] = table[512 * i + k];
        const auto parity = rbaref::Rs10Parity(chunk);
        std::copy(parity.begin(), parity.end(), chunk + 518);
    }
    return page;
}

std::vector<u8> Dwx14Table(const DwxTable& t) {
    std::vector<u8> table(12 + 8 * t.entries.size());
    rbaref::PutLE32(&table[0], 0x8192A5A6);
    rbaref::PutLE32(&table[4], t.count);
    rbaref::PutLE32(&table[8], t.redirect);
    for (std::size_t j = 0; j < t.entries.size(); ++j) {
        rbaref::PutLE32(&table[12 + 8 * j], t.entries[j].first);
        rbaref::PutLE32(&table[16 + 8 * j], t.entries[j].second);
    }
    return table;
}

// Logical block 0 stays on block 0, logical k on block k + 1 or its replacement from
// 1023 down; the table block is device block 0, so image block 0 (erased in the image)
// is not programmed.
TEST(Dwx14Job, TheTableGoesToBlockZeroAndTheUserAreaStartsAtBlockTwo) {
    const std::array<std::vector<u32>, MAX_SOCKET_NUM> bad{
        std::vector<u32>{}, {4, 1023}, {2, 3, 959}, {1000}};
    const std::array<DwxTable, MAX_SOCKET_NUM> tables{
        DwxTable{0, 1023, {}}, DwxTable{2, 1021, {{4, 1022}}},
        DwxTable{2, 1020, {{2, 1023}, {3, 1022}, {959, 1021}}}, DwxTable{0, 1023, {}}};
    // The interleaved page puts table bytes where the factory mark of a page would be.
    RangeJob job(kDwx14, 1024, bad, {{0, 16}, {959, 1}}, {{"Check BB Marker In DataFile", 0}});
    std::vector<u8>& first = job.Window({0, 16});
    std::fill_n(first.begin(), kBlockBytes, 0xFF);
    ASSERT_TRUE(job.rig->InitAndPowerUp());
    job.Run();
    const std::vector<u8> filler = Dwx14Page({});
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        SCOPED_TRACE("socket " + std::to_string(s));
        const sim::nand::NandChip& chip = job.rig->Chip(s);
        std::map<u32, u32> holder;
        for (u32 l = 1; l < 16; ++l) holder[l + 1] = l;
        for (auto [b, repl] : tables[s].entries)
            if (holder.count(b)) {
                holder[repl] = holder[b];
                holder.erase(b);
            }
        holder[0] = 959;
        for (u32 d = 0; d < 1024; ++d) {
            const auto h = holder.find(d);
            for (u32 p = 0; p < kPages; ++p) {
                if (h == holder.end()) {
                    ASSERT_FALSE(chip.PageProgrammed(0, d, p)) << "block " << d;
                    continue;
                }
                std::vector<u8> want = job.ImagePage(h->second, p);
                if (h->second == 959) want = p == 0 ? Dwx14Page(Dwx14Table(tables[s])) : filler;
                ASSERT_EQ(rbaref::DevicePage(chip, d, p), want) << "block " << d << " page " << p;
            }
        }
        EXPECT_EQ(chip.Stats().misuse.Total(), 0u) << chip.Stats().misuse.Describe();
    }
}

// A table of more than 62 entries runs on into the second sector; an image with data
// in block 0, where the table goes, is refused.
TEST(Dwx14Scheme, LongTablesAndTheSharedBlockZero) {
    kit::SchemeGeometry g{1024, 1024, 64, 64, 2048, 64, 8};
    kit::SchemeHarness h(g, kDwx14);
    h.Build();
    h.Initialize();
    std::vector<u32> bad;
    DwxTable t{63, 1023 - 63, {}};
    for (u32 i = 0; i < 63; ++i) {
        bad.push_back(100 + i);
        t.entries.push_back({100 + i, 1023 - i});
    }
    ASSERT_EQ(h.PowerUp(BadBlocks{bad}).readNotify, 0);
    BlockWindow bw(959, 1);
    ImagePageInfo& window = bw.w;
    const std::vector<u8> table = Dwx14Table(t);
    ASSERT_GT(table.size(), 512u);
    EXPECT_EQ(*h.Page(959, 0, window).data[0], Dwx14Page(table));
    u32 device[MAX_SOCKET_NUM];
    h.Scheme().BlockNumTranslate(0, device);
    EXPECT_EQ(device[0], 0u);
    h.Scheme().BlockNumTranslate(99, device);
    EXPECT_EQ(device[0], 1023u);

    BlockWindow zero(0, 1);
    const auto e = kit::CatchHostError([&] { h.Page(0, 0, zero.w); });
    ASSERT_TRUE(e.has_value());
    EXPECT_EQ(e->code, 553u);
    EXPECT_EQ(e->text, "Image block 0 holds data, but device block 0 holds the BBT.");
    std::fill(zero.bytes.begin(), zero.bytes.end(), 0xFF);
    const kit::PageData erased = h.Page(0, 5, zero.w);
    for (const auto& d : erased.data) EXPECT_FALSE(d.has_value());
}

}  // namespace
