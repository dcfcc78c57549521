// "MTK QJV/RA4/TB8 Style V310" (0xE8): the IM file's images laid onto four sockets
// with bad blocks in a boot entry, in the control information's blocks, in a code
// image and in the file-system images; the generated pages and their sector BCH code
// byte for byte from a bit-serial reference built here from the code's definition;
// the header's refusals; sockets running out of blocks; the page-check scan, also of
// the marks an earlier job left.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "bbm/codec/Bch4Gf13.h"
#include "kit/SchemeHarness.h"
#include "kit/TestSupport.h"
#include "schemes/rba/RbaReference.h"
#include "sim/ose/OseSim.h"
#include "sim/programmer/JobRunner.h"

namespace {

using rbaref::GetLE32;
using rbaref::kBlockBytes;
using rbaref::kMain;
using rbaref::kPageBytes;
using rbaref::kPages;
using rbaref::PutLE32;
using Bytes = std::vector<u8>;

constexpr u32 kV310 = 0xE8;
constexpr u32 kDevBlocks = 1024;

// ---- the sector code, from its definition ----

// GF(2^13) over x^13 + x^4 + x^3 + x + 1; the generator of the 4-error-correcting
// binary BCH code is the product of the minimal polynomials of alpha, alpha^3, alpha^5
// and alpha^7 (those of alpha^2, 4, 6, 8 are among them). The parity of a sector is
// the remainder of its first 520 bytes, taken last byte first and bit 7 first as the
// highest coefficients, times x^52, computed one bit at a time.
class BchReference {
  public:
    BchReference() : m_exp(2 * kOrder), m_log(kOrder + 1) {
        u32 v = 1;
        for (u32 e = 0; e < kOrder; ++e) {
            m_exp[e] = m_exp[e + kOrder] = v;
            m_log[v] = e;
            v <<= 1;
            if (v & 0x2000) v ^= 0x201B;
        }
        std::vector<u8> g{1};
        for (u32 i : {1u, 3u, 5u, 7u}) g = MultiplyBinary(g, MinimalPolynomial(i));
        m_generator = g;
    }

    const std::vector<u8>& Generator() const { return m_generator; }
    u32 Exp(u32 e) const { return m_exp[e % kOrder]; }
    u32 Mul(u32 a, u32 b) const { return a && b ? m_exp[m_log[a] + m_log[b]] : 0; }

    // The 52 parity bits of a sector, bit j = coefficient of x^j.
    u64 Parity(const u8* sector) const {
        std::vector<u8> reg(52, 0);  // reg[j] = coefficient of x^j
        for (int i = 519; i >= 0; --i)
            for (int b = 7; b >= 0; --b) {
                const u8 in = (sector[i] >> b) & 1;
                const u8 feedback = in ^ reg[51];
                for (int j = 51; j > 0; --j) reg[j] = reg[j - 1] ^ (feedback & m_generator[j]);
                reg[0] = feedback & m_generator[0];
            }
        u64 r = 0;
        for (u32 j = 0; j < 52; ++j) r |= u64{reg[j]} << j;
        return r;
    }

    // Writes a sector's parity: x^j into bit j mod 8 of byte 520 + j / 8.
    void Encode(u8* sector) const {
        const u64 r = Parity(sector);
        for (u32 j = 0; j < 52; ++j) {
            u8& byte = sector[520 + j / 8];
            const u8 bit = static_cast<u8>(1u << (j % 8));
            byte = (r >> j) & 1 ? byte | bit : static_cast<u8>(byte & ~bit);
        }
    }

  private:
    static constexpr u32 kOrder = 8191;

    std::vector<u8> MinimalPolynomial(u32 i) const {
        std::vector<u32> roots;
        for (u32 r = i; std::find(roots.begin(), roots.end(), r) == roots.end(); r = 2 * r % kOrder)
            roots.push_back(r);
        std::vector<u32> p{1};  // coefficients in GF(2^13), p[k] of x^k
        for (u32 r : roots) {
            std::vector<u32> next(p.size() + 1, 0);
            for (std::size_t k = 0; k < p.size(); ++k) {
                next[k + 1] ^= p[k];
                next[k] ^= Mul(p[k], Exp(r));
            }
            p = next;
        }
        std::vector<u8> binary;
        for (u32 c : p) {
            EXPECT_LE(c, 1u);
            binary.push_back(static_cast<u8>(c));
        }
        return binary;
    }
    static std::vector<u8> MultiplyBinary(const std::vector<u8>& a, const std::vector<u8>& b) {
        std::vector<u8> c(a.size() + b.size() - 1, 0);
        for (std::size_t i = 0; i < a.size(); ++i)
            for (std::size_t j = 0; j < b.size(); ++j) c[i + j] ^= a[i] & b[j];
        return c;
    }

