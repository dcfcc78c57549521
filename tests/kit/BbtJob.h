// Helpers of the table-scheme variant tests: a whole NAND algorithm on a small device
// (the table blocks are its last ones) with chips that carry factory marks, an image
// programmed and verified in one window, chip pages out; and the scan stand-in's page
// reader over collected device pages.
#pragma once

#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ImagePageInfo.h"
#include "kit/NandRig.h"
#include "kit/SchemeHarness.h"
#include "kit/TestDevices.h"
#include "nand/stdnand.h"
#include "kit/QmpFixture.h"
#include "kit/WholeImageJob.h"

namespace bbtv {

constexpr u32 kPage = 2112;
constexpr u32 kPages = 64;
constexpr u32 kBlockBytes = kPages * kPage;
// Bad-block detection 2: the scheme's table scan first, the factory marks when it finds none.
constexpr u32 kDetectTableThenMarks = 2;

// Pages a scan reads, per socket and device page (block x 64 + page).
using Devices = std::array<std::map<u32, std::vector<u8>>, MAX_SOCKET_NUM>;

inline kit::PageReader ReaderOf(const Devices& devices) {
    return [&devices](u32 s, u32 block, u32 page) {
        const auto it = devices[s].find(block * kPages + page);
        return it == devices[s].end() ? std::vector<u8>{} : it->second;
    };
}

// A window over `image`, which holds the image blocks from firstBlock on.
inline ImagePageInfo WindowAt(std::vector<u8>& image, u32 firstBlock) {
    ImagePageInfo w{};
    w.pData = image.data();
    w.pDataLast = image.data() + image.size() - 1;
    w.ImageOffsetLo = firstBlock * kBlockBytes;
    w.FirstBlock = firstBlock;
    w.NumBlocks = static_cast<u32>(image.size() / kBlockBytes);
    return w;
}

// Page 0 of image blocks first to end - 1 as the scheme programs them out of window
// `w`, per socket and device page: the table pages a scheme writes at power-up.
inline Devices ProgrammedFirstPages(kit::SchemeHarness& h, u32 first, u32 end, ImagePageInfo& w) {
    Devices out;
    for (u32 block = first; block < end; ++block) {
        u32 device[MAX_SOCKET_NUM];
        h.Scheme().BlockNumTranslate(block, device);
        const kit::PageData pd = h.Page(block, 0, w);
        for (u32 s = 0; s < MAX_SOCKET_NUM; ++s)
            if (pd.data[s]) out[s][device[s] * kPages] = *pd.data[s];
    }
    return out;
}

// A scheme on its own: partitions and options set, built and initialised.
inline std::unique_ptr<kit::SchemeHarness> Harness(
    u32 scheme, const std::vector<qmptest::Partition>& parts,
    const std::vector<std::pair<std::string, u32>>& options = {},
    const kit::SchemeGeometry& g = kit::kThisDevice) {
    auto h = std::make_unique<kit::SchemeHarness>(g, scheme);
    qmptest::SetQmpPartitions(h->Host(), parts);
    for (const auto& o : options) h->Host().SetOption(o.first, o.second);
    h->Build();
    h->Initialize();
    return h;
}

// Image bytes: page n holds (n x 7 + i) & 0xFF at byte i, but the bad-block mark
// bytes (spare bytes 0 and 1) of pages 0 and 1 of every block are erased.
inline std::vector<u8> JobImage(u32 blocks) {
    std::vector<u8> image(u64{blocks} * kBlockBytes);
    for (size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<u8>((i / kPage) * 7 + i % kPage);
    for (u32 n = 0; n < blocks * kPages; n += kPages)
        for (u32 p : {n, n + 1}) image[p * kPage + 2048] = image[p * kPage + 2049] = 0xFF;
    return image;
}

// The NAND algorithm of a `blocks`-block device with the scheme and partitions; the
// factory marks at the given spare bytes.
class Job : public kit::WholeImageJob {
  public:
    Job(u32 blocks, u32 scheme, const std::vector<qmptest::Partition>& parts,
        std::array<std::string, MAX_SOCKET_NUM> faults,
        std::vector<std::pair<std::string, u32>> options = {},
        std::vector<u32> markSpareBytes = {0})
        : WholeImageJob(blocks) {
        kit::RigOptions o;
        o.geometry = dev.Geometry();
        o.geometry.markSpareBytes = std::move(markSpareBytes);
        o.faults = std::move(faults);
        o.options = {{"Bad block handling type", scheme}};
        for (u32 k = 0; k < 16; ++k) {
            const qmptest::Partition p =
                k < parts.size() ? parts[k]
                                 : qmptest::Partition{qmptest::kUnused, qmptest::kUnused,
                                                      qmptest::kUnused};
            const std::string n = "QMP Partition " + std::to_string(k + 1);
            o.options.emplace_back(n + " Start", p.start);
            o.options.emplace_back(n + " End", p.end);
            o.options.emplace_back(n + " Length", p.length);
        }
        o.options.insert(o.options.end(), options.begin(), options.end());
        rig = std::make_unique<kit::NandRig>(o);
        alg = &rig->Build(dev);
        image = JobImage(blocks);
        rig->Host().SetImage(image);
    }
};

}  // namespace bbtv
