// The two Talvoxine2 management-block layouts (0x33, 0x41) on a 2048-block device of
// four pages a block: where each region's blocks land on sockets with bad blocks in
// the consecutive-run regions and the language areas, the management page worked out
// from the format, the address tables rewritten per socket with fresh ECC words, and
// the refusals.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ByteOrder.h"
#include "bbm/frames/Talvoxine2Frame.h"
#include "kit/SchemeHarness.h"
#include "kit/SchemeRows.h"
#include "kit/TestSupport.h"
#include "schemes/productskip/ProductSkipJob.h"
#include "sim/ose/OseSim.h"

namespace {

constexpr u32 kT2 = 0x33;
constexpr u32 kT21 = 0x41;
constexpr kit::SchemeGeometry kDev{2048, 2048, 4, 40, 2048, 64, 8};
constexpr u32 kU = 4 * 2048;  // flash address unit of a block: its main bytes
constexpr u32 kPageBytes = 2112;
constexpr u32 kW = 4 * kPageBytes;  // one image block
constexpr u32 kNone = pstest::kNone;

// The 24-bit code from its definition: X the XOR of the bytes; per index bit j the
// parities of the bytes with bit j clear (E) and set (O); low line byte E0 O0 E1 O1 ..
// from bit 0, the high one from j = 4; the column byte from X's bits.
u32 RefEcc(const u8* d, u32 n) {
    u32 X = 0;
    u32 E[7] = {}, O[7] = {};
    const u32 bits = n <= 4 ? 2 : 7;
    auto parity = [](u32 v) {
        u32 p = 0;
        for (; v; v >>= 1) p ^= v & 1;
        return p;
    };
    for (u32 i = 0; i < n; ++i) {
        X ^= d[i];
        for (u32 j = 0; j < bits; ++j) ((i >> j) & 1 ? O[j] : E[j]) ^= d[i];
    }
    u32 low = 0, high = 0;
    for (u32 j = 0; j < bits; ++j) {
        const u32 pair = parity(E[j]) | parity(O[j]) << 1;
        if (j < 4)
            low |= pair << (2 * j);
        else
            high |= pair << (2 * (j - 4));
    }
    auto x = [&](u32 k) { return (X >> k) & 1; };
    const u32 col = (x(0) ^ x(2) ^ x(4) ^ x(6)) | (x(1) ^ x(3) ^ x(5) ^ x(7)) << 1 |
                    (x(0) ^ x(1) ^ x(4) ^ x(5)) << 2 | (x(2) ^ x(3) ^ x(6) ^ x(7)) << 3 |
                    (x(0) ^ x(1) ^ x(2) ^ x(3)) << 4 | (x(4) ^ x(5) ^ x(6) ^ x(7)) << 5;
    return col << 16 | high << 8 | low;
}

TEST(Talvoxine2Codes, EccFromItsDefinition) {
    const u8 one[4] = {0, 0, 0, 1};
    const u8 zero[4] = {};
    EXPECT_EQ(RefEcc(one, 4), 0x15000Au);
    EXPECT_EQ(RefEcc(zero, 4), 0u);
    const u32 seed = kit::TestSeed("Talvoxine2 ECC");
    std::vector<u8> data(128);
    for (u32 round = 0; round < 8; ++round) {
        for (std::size_t i = 0; i < data.size(); ++i)
            data[i] = static_cast<u8>((seed + round * 977 + i * 31) >> (i % 7));
        for (u32 n : {4u, 128u})
            EXPECT_EQ(Talvoxine2Frame::tools_calculate_ecc(data.data(), n), RefEcc(data.data(), n))
                << n;
    }
}

struct Rig {
    explicit Rig(u32 scheme, std::vector<std::pair<std::string, u32>> options = {})
        : h(kDev, scheme, Config()) {
        for (const auto& [n, v] : options) h.Host().SetOption(n, v);
        image = pstest::StampedImage(2048, kPageBytes, 2048, 4);
    }
    static sim::host::HostConfig Config() {
        sim::host::HostConfig c;
        c.workSpaceBytes = 2 << 20;
        return c;
    }
    void Start() {
        h.Host().SetImage(image);
        h.Build();
        h.Initialize();
    }
    // Word `word` (32-bit big-endian) of page 0 of a logical block as socket s gets it.
    u32 Word(u32 block, u32 s, u32 word) {
        ImagePageInfo w = h.WindowOver(image);
        const kit::PageData page = h.Page(block, 0, w);
        return bo::GetBE32(page.data[s]->data() + 4 * word);
    }
    void PutWord(u32 block, u32 word, u32 value) {
        bo::PutBE32(&image[u64{block} * kW + 4 * word], value);
    }
    // A table block as the product's image carries it: erased but for its entries.
    void EraseBlock(u32 block) {
        std::fill(image.begin() + static_cast<std::ptrdiff_t>(u64{block} * kW),
                  image.begin() + static_cast<std::ptrdiff_t>(u64{block + 1} * kW), 0xFF);
    }
    kit::SchemeHarness h;
    std::vector<u8> image;
};

// The management page from the format: slots 0-99 from byte 10, the ECC word of bytes
// 0-127, slots 100-199 from byte 128, the ECC word of bytes 128-255, the list from 256.
std::vector<u8> ManagementPage(const std::vector<std::pair<u32, u32>>& slots,
                               const std::vector<u32>& bad) {
    std::vector<u8> p(kPageBytes, 0xFF);
    std::memcpy(p.data(), "Talvoxine2", 10);
    auto at = [](u32 k) {
        return k < 100 ? 10 + 4 * k : k < 200 ? 128 + 4 * (k - 100) : 256 + 4 * (k - 200);
    };
    for (const auto& [k, block] : slots)
        if (k < 100) bo::PutBE32(&p[at(k)], block * kU);
    bo::PutBE32(&p[124], RefEcc(p.data(), 128));
    for (const auto& [k, block] : slots)
        if (k >= 100) bo::PutBE32(&p[at(k)], block * kU);
    bo::PutBE32(&p[252], RefEcc(&p[128], 128));
    for (std::size_t i = 0; i < bad.size(); ++i) bo::PutBE32(&p[256 + 4 * i], bad[i] * kU);
    return p;
}

// Areas at 524, 922 and 1320 (D - 1524 + 398 a), the tail from 1718.
TEST(Talvoxine2Scheme, RegionsOnFourSockets) {
    Rig r(kT2);
    r.Start();
    const kit::BadBlocks bad{
        {}, {66, 80, 200, 525, 600}, {1, 2, 193, 449, 1718, 2047}, {79, 81, 83}};
    ASSERT_EQ(r.h.PowerUp(bad).readNotify, 0);
    const auto map = r.h.Translations();
    struct Expect {
        u32 logical;
        u32 device[4];
    };
    const Expect cases[] = {
        {0, {0, 0, 0, 0}},
        {1, {1, 1, 3, 1}},
        {64, {64, 64, kNone, 64}},  // skip from 1: none past 64
        {65, {65, 67, 65, 65}},     // P1: 66 bad pushes it to 67
        {66, {66, 68, 66, 66}},
        {77, {77, 81, 77, 77}},  // P7 on socket 1 jumps past 80
        {78, {78, 82, 78, 78}},
        {79, {79, 83, 79, 84}},  // T: on socket 3 the first three good in a row from 84
        {81, {81, 85, 81, 86}},
        {82, {192, 192, 192, 192}},
        {192, {192, 192, 192, 192}},
        {200, {200, 201, 201, 200}},      // skip from 193
        {448, {448, kNone, kNone, 448}},  // none past 448
        {449, {449, 449, 450, 449}},
        {513, {513, 513, 513, 513}},
        {524, {524, 526, 524, 524}},    // area 0: A1, the pair 525/526 not good on socket 1
        {527, {527, 529, 527, 527}},    // A2 + 1
        {528, {528, 530, 528, 528}},    // behind the second pair
        {591, {591, kNone, 591, 591}},  // none past G + 67
        {600, {600, 601, 600, 600}},    // from G + 68
        {921, {921, kNone, 921, 921}},
        {1717, {1717, 1717, 1717, 1717}},
        {1718, {1718, 1718, 1719, 1718}},  // the tail
        {2047, {2047, 2047, kNone, 2047}},
    };
    for (const Expect& e : cases)
        for (u32 s = 0; s < MAX_SOCKET_NUM; ++s)
            EXPECT_EQ(map[s][e.logical], e.device[s]) << "logical " << e.logical << " socket " << s;

    // Socket 1's management page.
    std::vector<std::pair<u32, u32>> slots{
        {0, 1},    {1, 65},   {2, 67},   {3, 69},    {4, 69},   {5, 71},   {6, 71},
        {7, 73},   {8, 73},   {9, 75},   {10, 75},   {11, 77},  {12, 77},  {13, 79},
        {14, 81},  {15, 83},  {16, 83},  {17, 86},   {18, 86},  {19, 193}, {20, 193},
        {21, 449}, {22, 449}, {23, 513}, {24, 1718}, {25, 2048}};
    const u32 areas[3][6] = {{526, 528, 592, 592, 593, 922},
                             {922, 924, 990, 990, 991, 1320},
                             {1320, 1322, 1388, 1388, 1389, 1718}};
    for (u32 a = 0; a < 3; ++a)
        for (u32 k = 0; k < 6; ++k) slots.push_back({100 + 6 * a + k, areas[a][k]});
    ImagePageInfo w = r.h.WindowOver(r.image);
    for (u32 block : {0u, 65u}) {
        const kit::PageData page = r.h.Page(block, 0, w);
        ASSERT_EQ(page.mode, BadBlockMgr::DATA_MODE_PER_SOCKET);
        EXPECT_EQ(*page.data[1], ManagementPage(slots, {66, 80, 200, 525, 600})) << block;
    }
    // Without bad blocks: P1 = 65 .. P7 = 77, T = 79, slots 16-18 = 79, 82, 82.
    const std::vector<u8> clean = *r.h.Page(0, 0, w).data[0];
    EXPECT_EQ(bo::GetBE32(&clean[10 + 4 * 14]), 77 * kU);
    EXPECT_EQ(bo::GetBE32(&clean[10 + 4 * 16]), 79 * kU);
    EXPECT_EQ(bo::GetBE32(&clean[10 + 4 * 17]), 82 * kU);
    EXPECT_EQ(bo::GetBE32(&clean[10 + 4 * 18]), 82 * kU);
    EXPECT_EQ(r.h.Host().BlockEnableLog().back().block, 65u);
}

// Area tables point to where their targets landed on each socket, with the ECC word of
// every rewritten address in the paired block; a word 0xFFFFFFFF, an address that did
// not move and one beyond the device stay as in the image. The fixed table of block 79
// points into T + 2. A second power-up starts again from the image's tables.
TEST(Talvoxine2Scheme, AddressTablesRewrittenPerSocket) {
    Rig r(kT2);
    const u32 G = 524;
    for (u32 a = 0; a < 3; ++a)
        for (u32 j : {0u, 1u, 68u}) r.EraseBlock(G + 398 * a + j);
    r.EraseBlock(79);
    r.PutWord(G, 0, 600 * kU + 100);  // logical 600: block 601 on socket 1
    r.PutWord(G, 1, 0xFFFFFFFF);
    r.PutWord(G, 2, 3000 * kU);      // beyond the device
    r.PutWord(G, 3, 82 * kU + 4);    // logical 82 lies in block 192 everywhere
    r.PutWord(G + 68, 5, 595 * kU);  // the third table of the area: not moved
    r.PutWord(79, 0, 5 * kU + 8);
    r.Start();
    const kit::BadBlocks bad{{}, {66, 80, 200, 525, 600}, {}, {79, 81, 83}};
    ASSERT_EQ(r.h.PowerUp(bad).readNotify, 0);
    EXPECT_EQ(r.h.Host().EventLog().back(),
              "Talvoxine2: 1 addresses in image block 524 lie beyond the device, left as they are");
    const u32 imageEcc0 = r.Word(G + 2, 0, 0);
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        SCOPED_TRACE("socket " + std::to_string(s));
        const u32 w0 = s == 1 ? 601 * kU + 100 : 600 * kU + 100;
        EXPECT_EQ(r.Word(G, s, 0), w0);
        u8 bytes[4];
        bo::PutBE32(bytes, w0);
        EXPECT_EQ(r.Word(G + 2, s, 0), s == 1 ? RefEcc(bytes, 4) : imageEcc0);
        EXPECT_EQ(r.Word(G, s, 1), 0xFFFFFFFFu);
        EXPECT_EQ(r.Word(G, s, 2), 3000 * kU);
        EXPECT_EQ(r.Word(G, s, 3), 192 * kU + 4);
        bo::PutBE32(bytes, 192 * kU + 4);
        EXPECT_EQ(r.Word(G + 2, s, 3), RefEcc(bytes, 4));
        EXPECT_EQ(r.Word(G + 68, s, 5), 595 * kU);
        const u32 T = s == 1 ? 83 : s == 3 ? 84 : 79;
        EXPECT_EQ(r.Word(79, s, 0), (T + 2) * kU + 8);
        bo::PutBE32(bytes, (T + 2) * kU + 8);
        EXPECT_EQ(r.Word(80, s, 0), RefEcc(bytes, 4));
    }
    // The rest of the copy is the image's.
    ImagePageInfo w = r.h.WindowOver(r.image);
    EXPECT_EQ(*r.h.Page(G, 1, w).data[2], pstest::ImagePage(r.image, G, 1, kPageBytes, 4));
    ASSERT_EQ(r.h.PowerUp({}).readNotify, 0);
    EXPECT_EQ(r.Word(G, 1, 0), 600 * kU + 100);
    EXPECT_EQ(r.Word(79, 1, 0), 81 * kU + 8);
}

