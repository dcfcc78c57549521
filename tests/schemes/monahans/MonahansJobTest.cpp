// The relocation-table schemes on the simulated programmer: four sockets with bad
// blocks in the data area, in the reserved area and at block 0, a whole job of erase,
// blank check, program, verify and read. Every image block must be where the
// relocation rule puts it, the table page must hold the table, the image's bytes behind
// it and the member's spare ECC (computed here from the definitions), verify must pass
// (with the chip's on-die ECC where the scheme relies on it) and the read must give the
// image back through the translation.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "schemes/monahans/MonahansReference.h"
#include "sim/nand/NandChip.h"
#include "sim/programmer/JobRunner.h"

namespace {

using montest::Bytes;
using montest::Entry;
using montest::TableEcc;
using namespace sim::programmer;

constexpr u32 kPage = 2112;
constexpr u32 kPages = 64;
constexpr u32 kBlockBytes = kPage * kPages;
constexpr u32 kImageBlocks = 12;
constexpr u32 kTablePage = kPages - 1;

// Page n of the image: bytes that tell page and offset apart; the mark bytes of every
// page erased.
Bytes JobImage() {
    Bytes image(u64{kImageBlocks} * kBlockBytes);
    for (std::size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<u8>((i / kPage) * 37 + (i % kPage) * 11 + (i % kPage >> 8));
    for (u32 p = 0; p < kImageBlocks * kPages; ++p)
        image[u64{p} * kPage + 2048] = image[u64{p} * kPage + 2049] = 0xFF;
    return image;
}

Bytes PageOf(const Bytes& image, u32 block, u32 page) {
    const auto at =
        image.begin() + static_cast<std::ptrdiff_t>(u64{block} * kBlockBytes + u64{page} * kPage);
    return Bytes(at, at + kPage);
}

Bytes DevicePage(const SocketResult& s, u32 block, u32 page) {
    Bytes b(kPage);
    s.device->ReadPage(0, block, page, b.data());
    return b;
}

u64 Stat(const SocketResult& s, const std::string& name) {
    for (const auto& [key, value] : s.chip)
        if (key == name) return value;
    ADD_FAILURE() << "no statistic " << name;
    return 0;
}

struct Member {
    const char* name;
    u32 id;
    std::vector<std::pair<std::string, u32>> options;
    u32 reserved;
    TableEcc ecc;
    bool onDieEcc;  // the chips run their own ECC, the scheme leaves the spare to it
};

void PrintTo(const Member& m, std::ostream* os) {
    *os << m.name;
}

const Member kMembers[] = {
    {"Monahans BBM",
     0x6C,
     {{"MON: Number of Reserved blocks", 16}, {"Spare area", 1}},
     16,
     TableEcc::SixByte,
     false},
    {"AtmelECC",
     0xC9,
     {{"MON: Number of Reserved blocks", 16}, {"Spare area", 1}},
     16,
     TableEcc::Atmel,
     false},
    {"InternalECC",
     0xE6,
     {{"MON: Number of Reserved blocks", 16}, {"Spare area", 1}},
     16,
     TableEcc::OnChipSlots,
     true},
    {"InternalECC V2",
     0xE9,
     {{"MON: Number of Reserved blocks", 16}, {"Spare area", 1}},
     16,
     TableEcc::SixByte,
     false},
    {"InternalECC V2 on chip throughout",
     0xE9,
     {{"MON: Number of Reserved blocks", 16}, {"Spare area", 1}, {"OMAP ECC Block Cnt", 0}},
     16,
     TableEcc::OnChipSlots,
     true},
    {"BCH ECC",
     0xF8,
     {{"MON: Number of Reserved blocks", 16}, {"Spare area", 1}},
     16,
     TableEcc::Bch,
     false},
    {"Boot Rom", 0xE1, {{"RBA area: Number of blocks", 20}}, 20, TableEcc::Bch, false},
};

// Internal socket -> factory bad blocks, and what the relocation rule makes of them.
const std::vector<u32> kBad[MAX_SOCKET_NUM] = {{5, 9}, {5, 1023}, {0}, {}};
const std::vector<Entry> kEntries[MAX_SOCKET_NUM] = {
    {{5, 1023}, {9, 1022}}, {{5, 1022}, {1023, 0xFFFF}}, {}, {}};
constexpr u32 kRefusedSocket = 2;  // block 0 bad: no table can be written

u32 DeviceBlock(u32 s, u32 logical) {
    for (const Entry& e : kEntries[s])
        if (e.bad == logical) return e.replacement;
    return logical;
}

class MonahansJob : public ::testing::TestWithParam<Member> {};

TEST_P(MonahansJob, ImageBlocksTableAndEccWhereTheBootLoaderLooks) {
    const Member& m = GetParam();
    JobSpec spec;
    spec.image = JobImage();
    spec.scheme = m.id;
    spec.options = m.options;
    spec.ops = {JobOp::Erase, JobOp::BlankCheck, JobOp::Program, JobOp::Verify, JobOp::Read};
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        std::string text;
        for (u32 b : kBad[s]) text += (text.empty() ? "badblocks=" : ",") + std::to_string(b);
        if (!text.empty()) spec.faults[s] = {text};
    }
    if (m.onDieEcc)
        spec.prepareChip = [](unsigned, sim::nand::NandChip& chip) { chip.SetOnDieEcc(true); };
    const JobResult r = RunJob(spec);
    ASSERT_TRUE(r.errors.empty()) << r.errors[0].text;
    EXPECT_EQ(r.schemeId, m.id);

    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        SCOPED_TRACE("socket " + std::to_string(s));
        const SocketResult& sock = r.sockets[s];
        if (s == kRefusedSocket) {
            EXPECT_FALSE(sock.Passed());
            EXPECT_EQ(Stat(sock, "pages_programmed"), 0u) << "a refused socket gets no data";
            continue;
        }
        EXPECT_TRUE(sock.Passed()) << "verify passes";
        Bytes readback;
        for (u32 b = 0; b < kImageBlocks; ++b) {
            const u32 device = DeviceBlock(s, b);
            for (u32 p = 0; p < kPages; ++p) {
                Bytes want = PageOf(spec.image, b, p);
                if (b == 0 && p == kTablePage) {
                    const Bytes table = montest::Table(kEntries[s], m.reserved, false);
                    std::copy(table.begin(), table.end(), want.begin());
                    montest::ApplyTableEcc(want, m.ecc, false);
                }
                if (m.onDieEcc) montest::ApplyChipParity(want);
                ASSERT_EQ(DevicePage(sock, device, p), want) << "logical " << b << " page " << p;
                readback.insert(readback.end(), want.begin(), want.end());
            }
        }
        ASSERT_GE(sock.readback.size(), readback.size());
        EXPECT_TRUE(std::equal(readback.begin(), readback.end(), sock.readback.begin()))
            << "the read goes through the relocation";
        EXPECT_EQ(Stat(sock, "double_writes"), 0u);
        EXPECT_EQ(Stat(sock, "protocol_misuse"), 0u);
    }
    const auto& log = r.eventLog;
    EXPECT_NE(std::find(log.begin(), log.end(), "Block 0 is bad on Skt2"), log.end());
}