    std::vector<u32> m_exp, m_log;
    std::vector<u8> m_generator;
};

const BchReference& Bch() {
    static const BchReference bch;
    return bch;
}

// A page of main + spare bytes in its four 528-byte sectors, each with its code.
Bytes ToSectors(const Bytes& logical) {
    Bytes physical(kPageBytes);
    for (u32 i = 0; i < 4; ++i) {
        std::copy_n(&logical[512 * i], 512, &physical[528 * i]);
        std::copy_n(&logical[kMain + 16 * i], 16, &physical[528 * i + 512]);
    }
    for (u32 i = 0; i < 4; ++i) Bch().Encode(&physical[528 * i]);
    return physical;
}

// A generated page: 0xFF but for what fill writes into the main area.
Bytes Generated(const std::function<void(u8*)>& fill) {
    Bytes logical(kPageBytes, 0xFF);
    fill(logical.data());
    return ToSectors(logical);
}

// ---- the IM file ----

struct Entry {
    u32 start, count, flags, allowed;
};

// Boot entry 0 blocks 1-2, entry 1 block 3; the control image (block 4), a code image
// with a mapping table and one bad block allowed (5-7); file-system images 10-13 and
// 16-17. The control information sets aside 3-9 and 20-21.
struct ImFile {
    std::vector<Entry> boot = {{1, 2, 0, 0}, {3, 1, 0, 0}};
    std::vector<Entry> images = {{4, 1, 0, 0}, {5, 3, 1, 1}, {10, 4, 4, 0}, {16, 2, 4, 0}};
    std::vector<u32> ctrl = {3, 4, 5, 6, 7, 8, 9, 20, 21};
    // The header words as written; a case changes them after they are set.
    std::function<void(u32* words)> patch;
    u32 ctrlCount = 0;  // the count written when not 0
    u32 blocks = 18;
};

constexpr u32 kBootAt = 64, kImagesAt = 256, kCtrlAt = 768;

bool Selected(const ImFile& im, u32 b) {
    for (const auto* table : {&im.boot, &im.images})
        for (const Entry& e : *table)
            if (b >= e.start && b < e.start + e.count) return true;
    return false;
}

// The images' blocks carry StampedImage's pages with the sector-0 indicator bytes
// (512 and 513 of page 0) erased; every other block is erased but for the header in
// block 0's page 0.
Bytes BuildImage(const ImFile& im) {
    Bytes image = rbaref::StampedImage(im.blocks);
    for (u32 b = 0; b < im.blocks; ++b) {
        u8* block = &image[b * kBlockBytes];
        if (!Selected(im, b)) std::fill_n(block, kBlockBytes, 0xFF);
        block[512] = block[513] = 0xFF;
    }
    u8* h = image.data();
    u32 w[12] = {};
    w[0] = 2048 | (128u << 16);
    w[2] = 8;
    w[3] = 0x500 | (3u << 16);
    w[4] = 1;
    w[8] = kBootAt;
    w[9] = kImagesAt;
    w[10] = kCtrlAt;
    w[11] = static_cast<u32>(im.boot.size()) | static_cast<u32>(im.images.size()) << 16;
    if (im.patch) im.patch(w);
    for (u32 i = 0; i < 12; ++i) PutLE32(h + 4 * i, w[i]);
    auto put = [&](u32 at, const std::vector<Entry>& entries) {
        for (const Entry& e : entries) {
            for (u32 v : {e.start, e.count, e.flags, e.allowed}) {
                PutLE32(h + at, v);
                at += 4;
            }
        }
    };
    put(kBootAt, im.boot);
    put(kImagesAt, im.images);
    PutLE32(h + kCtrlAt, im.ctrlCount != 0 ? im.ctrlCount : static_cast<u32>(im.ctrl.size()));
    for (u32 i = 0; i < im.ctrl.size(); ++i) PutLE32(h + kCtrlAt + 4 + 4 * i, im.ctrl[i]);
    return image;
}

Bytes RemarkPage(const std::string& text = "REMARKED BLOCK") {
    Bytes p(kPageBytes, 0xFF);
    std::copy(text.begin(), text.end(), p.begin());
    return p;
}

// ---- the whole job ----

const std::array<std::vector<u32>, MAX_SOCKET_NUM> kBad = {
    std::vector<u32>{}, {1}, {6, 11}, {4, 17}};

// Where each image block lands, worked out by hand from the bad blocks above: boot
// entry 0 skips from block 0; entry 1, the control image and the code image take the
// control information's next good unused blocks; a bad file-system block moves to the
// highest free good block (1022: 1023 is each device's last good block, kept back).
const std::array<std::map<u32, u32>, MAX_SOCKET_NUM> kMaps = {{
    {{0, 0},
     {1, 1},
     {2, 2},
     {3, 3},
     {4, 4},
     {5, 5},
     {6, 6},
     {7, 7},
     {10, 10},
     {11, 11},
     {12, 12},
     {13, 13},
     {16, 16},
     {17, 17}},
    {{0, 0},
     {1, 2},
     {2, 3},
     {3, 4},
     {4, 5},
     {5, 6},
     {6, 7},
     {7, 8},
     {10, 10},
     {11, 11},
     {12, 12},
     {13, 13},
     {16, 16},
     {17, 17}},
    {{0, 0},
     {1, 1},
     {2, 2},
     {3, 3},
     {4, 4},
     {5, 5},
     {6, 7},
     {7, 8},
     {10, 10},
     {11, 1022},
     {12, 12},
     {13, 13},
     {16, 16},
     {17, 17}},
    {{0, 0},
     {1, 1},
     {2, 2},
     {3, 3},
     {4, 5},
     {5, 6},
     {6, 7},
     {7, 8},
     {10, 10},
     {11, 11},
     {12, 12},
     {13, 13},
     {16, 16},
     {17, 1022}},
}};
constexpr u32 kMovedOn[MAX_SOCKET_NUM] = {0, 0, 11, 17};  // 0 = none
// Control-information blocks still free after the code image, free good blocks.
constexpr u32 kCtrlFree[MAX_SOCKET_NUM] = {4, 3, 3, 3};
constexpr u32 kDeviceFree[MAX_SOCKET_NUM] = {1009, 1008, 1007, 1007};

sim::programmer::JobSpec V310Job(const Bytes& image) {
    sim::programmer::JobSpec spec;
    spec.image = image;
    spec.scheme = kV310;
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s)
        if (!kBad[s].empty()) spec.faults[s] = {rbaref::BadBlocksFault(kBad[s])};
    return spec;
}