TEST(Talvoxine2_1Scheme, RegionsAreasAndFixedTables) {
    Rig r(kT21, {{"Talvoxine2 - language cnt", 4}});
    r.EraseBlock(80);
    r.EraseBlock(84);
    r.PutWord(80, 0, 3 * kU);
    r.PutWord(84, 0, 4 * kU + 12);
    r.Start();
    const kit::BadBlocks bad{{}, {65, 81, 130}, {}, {}};
    ASSERT_EQ(r.h.PowerUp(bad).readNotify, 0);
    const auto map = r.h.Translations();
    // Socket 0: S = 65, pairs 66 .. 79, Q1 = 80, Q2 = 84. Socket 1: S = 66, P1 = 67 ..
    // P7 = 79, Q1 from 82 (81 bad), Q2 = 86.
    struct Expect {
        u32 logical, s0, s1;
    };
    const Expect cases[] = {{65, 65, 66},      {66, 66, 67},    {67, 67, 68},      {79, 79, 80},
                            {80, 80, 82},      {83, 83, 85},    {84, 84, 86},      {87, 87, 89},
                            {88, 128, 128},    {130, 130, 131}, {384, 384, kNone}, {456, 456, 456},
                            {2047, 2047, 2047}};
    for (const Expect& e : cases) {
        EXPECT_EQ(map[0][e.logical], e.s0) << e.logical;
        EXPECT_EQ(map[1][e.logical], e.s1) << e.logical;
    }
    EXPECT_EQ(r.Word(80, 0, 0), 82 * kU);
    EXPECT_EQ(r.Word(80, 1, 0), 84 * kU);
    EXPECT_EQ(r.Word(84, 0, 0), 86 * kU + 12);
    EXPECT_EQ(r.Word(84, 1, 0), 88 * kU + 12);
    // Areas from 2048 - 4 x 398 = 456: slot 100 of socket 0 names it.
    ImagePageInfo w = r.h.WindowOver(r.image);
    const std::vector<u8> page = *r.h.Page(0, 0, w).data[0];
    EXPECT_EQ(bo::GetBE32(&page[128]), 456 * kU);
    EXPECT_EQ(bo::GetBE32(&page[10 + 4 * 26]), 449 * kU);
    EXPECT_EQ(r.h.Page(456 + 69, 0, w).mode, BadBlockMgr::DATA_MODE_PER_SOCKET);
}