INSTANTIATE_TEST_SUITE_P(Members, MonahansJob, ::testing::ValuesIn(kMembers), [](const auto& info) {
    std::string n = info.param.name;
    std::replace_if(
        n.begin(), n.end(), [](char c) { return !std::isalnum(c); }, '_');
    return n;
});

JobSpec SpecWithBadBlocks(u32 scheme, const std::vector<u32> (&bad)[MAX_SOCKET_NUM]) {
    JobSpec spec;
    spec.image = JobImage();
    spec.scheme = scheme;
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        std::string text;
        for (u32 b : bad[s]) text += (text.empty() ? "badblocks=" : ",") + std::to_string(b);
        if (!text.empty()) spec.faults[s] = {text};
    }
    return spec;
}

// Two reserved blocks: a device with three bad blocks has run out of them and is
// failed at power-up with its line, with nothing programmed; the others go on.
TEST(MonahansJobLimits, ReservedAreaRunningOut) {
    const std::vector<u32> bad[MAX_SOCKET_NUM] = {{5, 9, 1023}, {5}, {}, {9, 1022}};
    JobSpec spec = SpecWithBadBlocks(0x6C, bad);
    spec.options = {{"MON: Number of Reserved blocks", 2}};
    const JobResult r = RunJob(spec);
    ASSERT_TRUE(r.errors.empty()) << r.errors[0].text;
    EXPECT_FALSE(r.sockets[0].Passed());
    EXPECT_EQ(Stat(r.sockets[0], "pages_programmed"), 0u);
    EXPECT_NE(std::find(r.eventLog.begin(), r.eventLog.end(),
                        "Found too many bad blocks: 3, on DUT4, max allowed is 2 \n"),
              r.eventLog.end());
    const std::vector<Entry> entries[MAX_SOCKET_NUM] = {
        {}, {{5, 1023}}, {}, {{9, 1023}, {1022, 0xFFFF}}};
    for (u32 s = 1; s < MAX_SOCKET_NUM; ++s) {
        SCOPED_TRACE("socket " + std::to_string(s));
        EXPECT_TRUE(r.sockets[s].Passed());
        Bytes want = PageOf(spec.image, 0, kTablePage);
        const Bytes table = montest::Table(entries[s], 2, false);
        std::copy(table.begin(), table.end(), want.begin());
        EXPECT_EQ(DevicePage(r.sockets[s], 0, kTablePage), want);
        for (const Entry& e : entries[s]) {
            if (e.replacement == 0xFFFF) continue;
            EXPECT_EQ(DevicePage(r.sockets[s], e.replacement, 3), PageOf(spec.image, e.bad, 3));
        }
    }
}

