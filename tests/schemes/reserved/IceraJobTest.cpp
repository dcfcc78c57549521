// "BBM ICERA" and "BBM ICERA 4bit ECC" as whole jobs: four header blocks with their
// header and bitmap pages, four one-block boot code copies skipping bad blocks from
// block 4, two file-system partitions (16-27 with a reserve of 4, 32-47 with the device's
// 20), every page byte for byte from the references; a later job reading the bitmaps
// back instead of the marks and reading the devices through the scheme, a damaged bitmap
// that is not read, and bad header blocks left unprogrammed when the options allow them.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "schemes/rba/RbaReference.h"
#include "schemes/reserved/IceraReference.h"
#include "sim/programmer/JobRunner.h"

namespace {

using namespace sim::programmer;
using iceraref::kIcera;
using iceraref::kIcera4;
using rbaref::kPages;

constexpr u32 kDevBlocks = 1024;
constexpr u32 kImageBlocks = 48;
constexpr u32 kHeaders = 4;
constexpr u32 kBootStart = 4;  // four copies of one block: logical 4 to 7
constexpr u32 kBootEnd = 8;
struct Partition {
    u32 start, blocks;
};
constexpr Partition kPartitions[] = {{16, 12}, {32, 16}};

using BadLists = std::array<std::vector<u32>, MAX_SOCKET_NUM>;
using Options = std::vector<std::pair<std::string, u32>>;

// Socket 1: a bad boot block and one in each partition's data; socket 2: bad blocks in the
// boot reserve, partition 0's reserve and partition 1's last block; socket 3: partition 0's
// reserve used up exactly (26 and 27 land on 28 and 30).
const BadLists kBad{std::vector<u32>{}, {5, 20, 40}, {9, 30, 47}, {12, 26, 27, 29, 31}};

Options LayoutOptions() {
    return {{"ICERA: Filesystem 1st Partition Blocks", 12},
            {"ICERA: Filesystem 2nd Partition Start Block", 32}};
}

const std::vector<u8>& Image() {
    static const std::vector<u8> image = rbaref::StampedImage(kImageBlocks);
    return image;
}

JobSpec LayoutJob(u32 scheme, const BadLists& bad, Options options) {
    JobSpec spec;
    spec.image = Image();
    spec.scheme = scheme;
    spec.options = std::move(options);
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s)
        if (!bad[s].empty()) spec.faults[s] = {rbaref::BadBlocksFault(bad[s])};
    return spec;
}

// Device block -> logical block of everything the layout programs on a socket.
std::map<u32, u32> Holders(const std::vector<u32>& bad, bool badHeadersAllowed) {
    std::map<u32, u32> holder;
    for (u32 l = 0; l < kHeaders; ++l)
        if (!badHeadersAllowed || std::find(bad.begin(), bad.end(), l) == bad.end()) holder[l] = l;
    for (u32 l = kBootStart; l < kBootEnd; ++l) holder[iceraref::SkipFrom(bad, l, kBootStart)] = l;
    for (const Partition& p : kPartitions)
        for (u32 l = p.start; l < p.start + p.blocks; ++l)
            holder[iceraref::SkipFrom(bad, l, p.start)] = l;
    return holder;
}

std::vector<u8> ExpectedPage(u32 scheme, const std::vector<u32>& bad, u32 logical, u32 page) {
    std::vector<u8> image = rbaref::ImagePage(Image(), logical, page);
    if (logical >= kHeaders || page > 1) return image;
    if (page == 1) return iceraref::BitmapPage(scheme, bad);
    std::array<u32, 4> starts{};
    for (u32 k = 0; k < 4; ++k) starts[k] = iceraref::SkipFrom(bad, kBootStart + k, kBootStart);
    return iceraref::HeaderPage(scheme, image, kDevBlocks, logical, starts,
                                iceraref::SkipFrom(bad, kBootEnd - 1, kBootStart));
}

void ExpectDevice(u32 scheme, const SocketResult& socket, const std::vector<u32>& bad,
                  bool badHeadersAllowed) {
    SCOPED_TRACE("socket " + std::to_string(socket.index));
    ASSERT_TRUE(socket.device);
    const auto holder = Holders(bad, badHeadersAllowed);
    for (u32 d = 0; d < kDevBlocks; ++d) {
        const auto h = holder.find(d);
        for (u32 p = 0; p < kPages; ++p) {
            if (h == holder.end()) {
                ASSERT_FALSE(socket.device->PageProgrammed(0, d, p)) << "block " << d;
                continue;
            }
            ASSERT_EQ(rbaref::DevicePage(*socket.device, d, p),
                      ExpectedPage(scheme, bad, h->second, p))
                << "block " << d << " page " << p << " logical " << h->second;
        }
    }
    for (const auto& [name, value] : socket.chip)
        if (name == "double_writes") {
            EXPECT_EQ(value, 0u);
        }
}

class IceraJob : public testing::TestWithParam<u32> {
  protected:
    u32 Scheme() const { return GetParam(); }
    // The first job of the layout, run once per scheme.
    const JobResult& First() {
        static std::map<u32, JobResult> results;
        auto it = results.find(Scheme());
        if (it == results.end())
            it =
                results.emplace(Scheme(), RunJob(LayoutJob(Scheme(), kBad, LayoutOptions()))).first;
        return it->second;
    }
    // A job of the devices the first one left, their factory marks gone, with the scheme
    // reading its bitmaps; `change` may alter a chip afterwards.
    JobResult ReadBackJob(std::function<void(unsigned, sim::nand::NandChip&)> change = {},
                          std::vector<JobOp> ops = JobSpec{}.ops) {
        const JobResult& first = First();
        Options options = LayoutOptions();
        options.emplace_back("bad block detection", 1);
        JobSpec spec = LayoutJob(Scheme(), {}, options);
        spec.ops = std::move(ops);
        spec.prepareChip = [&first, change](unsigned s, sim::nand::NandChip& chip) {
            rbaref::LoadWithoutMarks(*first.sockets[s].device, chip, kDevBlocks);
            if (change) change(s, chip);
        };
        return RunJob(spec);
    }
};