Bytes ExpectedPage(const ImFile& im, const Bytes& image, u32 s, u32 logical, u32 page) {
    const std::map<u32, u32>& m = kMaps[s];
    if (logical == 0) return page == 0 ? RemarkPage() : Bytes(kPageBytes, 0xFF);
    if (logical == 1 && page == 1)
        return Generated([&](u8* p) {
            std::memcpy(p, "BRLYT\0\0\0", 8);
            PutLE32(p + 8, 1);
            PutLE32(p + 12, 2);
            const u32 records[6] = {m.at(1) * 64, (m.at(2) + 1) * 64 - 1, (m.at(2) + 1) * 64,
                                    m.at(3) * 64, (m.at(3) + 1) * 64 - 1, (m.at(3) + 1) * 64};
            for (u32 i = 0; i < 6; ++i) PutLE32(p + 16 + 4 * i, records[i]);
        });
    if (logical == 4 && page == 0)
        return Generated([&](u8* p) {
            std::memcpy(p, "CBR\0", 4);
            const u32 fields[6] = {1, 2, 2, 1023, m.at(4), 9};
            for (u32 i = 0; i < 6; ++i) PutLE32(p + 4 + 4 * i, fields[i]);
        });
    if (logical == 4 && page == 2)
        return Generated([&](u8* p) {
            PutLE32(p, 4);
            for (u32 i = 0; i < 4; ++i) {
                const Entry& e = im.images[i];
                PutLE32(p + 4 + 16 * i, e.start);
                PutLE32(p + 8 + 16 * i, e.count);
                PutLE32(p + 12 + 16 * i, e.flags);
                PutLE32(p + 16 + 16 * i, m.at(e.start));
            }
        });
    if (logical == 4 && page == 3)
        return Generated([&](u8* p) {
            PutLE32(p, kCtrlFree[s]);
            PutLE32(p + 4, kDeviceFree[s]);
            PutLE32(p + 8, 1023);
        });
    if (logical == 5 && page == 0)
        return Generated([&](u8* p) {
            PutLE32(p, 3);
            for (u32 k = 0; k < 3; ++k) PutLE32(p + 4 + 4 * k, m.at(5 + k));
        });
    Bytes p = rbaref::ImagePage(image, logical, page);
    if (logical == kMovedOn[s])
        for (u32 i = 0; i < 4; ++i) Bch().Encode(&p[528 * i]);
    return p;
}

