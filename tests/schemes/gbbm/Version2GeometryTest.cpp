// "Samsung GBBM2" and "Samsung GBBM2 XSR" on the page sizes they are laid out for
// (512 words on an 8- or 16-bit bus, 1024 words on a 16-bit bus), driven through the
// scheme harness: every page of the three control blocks on four sockets.
#include <gtest/gtest.h>

#include <map>

#include "kit/SchemeHarness.h"
#include "kit/TestSupport.h"
#include "schemes/gbbm/XsrReference.h"

namespace {

using xsrref::Bytes;
using xsrref::Page;

constexpr u32 kGbbm2 = 0x21;
constexpr u32 kXsr = 0x106;
constexpr u32 kPpb = 16;
constexpr u32 kRbaStart = 52;
constexpr u32 kUnlocked = 20;
// The image blocks in front are 0 to 51; blocks 52 to 54 of the image stand for the three control
// blocks.
constexpr u32 kUba = kRbaStart;

const kit::BadBlocks kBad{{}, {1, 25, 53}, {5, 30, 52, 63}, {7, 8, 40, 62}};

// First unlocked, second unlocked, locked control block and the replacements, worked
// out by hand (the same layout as the whole-job test: the page size does not matter).
struct SocketLayout {
    // The unlocked pages are written to ctrl[0] but name ctrl[1], which itself is expected blank
    // throughout.
    std::array<u32, 3> ctrl;
    // Absolute device blocks, in the order in which the map pages list them.
    std::vector<std::pair<u32, u32>> repl;
};
// On socket 2 blocks 52 and 63 are bad, so the control blocks become 53, 54 and 62. Locked block 5
// takes 61, just below the locked control block, and unlocked block 30 takes 55, just above the
// unlocked ones.
const std::array<SocketLayout, 4> kReserved = {{
    {{52, 53, 63}, {}},
    {{52, 54, 63}, {{1, 62}, {25, 55}}},
    {{53, 54, 62}, {{5, 61}, {30, 55}}},
    {{52, 53, 63}, {{7, 61}, {8, 60}, {40, 54}}},
}};

struct Geometry {
    const char* name;
    u32 mainWords, spareWords;
    u8 bus;
    // Bytes, where the fields count bus words: 512 words are 512 bytes on the 8-bit bus and 1024
    // on the 16-bit bus.
    u32 Main() const { return mainWords * bus / 8; }
    u32 Spare() const { return spareWords * bus / 8; }
    kit::SchemeGeometry Scheme() const { return {64, 64, kPpb, 20, mainWords, spareWords, bus}; }
};
constexpr Geometry k512x8{"512 words, 8-bit", 512, 16, 8};
constexpr Geometry k512x16{"512 words, 16-bit", 512, 16, 16};
constexpr Geometry k1024x16{"1024 words, 16-bit", 1024, 32, 16};

// The five page buffers of one socket as the format lays them out, spare bytes and
// the byte exchange of 16-bit devices included.
struct Buffers {
    // For kGbbm2 the parti page is never filled and stays as constructed.
    Page ulock, lock, umap, lmap, parti;
    explicit Buffers(const Geometry& g)
        : ulock(g.Main(), g.Spare()),
          lock(g.Main(), g.Spare()),
          umap(g.Main(), g.Spare()),
          lmap(g.Main(), g.Spare()),
          parti(g.Main(), g.Spare()) {}
};

// The order is fixed: main content, then spare bytes, then the byte exchange, which runs over
// both. Expected() takes its sectors from the finished pages, so whatever it adds itself must
// already be in device byte order.
Buffers Build(u32 scheme, const Geometry& g, const SocketLayout& l) {
    Buffers b(g);
    xsrref::PcbPage(b.ulock, "ULOCKPCH", l.ctrl[1]);
    xsrref::PcbPage(b.lock, "LOCKPCHD", l.ctrl[2]);
    std::vector<std::pair<u32, u32>> u, k;
    for (const auto& [bad, repl] : l.repl) {
        // The map counts replacements from block 52: on socket 1, {25, 55} is listed as 25 and 3.
        if (bad >= kUnlocked && bad < kRbaStart) u.emplace_back(bad, repl - kRbaStart);
        if (bad < kUnlocked) k.emplace_back(bad, repl - kRbaStart);
    }
    // The content is asked for once on all page sizes; Mirror and MapCarrier repeat it in the
    // second sector of larger pages.
    xsrref::MapPage(b.umap, u, 1);
    xsrref::MapPage(b.lmap, k, 1);
    if (scheme == kXsr) {
        const u8 sig[8] = {'P', 'A', 'R', 'T', 'I', 0, 0, 0};
        // The single entry matches the options the test sets: ID 1, attribute 0, start 0, length
        // 52.
        xsrref::PartitionPage(b.parti, sig, {{1, 0, 0, 52}});
    }
    if (g.mainWords == 512 && g.bus == 8) {
        // The page numbers 832, 1008 and 834 do not follow the socket's real control blocks. The
        // 512-word pages on the 16-bit bus get no spare bytes here at all.
        xsrref::SmallSpare(b.ulock, true, kRbaStart * kPpb);
        xsrref::SmallSpare(b.lock, true, 63 * kPpb);
        xsrref::SmallSpare(b.umap, true, kRbaStart * kPpb + 2);
        xsrref::SmallSpare(b.lmap, false, 0);
    } else if (g.mainWords == 1024) {
        for (Page* p : {&b.ulock, &b.lock, &b.umap, &b.lmap, &b.parti})
            xsrref::LargeSpare(*p, false);
    }
    if (g.bus == 16)
        for (Page* p : {&b.ulock, &b.lock, &b.umap, &b.lmap, &b.parti}) xsrref::SwapPairs(p->bytes);
    return b;
}

// Works on a copy and leaves the spare area alone. The main area must be at least 1024 bytes,
// which rules out the 8-bit geometry.
Bytes Mirror(const Page& p) {
    Bytes out = p.bytes;
    std::memcpy(&out[512], &out[0], 512);
    return out;
}

// A map page of the 1024-word geometry: the map's first sector twice, and the spare group of that
// sector behind all four. It writes up to sector 3, so smaller pages must not be passed.
Bytes MapCarrier(const Geometry& g, const Page& map) {
    const u8* m = map.bytes.data();
    const u8* sp = m + g.Main();
    Bytes out =
        xsrref::FromSectors(g.Main(), g.Spare(), {m, m, nullptr, nullptr}, {sp, sp, sp, sp});
    // Sectors 2 and 3 repeat just the first 4 bytes of the map, at 1024 and 1536.
    for (u32 k = 2; k < 4; ++k) std::memcpy(&out[k * 512], m, 4);
    return out;
}

// The sector codes of "Samsung GBBM2 XSR" on 1024-word pages: the sector read as
// 32-bit words with their 16-bit halves exchanged, its code complemented (e0 e1 e2),
// stored in the sector's spare group as e1 e0 <byte 11> e2 from byte 8 on.
Bytes WithSectorCodes(const Geometry& g, Bytes page) {
    // The page comes in after the byte exchange and by value, so the caller's bytes stay
    // unchanged. Bytes 0 1 2 3 of each 32-bit word are read as 2 3 0 1.
    for (u32 k = 0; k < 4; ++k) {
        u8 w[512];
        for (u32 i = 0; i < 512; i += 4) {
            w[i] = page[k * 512 + i + 2];
            w[i + 1] = page[k * 512 + i + 3];
            w[i + 2] = page[k * 512 + i];
            w[i + 3] = page[k * 512 + i + 1];
        }
        const auto e = xsrref::Hamming(w, true);
        // Each sector has 16 spare bytes: the code of sector 1 starts at 2048 + 16 + 8 = 2072.
        u8* grp = &page[g.Main() + 16 * k + 8];
        // Byte 11 has to be moved to byte 10 first, because the last code byte overwrites it
        // below.
        grp[2] = grp[3];
        grp[0] = e[1];
        grp[1] = e[0];
        grp[3] = e[2];
    }
    return page;
}

// Every page of the three control blocks: (device block, page) -> bytes.
std::map<std::pair<u32, u32>, Bytes> Expected(u32 scheme, const Geometry& g, u32 s,
                                              const std::vector<u8>& image) {
    const SocketLayout& l = kReserved[s];
    const Buffers b = Build(scheme, g, l);
    const u32 pageBytes = g.Main() + g.Spare();
    std::map<std::pair<u32, u32>, Bytes> x;
    // All 48 pages begin as blank, so those that no branch fills are checked to be erased.
    for (u32 d = 0; d < 3; ++d)
        for (u32 p = 0; p < kPpb; ++p) x[{l.ctrl[d], p}] = xsrref::Blank(pageBytes);
    auto imagePage = [&](u32 p) {
        // Page p of image block 54, the image's place for the locked control block. Page 2 is page
        // 54 x 16 + 2 = 866 of the image.
        const auto at = image.begin() + (u64{kUba + 2} * kPpb + p) * pageBytes;
        return Bytes(at, at + pageBytes);
    };
    const bool xsr = scheme == kXsr;
    // One page layout for both schemes on the 8-bit bus, shared by kGbbm2 on the 16-bit bus; kXsr
    // has its own layout there.
    if (g.mainWords == 512 && (g.bus == 8 || !xsr)) {
        for (u32 p = 0; p < kPpb; ++p) {
            const bool control = p < 2, middle = p == 2 || p == 3;
            if (control) x[{l.ctrl[0], p}] = b.ulock.bytes;
            if (p >= 4) x[{l.ctrl[0], p}] = b.umap.bytes;
            if (control) x[{l.ctrl[2], p}] = b.lock.bytes;
            // Pages 2-3 of the locked block hold the partition table with kXsr. Otherwise the
            // image's own pages come through, so the two differ with p. In the unlocked block
            // these pages stay blank.
            if (middle) x[{l.ctrl[2], p}] = xsr ? b.parti.bytes : imagePage(p);
            if (p >= 4) x[{l.ctrl[2], p}] = b.lmap.bytes;
        }
    } else if (g.mainWords == 512) {
        // Each content takes whole pages here: control in page 0, partition table in page 1 of the
        // locked block, the map in pages 2 and 3.
        x[{l.ctrl[0], 0}] = Mirror(b.ulock);
        x[{l.ctrl[0], 2}] = x[{l.ctrl[0], 3}] = Mirror(b.umap);
        x[{l.ctrl[2], 0}] = Mirror(b.lock);
        x[{l.ctrl[2], 1}] = Mirror(b.parti);
        x[{l.ctrl[2], 2}] = x[{l.ctrl[2], 3}] = Mirror(b.lmap);
    } else if (!xsr) {
        const u8* u = b.ulock.bytes.data();
        const u8* k = b.lock.bytes.data();
        const Bytes img = imagePage(0);
        const u8* i = img.data();
        const u32 m = g.Main();
        x[{l.ctrl[0], 0}] = xsrref::FromSectors(m, g.Spare(), {u, u, nullptr, nullptr},
                                                {u + m, u + m, nullptr, nullptr});
        x[{l.ctrl[0], 1}] = MapCarrier(g, b.umap);
        // The second half of the locked page is the image's own, with the spare groups of sectors
        // 2 and 3 at spare offsets 32 and 48.
        x[{l.ctrl[2], 0}] = xsrref::FromSectors(m, g.Spare(), {k, k, i + 1024, i + 1536},
                                                {k + m, k + m, i + m + 32, i + m + 48});
        x[{l.ctrl[2], 1}] = MapCarrier(g, b.lmap);
    } else {
        const u32 m = g.Main();
        u8 tail[512], tailSpare[16];
        // An otherwise erased sector that fills the second half of the unlocked page. Its marks
        // are added after Build's byte exchange, so they stand as they lie on the device.
        std::memset(tail, 0xFF, sizeof tail);
        std::memset(tailSpare, 0xFF, sizeof tailSpare);
        const u8 marks[] = {0x01, 0xF8, 0x00, 0x00};
        std::memcpy(tail + 4, marks, 4);
        tailSpare[4] = 0xFE;
        const u8* u = b.ulock.bytes.data();
        const u8* k = b.lock.bytes.data();
        const u8* t = b.parti.bytes.data();
        // The codes are computed last, over the finished sectors, the tail ones included.
        x[{l.ctrl[0], 0}] =
            WithSectorCodes(g, xsrref::FromSectors(m, g.Spare(), {u, u, tail, tail},
                                                   {u + m, u + m, tailSpare, tailSpare}));
        x[{l.ctrl[0], 1}] = WithSectorCodes(g, MapCarrier(g, b.umap));
        x[{l.ctrl[2], 0}] = WithSectorCodes(
            g, xsrref::FromSectors(m, g.Spare(), {k, k, t, t}, {k + m, k + m, t + m, t + m}));
        x[{l.ctrl[2], 1}] = WithSectorCodes(g, MapCarrier(g, b.lmap));
    }
    return x;
}

struct Case {
    u32 scheme;
    Geometry geometry;
};

class Version2Geometry : public ::testing::TestWithParam<Case> {};

TEST_P(Version2Geometry, ControlBlocksOnEverySocket) {
    const Case c = GetParam();
    const Geometry& g = c.geometry;
    kit::SchemeHarness h(g.Scheme(), c.scheme);
    for (const auto& [name, value] :
         std::vector<std::pair<std::string, u32>>{{"Unlocked area: Start block", kUnlocked},
                                                  {"RBA area: Start block", kRbaStart},
                                                  {"RBA area: Number of blocks", 12},
                                                  {"UBA area: Start block", 0},
                                                  {"OS: Start block", 0},
                                                  {"OS: Number of blocks", 4},
                                                  {"Partition 1 ID", 1},
                                                  {"Partition 1 Attribute", 0},
                                                  {"Partition 1 Start", 0},
                                                  {"Partition 1 Length", 52},
                                                  {"Partition Table Format start size", 0}})
        h.Host().SetOption(name, value);
    h.Build();
    h.Initialize();
    const kit::PowerUpResult up = h.PowerUp(kBad);
    ASSERT_EQ(up.readNotify, 0);
    // Programming covers the three control blocks too, 52 + 3 = 55 blocks, while reading stops at
    // the 52 image blocks.
    EXPECT_EQ(h.Scheme().NumBlocksProgGet(), kUba + 3);
    EXPECT_EQ(h.Scheme().NumBlocksReadGet(), kUba);

    std::vector<u8> image = kit::PatternImage(g.Scheme(), 64);
    const kit::DeviceContents dev = h.Program(image);
    const auto map = h.Translations();
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        SCOPED_TRACE("socket " + std::to_string(s));
        for (u32 b = 0; b < kUba; ++b) {
            u32 on = b;
            for (const auto& [bad, repl] : kReserved[s].repl)
                if (bad == b) on = repl;
            // A good block stays in place and a bad one goes to its replacement: block 30 is found
            // on 55 on socket 2 and on 30 elsewhere.
            ASSERT_EQ(map[s][b], on) << b;
        }
        for (const auto& [where, bytes] : Expected(c.scheme, g, s, image)) {
            const auto it = dev[s].find(where.first * kPpb + where.second);
            // The contents must include the pages expected blank as well; an absent page ends the
            // test.
            ASSERT_NE(it, dev[s].end()) << where.first << "/" << where.second;
            EXPECT_EQ(it->second, bytes) << "block " << where.first << " page " << where.second;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Geometries, Version2Geometry,
                         ::testing::Values(Case{kGbbm2, k512x8}, Case{kGbbm2, k512x16},
                                           Case{kGbbm2, k1024x16}, Case{kXsr, k512x8},
                                           Case{kXsr, k512x16}, Case{kXsr, k1024x16}),
                         [](const ::testing::TestParamInfo<Case>& i) {
                             // Built from the numbers because a test name allows only letters,
                             // digits and underscores, which the geometry's own text does not keep
                             // to.
                             return std::string(i.param.scheme == kXsr ? "Gbbm2Xsr" : "Gbbm2") +
                                    "_" + std::to_string(i.param.geometry.mainWords) + "words_" +
                                    std::to_string(i.param.geometry.bus) + "bit";
                         });

}  // namespace
