// "Pellory RBA style" as whole jobs on the simulated programmer and driven on its own:
// every bad block replaced from the top of the reserved area, block 0 carrying the
// header and the replacement table with their CRC and ECC slices, a later job reading
// the table back instead of the marks, and what happens to tables that do not verify,
// to entries past the device and to a reserved area that runs out.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "kit/SchemeHarness.h"
#include "kit/TestSupport.h"
#include "schemes/rba/RbaReference.h"
#include "sim/programmer/JobRunner.h"

namespace {

using namespace sim::programmer;
using rbaref::kBlockBytes;
using rbaref::kMain;
using rbaref::kPageBytes;
using rbaref::kPages;

constexpr u32 kPellory = 0xDE;
constexpr u32 kDevBlocks = 1024;
// 1000 reserved blocks leave logical blocks 0 to 23; the reserved area is 24 to 1023.
constexpr u32 kReserved = 1000;
constexpr u32 kLogical = kDevBlocks - kReserved;
constexpr u32 kTablePage = 63;
constexpr u32 kTableOffset = 1024;

struct Replacement {
    u32 bad, repl;
};

// Per socket the factory bad blocks, and the replacements counted down from block 1023
// in ascending order: a bad replacement is itself replaced.
const std::array<std::vector<u32>, MAX_SOCKET_NUM> kBad{
    std::vector<u32>{}, {5, 1010}, {9, 1023}, {7, 8, 1022}};
const std::array<std::vector<Replacement>, MAX_SOCKET_NUM> kRepl{
    std::vector<Replacement>{},
    {{5, 1023}, {1010, 1022}},
    {{9, 1023}, {1023, 1022}},
    {{7, 1023}, {8, 1022}, {1022, 1021}}};

u32 Lands(const std::vector<Replacement>& repl, u32 logical) {
    u32 b = logical;
    for (bool moved = true; moved;) {
        moved = false;
        for (const Replacement& r : repl)
            if (r.bad == b) {
                b = r.repl;
                moved = true;
                break;
            }
    }
    return b;
}

// The image: 24 stamped blocks; the table area of block 0's page 63 erased, as the
// product's image leaves it.
const std::vector<u8>& Image() {
    static const std::vector<u8> image = [] {
        std::vector<u8> im = rbaref::StampedImage(kLogical);
        std::fill_n(im.begin() + kTablePage * kPageBytes + kTableOffset, 256, 0xFF);
        return im;
    }();
    return image;
}

std::vector<std::pair<std::string, u32>> Options(u32 reserved = kReserved) {
    return {{"Pel: Manufactory ID", 0xAD},
            {"Pel: Device ID", 0xA1},
            {"Pel: Number of Reserved blocks", reserved},
            {"Check BB Marker In DataFile", 0}};
}

// The header page: the image's page 0 with the six fields (little-endian, the default
// mode) and the protected slice of sector 0.
std::vector<u8> ExpectedHeader() {
    std::vector<u8> page = rbaref::ImagePage(Image(), 0, 0);
    const std::pair<u32, u32> fields[] = {{0x44, 0xA1AD},           {0x48, 2048 * 64},
                                          {0x4C, 1024 * 2048 * 64}, {0x68, 20},
                                          {0x6C, 0x1FC00},          {0x84, 2048}};
    for (auto [at, v] : fields) rbaref::PutLE32(&page[at], v);
    const auto slice = rbaref::PellorySlice(&page[0]);
    std::copy(slice.begin(), slice.end(), page.begin() + kMain);
    return page;
}

// The table page: entries bad << 16 | replacement from byte 1024 on, the slice of
// sector 2 at spare bytes 32-47.
std::vector<u8> ExpectedTable(const std::vector<Replacement>& repl) {
    std::vector<u8> page = rbaref::ImagePage(Image(), 0, kTablePage);
    for (std::size_t j = 0; j < repl.size(); ++j)
        rbaref::PutLE32(&page[kTableOffset + 4 * j], repl[j].bad << 16 | repl[j].repl);
    const auto slice = rbaref::PellorySlice(&page[kTableOffset]);
    std::copy(slice.begin(), slice.end(), page.begin() + kMain + 32);
    return page;
}

JobSpec PelloryJob() {
    JobSpec jobSpec;
    jobSpec.image = Image();
    jobSpec.scheme = kPellory;
    jobSpec.options = Options();
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s)
        if (!kBad[s].empty()) jobSpec.faults[s] = {rbaref::BadBlocksFault(kBad[s])};
    jobSpec.windowBlocks = 24;
    return jobSpec;
}