TEST(V310Job, ImagesRemapsGeneratedPagesAndReadBackOnEverySocket) {
    const ImFile im;
    const Bytes image = BuildImage(im);
    sim::programmer::JobSpec spec = V310Job(image);
    spec.ops.push_back(sim::programmer::JobOp::Read);
    const sim::programmer::JobResult r = sim::programmer::RunJob(spec);
    ASSERT_TRUE(r.errors.empty()) << r.errors[0].text;
    // The read socket's device read back through the translation: what each image
    // block's device block holds, erased where an image block has none.
    const Bytes& readback = r.sockets[0].readback;
    ASSERT_EQ(readback.size(), image.size());
    for (u32 b = 0; b < im.blocks; ++b)
        for (u32 p = 0; p < kPages; ++p) {
            const Bytes expect =
                kMaps[0].count(b) ? ExpectedPage(im, image, 0, b, p) : Bytes(kPageBytes, 0xFF);
            ASSERT_TRUE(std::equal(expect.begin(), expect.end(),
                                   readback.begin() + b * kBlockBytes + p * kPageBytes))
                << "read back block " << b << " page " << p;
        }
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        SCOPED_TRACE("socket " + std::to_string(s));
        EXPECT_TRUE(r.sockets[s].Passed());
        const sim::nand::NandChip& chip = *r.sockets[s].device;
        std::map<u32, u32> holder;
        for (auto [logical, device] : kMaps[s]) holder[device] = logical;
        for (u32 d = 0; d < kDevBlocks; ++d) {
            const auto h = holder.find(d);
            for (u32 p = 0; p < kPages; ++p) {
                if (h == holder.end()) {
                    ASSERT_FALSE(chip.PageProgrammed(0, d, p)) << "block " << d << " page " << p;
                    continue;
                }
                ASSERT_EQ(rbaref::DevicePage(chip, d, p), ExpectedPage(im, image, s, h->second, p))
                    << "block " << d << " page " << p << " logical " << h->second;
            }
        }
        EXPECT_EQ(chip.Stats().misuse.Total(), 0u) << chip.Stats().misuse.Describe();
    }
}

// ---- the code and the reference ----

// The reference's generator has degree 52 and the roots alpha^1 .. alpha^8, and a
// sector it encodes is a code word: the whole 4212-bit word, parity in its lowest
// coefficients, vanishes at each root.
TEST(V310Ecc, ReferenceGeneratorAndCodeWordsFollowTheDefinition) {
    const BchReference& bch = Bch();
    ASSERT_EQ(bch.Generator().size(), 53u);
    auto eval = [&](const std::vector<u8>& coeffs, u32 e) {
        u32 sum = 0;
        for (std::size_t k = 0; k < coeffs.size(); ++k)
            if (coeffs[k]) sum ^= bch.Exp(static_cast<u32>(e * k));
        return sum;
    };
    for (u32 e = 1; e <= 8; ++e) EXPECT_EQ(eval(bch.Generator(), e), 0u) << e;
    const u32 seed = std::random_device{}();
    std::printf("V310Ecc seed %u\n", seed);
    std::mt19937 rng(seed);
    Bytes sector(528);
    for (u8& b : sector) b = static_cast<u8>(rng());
    bch.Encode(sector.data());
    std::vector<u8> word(52 + 4160);
    for (u32 j = 0; j < 52; ++j) word[j] = (sector[520 + j / 8] >> (j % 8)) & 1;
    for (u32 i = 0; i < 520; ++i)
        for (u32 b = 0; b < 8; ++b) word[52 + 8 * i + b] = (sector[i] >> b) & 1;
    for (u32 e = 1; e <= 8; ++e) EXPECT_EQ(eval(word, e), 0u) << e;
}