TEST(Talvoxine2Scheme, Refusals) {
    struct Case {
        const char* what;
        u32 scheme;
        kit::SchemeGeometry g;
        u32 workSpace;
        std::vector<std::pair<std::string, u32>> options;
        u32 code;
        const char* text;
    };
    const std::vector<std::pair<std::string, u32>> four{{"Talvoxine2 - language cnt", 4}};
    const Case cases[] = {
        {"this device",
         kT2,
         kit::kThisDevice,
         1 << 20,
         {},
         553,
         "Device too small for the Talvoxine2 layout"},
        {"this device 0x41", kT21, kit::kThisDevice, 1 << 20, four, 553,
         "Device too small for the Talvoxine2 layout"},
        {"work space",
         kT2,
         kDev,
         100 * kW - 1,
         {},
         545,
         "Work Space not large enough, check Database !!!"},
        {"work space 0x41", kT21, kDev, 140 * kW - 1, four, 545,
         "Work Space not large enough, check Database !!!"},
        {"count 3",
         kT21,
         kDev,
         1 << 20,
         {{"Talvoxine2 - language cnt", 3}},
         553,
         "Parameter out of range: Talvoxine2 - language cnt "},
        {"count 6",
         kT21,
         kDev,
         1 << 20,
         {{"Talvoxine2 - language cnt", 6}},
         553,
         "Parameter out of range: Talvoxine2 - language cnt "},
        // Five areas need 449 + 5 x 398 = 2439 blocks.
        {"five areas",
         kT21,
         kDev,
         2 << 20,
         {{"Talvoxine2 - language cnt", 5}},
         553,
         "Device too small for the Talvoxine2 layout"},
        {"count missing",
         kT21,
         kDev,
         1 << 20,
         {},
         553,
         "Missing parameter: Talvoxine2 - language cnt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sim::host::HostConfig config;
        config.workSpaceBytes = c.workSpace;
        kit::SchemeHarness h(c.g, c.scheme, config);
        for (const auto& [n, v] : c.options) h.Host().SetOption(n, v);
        h.Build();
        const auto err = kit::CatchHostError([&] { h.Initialize(); });
        ASSERT_TRUE(err.has_value());
        EXPECT_EQ(err->code, c.code);
        EXPECT_EQ(err->text, c.text);
    }
}

// A list longer than the management page holds fails its socket alone.
TEST(Talvoxine2Scheme, ALongListFailsItsSocket) {
    kit::SchemeGeometry g = kDev;
    g.BlkBadMax = 600;
    sim::host::HostConfig config;
    config.workSpaceBytes = 2 << 20;
    kit::SchemeHarness h(g, kT2, config);
    h.Build();
    h.Initialize();
    std::vector<u32> many;
    for (u32 b = 1100; b < 1100 + 465; ++b) many.push_back(b);  // (2112 - 256) / 4 = 464 fit
    ASSERT_EQ(h.PowerUp(kit::BadBlocks{{}, {}, many}).readNotify, 0);
    EXPECT_EQ(h.Host().FailedSockets(), 1u << 2);
    EXPECT_EQ(h.Host().EventLog().back(),
              "Talvoxine2 regions or bad block list do not fit on Skt2");
}

}  // namespace