// The schemes that write nothing but the image: every image page at the block the
// scheme's rule gives, block 0's last page included.
TEST(MonahansJobLimits, ImageOnlySchemesPlaceEveryBlock) {
    struct Case {
        const char* what;
        u32 id;
        std::function<u32(u32 s, u32 logical)> device;
    };
    const std::vector<u32> bad[MAX_SOCKET_NUM] = {{3, 4}, {10, 20, 511}, {}, {7}};
    const Case cases[] = {
        {"Skip With Monahans ECC", 0xC0,
         [&](u32 s, u32 b) {
             u32 d = b;
             for (u32 n = 0; n <= d; ++n)
                 if (std::find(bad[s].begin(), bad[s].end(), n) != bad[s].end()) ++d;
             return d;
         }},
        {"TOV No Map style", 0x7F,
         [](u32 s, u32 b) {
             const std::map<u32, u32> moved[MAX_SOCKET_NUM] = {
                 {{3, 511}, {4, 510}}, {{10, 510}}, {}, {{7, 511}}};
             const auto it = moved[s].find(b);
             return it == moved[s].end() ? b : it->second;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const JobResult r = RunJob(SpecWithBadBlocks(c.id, bad));
        ASSERT_TRUE(r.errors.empty()) << r.errors[0].text;
        EXPECT_TRUE(r.Passed());
        const Bytes image = JobImage();
        for (u32 s = 0; s < MAX_SOCKET_NUM; ++s)
            for (u32 b = 0; b < kImageBlocks; ++b)
                for (u32 p : {0u, 31u, kTablePage})
                    ASSERT_EQ(DevicePage(r.sockets[s], c.device(s, b), p), PageOf(image, b, p))
                        << "socket " << s << " logical " << b << " page " << p;
    }
}

}  // namespace