const JobResult& FirstJob() {
    static const JobResult result = RunJob(PelloryJob());
    return result;
}

void ExpectDevices(const JobResult& result) {
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        SCOPED_TRACE("socket " + std::to_string(s));
        const SocketResult& socket = result.sockets[s];
        ASSERT_TRUE(socket.device);
        EXPECT_EQ(socket.badBlocks, kBad[s]);
        for (const auto& [name, value] : socket.chip)
            if (name == "double_writes") {
                EXPECT_EQ(value, 0u);
            }
        std::map<u32, u32> holder;
        for (u32 l = 0; l < kLogical; ++l) holder[Lands(kRepl[s], l)] = l;
        for (u32 d = 0; d < kDevBlocks; ++d) {
            const auto h = holder.find(d);
            for (u32 p = 0; p < kPages; ++p) {
                if (h == holder.end()) {
                    ASSERT_FALSE(socket.device->PageProgrammed(0, d, p)) << "block " << d;
                    continue;
                }
                std::vector<u8> want = rbaref::ImagePage(Image(), h->second, p);
                if (h->second == 0 && p == 0) want = ExpectedHeader();
                if (h->second == 0 && p == kTablePage) want = ExpectedTable(kRepl[s]);
                ASSERT_EQ(rbaref::DevicePage(*socket.device, d, p), want)
                    << "block " << d << " page " << p << " logical " << h->second;
            }
        }
    }
}

TEST(PelloryJob, BadBlocksAreReplacedFromTheTopAndBlockZeroCarriesHeaderAndTable) {
    const JobResult& result = FirstJob();
    ASSERT_TRUE(result.errors.empty()) << result.errors[0].text;
    EXPECT_TRUE(result.Passed());
    ExpectDevices(result);
}

// The devices of the first job, their factory marks gone: with "bad block detection"
// the scheme reads its table and the job lays the image out as before.
TEST(PelloryJob, ASecondJobReadsTheTableBack) {
    const JobResult& first = FirstJob();
    ASSERT_TRUE(first.Passed());
    JobSpec jobSpec = PelloryJob();
    jobSpec.faults = {};
    jobSpec.options.emplace_back("bad block detection", 1);
    jobSpec.prepareChip = [&first](unsigned s, sim::nand::NandChip& chip) {
        rbaref::LoadWithoutMarks(*first.sockets[s].device, chip, kDevBlocks);
    };
    const JobResult again = RunJob(jobSpec);
    ASSERT_TRUE(again.errors.empty()) << again.errors[0].text;
    EXPECT_TRUE(again.Passed());
    ExpectDevices(again);
}

// Spare byte 0 of page 0 is 0x00 (the boot loader's layout): a later scan of the factory
// marks takes block 0 for bad and the base check refuses every socket.
TEST(PelloryJob, AMarkScanOfAProgrammedDeviceSeesBlockZeroBad) {
    const JobResult& first = FirstJob();
    ASSERT_TRUE(first.Passed());
    JobSpec jobSpec = PelloryJob();
    jobSpec.faults = {};
    jobSpec.prepareChip = [&first](unsigned s, sim::nand::NandChip& chip) {
        rbaref::LoadWithoutMarks(*first.sockets[s].device, chip, kDevBlocks);
    };
    const JobResult again = RunJob(jobSpec);
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        EXPECT_FALSE(again.sockets[s].Passed());
        EXPECT_TRUE(
            rbaref::LogHas(again.eventLog, "Block 0 is bad on Skt" + std::to_string(4 - s)));
    }
}