namespace {

// Both IDs initialised twice and powered up on a 2048-block device: each returns its
// memory and sends the destructor lines of its registry row.
TEST(Talvoxine2Schemes, BothIdsSendTheDestructorLinesOfTheirRows) {
    const std::pair<u32, std::vector<std::pair<std::string, u32>>> cases[] = {
        {kT2, {}},
        {kT21, {{"Talvoxine2 - language cnt", 4}}},
    };
    for (const auto& [id, options] : cases) {
        SCOPED_TRACE(kit::RowOf(id).file);
        Rig r(id, options);
        r.Start();
        r.h.Initialize();
        r.h.PowerUp({});
        EXPECT_EQ(r.h.Destroy(), kit::RowOf(id).trace);
    }
}

}  // namespace

namespace {

// A whole job on a 2048-block device of two pages a block. Several logical blocks at a
// region's end share its last block, so the image leaves them empty and free pages are
// not programmed, as the product's images are laid out; every page verifies.
TEST(Talvoxine2Job, RegionsManagementPagesAndTablesOnFourSockets) {
    constexpr u32 kPages = 2;
    constexpr u32 kUnit = kPages * 2048;
    constexpr u64 kBlock = u64{kPages} * kPageBytes;
    const pstest::Bad bad{
        std::vector<u32>{}, {66, 80, 525, 600}, {79, 81, 83, 1718}, {1, 2, 193, 2047}};
    pstest::DeviceJob job(2048, kT2, bad, {{"Skip Free Pages", 1}}, {0}, {kPages, 1 << 20});
    std::vector<u8> image = pstest::StampedImage(2048, kPageBytes, 2048, kPages);
    auto erase = [&](u32 first, u32 last) {
        std::fill(image.begin() + static_cast<std::ptrdiff_t>(first * kBlock),
                  image.begin() + static_cast<std::ptrdiff_t>((last + 1) * kBlock), 0xFF);
    };
    // A region's bad blocks make as many of its last logical blocks share its last block.
    for (u32 end : {64u, 448u, 512u, 523u, 591u, 921u, 989u, 1319u, 1387u, 1717u, 2047u})
        erase(end - 3, end);
    erase(82, 192);
    for (u32 a = 0; a < 3; ++a)
        for (u32 j : {0u, 1u, 2u, 3u, 68u, 69u}) erase(524 + 398 * a + j, 524 + 398 * a + j);
    erase(79, 80);
    bo::PutBE32(&image[524 * kBlock], 600 * kUnit + 100);
    bo::PutBE32(&image[79 * kBlock], 5 * kUnit + 8);
    ASSERT_TRUE(job.PowerUp(image));
    const auto [program, verify] = job.ProgramAndVerify(image);
    ASSERT_EQ(program, ALG_OK);
    ASSERT_EQ(verify, ALG_OK);
    EXPECT_TRUE(job.rig->Host().SocketFailures().empty());

    struct Expect {
        u32 logical;
        u32 device[4];
    };
    const Expect cases[] = {
        {1, {1, 1, 1, 3}},
        {30, {30, 30, 30, 32}},
        {65, {65, 67, 65, 65}},
        {78, {78, 82, 78, 78}},
        {81, {81, 85, 86, 81}},
        {200, {200, 200, 200, 201}},
        {450, {450, 450, 450, 450}},
        {600, {600, 601, 600, 600}},
        {1000, {1000, 1000, 1000, 1000}},
        {1800, {1800, 1800, 1801, 1800}},
    };
    for (const Expect& e : cases)
        for (u32 s = 0; s < MAX_SOCKET_NUM; ++s)
            EXPECT_EQ(job.Page(s, e.device[s], 1),
                      pstest::ImagePage(image, e.logical, 1, kPageBytes, kPages))
                << "logical " << e.logical << " socket " << s;
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        SCOPED_TRACE("socket " + std::to_string(s));
        // The management page in block 0 and in logical 65's block, the same bytes.
        const std::vector<u8> mgmt = job.Page(s, 0, 0);
        EXPECT_EQ(std::string(mgmt.begin(), mgmt.begin() + 10), "Talvoxine2");
        EXPECT_EQ(job.Page(s, s == 1 ? 67 : 65, 0), mgmt);
        // Each ECC word covers its half with the word itself still erased.
        for (u32 half = 0; half < 2; ++half) {
            std::vector<u8> bytes(mgmt.begin() + 128 * half, mgmt.begin() + 128 * (half + 1));
            std::fill(bytes.begin() + 124, bytes.end(), 0xFF);
            EXPECT_EQ(bo::GetBE32(&mgmt[128 * half + 124]), RefEcc(bytes.data(), 128)) << half;
        }
        for (std::size_t k = 0; k < bad[s].size(); ++k)
            EXPECT_EQ(bo::GetBE32(&mgmt[256 + 4 * k]), bad[s][k] * kUnit);
        // The area table and the fixed table, each socket's own.
        const u32 tableBlock = s == 1 ? 526 : 524;
        EXPECT_EQ(bo::GetBE32(job.Page(s, tableBlock, 0).data()),
                  (s == 1 ? 601 : 600) * kUnit + 100);
        const u32 T = s == 1 ? 83 : s == 2 ? 84 : 79;
        EXPECT_EQ(bo::GetBE32(job.Page(s, T, 0).data()), (T + 2) * kUnit + 8);
    }
    job.ExpectNoMisuse();
}

}  // namespace