// The shared code of the same parameters agrees with the reference on random
// messages, and a field polynomial that is not primitive names no code.
TEST(V310Ecc, TheSharedCodeMatchesTheReference) {
    const u32 seed = std::random_device{}();
    std::printf("V310Ecc shared code seed %u\n", seed);
    std::mt19937 rng(seed);
    for (int n = 0; n < 8; ++n) {
        Bytes sector(528);
        for (u8& b : sector) b = static_cast<u8>(rng());
        Bytes message(sector.rend() - 520, sector.rend());  // last byte first
        EXPECT_EQ(Bch4Gf13Remainder(kBch4Gf13StdFieldPoly, message.data(), message.size()),
                  Bch().Parity(sector.data()));
    }
    EXPECT_EQ(Bch4Gf13Divider(0x2001), nullptr);  // x^13 + 1
    const u8 one = 0x80;
    EXPECT_EQ(Bch4Gf13Remainder(0x2001, &one, 1), 0u);
}

// ---- through the scheme harness ----

struct Harness {
    explicit Harness(const ImFile& im, std::vector<std::pair<std::string, u32>> options = {},
                     const kit::SchemeGeometry& g = kit::kThisDevice)
        : h(g, kV310) {
        for (auto& [name, value] : options) h.Host().SetOption(name, value);
        Bytes image = BuildImage(im);
        // A 16-bit device's image holds its words with the bytes of each pair swapped.
        if (g.BusWidth == 16)
            for (u32 i = 0; i < kMain; i += 2) std::swap(image[i], image[i + 1]);
        h.Host().SetImage(image);
        h.Build();
    }
    kit::SchemeHarness h;
};