// A fresh device's block 0 is erased: no slice verifies, so the table is not taken for
// an empty one and the scan falls back to the factory marks.
TEST(PelloryJob, ABlankTableFallsBackToTheMarks) {
    JobSpec jobSpec = PelloryJob();
    jobSpec.options.emplace_back("bad block detection", 2);
    const JobResult result = RunJob(jobSpec);
    ASSERT_TRUE(result.errors.empty()) << result.errors[0].text;
    EXPECT_TRUE(result.Passed());
    EXPECT_TRUE(rbaref::LogHas(result.eventLog, "Use BBMARK_DEFAULT BB mark style As error met"));
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) EXPECT_EQ(result.sockets[s].badBlocks, kBad[s]);
}

// One changed byte in socket 1's table sector: its CRC and ECC no longer match, the
// table is not read, and with detection 1 the power-up fails.
TEST(PelloryJob, ATableWithABadCrcIsNotRead) {
    const JobResult& first = FirstJob();
    ASSERT_TRUE(first.Passed());
    JobSpec jobSpec = PelloryJob();
    jobSpec.faults = {};
    jobSpec.options.emplace_back("bad block detection", 1);
    jobSpec.prepareChip = [&first](unsigned s, sim::nand::NandChip& chip) {
        rbaref::LoadWithoutMarks(*first.sockets[s].device, chip, kDevBlocks);
        if (s != 1) return;
        std::vector<u8> page = rbaref::DevicePage(*first.sockets[s].device, 0, kTablePage);
        page[kTableOffset + 100] ^= 0x10;
        chip.LoadPage(0, 0, kTablePage, page.data(), kPageBytes);
    };
    const JobResult again = RunJob(jobSpec);
    EXPECT_FALSE(again.Passed());
    EXPECT_TRUE(rbaref::LogHas(again.eventLog, "BB mark style As error met"));
}

// A table written by hand with an entry for block 2000 of a 1024-block device: the
// entry is dropped, the others are taken.
TEST(PelloryJob, AnEntryPastTheDeviceIsDropped) {
    std::vector<u8> page(kPageBytes, 0xFF);
    rbaref::PutLE32(&page[kTableOffset], 5u << 16 | 1023);
    rbaref::PutLE32(&page[kTableOffset + 4], 2000u << 16 | 1022);
    rbaref::PutLE32(&page[kTableOffset + 8], 12u << 16 | 1021);
    const auto slice = rbaref::PellorySlice(&page[kTableOffset]);
    std::copy(slice.begin(), slice.end(), page.begin() + kMain + 32);
    JobSpec jobSpec = PelloryJob();
    jobSpec.faults = {};
    jobSpec.socketMask = 0x1;
    jobSpec.options.emplace_back("bad block detection", 1);
    jobSpec.prepareChip = [&page](unsigned, sim::nand::NandChip& chip) {
        chip.LoadPage(0, 0, kTablePage, page.data(), kPageBytes);
    };
    const JobResult result = RunJob(jobSpec);
    ASSERT_TRUE(result.errors.empty()) << result.errors[0].text;
    EXPECT_TRUE(result.sockets[0].Passed());
    EXPECT_EQ(result.sockets[0].badBlocks, (std::vector<u32>{5, 12}));
}

// ---- the scheme on its own ----

using kit::BadBlocks;

struct Built {
    explicit Built(std::vector<std::pair<std::string, u32>> options,
                   const kit::SchemeGeometry& g = kit::kThisDevice)
        : h(g, kPellory) {
        for (auto& [name, v] : options) h.Host().SetOption(name, v);
        h.Build();
    }
    kit::SchemeHarness h;
};