TEST_P(IceraJob, HeaderBlocksBootCopiesAndPartitionsLandAsTheLayoutSays) {
    const JobResult& result = First();
    ASSERT_TRUE(result.errors.empty()) << result.errors[0].text;
    EXPECT_TRUE(result.Passed());
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s)
        ExpectDevice(Scheme(), result.sockets[s], kBad[s], false);
}

TEST_P(IceraJob, ALaterJobReadsTheBitmapsBack) {
    const JobResult again = ReadBackJob();
    ASSERT_TRUE(again.errors.empty()) << again.errors[0].text;
    EXPECT_TRUE(again.Passed());
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        EXPECT_EQ(again.sockets[s].badBlocks, kBad[s]) << s;
        ExpectDevice(Scheme(), again.sockets[s], kBad[s], false);
    }
}

// Where a read of image block l finds it on a socket: header blocks in place, the boot
// area skipped from block 4, a partition's blocks from its start, the rest from 16.
u32 ReadFrom(const std::vector<u32>& bad, u32 l) {
    if (l < kHeaders) return l;
    u32 base = l < 16 ? kBootStart : 16;
    for (const Partition& p : kPartitions)
        if (l >= p.start && l < p.start + p.blocks) base = p.start;
    return iceraref::SkipFrom(bad, l, base);
}

// A read job of the devices reads each socket's header and bitmap pages as they stand
// on it, and every image block from where the skip put it.
TEST_P(IceraJob, AReadJobFindsWhatTheProgramJobWrote) {
    const JobResult back = ReadBackJob({}, {JobOp::Read});
    ASSERT_TRUE(back.errors.empty()) << back.errors[0].text;
    EXPECT_TRUE(back.Passed());
    const auto& sockets = First().sockets;
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        SCOPED_TRACE("socket " + std::to_string(s));
        const std::vector<u8>& got = back.sockets[s].readback;
        ASSERT_EQ(got.size(), Image().size());
        const auto holder = Holders(kBad[s], false);
        for (u32 l = 0; l < kImageBlocks; ++l) {
            const u32 d = ReadFrom(kBad[s], l);
            const auto h = holder.find(d);
            for (u32 p = 0; p < kPages; ++p) {
                // A block the layout never programs reads as the device holds it.
                const std::vector<u8> want = h != holder.end() && h->second == l
                                                 ? ExpectedPage(Scheme(), kBad[s], l, p)
                                                 : rbaref::DevicePage(*sockets[s].device, d, p);
                ASSERT_EQ(rbaref::ImagePage(got, l, p), want) << "block " << l << " page " << p;
            }
        }
    }
}

// One flipped bit in socket 1's bitmap of header block 3: its code no longer matches, the
// table is not read, and with detection 1 the power-up fails.
TEST_P(IceraJob, ADamagedBitmapIsNotRead) {
    const JobResult again = ReadBackJob([this](unsigned s, sim::nand::NandChip& chip) {
        if (s != 1) return;
        std::vector<u8> page = rbaref::DevicePage(*First().sockets[s].device, 3, 1);
        page[100] ^= 0x04;
        chip.LoadPage(0, 3, 1, page.data(), static_cast<u32>(page.size()));
    });
    EXPECT_FALSE(again.Passed());
    EXPECT_TRUE(rbaref::LogHas(again.eventLog, "BB_TableAnalyzeResult ECC mismatch!\n"));
    EXPECT_TRUE(rbaref::LogHas(again.eventLog, "BB mark style As error met"));
}

// One bad header block allowed: socket 2's bad block 2 gets none of its pages (nor a
// blank check), the other header pages still name it in the bitmap; socket 1 with two bad
// header blocks is refused and the others are served.
TEST_P(IceraJob, BadHeaderBlocksStayUnprogrammedWhereAllowed) {
    const BadLists bad{std::vector<u32>{}, {1, 3}, {2}, {17, 30}};
    Options options = LayoutOptions();
    options.emplace_back("ICERA: Max BB in Header Area", 1);
    const JobResult result = RunJob(LayoutJob(Scheme(), bad, options));
    ASSERT_TRUE(result.errors.empty()) << result.errors[0].text;
    EXPECT_TRUE(rbaref::LogHas(result.eventLog,
                               "There are too many bad blocks(2) within header copy area on DUT3, "
                               "only #1 BB allowed\n"));
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (s == 1) {
            EXPECT_FALSE(result.sockets[s].Passed());
            continue;
        }
        EXPECT_TRUE(result.sockets[s].Passed()) << s;
        ExpectDevice(Scheme(), result.sockets[s], bad[s], true);
    }
}

INSTANTIATE_TEST_SUITE_P(Schemes, IceraJob, testing::Values(kIcera, kIcera4),
                         [](const testing::TestParamInfo<u32>& info) {
                             return info.param == kIcera ? std::string("Icera")
                                                         : std::string("Icera4bitEcc");
                         });

}  // namespace