TEST(V310Header, ImagesTheDeviceCannotTakeAreRefusedAtInitialize) {
    struct Case {
        const char* what;
        std::function<void(ImFile&)> change;
        const char* text;
    };
    auto word = [](u32 i, u32 v) {
        return [i, v](ImFile& im) { im.patch = [i, v](u32* w) { w[i] = v; }; };
    };
    const Case cases[] = {
        {"feature set 1", word(2, 8 | 1u << 8), "IM File is not supported"},
        {"FMD version 0x400", word(3, 0x400 | 3u << 16), "IM File is not supported"},
        {"ECC version 2", word(3, 0x500 | 2u << 16), "IM File is not supported"},
        {"IMEX version 2", word(4, 2), "IM File is not supported"},
        {"4096-byte pages", word(0, 4096 | 128u << 16), "IM File is unmatch with device"},
        {"256 KB blocks", word(0, 2048 | 256u << 16), "IM File is unmatch with device"},
        {"16-bit I/O", word(2, 16), "IM File is unmatch with device"},
        {"boot table past the device", word(8, 1024 * 64 * 2048),
         "Invalid parameter for GetImageData.\n"},
        {"image table past the image", word(9, 200 * 64 * 2048), "Size unmatch.\n"},
        {"boot entry over block 0",
         [](ImFile& im) {
             im.boot[0] = {0, 3, 0, 0};
         },
         "DummyBlk shouldn't be programmed!"},
        {"control index past the device", [](ImFile& im) { im.ctrl[8] = 1024; },
         "IM File Error: control information names a block past the device."},
        {"control count past the device", [](ImFile& im) { im.ctrlCount = 1025; },
         "IM File Error: control information names more blocks than the device has."},
        {"image entry past the device",
         [](ImFile& im) {
             im.images[3] = {1021, 4, 4, 0};
         },
         "IM File Error: image block range exceeds device size."},
        {"more boot entries than the BRLYT page holds", word(11, 170 | 4u << 16),
         "IM File Error: too many boot-table entries."},
        {"more images than the list page holds", word(11, 2 | 128u << 16),
         "IM File Error: too many image-table entries."},
        {"a mapping table longer than its page",
         [](ImFile& im) {
             im.images[1] = {5, 512, 1, 1};
         },
         "IM File Error: code image too large for its mapping table."},
        {"file-system image over a code image",
         [](ImFile& im) {
             im.images[2] = {6, 4, 4, 0};
         },
         "IM File Error."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ImFile im;
        c.change(im);
        Harness t(im);
        const auto err = kit::CatchHostError([&] { t.h.Initialize(); });
        ASSERT_TRUE(err);
        EXPECT_EQ(err->code, 553u);
        EXPECT_EQ(err->text, c.text);
    }
}

TEST(V310Header, TheRefusalsTellTheHeaderValuesOnTheDebugOutput) {
    ImFile im;
    im.patch = [](u32* w) { w[3] = 0x400 | 2u << 16; };
    ose::sim::DebugOutputClear();
    Harness t(im);
    ASSERT_TRUE(kit::CatchHostError([&] { t.h.Initialize(); }));
    EXPECT_NE(ose::sim::DebugOutput().find(
                  "IM File is not supported. FeatureSet 0x0 FDMVer 0x400 ECCVer 0x2 IMEXVer 0x1\n"),
              std::string::npos);
    ImFile wide;
    wide.patch = [](u32* w) { w[2] = 16; };
    ose::sim::DebugOutputClear();
    Harness u(wide);
    ASSERT_TRUE(kit::CatchHostError([&] { u.h.Initialize(); }));
    EXPECT_NE(ose::sim::DebugOutput().find(
                  "IM File is unmatch with device. blockSize 0x80 pageSize 0x800 ioWidth 0x10\n"),
              std::string::npos);
}

// Socket 1 has two bad blocks in the code image that allows one; socket 2's bad block
// in the control information leaves the code image one block short of the five
// blocks it names. Both fail with their line and get no blocks; sockets 0 and 3 keep
// their maps.
TEST(V310Remap, SocketsOutOfBlocksFailAlone) {
    ImFile im;
    im.ctrl = {3, 4, 5, 6, 7};
    Harness t(im);
    t.h.Initialize();
    const auto up = t.h.PowerUp({{}, {5, 7}, {4}, {900}});
    EXPECT_EQ(up.readNotify, 0);
    const auto& log = t.h.Host().EventLog();
    EXPECT_TRUE(rbaref::LogHas(log, "Not enough blocks on SKT 3 \n"));
    EXPECT_TRUE(rbaref::LogHas(log, "Not enough blocks on SKT 2 \n"));
    EXPECT_FALSE(rbaref::LogHas(log, "Not enough blocks on SKT 4 \n"));
    EXPECT_FALSE(rbaref::LogHas(log, "Not enough blocks on SKT 1 \n"));
    ASSERT_EQ(t.h.Host().SocketFailures().size(), 2u);
    EXPECT_EQ(t.h.Host().SocketFailures()[0].socketMask, 0x2u);
    EXPECT_EQ(t.h.Host().SocketFailures()[1].socketMask, 0x4u);
    const auto map = t.h.Translations();
    for (u32 b : {0u, 1u, 5u, 10u}) {
        EXPECT_EQ(map[1][b], 0xFFFFFFFFu);
        EXPECT_EQ(map[2][b], 0xFFFFFFFFu);
    }
    EXPECT_EQ(map[0][7], 7u);
    EXPECT_EQ(map[3][7], 7u);
}

// The re-mark text is kept in 15 bytes: 14 characters are taken, a longer text is refused
// at Initialize rather than written cut short.
TEST(V310Remark, TheOptionTextReplacesTheDefaultUpToFourteenCharacters) {
    // The text written, or empty where the option is refused.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", "REMARKED BLOCK"},      {"BAD", "BAD"},          {"FOURTEEN CHARS", "FOURTEEN CHARS"},
        {"A TEXT FAR TOO LONG", ""}, {"FIFTEEN CHARS!!", ""},
    };
    for (const auto& [option, written] : cases) {
        SCOPED_TRACE(option);
        Harness t(ImFile{});
        if (!option.empty()) t.h.Host().SetStringOption("MTK: Rmark pattern", option);
        if (written.empty()) {
            const auto e = kit::CatchHostError([&] { t.h.Initialize(); });
            ASSERT_TRUE(e);
            EXPECT_EQ(e->code, 553u);
            EXPECT_EQ(e->text, "MTK: Rmark pattern longer than 14 characters.");
            EXPECT_EQ(e->file, "BBMgr_MTK_QJV_V310.cpp");
            continue;
        }
        t.h.Initialize();
        t.h.PowerUp({});
        Bytes image = BuildImage(ImFile{});
        ImagePageInfo w = t.h.WindowOver(image);
        const kit::PageData page = t.h.Page(0, 0, w);
        for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
            ASSERT_TRUE(page.data[s]);
            EXPECT_EQ(*page.data[s], RemarkPage(written));
        }
        EXPECT_FALSE(t.h.Page(0, 1, w).data[0]);
    }
}

// Page 0's indicator bytes 512 and 513 per socket and block; every other page erased.
kit::PageReader Indicators(const std::map<std::pair<u32, u32>, std::array<u8, 2>>& marks) {
    return [marks](u32 s, u32 block, u32 page) {
        Bytes p(kPageBytes, 0xFF);
        const auto it = marks.find({s, block});
        if (page == 0 && it != marks.end()) {
            p[512] = it->second[0];
            p[513] = it->second[1];
        }
        return p;
    };
}

