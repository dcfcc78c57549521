// The command line's default scheme is "Skip Bad Blocks": the README's example job,
// with factory bad blocks inside the image, moves the data past them per socket.
#include "JobFixture.h"

using namespace clitest;

namespace {

TEST_F(Jobs, DefaultSchemeSkipsEachSocketsBadBlocks) {
    constexpr size_t kBlocks = 10;
    const fs::path image = WriteImage("example.img", Image(kBlocks * kPagesPerBlock));
    // Skt2 is internal socket 2, Skt4 internal socket 0.
    const ToolRun run = Run(
        "out", {"--image", image.string(), "--sim", "2:badblocks=3,7", "--sim", "4:badblocks=1"});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    const JsonValue result = Result("out");
    EXPECT_EQ(result["scheme"]["id"].AsUint(), 1u);
    EXPECT_EQ(result["scheme"]["name"].AsString(), "Skip Bad Blocks");

    struct Socket {
        unsigned number;
        std::vector<size_t> bad;
    };
    for (const Socket& s : {Socket{1, {}}, Socket{2, {3, 7}}, Socket{4, {1}}}) {
        const fs::path dump = m_dir / "out" / ("skt" + std::to_string(s.number) + ".bin");
        size_t device = 0;
        for (size_t logical = 0; logical < kBlocks; ++logical, ++device) {
            while (std::find(s.bad.begin(), s.bad.end(), device) != s.bad.end()) ++device;
            for (size_t p : {size_t{0}, kPagesPerBlock - 1})
                ASSERT_EQ(ReadAt(dump, device * kBlock + p * kPage, kPage),
                          ImagePage(logical * kPagesPerBlock + p))
                    << "Skt" << s.number << " logical " << logical << " device " << device;
        }
    }
}

}  // namespace
