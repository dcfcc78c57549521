// The host's mass-storage stream feeding the Super-Boost engine's page-RAM ring
// through the driver's mass-storage operations.
#include <gtest/gtest.h>

#include "EngineRig.h"
#include "sim/host/MassStorageStream.h"

namespace {

using namespace enginetest;
using sim::host::MS_CMD_ADVANCE;
using sim::host::MS_CMD_QUERY;
using sim::host::MS_CMD_SEEK;
using sim::host::StreamRun;

// Not a multiple of 512 on purpose of the padding check: five units carry 2560 bytes, so a sixth
// holds 440 image bytes and 72 bytes past the end.
constexpr u32 kImageBytes = 3000;

class StreamRig : public ::testing::Test {
  protected:
    // The image is set and the stream opened before its source is handed to the engine, and all of
    // this happens before Start, so the first load of a test already finds a connected stream.
    StreamRig() : rig(Options()) {
        rig.host.SetImage(Pattern(7, kImageBytes));
        rig.host.OpenMassStorage();
        rig.engine.SetMassStorageSource(rig.host.MassStorage().Source());
        rig.Start();
    }
    static RigOptions Options() {
        RigOptions o;
        o.kind = EngineKind::SuperBoostEngine(2);
        return o;
    }
    // The position goes to the host by address and may come back changed, so m_lastPosition keeps
    // what the host left there, also when the call is refused. Callers that don't need state or
    // extra get locals instead of null pointers.
    bool Seek(u32 cmd, u64 position, u64* state = nullptr, u64* extra = nullptr) {
        u64 s = 1, x = 0;
        const bool ok =
            rig.host.MassStorageSeek(cmd, state ? state : &s, &position, extra ? extra : &x);
        m_lastPosition = position;
        return ok;
    }
    // A unit is 512 bytes. Waiting here lets a test read the ring or the stream's position right
    // after the call.
    void Load(int units) {
        rig.api->SD_MassStorageLoad(units);
        rig.api->SD_MassStorageWaitDone();
    }
    std::vector<u8> Ring(u32 offset, u32 bytes) {
        std::vector<u8> out(bytes);
        rig.api->SB_CopyBRAMBuffer(out.data(), bytes, offset, false);
        return out;
    }
    const sim::host::StreamCheck& Check() { return rig.host.MassStorage().Check(); }

    EngineRig rig;
    u64 m_lastPosition = 0;
};

TEST_F(StreamRig, LoadsCarryTheImageIntoTheRingInOrderAndPadPastTheEnd) {
    u64 state = 0, extra = 0;
    // For a query the position is an output: the 99 passed in is replaced by the stream's
    // position, 0.
    ASSERT_TRUE(Seek(MS_CMD_QUERY, 99, &state, &extra));
    EXPECT_EQ(state, 1u);
    EXPECT_EQ(m_lastPosition, 0u);
    EXPECT_EQ(extra, kImageBytes);

    // From ring offset 0x4400 the second load wraps to the start of the ring.
    rig.api->SB_MassStorageSetAddrWrapMode(true);
    // The ring ends at 0x4800, so 0x400 bytes fit before the wrap. The first load of 1536 bytes
    // puts 1024 there and 512 at offset 0, and the second goes on from 0x0200.
    rig.api->SB_MassStorageSetBRAMAddr(0x4400);
    Load(3);
    Load(3);
    std::vector<u8> expected = Pattern(7, kImageBytes);
    // Six units are 3072 bytes, so resizing appends 72 bytes of 0xFF, the fill expected past the
    // image's end.
    expected.resize(6 * 512, 0xFF);
    std::vector<u8> ring = Ring(0x4400, 0x400);
    const std::vector<u8> wrapped = Ring(0, 6 * 512 - 0x400);
    ring.insert(ring.end(), wrapped.begin(), wrapped.end());
    EXPECT_EQ(ring, expected);

    EXPECT_EQ(rig.host.MassStorage().Position(), 6u * 512);
    EXPECT_EQ(Check().bytesPastEnd, 6u * 512 - kImageBytes);
    EXPECT_TRUE(rig.host.MassStorage().ConsumedOnceInOrder(0, 6 * 512))
        << rig.host.MassStorage().Describe();
    EXPECT_EQ(rig.Misuse(), "");
}

TEST_F(StreamRig, SeeksAdvancesAndReReadsShowInTheCheck) {
    rig.api->SB_MassStorageSetAddrWrapMode(true);
    rig.api->SB_MassStorageSetBRAMAddr(0x2000);
    ASSERT_TRUE(Seek(MS_CMD_SEEK, 1024));
    Load(1);
    const std::vector<u8> image = Pattern(7, kImageBytes);
    EXPECT_EQ(Ring(0x2000, 512), std::vector<u8>(image.begin() + 1024, image.begin() + 1536));

    EXPECT_TRUE(Seek(MS_CMD_ADVANCE, 1536));  // where the load got to
    EXPECT_EQ(Check().advanceMismatches, 0u);
    // An advance to a position other than the one the loads reached is counted as a mismatch but
    // still accepted, and the stream moves to 2000.
    EXPECT_TRUE(Seek(MS_CMD_ADVANCE, 2000));
    EXPECT_EQ(Check().advanceMismatches, 1u);
    EXPECT_EQ(rig.host.MassStorage().Position(), 2000u);

    EXPECT_FALSE(Seek(MS_CMD_SEEK, kImageBytes + 1));
    EXPECT_EQ(Check().refusedSeeks, 1u);
    EXPECT_EQ(rig.host.MassStorage().Position(), 2000u) << "a refused seek moves nothing";
    EXPECT_FALSE(Seek(7, 0));
    EXPECT_EQ(Check().badCommands, 1u);

    ASSERT_TRUE(Seek(MS_CMD_SEEK, 512));
    Load(2);
    // A run covers bytes that were really loaded, so the advances leave none. The runs overlap in
    // 1024-1535, which is why the range 512-1536 was not consumed just once.
    EXPECT_EQ(Check().runs, (std::vector<StreamRun>{{1024, 1536}, {512, 1536}}));
    EXPECT_FALSE(rig.host.MassStorage().ConsumedOnceInOrder(512, 1536));
}

TEST_F(StreamRig, AClosedStreamIsNotReady) {
    rig.host.MassStorage().Close();
    u64 state = 1;
    ASSERT_TRUE(Seek(MS_CMD_QUERY, 0, &state));
    EXPECT_EQ(state, 0u);
    EXPECT_FALSE(Seek(MS_CMD_SEEK, 0));
    rig.api->SB_MassStorageSetAddrWrapMode(true);
    rig.api->SB_MassStorageSetBRAMAddr(0x2000);
    Load(1);
    // The load from a closed stream still completes and fills its unit with 0xFF, so the ring
    // alone doesn't tell it from padding. The check's counter does.
    EXPECT_EQ(Ring(0x2000, 512), std::vector<u8>(512, 0xFF));
    EXPECT_EQ(Check().badCommands, 1u) << "a load from a closed stream";
}

}  // namespace