// 0xFFFF and 0x1234 (low byte first) read good, anything else bad; with "MTK: Rmark
// pattern BI" the second good value is the option's.
TEST(V310Scan, APageCheckTakesTheTwoGoodIndicatorValues) {
    const std::map<std::pair<u32, u32>, std::array<u8, 2>> marks = {
        {{0, 30}, {0x34, 0x12}}, {{0, 31}, {0x00, 0x00}}, {{1, 40}, {0x12, 0x34}},
        {{2, 50}, {0xA5, 0x5A}}, {{3, 60}, {0xFF, 0x00}}, {{3, 61}, {0x34, 0xFF}}};
    struct Case {
        std::vector<std::pair<std::string, u32>> options;
        std::array<std::vector<u32>, MAX_SOCKET_NUM> bad;
    };
    const Case cases[] = {
        {{}, {std::vector<u32>{31}, {40}, {50}, {}}},
        {{{"MTK: Rmark pattern BI", 0x5AA5}}, {std::vector<u32>{30, 31}, {40}, {}, {}}},
    };
    for (const Case& c : cases) {
        Harness t(ImFile{}, c.options);
        t.h.Initialize();
        const auto up = t.h.PowerUp({}, Indicators(marks), 1);
        ASSERT_TRUE(up.schemeFilledInfo);
        for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
            std::vector<u32> found;
            for (u32 b = 0; b < kDevBlocks; ++b)
                if (up.info[b] & (1u << s)) found.push_back(b);
            EXPECT_EQ(found, c.bad[s]) << "socket " << s;
        }
    }
}

// A socket on which no block reads a good indicator is not taken: the line names it
// and the scheme leaves the information to the marks.
TEST(V310Scan, ASocketWithNoGoodIndicatorStopsTheScan) {
    Harness t(ImFile{});
    t.h.Initialize();
    const auto up = t.h.PowerUp(
        {},
        [](u32 s, u32, u32) {
            Bytes p(kPageBytes, 0xFF);
            if (s == 2) p[512] = p[513] = 0;
            return p;
        },
        1);
    EXPECT_FALSE(up.schemeFilledInfo);
    EXPECT_TRUE(rbaref::LogHas(
        t.h.Host().EventLog(),
        "BBMgr_MTK_QJV_V310::BB_GetBadBlockInfo BI != 0xFFFF && BI != 0x1234 on socket 2\n"));
}

// The first job fills its factory-bad blocks with zeros; a second job of the same
// devices, their factory marks gone, finds exactly those blocks with the page check
// (the programmed blocks read 0xFFFF) and lays the image out as before.
TEST(V310Scan, ASecondJobFindsTheBlocksTheFirstFilledWithZeros) {
    const ImFile im;
    const Bytes image = BuildImage(im);
    sim::programmer::JobSpec first = V310Job(image);
    first.options.emplace_back("Fill bad block with zero", 1);
    const sim::programmer::JobResult one = sim::programmer::RunJob(first);
    ASSERT_TRUE(one.errors.empty()) << one.errors[0].text;
    sim::programmer::JobSpec second = V310Job(image);
    second.faults = {};
    second.options.emplace_back("bad block detection", 1);
    second.prepareChip = [&one](unsigned s, sim::nand::NandChip& chip) {
        rbaref::LoadWithoutMarks(*one.sockets[s].device, chip, kDevBlocks);
    };
    const sim::programmer::JobResult two = sim::programmer::RunJob(second);
    ASSERT_TRUE(two.errors.empty()) << two.errors[0].text;
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        SCOPED_TRACE("socket " + std::to_string(s));
        EXPECT_TRUE(two.sockets[s].Passed());
        EXPECT_EQ(two.sockets[s].badBlocks, kBad[s]);
        const sim::nand::NandChip& chip = *two.sockets[s].device;
        for (auto [logical, device] : kMaps[s])
            for (u32 p : {0u, 1u, 63u})
                ASSERT_EQ(rbaref::DevicePage(chip, device, p),
                          ExpectedPage(im, image, s, logical, p))
                    << "logical " << logical << " page " << p;
    }
}

