// The FlashFX block-map pieces on their own: the Datalight software ECC against the
// bit-by-bit SmartMedia reference, the parity fields, the registry's answers, the map
// page of a 16-bit device and the mark-code list it offers, and the OMAP member's
// on-chip ECC blocks.
#include <gtest/gtest.h>

#include <random>

#include "bbm/BadBlockMgr.h"
#include "bbm/codec/DatalightEcc.h"
#include "kit/SchemeHarness.h"
#include "kit/TestSupport.h"
#include "schemes/flashfx/FlashFxReference.h"

namespace {

using namespace ffxref;

// Compares in the stored byte form, so both the parity calculation and the packing into three
// bytes are tested.
std::array<u8, 3> Stored(const u8* data, u32 len) {
    std::array<u8, 3> out{};
    DclEccStore(DclEccGenerate(data, len), out.data());
    return out;
}

TEST(DatalightEcc, KnownSectorsAndRandomDataMatchTheHammingReference) {
    Bytes zeros(512, 0x00), ones(512, 0xFF), bit0(512, 0x00);
    bit0[0] = 0x01;
    // Flipping no bits or all 4096 leaves each parity even, and even parities are stored as ones.
    EXPECT_EQ(Stored(zeros.data(), 512), (std::array<u8, 3>{0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(Stored(ones.data(), 512), (std::array<u8, 3>{0xFF, 0xFF, 0xFF}));
    // Against FF FF FF this clears 4 + 4 + 3 = 11 bits, one from each stored pair. The two lowest
    // bits of the last byte stay set.
    EXPECT_EQ(Stored(bit0.data(), 512), (std::array<u8, 3>{0xAA, 0xAA, 0xAB}));

    // A new seed on each run; the trace prints it on failure, so the same data can be made again
    // by putting that number here.
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    for (int n = 0; n < 50; ++n) {
        Bytes data(512);
        for (u8& b : data) b = static_cast<u8>(rng());
        ASSERT_EQ(Stored(data.data(), 512), DatalightEcc(data.data(), 512));
        // One flipped bit changes exactly one parity of each of the 12 pairs.
        Bytes flipped = data;
        flipped[rng() % 512] ^= static_cast<u8>(1u << (rng() % 8));
        const auto a = Stored(data.data(), 512), b = Stored(flipped.data(), 512);
        int changed = 0;
        for (int i = 0; i < 3; ++i) changed += __builtin_popcount(a[i] ^ b[i]);
        // Go by 11, not 12: the stored bytes have one line pair fewer than the nine index bits of
        // 512 bytes would need.
        EXPECT_EQ(changed, 11)
            << "8 line pairs of a 512-byte sector without index bit 8, 3 column pairs";
    }
}

struct Registered {
    u32 id;
    const char* name;
    const char* file;
};

TEST(FlashFxRegistry, EverySchemeAnswersItsNameAndFile) {
    const Registered schemes[] = {
        {0x4C, "Datalight FlashFX Pro 3.0", "BBMgr_Datalight_v3"},
        {0xD2, "Datalight FlashFX Pro 4.1", "BBMgr_Datalight_v41"},
        {0xD4, "FlashFX Pro 4.1 with OMAP", "BBMgr_Datalight_v41_OMAP"},
        {0x8E, "FlashFX Pro 3.0 with MarvelECC", "BBMgr_Datalight_v3_MVECC"},
        {0x8D, "TI X-Loader and FFX3.0", "BBMgr_TI_XL_FFX3"},
        {0xCE, "Datalight FlashFX Pro 3.3", "BBMgr_Datalight_v33"},
        {0xD0, "FlashFX Pro 3.3 with BCM5892", "BBMgr_Datalight_v33_BCM5892"},
        {0x107, "Datalight FlashFX Tera", "BBMgr_Datalight_FlashFX_Tera"},
        {0xEC, "Monahans_FX41_MIX", "BBMgr_Monahans_FX41_MIX"},
        {0x117, "Qualcomm V2.1 FlashFXPro 4", "BBMgr_QualcommMPF_21_FlashFX_Pro_4"},
        {0xFA, "TEVRA UBI Style", "BBMgr_TEVRA_UBI"},
    };
    for (const Registered& r : schemes) {
        SCOPED_TRACE(r.name);
        // A fatal failure inside the helper would only return from the helper. This wrapper ends
        // the test at the first scheme that fails, and the trace names it.
        ASSERT_NO_FATAL_FAILURE(kit::ExpectRegistration(r.id, r.name, r.file));
    }
}

// A 16-bit device of 1024 blocks with an image of 32: U = 8, the map copies are logical
// blocks 8 and 9. Every main-area word of the map page has its bytes exchanged; the
// scheme offers the mark-code list {3, 0, 3, 0, 0, 0, 15, ...}.
TEST(BlockMapHarness, SixteenBitMapPageAndMarkCodes) {
    const kit::SchemeGeometry g{1024, 32, 64, 20, 1024, 32, 16};
    kit::SchemeHarness h(g, 0x4C);
    h.Build();
    h.Initialize();
    ASSERT_EQ(h.PowerUp({{5, 1023}}).readNotify, 0);
    // Eight user blocks, 32 - 24, plus the two map copies.
    ASSERT_EQ(h.Scheme().NumBlocksProgGet(), 10u);
    const auto map = h.Translations();
    // Block 1023 is bad on socket 0, so the map pair moves down to 1021 and 1022 and the
    // replacement for block 5 goes below it, at 1020. Socket 1 has no bad blocks: its pair starts
    // at 1022 and block 5 stays in place.
    EXPECT_EQ(map[0][5], 1020u);
    EXPECT_EQ(map[0][8], 1021u);
    EXPECT_EQ(map[0][9], 1022u);
    EXPECT_EQ(map[1][5], 5u);
    EXPECT_EQ(map[1][8], 1022u);

    std::vector<u8> image = kit::PatternImage(g, 32);
    auto window = h.WindowOver(image);
    const kit::PageData page = h.Page(8, 0, window);
    ASSERT_EQ(page.mode, BadBlockMgr::DATA_MODE_PER_SOCKET);
    // The user area is 1024 - 24 = 1000 blocks, and copy 0 matches logical block 8. Entries run
    // from block 1023 down: bad, the two map copies, then 1020 standing in for block 5.
    MapPageSpec spec{1000, 24, 0, {0x7FFFFFFE, 0x7FFFFFFF, 0x7FFFFFFF, 0x80000005}};
    spec.bus16 = true;
    EXPECT_EQ(*page.data[0], MapPage(spec));
    // Fixed bytes besides the reference page, so a mistake made alike in the scheme and in MapPage
    // still shows.
    EXPECT_EQ(std::vector<u8>(page.data[0]->begin(), page.data[0]->begin() + 8),
              (std::vector<u8>{0xC0, 0xDB, 0x77, 0x95, 0x5C, 0x7A, 0x2C, 0xF7}));

    ASSERT_NE(h.Scheme().HasSpecialBBmark(), 0);
    const u16* codes = h.Scheme().GetSpecialBBmark();
    ASSERT_NE(codes, nullptr);
    // Nine codes are read through a bare pointer, so the scheme's list must hold at least that
    // many.
    EXPECT_EQ(std::vector<u16>(codes, codes + 9), (std::vector<u16>{3, 0, 3, 0, 0, 0, 15, 0, 0}));
}

TEST(BlockMapHarness, OmapOnChipEccFromTheConfiguredBlock) {
    // The option -1 means the setting is left out, which tests the default first block 4. Blocks 0
    // and 3 must then answer 0, and 4 and 999 must answer 0xF.
    for (const auto& [option, first] : std::vector<std::pair<int, u32>>{{-1, 4}, {10, 10}}) {
        kit::SchemeHarness h(kit::kThisDevice, 0xD4);
        if (option >= 0) h.Host().SetOption("OMAP ECC Block Cnt", static_cast<u32>(option));
        // An offset out of range must not stop Initialize: the scheme logs a warning and goes on
        // with byte 2. The largest accepted value is 64 - 12 - 1 = 51. Options are set before
        // Build and Initialize so that they are there when the scheme starts.
        h.Host().SetOption("ECC store from", 60);  // at or above 64 - 12: kept at 2
        h.Build();
        h.Initialize();
        // The blocks on both sides of the limit catch an off-by-one in the comparison.
        for (u32 b : {0u, first - 1, first, 999u})
            EXPECT_EQ(h.Scheme().QueryExpOnChipECCState(static_cast<int>(b)),
                      b >= first ? 0xFu : 0u)
                << "block " << b;
        const auto& log = h.Host().EventLog();
        EXPECT_TRUE(LogHas(
            log, "WARNNING! The value 60 of [ECC store from] is invalid, max #51 allowed\n"));
        EXPECT_TRUE(LogHas(log, "OMAP ECC result store from #2 byte of spare area, 0 based.\n"));
    }
}

}  // namespace