std::vector<std::pair<std::string, u32>> With(std::vector<std::pair<std::string, u32>> o,
                                              const std::string& name, u32 v) {
    o.emplace_back(name, v);
    return o;
}

// The reserved area gives what lies between the first reserved block and the next
// block of the reserved area; a socket that needs more is refused with the count it
// could have, and a next block beyond the device is refused at once.
TEST(PelloryScheme, TheReservedAreaRunsOut) {
    struct Case {
        u32 reserved, next;
        std::vector<u32> bad;
        const char* refusal;  // null: accepted
    };
    const Case cases[] = {
        {2, 1024, {5, 6}, nullptr},
        {2, 1024, {5, 6, 7}, "Found too many bad blocks: 3, on DUT3, max allowed is 2 \n"},
        {20, 1006, {5, 6}, nullptr},
        {20, 1006, {5, 6, 7}, "Found too many bad blocks: 3, on DUT3, max allowed is 2 \n"},
        {20, 1004, {5}, "Found too many bad blocks: 1, on DUT3, max allowed is 0 \n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.reserved) + "/" + std::to_string(c.next));
        Built b(With(Options(c.reserved), "Pel: Next Block of Reserved Area", c.next));
        b.h.Initialize();
        const auto up = b.h.PowerUp(BadBlocks{{}, c.bad});
        EXPECT_EQ(up.readNotify, 0);
        const auto& log = b.h.Host().EventLog();
        if (c.refusal == nullptr) {
            EXPECT_TRUE(b.h.Host().SocketFailures().empty());
            u32 device[MAX_SOCKET_NUM];
            b.h.Scheme().BlockNumTranslate(c.bad[0], device);
            EXPECT_EQ(device[1], c.next - 1);
        } else {
            EXPECT_TRUE(rbaref::LogHas(log, c.refusal)) << log.back();
            ASSERT_EQ(b.h.Host().SocketFailures().size(), 1u);
            EXPECT_EQ(b.h.Host().SocketFailures()[0].socketMask, 0x2u);
        }
    }
    Built past(With(Options(20), "Pel: Next Block of Reserved Area", 1025));
    const auto e = kit::CatchHostError([&] { past.h.Initialize(); });
    ASSERT_TRUE(e.has_value());
    EXPECT_EQ(e->code, 553u);
    EXPECT_EQ(e->text, "the value of 'Pel: Next Block of Reserved Area' is over range!");
}

// A socket refused at a later power-up keeps nothing of the devices before: its blocks
// translate to themselves and its block 0 pages are the image's.
TEST(PelloryScheme, ARefusedSocketGetsTheIdentityAndNoTable) {
    Built b(Options(2));
    b.h.Initialize();
    ASSERT_EQ(b.h.PowerUp(BadBlocks{{}, {5}}).readNotify, 0);
    u32 device[MAX_SOCKET_NUM];
    b.h.Scheme().BlockNumTranslate(5, device);
    EXPECT_EQ(device[1], 1023u);
    ASSERT_EQ(b.h.PowerUp(BadBlocks{{}, {5, 6, 7}}).readNotify, 0);
    b.h.Scheme().BlockNumTranslate(5, device);
    EXPECT_EQ(device[1], 5u);
    std::vector<u8> image = kit::PatternImage(kit::kThisDevice, 1);
    ImagePageInfo window = b.h.WindowOver(image);
    const kit::PageData page = b.h.Page(0, 63, window);
    ASSERT_TRUE(page.data[1].has_value());
    EXPECT_TRUE(
        std::equal(page.data[1]->begin(), page.data[1]->end(), image.begin() + 63 * kPageBytes));
}

// A table page holds 256 entries in its main area behind byte 1024: more is refused.
TEST(PelloryScheme, ATableLongerThanItsPageIsRefused) {
    kit::SchemeGeometry g = kit::kThisDevice;
    g.BlkBadMax = 300;
    for (u32 count : {256u, 257u}) {
        Built b(Options(300), g);
        b.h.Initialize();
        std::vector<u32> bad;
        for (u32 i = 0; i < count; ++i) bad.push_back(10 + i);
        EXPECT_EQ(b.h.PowerUp(BadBlocks{bad}).readNotify, 0);
        EXPECT_EQ(b.h.Host().SocketFailures().size(), count == 256 ? 0u : 1u) << count;
    }
}

// The swap mode orders the bytes of every field: 1 two little-endian halves, high half
// first; 2 little-endian; any other value big-endian.
TEST(PelloryScheme, TheSwapModeOrdersEveryField) {
    const u32 v = 5u << 16 | 1023;
    struct Case {
        u32 mode;
        std::array<u8, 4> bytes;
    };
    const Case cases[] = {{0, {0x00, 0x05, 0x03, 0xFF}},
                          {1, {0x05, 0x00, 0xFF, 0x03}},
                          {2, {0xFF, 0x03, 0x05, 0x00}},
                          {3, {0x00, 0x05, 0x03, 0xFF}}};
    for (const Case& c : cases) {
        Built b(With(Options(20), "Pel: Data Swap Mode", c.mode));
        b.h.Initialize();
        ASSERT_EQ(b.h.PowerUp(BadBlocks{{5}}).readNotify, 0);
        std::vector<u8> image = kit::PatternImage(kit::kThisDevice, 1);
        ImagePageInfo window = b.h.WindowOver(image);
        const kit::PageData page = b.h.Page(0, 63, window);
        const std::vector<u8>& got = *page.data[0];
        EXPECT_TRUE(std::equal(c.bytes.begin(), c.bytes.end(), got.begin() + kTableOffset))
            << "mode " << c.mode << " value " << v;
        const auto slice = rbaref::PellorySlice(&got[kTableOffset]);
        EXPECT_TRUE(std::equal(slice.begin(), slice.end(), got.begin() + kMain + 32));
    }
}

// On 512-byte pages the header is page 0 and the table page 30 of block 0, each with
// its whole main area as the protected sector and the slice at spare bytes 0-15.
TEST(PelloryScheme, SmallPagesCarryHeaderAndTableInPagesZeroAndThirty) {
    const kit::SchemeGeometry g{1024, 1024, 32, 20, 512, 16, 8};
    Built b(Options(20), g);
    b.h.Initialize();
    ASSERT_EQ(b.h.PowerUp(BadBlocks{{}, {5}}).readNotify, 0);
    std::vector<u8> image = kit::PatternImage(g, 1);
    ImagePageInfo window = b.h.WindowOver(image);
    auto imagePage = [&](u32 p) {
        return std::vector<u8>(image.begin() + p * 528, image.begin() + (p + 1) * 528);
    };
    std::vector<u8> header = imagePage(0);
    const std::pair<u32, u32> fields[] = {{0x44, 0xA1AD}, {0x48, 512 * 32}, {0x4C, 1024 * 512 * 32},
                                          {0x68, 20},     {0x6C, 0x3C00},   {0x84, 512}};
    for (auto [at, v] : fields) rbaref::PutLE32(&header[at], v);
    auto protect = [](std::vector<u8>& page) {
        const auto slice = rbaref::PellorySlice(page.data());
        std::copy(slice.begin(), slice.end(), page.begin() + 512);
    };
    protect(header);
    std::vector<u8> table = imagePage(30);
    rbaref::PutLE32(&table[0], 5u << 16 | 1023);
    protect(table);
    const kit::PageData p0 = b.h.Page(0, 0, window);
    const kit::PageData p30 = b.h.Page(0, 30, window);
    EXPECT_EQ(*p0.data[1], header);
    EXPECT_EQ(*p30.data[1], table);
    EXPECT_EQ(*p30.data[0], [&] {
        std::vector<u8> empty = imagePage(30);
        protect(empty);
        return empty;
    }());
}

}  // namespace