// On a 16-bit bus the header is read with its byte pairs swapped back; a generated
// page is swapped in pairs after its sectors are laid out, and the code is taken over
// the swapped bytes. The page check compares one word (0x1234 good, 0x0000 bad).
TEST(V310Bus16, HeaderGeneratedPagesAndPageCheckOnWords) {
    ImFile im;
    im.patch = [](u32* w) { w[2] = 16; };
    Harness t(im, {}, kit::kBus16Device);
    t.h.Initialize();
    const auto up =
        t.h.PowerUp({}, Indicators({{{1, 40}, {0x00, 0x00}}, {{2, 41}, {0x34, 0x12}}}), 1);
    ASSERT_TRUE(up.schemeFilledInfo);
    for (u32 b = 0; b < kDevBlocks; ++b) EXPECT_EQ(up.info[b], b == 40 ? 0x2 : 0) << b;
    Bytes logical(kPageBytes, 0xFF);
    std::memcpy(logical.data(), "BRLYT\0\0\0", 8);
    const u32 fields[8] = {1, 2, 64, 3 * 64 - 1, 3 * 64, 3 * 64, 4 * 64 - 1, 4 * 64};
    for (u32 i = 0; i < 8; ++i) PutLE32(&logical[8 + 4 * i], fields[i]);
    Bytes expect(kPageBytes);
    for (u32 i = 0; i < 4; ++i) {
        std::copy_n(&logical[512 * i], 512, &expect[528 * i]);
        std::copy_n(&logical[kMain + 16 * i], 16, &expect[528 * i + 512]);
    }
    for (u32 i = 0; i < kPageBytes; i += 2) std::swap(expect[i], expect[i + 1]);
    for (u32 i = 0; i < 4; ++i) Bch().Encode(&expect[528 * i]);
    Bytes image = BuildImage(im);
    ImagePageInfo w = t.h.WindowOver(image);
    const kit::PageData page = t.h.Page(1, 1, w);
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        ASSERT_TRUE(page.data[s]);
        EXPECT_EQ(*page.data[s], expect) << "socket " << s;
    }
}

// A 32-block device: the file-system image 4-29 leaves block 30 free below the last
// good block 31. One bad block in it moves to 30; a second finds no block left and
// fails that socket alone.
TEST(V310Remap, MovedFileSystemBlocksTakeTheFreeBlocksFromTheTop) {
    ImFile im;
    im.boot = {{1, 2, 0, 0}};
    im.images = {{3, 1, 0, 0}, {4, 26, 4, 0}};
    im.ctrl = {3};
    im.blocks = 30;
    const kit::SchemeGeometry g{32, 32, 64, 20, 2048, 64, 8};
    Harness t(im, {}, g);
    t.h.Initialize();
    t.h.PowerUp({{}, {10}, {10, 12}, {}});
    const auto map = t.h.Translations();
    EXPECT_EQ(map[1][10], 30u);
    EXPECT_EQ(map[1][11], 11u);
    EXPECT_EQ(map[0][10], 10u);
    EXPECT_EQ(map[2][10], 0xFFFFFFFFu);
    ASSERT_EQ(t.h.Host().SocketFailures().size(), 1u);
    EXPECT_EQ(t.h.Host().SocketFailures()[0].socketMask, 0x4u);
    EXPECT_TRUE(rbaref::LogHas(t.h.Host().EventLog(), "Not enough blocks on SKT 2 \n"));
}

// A socket out of the job is passed over by the page check's analysis with its debug
// line; the sockets in the job are scanned and programmed.
TEST(V310Scan, ASocketOutOfTheJobIsPassedOver) {
    const ImFile im;
    sim::programmer::JobSpec spec = V310Job(BuildImage(im));
    spec.faults = {};
    spec.socketMask = 0x7;  // Skt1, internal socket 3, not in the job
    spec.options.emplace_back("bad block detection", 1);
    spec.ops = {sim::programmer::JobOp::Program};
    ose::sim::DebugOutputClear();
    const sim::programmer::JobResult r = sim::programmer::RunJob(spec);
    ASSERT_TRUE(r.errors.empty()) << r.errors[0].text;
    EXPECT_NE(ose::sim::DebugOutput().find("Socket 1 is not active !\n"), std::string::npos);
    for (u32 s = 0; s < 3; ++s) EXPECT_TRUE(r.sockets[s].Passed()) << s;
    EXPECT_EQ(r.sockets[3].Outcome(), sim::programmer::SocketOutcome::NotInJob);
}

TEST(V310Registry, AnswersItsNameAndFile) {
    ASSERT_NO_FATAL_FAILURE(
        kit::ExpectRegistration(kV310, "MTK QJV/RA4/TB8 Style V310", "BBMgr_MTK_QJV_V310"));
}

}  // namespace
